/*
 * Ties a session to the connection attached to its handle, and runs raw SQL on the SQLite handle
 * beneath it.
 */
#include "tests/support/memory_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

void MemoryDb::open(const QString &alias)
{
    session = kdbtest::openSession();
    db = std::make_unique<kdata::Database>();
    db->setDatabaseName(alias);
    db->attach(session->handle());
}

void MemoryDb::openFor(kdata::Database &connection)
{
    session = kdbtest::openSession();
    connection.attach(session->handle());
}

void MemoryDb::close()
{
    // The connection was attached to this session's handle, so it goes before the session does.
    db.reset();
    session.reset();
}

void MemoryDb::ddl(const char *sql) const
{
    char *err = nullptr;
    if (sqlite3_exec(session->raw(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (err ? err : "?");
        sqlite3_free(err);
    }
}

}   // namespace testsupport
