#pragma once
// A compiled block: what the parser (plsql_parse.cpp) makes of a block and the
// interpreter (plsql_run.cpp) runs. Only those two include it.

#include "platform/db/plsql.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace kdb::plsql {

enum class Type { Any, Number, Integer, Text, Date, Bool, Record };

struct Var {
    QString name;
    Type type = Type::Any;
    int length = 0;   // VARCHAR2(n)
    bool constant = false;
    bool notNull = false;
};

// A variable, field, cursor attribute or error value that a statement reads.
struct Ref {
    enum Kind {
        Value,
        Field,
        Found,
        NotFound,
        RowCount,
        IsOpen,
        SqlFound,
        SqlNotFound,
        SqlRowCount,
        SqlCode,
        SqlErrm
    } kind = Value;
    int slot = -1;   // variable or cursor
    QString field;   // upper case
};

// A statement in the dialect with the block's values as binds :KDB$n.
struct Piece {
    QString sql;
    std::vector<std::pair<QString, Ref>> refs;   // bind name (upper) -> what it reads
    bool empty() const { return sql.isEmpty(); }
};

struct Target {
    int slot = -1;
    QString field;   // empty: the whole variable (or record)
};

struct Exc {
    QString name;
    int code = 0;   // ORA code it stands for (0: user-defined without a code)
};

struct Stmt;
using Stmts = std::vector<Stmt>;

struct Handler {
    std::vector<int> excs;   // exception ids; empty = OTHERS
    Stmts body;
};

struct Block {
    std::vector<std::pair<int, Piece>> inits;   // variables with a starting value, in order
    Stmts body;
    std::vector<Handler> handlers;
};

struct Stmt {
    enum Kind {
        Null,
        Dml,
        SelectInto,
        Assign,
        If,
        Loop,
        While,
        ForNum,
        ForCursor,
        Exit,
        Continue,
        Open,
        Fetch,
        Close,
        Nested,
        Raise,
        Reraise,
        RaiseApp,
        Return,
        Call
    } kind = Null;
    Piece sql;   // Dml, SelectInto, Assign (value), Call, ForCursor (inline query), RaiseApp (code)
    Piece msg;   // RaiseApp message
    std::vector<Target> into;   // SelectInto, Fetch, Assign (one)
    std::vector<std::pair<Piece, Stmts>> branches;   // If (an empty condition is ELSE)
    Piece cond;   // While, Exit/Continue WHEN
    Stmts body;
    int slot = -1;   // loop variable, cursor, exception
    int cursor = -1;
    Piece lo, hi;
    bool reverse = false;
    std::vector<Piece> args;   // cursor arguments
    std::shared_ptr<Block> block;
};

struct Cursor {
    QString name;
    std::vector<int> params;   // variable slots
    Piece query;
};

struct Program {
    std::vector<Var> vars;
    std::vector<Cursor> cursors;
    std::vector<Exc> excs;
    Block main;
};

// The exceptions the dialect names, with the ORA code each stands for.
struct Predefined {
    const char *name;
    int code;
};
inline constexpr Predefined kPredefined[] = {
    {"NO_DATA_FOUND", 1403},  {"TOO_MANY_ROWS", 1422}, {"DUP_VAL_ON_INDEX", 1},  {"ZERO_DIVIDE", 1476},
    {"INVALID_NUMBER", 1722}, {"VALUE_ERROR", 6502},   {"INVALID_CURSOR", 1001}, {"CURSOR_ALREADY_OPEN", 6511},
};

}   // namespace kdb::plsql
