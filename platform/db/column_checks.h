#pragma once
// Declared column sizes on the embedded database. SQLite stores whatever it is
// given; the suite's Oracle (and the server backend) refuse a text longer than
// its VARCHAR2/CHAR (ORA-12899), a number with more digits than its NUMBER(p,s)
// (ORA-01438) and a text that is no number in a NUMBER column (ORA-01722), and
// round a NUMBER(p,s) to s decimals. Temporary triggers on each table of the
// session's schemas do the same here.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace kdb::checks {

// The functions the triggers call; once per connection.
void registerFunctions(sqlite3 *db);

// The triggers of one table, made (again) when missing or when its columns
// changed since they were made. Tables named KDB_* and views are left alone.
void ensureTable(sqlite3 *db, const QString &schema, const QString &table);

// Every table of the given schemas.
void ensureAll(sqlite3 *db, const QStringList &schemas);

}   // namespace kdb::checks
