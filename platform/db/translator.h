#pragma once
// Translation of one statement in Oracle's dialect into SQLite's.
// Only what differs is rewritten; what cannot be carried over with the same
// meaning is refused with an error that names the construct.

#include "platform/db/session.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kdb::plsql {
struct Program;
}

namespace kdb::sql {

// Block: a plain list of statements and routine calls; Program: a block with
// declarations, control flow or cursors, run by the interpreter (plsql.h).
enum class Kind { Query, Dml, Block, SetRole, Program };

// One SQLite statement; ?1..?n are the names in binds.
struct Part {
    QString sql;
    QStringList binds;   // upper-case bind names, index i is parameter i + 1
    bool isCall = false;   // a routine call inside a block (its row is discarded)
    QString verb;   // INSERT / UPDATE / DELETE of a DML statement inside a block
    QString table;   // its target as written (for error texts)
};

struct Translation {
    Kind kind = Kind::Query;
    QStringList paramNames;   // upper case, order of first appearance
    std::vector<Part> parts;   // one, or one per block statement
    QHash<QString, ColumnKind> kinds;   // output column name -> kind known from the expression
    QSet<QString> quoted;   // quoted identifiers as written (their case is kept)
    QString verb;   // INSERT / UPDATE / DELETE for DML
    QString table;   // DML target as written (for error texts)
    QString role;   // SET ROLE
    QString password;   // SET ROLE ... IDENTIFIED BY (never shown)
    bool hasPassword = false;
    QString display;   // translated text for diagnostics (no password)
    std::shared_ptr<const plsql::Program> program;   // Kind::Program
};

struct Context {
    // Schema (upper case) that holds the sequence, or empty when none does.
    // schema is empty when the statement did not name one.
    std::function<QString(const QString &schema, const QString &name)> findSequence;
    // Column names (upper case) of a table or view of one of the session's schemas;
    // empty when there is none. Inside blocks a column hides a variable of its name.
    std::function<QStringList(const QString &schema, const QString &table)> columnsOf;
};

Translation translate(const QString &sql, const Context &ctx);

// Where the password of "SET ROLE name IDENTIFIED BY password" begins, or -1.
// Only the head is read: the password is taken as written, never tokenized.
int rolePasswordStart(const QString &sql);

// Whether a statement of the dialect may call the SQLite function: the dialect's
// functions and the session's implementations of them; the suite's procedures only
// as a call of a block.
bool callableFunction(const QString &sqliteName, bool blockCall);

}   // namespace kdb::sql
