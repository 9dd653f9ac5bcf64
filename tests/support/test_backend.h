#pragma once
// Where a test's database lives: the embedded database (memory or a folder) by
// default, a database of its own on a PostgreSQL cluster when the environment
// says KUVRA_TEST_BACKEND=postgresql. One test body serves both; ctest runs each
// database test once per backend (the server's with the suffix ".pg").
//
// On the server each database is made on the cluster named by KUVRA_TEST_PG (a
// libpq URI of its maintenance database) and dropped when the process ends.

#include "platform/db/session.h"

#include <QString>

#include <functional>
#include <memory>

namespace kdbtest {

// KUVRA_TEST_BACKEND=postgresql.
bool onServer();

// A fresh database with the schemas and nothing else (as Session::openMemory gives).
std::unique_ptr<kdb::Session> openSession();

// A location where nothing exists yet, for a test that makes the database itself
// (createAt, openAt, "kuvra-host --db ... init"): a path in a new temporary folder,
// or the URI of a new empty database on the server.
QString newLocation();

// The URI of a new database on the test cluster, whatever the backend of the run
// (a test that compares the two backends in one process).
QString newServerLocation();

// As Session::openFolder at a folder, or at a server URI: an existing database is
// opened; with FolderCreation::IfNew one where nothing exists yet gets the schemas.
std::unique_ptr<kdb::Session> openAt(const QString &location,
                                     kdb::FolderCreation creation = kdb::FolderCreation::IfNew);

// As Session::createFolder / Session::createServer, by the kind of location.
std::unique_ptr<kdb::Session> createAt(const QString &location, const std::function<void(kdb::Session &)> &setUp = {});

// The last number a sequence of the layer has given (its next is one step on),
// read underneath the session; the schema and the name as the dialect writes them.
qlonglong lastNumber(kdb::Session &s, const char *schema, const char *sequence);

// Runs sql directly on the server database a session of the server backend has open
// (maintenance a user of the suite never runs: VACUUM, the server's own catalogue).
void runOnServer(kdb::Session &s, const QString &sql);

}   // namespace kdbtest

// For a test whose subject only the embedded database has (its files, SQLite's
// own locks, the layer's tables under the session): skipped on the server.
#define KDBTEST_EMBEDDED_ONLY(reason)                                                                                  \
    do {                                                                                                               \
        if (::kdbtest::onServer())                                                                                     \
            GTEST_SKIP() << "embedded database only: " << (reason);                                                    \
    } while (0)
