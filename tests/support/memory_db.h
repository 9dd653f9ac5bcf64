#pragma once
// The fixture every test folder starts from: a fresh database (in memory, or on
// the server when the tests run there: see test_backend.h), the connection the
// code under test reaches it by (an alias of the test's own, or a connection the
// test already has, such as the data module's Database1), and tables of the
// test's own made underneath the session.

#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <QString>

#include <memory>

namespace testsupport {

class MemoryDb {
public:
    // A fresh session with a connection named alias attached to it (db).
    void open(const QString &alias = QStringLiteral("Data_Base"));
    // A fresh session with the given connection attached to it (db stays empty).
    void openFor(kdata::Database &connection);
    // Detaches and frees the connection of open(), then closes the session.
    void close();

    // Plain SQLite text run underneath the session (tables of the test's own,
    // BEGIN and COMMIT around a bulk load): the session speaks DML and PL/SQL
    // only. A failure fails the current test.
    void ddl(const char *sql) const;

    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kdata::Database> db;
};

}   // namespace testsupport
