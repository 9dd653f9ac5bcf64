#pragma once
// What the session's dialect tests share: a fresh demo database and the error
// text of a statement.

#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <memory>
#include <string>

namespace dbtest {

inline std::unique_ptr<kdb::Session> demo()
{
    auto s = kdbtest::openSession();
    s->loadDemoData();
    return s;
}

// Runs sql and returns the error text, or "" when it succeeded.
inline std::string failure(kdb::Session &s, const QString &sql, const QVariantMap &binds = {})
{
    try {
        s.execute(sql, binds);
    } catch (const kdb::DbError &e) {
        return e.what();
    }
    return {};
}

}   // namespace dbtest
