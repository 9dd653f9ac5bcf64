#pragma once
// Anonymous PL/SQL blocks: declarations, control flow, cursors and exception
// handlers, interpreted statement by statement. Every SQL statement inside the
// block (and every expression and condition, as a SELECT ... FROM DUAL) runs
// through the session in the dialect, with the block's variables as binds.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kdb::sql {
struct Context;
}

namespace kdb::plsql {

struct Program;

// Parses a block (DECLARE ... BEGIN ... END; or BEGIN ... END;). Every statement
// of the block is translated once here, so a construct outside the dialect is
// refused before anything runs. Raises DbError.
std::shared_ptr<const Program> compile(const QString &sql, const sql::Context &ctx);

// What the interpreter needs of the session.
class Host {
public:
    struct Result {
        QStringList columns;
        std::vector<std::vector<QVariant>> rows;
        qint64 affected = 0;
    };
    virtual ~Host() = default;
    // Runs one statement in the dialect; binds are asked for by upper-case name.
    // A query returns at most maxRows rows (all when negative).
    virtual Result run(const QString &sql, const std::function<QVariant(const QString &)> &bind, int maxRows) = 0;
    // Called on every turn of a loop: raises DbError when the work is to stop.
    virtual void check() {}
};

// Runs the program; outer(name) gives the value of a bind written in the block
// (upper-case name). Returns the rows changed by its DML. An error that no
// handler takes is raised as DbError; undoing the block's work is the caller's.
qint64 run(const Program &p, Host &host, const std::function<QVariant(const QString &)> &outer);

// True when the statement text (as tokens after BEGIN) needs the interpreter
// rather than the plain list of statements.
bool needsInterpreter(const QString &sql);

}   // namespace kdb::plsql
