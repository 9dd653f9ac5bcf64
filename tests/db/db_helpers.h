#pragma once
// What the session's dialect tests share: a demo database in memory, the error
// text of a statement, and a read of the layer's own tables under it.

#include "platform/db/session.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace dbtest {

inline std::unique_ptr<kdb::Session> demo()
{
    auto s = kdb::Session::openMemory();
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

// The layer's own tables, read under it (statements given to the session may not).
inline qlonglong rawCount(kdb::Session &s, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    qlonglong v = -1;
    if (sqlite3_prepare_v2(s.raw(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

}  // namespace dbtest
