/*
 * Compiles an anonymous PL/SQL block into a tree of statements and walks that tree, leaving every
 * query, DML statement and expression to the host as ordinary SQL. The parser resolves each name
 * to a numbered slot and rewrites the variables a statement reads as binds :KDB$n. The runner
 * keeps the values in those slots and answers the binds when the host asks for them. Scopes
 * therefore exist only while parsing, and a run changes the runner's state, not the compiled
 * program. A caller first asks needsInterpreter whether a block needs all this, then calls
 * compile, then run.
 */
#include "platform/db/plsql.h"

#include "platform/db/functions.h"
#include "platform/db/session.h"
#include "platform/db/tokenizer.h"
#include "platform/db/translator.h"

#include <QHash>
#include <QVariantMap>

#include <optional>

namespace kdb::plsql {

using sql::Tok;
using sql::Token;

namespace {

// For constructs that PL/SQL knows but this interpreter does not carry out; text that is malformed
// goes to syntax() instead. Both raise 6550, so a caller can tell them apart only by the message.
[[noreturn]] void refuse(const QString &what)
{
    throw DbError(6550, QStringLiteral("PLS-00103: %1 is not supported inside a block").arg(what));
}

// Bounds the depth of recursion: the parser recurses once per nested statement and the runner
// recurses again over the same tree, so a limit at compile time also limits the stack used when
// the block runs.
constexpr int kMaxNesting = 100;

[[noreturn]] void syntax(const QString &what)
{
    throw DbError(6550, QStringLiteral("PLS-00103: %1").arg(what));
}

// ---- the compiled program ------------------------------------------------------------

enum class Type { Any, Number, Integer, Text, Date, Bool, Record };

// One declaration. Its index in Program::vars is the slot by which statements refer to it, and the
// runner's value and record arrays use the same index. An inner block that declares the same name
// again gets a second Var with a slot of its own.
struct Var {
    QString name;
    Type type = Type::Any;
    // Zero means that no length is checked when a value is stored.
    int length = 0;          // VARCHAR2(n)
    bool constant = false;
    bool notNull = false;
};

// A variable, field, cursor attribute or error value that a statement reads.
struct Ref {
    // The cursor attributes (Found, NotFound, RowCount, IsOpen) take slot as a cursor index, while
    // Value and Field take it as a variable index. The kinds that begin with Sql leave it at -1,
    // since they concern the last statement or the error being handled.
    enum Kind { Value, Field, Found, NotFound, RowCount, IsOpen, SqlFound, SqlNotFound, SqlRowCount, SqlCode, SqlErrm } kind = Value;
    int slot = -1;           // variable or cursor
    QString field;           // upper case
};

// A statement in the dialect with the block's values as binds :KDB$n.
struct Piece {
    QString sql;
    // Equal references share one entry, so a variable that a statement reads three times is still
    // one bind.
    std::vector<std::pair<QString, Ref>> refs;   // bind name (upper) -> what it reads
    // An empty piece means that the part is absent: the condition of an ELSE branch, or of an EXIT
    // or CONTINUE without WHEN.
    bool empty() const { return sql.isEmpty(); }
};

struct Target {
    int slot = -1;
    QString field;           // empty: the whole variable (or record)
};

// An exception is known by its index in Program::excs. The entries of kPredefined fill the first
// indexes and the block's own declarations follow.
struct Exc {
    QString name;
    // Kept positive, as DbError::code() is: EXCEPTION_INIT(e, -20001) stores 20001 here.
    int code = 0;            // ORA code it stands for (0: user-defined without a code)
};

// Handlers, blocks and statements contain one another, so the vector type is named while Stmt is
// still incomplete. std::vector permits this as long as Stmt is complete before the vector's
// members are used.
struct Stmt;
using Stmts = std::vector<Stmt>;

struct Handler {
    std::vector<int> excs;   // exception ids; empty = OTHERS
    Stmts body;
};

struct Block {
    // Evaluated in this order on every entry to the block, so a starting value may read variables
    // declared before it.
    std::vector<std::pair<int, Piece>> inits;   // variables with a starting value, in order
    Stmts body;
    std::vector<Handler> handlers;
};

// One struct serves all kinds, and a kind fills only the fields it needs. The default kind is
// Null, so the parser can return an untouched Stmt for a statement that does nothing.
struct Stmt {
    enum Kind { Null, Dml, SelectInto, Assign, If, Loop, While, ForNum, ForCursor, Exit, Continue, Open, Fetch, Close,
                Nested, Raise, Reraise, RaiseApp, Return, Call } kind = Null;
    Piece sql;                       // Dml, SelectInto, Assign (value), Call, ForCursor (inline query), RaiseApp (code)
    Piece msg;                       // RaiseApp message
    std::vector<Target> into;        // SelectInto, Fetch, Assign (one)
    std::vector<std::pair<Piece, Stmts>> branches;   // If (an empty condition is ELSE)
    Piece cond;                      // While, Exit/Continue WHEN
    Stmts body;
    int slot = -1;                   // loop variable, cursor, exception
    // Index into Program::cursors. In a ForCursor, -1 means that the loop has an inline query,
    // held in sql.
    int cursor = -1;
    Piece lo, hi;
    bool reverse = false;
    std::vector<Piece> args;         // cursor arguments
    // Held by pointer because a Block itself holds statements. Copies of the Stmt share the block,
    // which nothing changes after parsing.
    std::shared_ptr<Block> block;
};

// The parameters are ordinary variable slots. Opening the cursor writes the arguments into them,
// and the query then reads them as binds like other variables.
struct Cursor {
    QString name;
    std::vector<int> params;          // variable slots
    Piece query;
};

}  // namespace

// What compile returns and run takes. It sits outside the unnamed namespace because those two
// functions name it in their signatures. The runner holds it as const, so one compiled program can
// be run many times.
struct Program {
    std::vector<Var> vars;
    std::vector<Cursor> cursors;
    std::vector<Exc> excs;
    Block main;
};

namespace {

// The order matters: the parser copies these entries to the front of Program::excs, and
// Parser::exc returns a position in this table as an exception id. Anything put before them in
// excs would shift those ids.
const struct {
    const char *name;
    int code;
} kPredefined[] = {
    {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422}, {"DUP_VAL_ON_INDEX", 1}, {"ZERO_DIVIDE", 1476},
    {"INVALID_NUMBER", 1722}, {"VALUE_ERROR", 6502}, {"INVALID_CURSOR", 1001}, {"CURSOR_ALREADY_OPEN", 6511},
};

// ---- the parser --------------------------------------------------------------------

class Parser {
public:
    // Keeps only the significant tokens and pairs the parentheses once, so that later searches can
    // jump over a group. For f ( a , ( b ) ), with f at index 0, match_[1] is 7 and match_[4] is
    // 6; entries that are not an opening parenthesis stay -1. Unbalanced text is refused here, so
    // skipGroup can rely on a partner for every opening parenthesis.
    Parser(const QString &src, const sql::Context &ctx) : src_(src), ctx_(ctx)
    {
        for (const Token &t : sql::tokenize(src))
            if (t.significant()) toks_.push_back(t);
        match_.assign(toks_.size(), -1);
        std::vector<size_t> open;
        for (size_t i = 0; i < toks_.size(); ++i) {
            if (toks_[i].isOp("(")) open.push_back(i);
            else if (toks_[i].isOp(")")) {
                if (open.empty()) syntax(QStringLiteral("unbalanced parenthesis"));
                match_[open.back()] = long(i);
                open.pop_back();
            }
        }
        if (!open.empty()) throw DbError(907, QStringLiteral("missing right parenthesis"));
        for (const auto &p : kPredefined) prog_->excs.push_back({QLatin1String(p.name), p.code});
    }

    std::shared_ptr<Program> program()
    {
        size_t i = 0;
        // The outermost scope must exist before parsing starts, because declarations go into
        // scopes_.back().
        scopes_.emplace_back();
        prog_->main = parseBlock(i);
        // The final semicolon is optional, but nothing may follow it.
        if (i < toks_.size() && toks_[i].isOp(";")) ++i;
        if (i < toks_.size()) throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
        return prog_;
    }

private:
    // The names of one block, loop or cursor parameter list, mapped to indexes in the Program.
    // Dropping a scope removes only the names; the slots stay, since compiled statements refer to
    // them.
    struct Scope {
        QHash<QString, int> vars, cursors, excs;
    };

    // Raises an error past the end of the text, whereas word() and opAt() simply answer false
    // there. Look ahead with those two, and use at() where a token must exist.
    const Token &at(size_t i) const
    {
        if (i >= toks_.size()) syntax(QStringLiteral("the block ends before its END"));
        return toks_[i];
    }
    bool word(size_t i, const char *w) const { return i < toks_.size() && toks_[i].isWord(w); }
    bool opAt(size_t i, const char *o) const { return i < toks_.size() && toks_[i].isOp(o); }
    void expectWord(size_t &i, const char *w)
    {
        if (!word(i, w)) syntax(QStringLiteral("%1 expected where \"%2\" stands").arg(QLatin1String(w), i < toks_.size() ? at(i).text : QStringLiteral("the end")));
        ++i;
    }
    void expectOp(size_t &i, const char *o)
    {
        if (!opAt(i, o)) syntax(QStringLiteral("\"%1\" expected where \"%2\" stands").arg(QLatin1String(o), i < toks_.size() ? at(i).text : QStringLiteral("the end")));
        ++i;
    }
    // A plain name is upper-cased, so total and TOTAL are one variable; a quoted name keeps its
    // letters as they are.
    QString name(size_t i) const
    {
        const Token &t = at(i);
        if (t.kind == Tok::Quoted) return t.text;
        if (t.kind != Tok::Word) syntax(QStringLiteral("a name expected where \"%1\" stands").arg(t.text));
        return t.text.toUpper();
    }
    // past a parenthesis group starting at i
    size_t skipGroup(size_t i) const { return size_t(match_[i]) + 1; }

    // First index at or after i, outside parentheses and CASE ... END, where stop(k) holds.
    template <typename F>
    size_t find(size_t i, F stop) const
    {
        // Counts the open CASE expressions, so that their inner words are not mistaken for the end
        // of the search. In IF CASE WHEN a THEN 1 END = 1 THEN, the first THEN is passed over with
        // the count at 1, END brings it back to 0, and the second THEN is found.
        int cases = 0;
        while (i < toks_.size()) {
            // The whole group is jumped, so stop never sees its opening parenthesis or its
            // contents. A caller searching inside a group must stop at the closing index itself,
            // as cursorArgs does.
            if (toks_[i].isOp("(")) { i = skipGroup(i); continue; }
            if (cases == 0 && stop(i)) return i;
            if (toks_[i].isWord("CASE")) ++cases;
            else if (toks_[i].isWord("END") && cases > 0) --cases;
            ++i;
        }
        syntax(QStringLiteral("a statement of the block is not ended"));
    }
    size_t semicolon(size_t i) const { return find(i, [&](size_t k) { return toks_[k].isOp(";"); }); }

    // Searches from the innermost scope outwards, so an inner declaration hides an outer one. The
    // member pointer chooses which of the three maps is searched; -1 means not declared.
    int lookup(const QString &n, QHash<QString, int> Scope::*m) const
    {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
            if (auto f = ((*it).*m).find(n); f != ((*it).*m).end()) return f.value();
        return -1;
    }
    int var(const QString &n) const { return lookup(n, &Scope::vars); }
    int cursor(const QString &n) const { return lookup(n, &Scope::cursors); }
    // An exception the block declares hides a predefined one of the same name. Otherwise the
    // position in kPredefined is already the id.
    int exc(const QString &n) const
    {
        const int e = lookup(n, &Scope::excs);
        if (e >= 0) return e;
        for (size_t k = 0; k < std::size(kPredefined); ++k)
            if (n == QLatin1String(kPredefined[k].name)) return int(k);
        return -1;
    }

    // Gives the name a new slot in the current scope. Within one scope a variable and a cursor may
    // not share a name; across scopes they may.
    int declare(const QString &n, Var v)
    {
        if (scopes_.back().vars.contains(n) || scopes_.back().cursors.contains(n))
            throw DbError(6550, QStringLiteral("PLS-00371: at most one declaration for '%1' is permitted").arg(n));
        v.name = n;
        prog_->vars.push_back(v);
        const int slot = int(prog_->vars.size()) - 1;
        scopes_.back().vars.insert(n, slot);
        return slot;
    }

    // The dialect's text of tokens [a, b) with the block's names turned into binds.
    Piece piece(size_t a, size_t b, const QString &prefix = QString(), const QString &suffix = QString(), bool whole = true)
    {
        // The source between the names is copied as written, spacing included, and only the names
        // of the block are replaced. With x declared, the expression x + 1, wrapped in "SELECT "
        // and " FROM DUAL", becomes SELECT :KDB$1 + 1 FROM DUAL with one reference, from KDB$1 to
        // the slot of x.
        Piece p;
        QString out = prefix;
        // Source position just after the last token handled. The text between it and the next
        // token is copied before that token, so each branch that consumes extra tokens must move
        // it forward too, or those tokens would be copied as well.
        int prevEnd = a < toks_.size() ? toks_[a].pos : 0;
        auto bindFor = [&](const Ref &r) {
            for (const auto &[n, ref] : p.refs)
                if (ref.kind == r.kind && ref.slot == r.slot && ref.field == r.field) return n;
            const QString n = QStringLiteral("KDB$%1").arg(p.refs.size() + 1);
            p.refs.push_back({n, r});
            return n;
        };
        // the columns of the tables the statement reads hide variables of their names, as on the server
        QSet<QString> columns;
        // Without a catalogue callback no column can hide a variable, and every matching name
        // becomes a bind.
        if (ctx_.columnsOf) {
            for (size_t i = a; i + 2 < b; ++i) {
                if (!toks_[i].isWord("FROM") && !toks_[i].isWord("JOIN") && !toks_[i].isWord("UPDATE") && !toks_[i].isOp(","))
                    continue;
                // Only a table written with its schema is looked up, as in FROM KUVRA_FIN.BANCO.
                // The comma case is there for the second and later tables of a FROM list.
                if (!(toks_[i + 1].kind == Tok::Word && toks_[i + 2].isOp(".") && i + 3 < b && toks_[i + 3].kind != Tok::Op)) continue;
                // A third part means a column, such as kuvra_fin.banco.nome after a comma in a
                // select list, and not a table.
                if (i + 4 < b && toks_[i + 4].isOp(".")) continue;
                const QString table = toks_[i + 3].kind == Tok::Quoted ? toks_[i + 3].text : toks_[i + 3].text.toUpper();
                for (const QString &c : ctx_.columnsOf(toks_[i + 1].text.toUpper(), table)) columns.insert(c);
            }
        }
        // the column list of INSERT INTO t (...) and the targets of SET stay names
        long insertList = -1;
        bool inSet = false;
        for (size_t i = a; i < b; ++i) {
            const Token &t = toks_[i];
            out += src_.mid(prevEnd, t.pos - prevEnd);
            prevEnd = t.pos + t.len;
            // Finds the column list of an INSERT. In INSERT INTO kuvra_fin.banco (id, nome) VALUES
            // (...), k steps over the dotted name, and insertList becomes the index of the
            // parenthesis after nome. Tokens before that index stay names even if variables are
            // called the same, while those in VALUES become binds.
            if (t.isWord("INTO") && i + 1 < b) {
                size_t k = i + 1;
                while (k + 2 < b && toks_[k + 1].isOp(".")) k += 2;
                if (k + 1 < b && toks_[k + 1].isOp("(")) insertList = match_[k + 1];
            }
            if (t.isWord("SET")) inSet = true;
            if (t.isWord("WHERE")) inSet = false;
            // A name after a dot belongs to what stands before it, and a name followed by a
            // parenthesis is a call. Neither is looked up as a variable.
            const bool afterDot = i > a && toks_[i - 1].isOp(".");
            const bool call = i + 1 < b && toks_[i + 1].isOp("(");
            // Only the left side of each assignment in SET is kept: in SET nome = v, ativo = a,
            // the words nome and ativo follow SET or a comma and precede "=", while v and a can
            // still become binds.
            const bool setTarget = inSet && i > a && (toks_[i - 1].isWord("SET") || toks_[i - 1].isOp(",")) && i + 1 < b
                && toks_[i + 1].isOp("=");
            if ((t.kind == Tok::Word || t.kind == Tok::Quoted) && !afterDot && !call && !setTarget
                && !(insertList >= 0 && long(i) < insertList)) {
                const QString n = t.kind == Tok::Quoted ? t.text : t.text.toUpper();
                // cursor attributes
                if (i + 2 < b && toks_[i + 1].isOp("%") && toks_[i + 2].kind == Tok::Word) {
                    // The three tokens of name%ATTR turn into a single bind. SQL stands for the
                    // latest statement and needs no declaration; any other name must be a declared
                    // cursor.
                    const QString attr = toks_[i + 2].text.toUpper();
                    Ref r;
                    const bool isSql = n == QLatin1String("SQL");
                    if (!isSql) {
                        r.slot = cursor(n);
                        if (r.slot < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
                    }
                    if (attr == QLatin1String("FOUND")) r.kind = isSql ? Ref::SqlFound : Ref::Found;
                    else if (attr == QLatin1String("NOTFOUND")) r.kind = isSql ? Ref::SqlNotFound : Ref::NotFound;
                    else if (attr == QLatin1String("ROWCOUNT")) r.kind = isSql ? Ref::SqlRowCount : Ref::RowCount;
                    else if (attr == QLatin1String("ISOPEN") && !isSql) r.kind = Ref::IsOpen;
                    else refuse(QStringLiteral("the attribute %%1").arg(attr));
                    out += u':' + bindFor(r);
                    i += 2;
                    prevEnd = toks_[i].pos + toks_[i].len;
                    continue;
                }
                // Tested before the variables, so these two names read the error state even where
                // the block declares a variable called the same.
                if (n == QLatin1String("SQLCODE") || n == QLatin1String("SQLERRM")) {
                    Ref r;
                    r.kind = n == QLatin1String("SQLCODE") ? Ref::SqlCode : Ref::SqlErrm;
                    out += u':' + bindFor(r);
                    continue;
                }
                const int slot = columns.contains(n) ? -1 : var(n);
                if (slot >= 0) {
                    Ref r;
                    r.slot = slot;
                    // A record cannot be sent to the host as one value, so only rec.field is
                    // accepted, and its three tokens become one bind.
                    if (prog_->vars[size_t(slot)].type == Type::Record) {
                        if (!(i + 2 < b && toks_[i + 1].isOp(".") && (toks_[i + 2].kind == Tok::Word || toks_[i + 2].kind == Tok::Quoted)))
                            refuse(QStringLiteral("a whole record (%1) inside a statement").arg(n));
                        r.kind = Ref::Field;
                        r.field = toks_[i + 2].kind == Tok::Quoted ? toks_[i + 2].text.toUpper() : toks_[i + 2].text.toUpper();
                        i += 2;
                        prevEnd = toks_[i].pos + toks_[i].len;
                    }
                    out += u':' + bindFor(r);
                    continue;
                }
            }
            out += src_.mid(t.pos, t.len);
        }
        // With whole false the text is not yet a statement the translator could judge, such as one
        // half of a SELECT ... INTO. The caller must then translate the finished text itself.
        p.sql = out + suffix;
        // translated once now, so what the dialect refuses is refused before the block runs
        if (whole) sql::translate(p.sql, ctx_);
        return p;
    }

    // Reads a type at i, moves i past it and puts a length limit into v. For name%TYPE of a block
    // variable the type and length are taken over, but not CONSTANT or NOT NULL. For a table
    // column the result is Any, which stores values as they come. A %ROWTYPE is a Record whose
    // fields become known only when a row is stored.
    Type typeOf(size_t &i, Var &v)
    {
        // name[.name]%TYPE / %ROWTYPE
        size_t k = i;
        while (k + 2 < toks_.size() && toks_[k + 1].isOp(".")) k += 2;
        if (opAt(k + 1, "%")) {
            const QString attr = name(k + 2);
            const QString first = name(i);
            const size_t start = i;
            i = k + 3;
            if (attr == QLatin1String("ROWTYPE")) return Type::Record;
            if (attr == QLatin1String("TYPE")) {
                if (k == start && var(first) >= 0) {
                    const Var &o = prog_->vars[size_t(var(first))];
                    v.length = o.length;
                    return o.type;
                }
                return Type::Any;
            }
            refuse(QStringLiteral("%%1").arg(attr));
        }
        const QString t = name(i);
        ++i;
        if (t == QLatin1String("DOUBLE") && word(i, "PRECISION")) ++i;
        // Only the first number is read, so NUMBER(10,2) gives 10, and only the character types
        // use it: precision and scale are not enforced on a number.
        int len = 0;
        if (opAt(i, "(")) {
            const size_t e = skipGroup(i);
            if (i + 1 < e && at(i + 1).kind == Tok::Number) len = at(i + 1).text.toInt();
            i = e;
        }
        static const QSet<QString> numbers = {"NUMBER", "NUMERIC", "DECIMAL", "FLOAT", "REAL", "DOUBLE"};
        static const QSet<QString> integers = {"INTEGER", "INT", "PLS_INTEGER", "BINARY_INTEGER", "SMALLINT", "NATURAL", "POSITIVE"};
        static const QSet<QString> texts = {"VARCHAR2", "VARCHAR", "CHAR", "NVARCHAR2", "NCHAR", "LONG", "CLOB"};
        if (numbers.contains(t)) return Type::Number;
        if (integers.contains(t)) return Type::Integer;
        if (texts.contains(t)) {
            // CHAR and NCHAR without a length hold one character, while VARCHAR2 without one has
            // no limit. CLOB and LONG are not in this test and keep the limit of 0, which means
            // none.
            if (t == QLatin1String("VARCHAR2") || t == QLatin1String("VARCHAR") || t == QLatin1String("CHAR")
                || t == QLatin1String("NVARCHAR2") || t == QLatin1String("NCHAR"))
                v.length = len > 0 ? len : (t.endsWith(QLatin1String("CHAR")) ? 1 : 0);
            return Type::Text;
        }
        if (t == QLatin1String("DATE") || t == QLatin1String("TIMESTAMP")) return Type::Date;
        if (t == QLatin1String("BOOLEAN")) return Type::Bool;
        refuse(QStringLiteral("the type %1").arg(t));
    }

    // Reads declarations up to BEGIN, which it leaves for parseBlock. Names go into the current
    // scope, so the caller must have opened one for this block.
    void declarations(size_t &i, Block &blk)
    {
        while (i < toks_.size() && !word(i, "BEGIN")) {
            if (word(i, "CURSOR")) {
                Cursor c;
                c.name = name(i + 1);
                i += 2;
                scopes_.emplace_back();   // the parameters belong to the cursor
                if (opAt(i, "(")) {
                    const size_t e = skipGroup(i);
                    size_t k = i + 1;
                    while (k < e - 1) {
                        Var v;
                        const QString pn = name(k);
                        ++k;
                        if (word(k, "IN")) ++k;
                        v.type = typeOf(k, v);
                        c.params.push_back(declare(pn, v));
                        if (word(k, "DEFAULT") || opAt(k, ":=")) refuse(QStringLiteral("a default value of a cursor parameter"));
                        if (opAt(k, ",")) ++k;
                        else if (k != e - 1) syntax(QStringLiteral("a cursor parameter list is malformed"));
                    }
                    i = e;
                }
                if (word(i, "RETURN")) refuse(QStringLiteral("RETURN in a cursor declaration"));
                expectWord(i, "IS");
                const size_t end = semicolon(i);
                if (!word(i, "SELECT") && !opAt(i, "(")) syntax(QStringLiteral("a cursor is declared with a SELECT"));
                // Must run while the parameter scope is still open, so that the parameter names in
                // the query become binds. The scope is closed straight afterwards, because the
                // cursor's own name belongs to the enclosing one.
                c.query = piece(i, end);
                scopes_.pop_back();
                i = end + 1;
                if (scopes_.back().cursors.contains(c.name) || scopes_.back().vars.contains(c.name))
                    throw DbError(6550, QStringLiteral("PLS-00371: at most one declaration for '%1' is permitted").arg(c.name));
                prog_->cursors.push_back(std::move(c));
                // The name is read back from the vector because c has just been moved from.
                scopes_.back().cursors.insert(prog_->cursors.back().name, int(prog_->cursors.size()) - 1);
                continue;
            }
            if (word(i, "PRAGMA")) {
                // PRAGMA EXCEPTION_INIT(name, -code);
                if (!word(i + 1, "EXCEPTION_INIT") || !opAt(i + 2, "(")) refuse(QStringLiteral("PRAGMA %1").arg(at(i + 1).text.toUpper()));
                const size_t e = skipGroup(i + 2);
                size_t k = i + 3;
                const int id = exc(name(k));
                if (id < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name(k)));
                k += 1;
                expectOp(k, ",");
                bool neg = false;
                if (opAt(k, "-")) { neg = true; ++k; }
                if (at(k).kind != Tok::Number || !neg) syntax(QStringLiteral("EXCEPTION_INIT takes a negative error number"));
                // Ties the exception to an error number. From then on a handler for it also takes
                // errors of that number which come from the host or from RAISE_APPLICATION_ERROR,
                // not only an explicit RAISE.
                prog_->excs[size_t(id)].code = at(k).text.toInt();
                i = e;
                expectOp(i, ";");
                continue;
            }
            if (word(i, "TYPE") || word(i, "SUBTYPE") || word(i, "PROCEDURE") || word(i, "FUNCTION"))
                refuse(at(i).text.toUpper() + QStringLiteral(" declarations"));
            const QString n = name(i);
            ++i;
            if (word(i, "EXCEPTION")) {
                ++i;
                expectOp(i, ";");
                prog_->excs.push_back({n, 0});
                scopes_.back().excs.insert(n, int(prog_->excs.size()) - 1);
                continue;
            }
            Var v;
            if (word(i, "CONSTANT")) { v.constant = true; ++i; }
            v.type = typeOf(i, v);
            if (word(i, "NOT") && word(i + 1, "NULL")) { v.notNull = true; i += 2; }
            std::optional<Piece> init;
            if (opAt(i, ":=") || word(i, "DEFAULT")) {
                ++i;
                const size_t end = semicolon(i);
                // Expressions are evaluated by the host as a one-row query, so they follow the
                // dialect's own rules and need no evaluator here.
                init = piece(i, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
                i = end;
            } else if (v.constant || v.notNull) {
                throw DbError(6550, QStringLiteral("PLS-00218: a variable declared NOT NULL must have an initialization assignment"));
            }
            expectOp(i, ";");
            // Declared after the starting value has been parsed, so in an inner block x NUMBER :=
            // x reads the outer x.
            const int slot = declare(n, v);
            if (init) blk.inits.push_back({slot, *init});
        }
    }

    // Expects i at DECLARE or BEGIN and leaves it after END and its optional label. The caller
    // opens and closes the scope and deals with the semicolon, since the outermost block may lack
    // one.
    Block parseBlock(size_t &i)
    {
        Block blk;
        if (word(i, "DECLARE")) {
            ++i;
            declarations(i, blk);
        }
        expectWord(i, "BEGIN");
        blk.body = statements(i);
        if (blk.body.empty() && !word(i, "EXCEPTION") && word(i, "END"))
            syntax(QStringLiteral("a block needs at least one statement"));
        if (word(i, "EXCEPTION")) {
            ++i;
            while (word(i, "WHEN")) {
                ++i;
                Handler h;
                // OTHERS leaves the list of ids empty, which the runner takes as a match for any
                // DbError. Handlers keep their written order, and the first that matches is used.
                if (word(i, "OTHERS")) {
                    ++i;
                } else {
                    for (;;) {
                        const QString n = name(i);
                        const int id = exc(n);
                        if (id < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
                        h.excs.push_back(id);
                        ++i;
                        if (!word(i, "OR")) break;
                        ++i;
                    }
                }
                expectWord(i, "THEN");
                h.body = statements(i);
                blk.handlers.push_back(std::move(h));
            }
            if (blk.handlers.empty()) syntax(QStringLiteral("EXCEPTION without WHEN"));
        }
        expectWord(i, "END");
        if (i < toks_.size() && at(i).kind == Tok::Word && !opAt(i, ";")) ++i;   // END label
        return blk;
    }

    // Statements up to END, ELSE, ELSIF, EXCEPTION or WHEN (not consumed).
    Stmts statements(size_t &i)
    {
        Stmts out;
        while (i < toks_.size()) {
            // The word that ends the list is left for the caller, which knows whether ELSE, WHEN
            // or EXCEPTION may stand there and reports an error if not.
            if (word(i, "END") || word(i, "ELSE") || word(i, "ELSIF") || word(i, "EXCEPTION") || word(i, "WHEN")) break;
            out.push_back(statement(i));
        }
        return out;
    }

    // Reads a variable or record.field that is to receive a value. A constant is refused here, at
    // compile time; its starting value does not pass through here but through Block::inits.
    Target target(size_t &i)
    {
        Target t;
        const QString n = name(i);
        t.slot = var(n);
        if (t.slot < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
        ++i;
        if (opAt(i, ".")) {
            if (prog_->vars[size_t(t.slot)].type != Type::Record) throw DbError(6550, QStringLiteral("PLS-00487: invalid reference to variable '%1'").arg(n));
            t.field = at(i + 1).text.toUpper();
            i += 2;
        }
        const Var &v = prog_->vars[size_t(t.slot)];
        if (v.constant) throw DbError(6550, QStringLiteral("PLS-00363: expression '%1' cannot be used as an assignment target").arg(n));
        return t;
    }

    // Reads targets up to end, which is not included. A record takes a whole row by column names,
    // so it must be the only target; one of its fields may stand among others.
    std::vector<Target> targets(size_t &i, size_t end)
    {
        std::vector<Target> out;
        while (i < end) {
            out.push_back(target(i));
            if (opAt(i, ",")) ++i;
            else if (i != end) syntax(QStringLiteral("a list of INTO targets is malformed"));
        }
        if (out.empty()) syntax(QStringLiteral("INTO without targets"));
        for (const Target &t : out)
            if (out.size() > 1 && t.field.isEmpty() && prog_->vars[size_t(t.slot)].type == Type::Record)
                refuse(QStringLiteral("a record among other INTO targets"));
        return out;
    }

    // Splits the arguments at the commas of the outer level: c(1, f(2, 3)) has two, because find
    // jumps the inner group. A cursor without parentheses has none, and the count must equal the
    // declared parameters, which lets Runner::open pair them by index.
    std::vector<Piece> cursorArgs(size_t &i, int c)
    {
        std::vector<Piece> args;
        if (opAt(i, "(")) {
            const size_t e = skipGroup(i);
            size_t k = i + 1;
            while (k < e - 1) {
                const size_t end = find(k, [&](size_t j) { return j == e - 1 || toks_[j].isOp(","); });
                args.push_back(piece(k, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL")));
                k = end + (end < e - 1 ? 1 : 0);
            }
            i = e;
        }
        if (args.size() != prog_->cursors[size_t(c)].params.size())
            throw DbError(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(prog_->cursors[size_t(c)].name));
        return args;
    }

    // Wraps a condition so that the host answers 1 when it is true and 0 otherwise. A condition
    // that is NULL also gives 0, so IF NULL > 1 goes on to the ELSE branch.
    Piece condition(size_t a, size_t b)
    {
        return piece(a, b, QStringLiteral("SELECT CASE WHEN "), QStringLiteral(" THEN 1 ELSE 0 END FROM DUAL"));
    }

    // Expects i at LOOP and consumes everything through END LOOP and its semicolon. The counter
    // lets an EXIT or CONTINUE outside any loop be refused at compile time.
    Stmts loopBody(size_t &i)
    {
        expectWord(i, "LOOP");
        ++loops_;
        Stmts body = statements(i);
        --loops_;
        expectWord(i, "END");
        expectWord(i, "LOOP");
        if (i < toks_.size() && at(i).kind == Tok::Word) ++i;   // label
        expectOp(i, ";");
        return body;
    }

    // Parses one statement and leaves i on the token after its semicolon. The first word decides
    // the kind; what no keyword claims is tried as an assignment and finally as a procedure call,
    // so the order of the tests matters.
    Stmt statement(size_t &i)
    {
        // blocks, IF and loops nest by recursion here and when the block runs
        struct Level {
            // The destructor lowers the count on every way out of statement(), including the many
            // early returns.
            int &n;
            explicit Level(int &depth) : n(depth)
            {
                if (++n > kMaxNesting)
                    throw DbError(6550, QStringLiteral("PLS-00123: program too large: statements nested deeper than %1 levels").arg(kMaxNesting));
            }
            ~Level() { --n; }
        } level(nesting_);
        Stmt s;
        const Token &t = at(i);
        if (t.isOp("<<")) refuse(QStringLiteral("labels"));
        if (t.kind != Tok::Word && t.kind != Tok::Quoted) syntax(QStringLiteral("a statement cannot begin with \"%1\"").arg(t.text));
        // Stays empty for a quoted name, so a variable whose quoted name equals a keyword is not
        // taken for that keyword and can still reach the assignment below.
        const QString w = t.kind == Tok::Word ? t.text.toUpper() : QString();
        if (w == QLatin1String("NULL") && opAt(i + 1, ";")) {
            i += 2;
            return s;
        }
        if (w == QLatin1String("BEGIN") || w == QLatin1String("DECLARE")) {
            s.kind = Stmt::Nested;
            scopes_.emplace_back();
            s.block = std::make_shared<Block>(parseBlock(i));
            scopes_.pop_back();
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("IF")) {
            s.kind = Stmt::If;
            ++i;
            for (;;) {
                const size_t then = find(i, [&](size_t k) { return toks_[k].isWord("THEN"); });
                Piece c = condition(i, then);
                i = then + 1;
                s.branches.push_back({c, statements(i)});
                if (word(i, "ELSIF")) { ++i; continue; }
                break;
            }
            if (word(i, "ELSE")) {
                ++i;
                // ELSE is stored last with an empty condition, which the runner takes as true once
                // all the branches before it have failed.
                s.branches.push_back({Piece(), statements(i)});
            }
            expectWord(i, "END");
            expectWord(i, "IF");
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("LOOP")) {
            s.kind = Stmt::Loop;
            s.body = loopBody(i);
            return s;
        }
        if (w == QLatin1String("WHILE")) {
            s.kind = Stmt::While;
            const size_t lp = find(i + 1, [&](size_t k) { return toks_[k].isWord("LOOP"); });
            s.cond = condition(i + 1, lp);
            i = lp;
            s.body = loopBody(i);
            return s;
        }
        if (w == QLatin1String("FOR")) {
            const QString n = name(i + 1);
            expectWordAt(i + 2, "IN");
            size_t k = i + 3;
            if (word(k, "REVERSE")) { s.reverse = true; ++k; }
            // The scope holds only the loop variable. That variable is declared after the bounds
            // or the query have been parsed, so FOR i IN i .. 10 reads an outer i for its lower
            // bound.
            scopes_.emplace_back();
            if (opAt(k, "(") && word(k + 1, "SELECT")) {
                s.kind = Stmt::ForCursor;
                const size_t e = skipGroup(k);
                s.sql = piece(k + 1, e - 1);
                k = e;
            } else if (!s.reverse && at(k).kind == Tok::Word && cursor(at(k).text.toUpper()) >= 0 && (word(k + 1, "LOOP") || opAt(k + 1, "("))) {
                s.kind = Stmt::ForCursor;
                s.cursor = cursor(at(k).text.toUpper());
                ++k;
                s.args = cursorArgs(k, s.cursor);
            } else {
                // FOR i IN lo .. hi: the two dots may have been read as part of numbers
                s.kind = Stmt::ForNum;
                // The range is cut from the source text and not from the tokens. For 1..10 the
                // first ".." is at position 1, which leaves "1" and "10" to be tokenized again by
                // rangeEnd.
                const size_t lp = find(k, [&](size_t j) { return toks_[j].isWord("LOOP"); });
                const int from = at(k).pos, to = at(lp).pos;
                const QString range = src_.mid(from, to - from);
                const int dots = int(range.indexOf(QLatin1String("..")));
                if (dots < 0) syntax(QStringLiteral("FOR ... IN needs a range lo .. hi or a cursor"));
                s.lo = rangeEnd(range.left(dots));
                s.hi = rangeEnd(range.mid(dots + 2));
                k = lp;
            }
            Var v;
            // A numeric loop sets an integer on each pass; a cursor loop stores each row as a
            // record, read as name.column.
            v.type = s.kind == Stmt::ForNum ? Type::Integer : Type::Record;
            s.slot = declare(n, v);
            i = k;
            s.body = loopBody(i);
            scopes_.pop_back();
            return s;
        }
        if (w == QLatin1String("EXIT") || w == QLatin1String("CONTINUE")) {
            if (loops_ == 0) throw DbError(6550, QStringLiteral("PLS-00376: illegal %1 statement; it must appear inside a loop").arg(w));
            s.kind = w == QLatin1String("EXIT") ? Stmt::Exit : Stmt::Continue;
            ++i;
            if (at(i).kind == Tok::Word && !word(i, "WHEN")) refuse(QStringLiteral("%1 with a label").arg(w));
            if (word(i, "WHEN")) {
                const size_t end = semicolon(i + 1);
                s.cond = condition(i + 1, end);
                i = end;
            }
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("OPEN") || w == QLatin1String("FETCH") || w == QLatin1String("CLOSE")) {
            const QString n = name(i + 1);
            s.cursor = cursor(n);
            if (s.cursor < 0) {
                if (var(n) >= 0) refuse(QStringLiteral("cursor variables"));
                throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
            }
            i += 2;
            if (w == QLatin1String("OPEN")) {
                s.kind = Stmt::Open;
                if (word(i, "FOR")) refuse(QStringLiteral("OPEN ... FOR"));
                s.args = cursorArgs(i, s.cursor);
            } else if (w == QLatin1String("FETCH")) {
                s.kind = Stmt::Fetch;
                if (word(i, "BULK")) refuse(QStringLiteral("BULK COLLECT"));
                expectWord(i, "INTO");
                const size_t end = semicolon(i);
                s.into = targets(i, end);
            } else {
                s.kind = Stmt::Close;
            }
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("RAISE")) {
            ++i;
            if (opAt(i, ";")) {
                // Whether a handler is active is not checked here but when the statement runs.
                s.kind = Stmt::Reraise;
            } else {
                s.kind = Stmt::Raise;
                s.slot = exc(name(i));
                if (s.slot < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name(i)));
                ++i;
            }
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("RAISE_APPLICATION_ERROR")) {
            s.kind = Stmt::RaiseApp;
            if (!opAt(i + 1, "(")) syntax(QStringLiteral("RAISE_APPLICATION_ERROR needs its arguments"));
            const size_t e = skipGroup(i + 1);
            // e - 1 is the closing parenthesis, so finding it before a comma means that only one
            // argument was given. A third argument is allowed but passed over, without being
            // compiled or evaluated.
            const size_t comma = find(i + 2, [&](size_t k) { return k == e - 1 || toks_[k].isOp(","); });
            if (comma == e - 1) throw DbError(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"));
            const size_t comma2 = find(comma + 1, [&](size_t k) { return k == e - 1 || toks_[k].isOp(","); });
            s.sql = piece(i + 2, comma, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
            s.msg = piece(comma + 1, comma2, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
            i = e;
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("RETURN")) {
            s.kind = Stmt::Return;
            ++i;
            expectOp(i, ";");
            return s;
        }
        static const QSet<QString> refused = {"GOTO", "COMMIT", "ROLLBACK", "SAVEPOINT", "EXECUTE", "FORALL", "CASE",
                                              "MERGE", "LOCK", "PIPE", "SET", "CREATE", "DROP", "ALTER", "TRUNCATE"};
        // Refused by name here; otherwise these words would fall through and be taken for
        // procedure calls.
        if (refused.contains(w)) refuse(w == QLatin1String("CASE") ? QStringLiteral("the CASE statement") : w);
        const size_t end = semicolon(i);
        if (w == QLatin1String("SELECT")) {
            s.kind = Stmt::SelectInto;
            // The INTO clause is cut out, since the host only returns rows and the runner stores
            // them. SELECT nome INTO v FROM kuvra_fin.banco WHERE id = x becomes SELECT nome FROM
            // kuvra_fin.banco WHERE id = :KDB$1, with v kept as the target. Both searches also
            // stop at end, so they cannot run into the next statement.
            const size_t into = find(i, [&](size_t k) { return k == end || toks_[k].isWord("INTO") || toks_[k].isWord("BULK"); });
            if (into == end) throw DbError(6550, QStringLiteral("PLS-00428: an INTO clause is expected in this SELECT statement"));
            if (word(into, "BULK")) refuse(QStringLiteral("BULK COLLECT"));
            const size_t from = find(into, [&](size_t k) { return k == end || toks_[k].isWord("FROM"); });
            size_t k = into + 1;
            s.into = targets(k, from);
            // the statement without its INTO clause
            Piece head = piece(i, into, QString(), QString(), false);
            Piece tail = piece(from, end, QString(), QString(), false);
            s.sql = joinPieces(head, tail);
            i = end + 1;
            return s;
        }
        if (w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") || w == QLatin1String("DELETE")) {
            s.kind = Stmt::Dml;
            for (size_t k = i; k < end; ++k)
                if (toks_[k].isWord("RETURNING") || toks_[k].isWord("RETURN")) refuse(QStringLiteral("RETURNING ... INTO"));
            s.sql = piece(i, end);
            i = end + 1;
            return s;
        }
        // target := value;
        const size_t assign = find(i, [&](size_t k) { return k == end || toks_[k].isOp(":="); });
        if (assign != end) {
            s.kind = Stmt::Assign;
            size_t k = i;
            s.into.push_back(target(k));
            // The target must reach exactly to the ":=" sign; anything left between them, such as
            // an index in parentheses, is an error.
            if (k != assign) syntax(QStringLiteral("an assignment target is malformed"));
            if (s.into[0].field.isEmpty() && prog_->vars[size_t(s.into[0].slot)].type == Type::Record)
                refuse(QStringLiteral("the assignment of a whole record"));
            s.sql = piece(assign + 1, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
            i = end + 1;
            return s;
        }
        // output for a console nobody reads here
        if (w == QLatin1String("DBMS_OUTPUT") && opAt(i + 1, ".")) {
            // The statement is dropped whole and stays of kind Null, so its arguments are never
            // evaluated.
            i = end + 1;
            return s;
        }
        // a routine of the suite's packages: run as a plain block of its own
        if (var(w) >= 0 || cursor(w) >= 0) syntax(QStringLiteral("\"%1\" is not a procedure").arg(w));
        s.kind = Stmt::Call;
        // Not translated by piece(), because needsInterpreter has to look at the text first.
        s.sql = piece(i, end, QStringLiteral("BEGIN "), QStringLiteral("; END;"), false);
        // a call is one plain statement: what would need the interpreter again (a
        // missing ';' before RAISE) is a syntax error, not a block inside the call
        if (needsInterpreter(s.sql.sql)) syntax(QStringLiteral("\"%1\" is not followed by ';'").arg(at(i).text));
        sql::translate(s.sql.sql, ctx_);
        i = end + 1;
        return s;
    }

    void expectWordAt(size_t i, const char *w)
    {
        if (!word(i, w)) syntax(QStringLiteral("%1 expected").arg(QLatin1String(w)));
    }

    // Compiles one bound of a numeric range. A separate parser is needed because token positions
    // refer to the text it was given; it borrows the scopes and the program, so that names lead to
    // the same slots as in the main text.
    Piece rangeEnd(const QString &text)
    {
        Parser sub(text, ctx_);
        sub.scopes_ = scopes_;
        sub.prog_ = prog_;
        return sub.piece(0, sub.toks_.size(), QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
    }

    // Joins two pieces whose binds were both numbered from KDB$1. If the first reads a as KDB$1
    // and the second reads b as KDB$1 and a as KDB$2, then in the second b becomes KDB$2 and a
    // becomes KDB$1. References that both share are kept once.
    Piece joinPieces(const Piece &a, const Piece &b)
    {
        // renumber b's binds after a's
        Piece p = a;
        QString tail = b.sql;
        std::vector<std::pair<QString, QString>> renames;
        for (const auto &[n, r] : b.refs) {
            QString found;
            for (const auto &[an, ar] : p.refs)
                if (ar.kind == r.kind && ar.slot == r.slot && ar.field == r.field) found = an;
            if (found.isEmpty()) {
                found = QStringLiteral("KDB$%1").arg(p.refs.size() + 1);
                p.refs.push_back({found, r});
            }
            renames.push_back({n, found});
        }
        if (!renames.empty()) {
            QString out;
            int prev = 0;
            for (const Token &t : sql::tokenize(tail)) {
                // All renames happen in one pass over the bind tokens. Replacing one name after
                // another in the text would rename some binds twice when two numbers change
                // places, and would also reach into string literals.
                if (t.kind != Tok::Bind) continue;
                for (const auto &[from, to] : renames) {
                    if (t.text.toUpper() == from) {
                        out += tail.mid(prev, t.pos - prev) + u':' + to;
                        prev = t.pos + t.len;
                        break;
                    }
                }
            }
            tail = out + tail.mid(prev);
        }
        p.sql = a.sql + u' ' + tail;
        sql::translate(p.sql, ctx_);
        return p;
    }

    const QString src_;
    // Only a reference, so the context must outlive the parser; the compiled program does not keep
    // it.
    const sql::Context &ctx_;
    std::vector<Token> toks_;
    std::vector<long> match_;
    std::vector<Scope> scopes_;
    // Shared so that rangeEnd can make its sub-parser work on the same program.
    std::shared_ptr<Program> prog_ = std::make_shared<Program>();
    int loops_ = 0;
    int nesting_ = 0;
};

// ---- the interpreter --------------------------------------------------------------------

enum class Flow { Next, Exit, Continue, Return };

// A cursor with its complete result in memory. pos counts the rows fetched so far and is also the
// value of %ROWCOUNT. found is empty until the first fetch, which makes %FOUND and %NOTFOUND read
// as NULL.
struct OpenCursor {
    bool open = false;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    size_t pos = 0;
    std::optional<bool> found;
};

// An error raised by RAISE of a user-defined exception carries its id.
struct UserError : DbError {
    UserError(int id, int code, const QString &text) : DbError(code, text), exc(id) {}
    // Tells apart user exceptions that have no number of their own, since all of them are raised
    // with code 6510.
    int exc;
};

// Holds the state of a single run: values, records, open cursors, the last row count and the
// errors being handled. The program, the host and the outer bind function are references and must
// stay alive until run() returns.
class Runner {
public:
    Runner(const Program &p, Host &h, const std::function<QVariant(const QString &)> &outer)
        : p_(p), host_(h), outer_(outer), vals_(p.vars.size()), recs_(p.vars.size()), cursors_(p.cursors.size())
    {
    }

    // Returns the rows affected by all the block's own DML statements together. A RETURN only ends
    // the block, so the flow value that comes back is dropped.
    qint64 run()
    {
        block(p_.main);
        return affected_;
    }

private:
    QVariant read(const Ref &r) const
    {
        switch (r.kind) {
        case Ref::Value: return vals_[size_t(r.slot)];
        case Ref::Field: {
            const QVariantMap &m = recs_[size_t(r.slot)];
            auto it = m.find(r.field);
            if (it == m.end()) {
                if (m.isEmpty()) return QVariant();   // a record not filled yet reads as NULL fields
                throw DbError(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(r.field));
            }
            return it.value();
        }
        case Ref::Found:
        case Ref::NotFound: {
            const OpenCursor &c = cursors_[size_t(r.slot)];
            if (!c.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            if (!c.found) return QVariant();
            // found is compared with the question asked. After a fetch past the last row found is
            // false, so %NOTFOUND gives 1 and %FOUND gives 0.
            return qlonglong(*c.found == (r.kind == Ref::Found));
        }
        case Ref::RowCount: {
            const OpenCursor &c = cursors_[size_t(r.slot)];
            if (!c.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            return qlonglong(c.pos);
        }
        case Ref::IsOpen: return qlonglong(cursors_[size_t(r.slot)].open);
        // These three read as NULL until a DML statement or SELECT ... INTO has set the count.
        case Ref::SqlFound: return sqlCount_ ? QVariant(qlonglong(*sqlCount_ > 0)) : QVariant();
        case Ref::SqlNotFound: return sqlCount_ ? QVariant(qlonglong(*sqlCount_ == 0)) : QVariant();
        case Ref::SqlRowCount: return sqlCount_ ? QVariant(qlonglong(*sqlCount_)) : QVariant();
        // Reads the error of the innermost active handler, and 0 outside handlers. No data found
        // gives 100, a user exception without a number gives 1, and other codes change sign, so
        // 1422 reads as -1422.
        case Ref::SqlCode: {
            if (errors_.empty()) return qlonglong(0);
            const DbError &e = errors_.back();
            if (e.code() == 1403) return qlonglong(100);
            if (e.code() == 6510) return qlonglong(1);
            return qlonglong(-e.code());
        }
        case Ref::SqlErrm:
            if (errors_.empty()) return QStringLiteral("ORA-0000: normal, successful completion");
            if (errors_.back().code() == 6510) return QStringLiteral("User-Defined Exception");
            return errors_.back().message();
        }
        return QVariant();
    }

    // Runs a piece on the host. A bind is looked up among the piece's own references first, and
    // any other name is passed to the caller's function, so a block can mix its variables with
    // binds from outside. Callers here ask for 0 rows when only the effect counts, 1 for a single
    // value, 2 to detect a surplus row and -1 for all rows.
    Host::Result exec(const Piece &pc, int maxRows)
    {
        return host_.run(pc.sql, [&](const QString &name) {
            for (const auto &[n, r] : pc.refs)
                if (n == name) return read(r);
            return outer_(name);
        }, maxRows);
    }

    // A query that yields no row counts as NULL.
    QVariant value(const Piece &pc)
    {
        const Host::Result r = exec(pc, 1);
        return r.rows.empty() || r.rows[0].empty() ? QVariant() : r.rows[0][0];
    }

    bool truth(const Piece &pc) { return value(pc).toLongLong() == 1; }

    // Fits a value to the declared type before it goes into a slot; starting values, assignments,
    // fetched columns and cursor arguments all pass through here. A value that does not fit raises
    // 6502, which the block can catch as VALUE_ERROR.
    static QVariant convert(const Var &v, const QVariant &x)
    {
        if (!x.isValid() || x.isNull()) {
            if (v.notNull) throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
            return QVariant();
        }
        const bool number = x.typeId() == QMetaType::LongLong || x.typeId() == QMetaType::Int || x.typeId() == QMetaType::Double;
        switch (v.type) {
        case Type::Number:
        case Type::Integer: {
            if (number) {
                // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
                if (v.type == Type::Integer && x.typeId() == QMetaType::Double) return qlonglong(std::llround(x.toDouble()));
                return x;
            }
            if (x.typeId() == QMetaType::QString) {
                const QString t = x.toString().trimmed();
                bool ok = false;
                // A whole number is tried first, so long digit strings stay exact instead of
                // passing through a double. '1.5' fails this test, then stays 1.5 in a NUMBER and
                // becomes 2 in an INTEGER.
                const qlonglong i = t.toLongLong(&ok);
                if (ok) return i;
                const double d = t.toDouble(&ok);
                if (ok) return v.type == Type::Integer ? QVariant(qlonglong(std::llround(d))) : QVariant(d);
            }
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error: character to number conversion error"));
        }
        case Type::Text: {
            QString t;
            if (x.typeId() == QMetaType::Double) t = fn::numberText(x.toDouble(), u'.');
            else if (x.typeId() == QMetaType::QDateTime) t = fn::dateToText(x.toDateTime());
            else t = x.toString();
            // The limit applies to the text after conversion: 'ABCD' in a VARCHAR2(3) raises the
            // error, and nothing is cut off to make it fit.
            if (v.length > 0 && t.size() > v.length)
                throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error: character string buffer too small"));
            // An empty string and NULL are the same thing in this dialect, so it is stored as
            // NULL.
            if (t.isEmpty()) return QVariant();
            return t;
        }
        case Type::Date:
            if (x.typeId() == QMetaType::QDateTime) return x;
            if (x.typeId() == QMetaType::QString && fn::looksLikeDate(x.toString())) return fn::textToDate(x.toString());
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
        case Type::Bool:
            if (number) return qlonglong(x.toDouble() != 0);
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
        case Type::Any:
        case Type::Record:
            return x;
        }
        return x;
    }

    void assign(const Target &t, const QVariant &x)
    {
        if (!t.field.isEmpty()) {
            // Fields of a record have no declared type here, so the value is stored as it came.
            recs_[size_t(t.slot)].insert(t.field, x);
            return;
        }
        vals_[size_t(t.slot)] = convert(p_.vars[size_t(t.slot)], x);
    }

    // One fetched row into the targets (a record takes the row by column names).
    void assignRow(const std::vector<Target> &into, const QStringList &cols, const std::vector<QVariant> &row)
    {
        // The record is replaced as a whole, so no field of an earlier row remains. The keys are
        // upper-cased to match the field names the parser stored; if two columns share a name, the
        // later one wins.
        if (into.size() == 1 && into[0].field.isEmpty() && p_.vars[size_t(into[0].slot)].type == Type::Record) {
            QVariantMap m;
            for (int c = 0; c < cols.size(); ++c) m.insert(cols[c].toUpper(), row[size_t(c)]);
            recs_[size_t(into[0].slot)] = m;
            return;
        }
        if (into.size() != row.size())
            throw DbError(6550, QStringLiteral("PLS-00394: wrong number of values in the INTO list of a FETCH statement"));
        for (size_t k = 0; k < into.size(); ++k) assign(into[k], row[k]);
    }

    // Stores the arguments in the parameter slots and then runs the query, which reads them from
    // there; the order cannot be reversed. The cursor is marked open only after the query has
    // succeeded, so a failing query leaves it closed.
    void open(int c, const std::vector<Piece> &args)
    {
        OpenCursor &oc = cursors_[size_t(c)];
        if (oc.open) throw DbError(6511, QStringLiteral("PL/SQL: cursor already open"));
        const Cursor &cur = p_.cursors[size_t(c)];
        for (size_t k = 0; k < args.size(); ++k) {
            const int slot = cur.params[k];
            vals_[size_t(slot)] = convert(p_.vars[size_t(slot)], value(args[k]));
        }
        // the rows as they stand when the cursor opens: what the loop changes is not seen
        Host::Result r = exec(cur.query, -1);
        oc = OpenCursor();
        oc.open = true;
        oc.columns = r.columns;
        oc.rows = std::move(r.rows);
    }

    Flow block(const Block &b)
    {
        // a failing declaration is not for this block's handlers
        for (const auto &[slot, init] : b.inits) vals_[size_t(slot)] = convert(p_.vars[size_t(slot)], value(init));
        try {
            return list(b.body);
        } catch (const DbError &e) {
            if (b.handlers.empty()) throw;
            // Only a user exception carries an id. Everything else, including errors from the
            // host, is matched by its number alone.
            const UserError *ue = dynamic_cast<const UserError *>(&e);
            for (const Handler &h : b.handlers) {
                bool takes = h.excs.empty();
                for (int id : h.excs) {
                    const Exc &x = p_.excs[size_t(id)];
                    // A user exception matches by id, or by number when the handler's exception
                    // has one. After EXCEPTION_INIT(e, -20001), the error of
                    // RAISE_APPLICATION_ERROR(-20001, ...) has code 20001 and is taken by WHEN e.
                    // The test for a code other than 0 keeps unnumbered exceptions from matching
                    // by number.
                    if (ue ? ue->exc == id || (x.code != 0 && x.code == e.code()) : x.code != 0 && x.code == e.code()) takes = true;
                }
                if (!takes) continue;
                // The copy keeps just the code and message, which is all SQLCODE and SQLERRM need.
                // The caught object itself is passed to the handler as well, because RAISE; needs
                // its full type.
                errors_.push_back(e);
                try {
                    // The handler runs outside the try above, so an error raised in it goes to the
                    // enclosing block and not to a sibling handler.
                    const Flow f = list(h.body, &e);
                    errors_.pop_back();
                    return f;
                } catch (...) {
                    // The error leaves the stack on this path too; otherwise SQLCODE in an outer
                    // handler or later statement would read a stale error.
                    errors_.pop_back();
                    throw;
                }
            }
            throw;
        }
    }

    // Runs statements until one answers something other than Next, and hands that answer up to the
    // loop or block that understands it. handling is the error of the surrounding handler, or null
    // outside one.
    Flow list(const Stmts &stmts, const DbError *handling = nullptr)
    {
        for (const Stmt &s : stmts) {
            const Flow f = one(s, handling);
            if (f != Flow::Next) return f;
        }
        return Flow::Next;
    }

    // The loop shared by all four kinds. more() decides whether there is another pass and also
    // sets the loop variable for it. A Continue needs no case of its own: list() has already left
    // the rest of the body, so the next pass simply begins.
    Flow loop(const Stmt &s, const std::function<bool()> &more)
    {
        while (more()) {
            // Called on every pass, so that even a loop whose body never reaches the host still
            // gives it a turn.
            host_.check();
            const Flow f = list(s.body);
            if (f == Flow::Exit) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Next;
    }

    Flow one(const Stmt &s, const DbError *handling)
    {
        switch (s.kind) {
        case Stmt::Null: return Flow::Next;
        case Stmt::Dml: {
            const Host::Result r = exec(s.sql, 0);
            // The count of the latest statement serves SQL%ROWCOUNT; the running total below is
            // what the whole block returns.
            sqlCount_ = r.affected;
            affected_ += r.affected;
            return Flow::Next;
        }
        case Stmt::Call: exec(s.sql, 0); return Flow::Next;
        case Stmt::SelectInto: {
            // Two rows are enough to tell none, one and too many apart without reading the whole
            // result.
            const Host::Result r = exec(s.sql, 2);
            if (r.rows.empty()) {
                sqlCount_ = 0;
                throw DbError(1403, QStringLiteral("no data found"));
            }
            if (r.rows.size() > 1) {
                sqlCount_ = 2;
                throw DbError(1422, QStringLiteral("exact fetch returns more than requested number of rows"));
            }
            sqlCount_ = 1;
            assignRow(s.into, r.columns, r.rows[0]);
            return Flow::Next;
        }
        case Stmt::Assign: assign(s.into[0], value(s.sql)); return Flow::Next;
        case Stmt::If:
            for (const auto &[cond, body] : s.branches)
                if (cond.empty() || truth(cond)) return list(body, handling);
            return Flow::Next;
        case Stmt::Loop: return loop(s, [] { return true; });
        case Stmt::While: return loop(s, [&] { return truth(s.cond); });
        case Stmt::ForNum: {
            // Both bounds are evaluated once, before the first pass; later changes to the
            // variables in them do not alter the range.
            const QVariant lo = value(s.lo), hi = value(s.hi);
            if (lo.isNull() || hi.isNull()) throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
            // the bounds are PLS_INTEGER values
            const double dlo = std::round(lo.toDouble()), dhi = std::round(hi.toDouble());
            // Checked before the conversion, because casting a double that does not fit an integer
            // is undefined. Written as a negated test so that NaN, for which every comparison is
            // false, is refused as well.
            if (!(std::fabs(dlo) < 2147483648.0 && std::fabs(dhi) < 2147483648.0)) throw DbError(1426, QStringLiteral("numeric overflow"));
            const qlonglong a = qlonglong(dlo), b = qlonglong(dhi);
            qlonglong i = s.reverse ? b : a;
            // The counter i is separate from the loop variable, so an assignment to the variable
            // in the body does not change the number of passes. 1 .. 3 gives 1, 2, 3, or 3, 2, 1
            // with REVERSE; 5 .. 1 gives no pass either way.
            return loop(s, [&] {
                if (s.reverse ? i < a : i > b) return false;
                vals_[size_t(s.slot)] = i;
                s.reverse ? --i : ++i;
                return true;
            });
        }
        case Stmt::ForCursor: {
            Host::Result r;
            if (s.cursor >= 0) {
                // A named cursor is opened as by OPEN, so a cursor that is already open raises
                // 6511. The loop then walks its own copy of the rows, which a CLOSE in the body
                // does not take away.
                open(s.cursor, s.args);
                OpenCursor &oc = cursors_[size_t(s.cursor)];
                r.columns = oc.columns;
                r.rows = oc.rows;
            } else {
                r = exec(s.sql, -1);
            }
            size_t k = 0;
            Flow f;
            try {
                f = loop(s, [&] {
                    if (k >= r.rows.size()) return false;
                    QVariantMap m;
                    for (int c = 0; c < r.columns.size(); ++c) m.insert(r.columns[c].toUpper(), r.rows[k][size_t(c)]);
                    recs_[size_t(s.slot)] = m;
                    ++k;
                    if (s.cursor >= 0) {
                        // Keeps the cursor's attributes current, so that the body can read
                        // c%ROWCOUNT as with an explicit fetch.
                        cursors_[size_t(s.cursor)].pos = k;
                        cursors_[size_t(s.cursor)].found = true;
                    }
                    return true;
                });
            } catch (...) {
                // The cursor is closed when an error leaves the loop too; otherwise a handler that
                // opened it again would fail with "cursor already open".
                if (s.cursor >= 0) cursors_[size_t(s.cursor)] = OpenCursor();
                throw;
            }
            if (s.cursor >= 0) cursors_[size_t(s.cursor)] = OpenCursor();
            return f;
        }
        case Stmt::Exit:
        case Stmt::Continue:
            if (!s.cond.empty() && !truth(s.cond)) return Flow::Next;
            return s.kind == Stmt::Exit ? Flow::Exit : Flow::Continue;
        case Stmt::Open: open(s.cursor, s.args); return Flow::Next;
        case Stmt::Fetch: {
            OpenCursor &oc = cursors_[size_t(s.cursor)];
            if (!oc.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            if (oc.pos >= oc.rows.size()) {
                oc.found = false;   // the targets keep their values, as on the server
                return Flow::Next;
            }
            // The position moves only after the row has been stored, so a value that does not fit
            // its target leaves the cursor on the same row.
            assignRow(s.into, oc.columns, oc.rows[oc.pos]);
            ++oc.pos;
            oc.found = true;
            return Flow::Next;
        }
        case Stmt::Close: {
            OpenCursor &oc = cursors_[size_t(s.cursor)];
            if (!oc.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            oc = OpenCursor();
            return Flow::Next;
        }
        case Stmt::Nested: return block(*s.block);
        case Stmt::Raise: {
            const Exc &x = p_.excs[size_t(s.slot)];
            // An exception without a number travels with its id under code 6510, one named in
            // kPredefined is thrown as a plain error with its usual text, and one numbered by
            // EXCEPTION_INIT carries both its id and its number.
            if (x.code == 0) throw UserError(s.slot, 6510, QStringLiteral("PL/SQL: unhandled user-defined exception"));
            for (const auto &pd : kPredefined)
                if (x.name == QLatin1String(pd.name)) throw DbError(x.code, predefinedText(x.code));
            throw UserError(s.slot, x.code, QStringLiteral("user-defined exception %1").arg(x.name));
        }
        case Stmt::Reraise:
            if (!handling) throw DbError(6550, QStringLiteral("PLS-00367: a RAISE statement with no exception name must be inside an exception handler"));
            // Thrown again under its own type. A plain DbError copy would lose the id, and an
            // outer handler naming the exception would no longer match.
            if (const UserError *ue = dynamic_cast<const UserError *>(handling)) throw UserError(*ue);
            throw DbError(*handling);
        case Stmt::RaiseApp: {
            const QVariant code = value(s.sql);
            const QString msg = value(s.msg).toString();
            const qlonglong c = code.toLongLong();
            // Only -20999 to -20000 are accepted. The code is stored positive, so -20001 becomes
            // 20001 and SQLCODE turns it back. A NULL code converts to 0 and is therefore out of
            // range.
            if (c < -20999 || c > -20000)
                throw DbError(21000, QStringLiteral("error number argument to raise_application_error of %1 is out of range").arg(c));
            throw DbError(int(-c), msg);
        }
        case Stmt::Return: return Flow::Return;
        }
        return Flow::Next;
    }

    // Texts for the codes of kPredefined. An entry added there needs its text here too, or RAISE
    // would give an empty message.
    static QString predefinedText(int code)
    {
        switch (code) {
        case 1403: return QStringLiteral("no data found");
        case 1422: return QStringLiteral("exact fetch returns more than requested number of rows");
        case 1: return QStringLiteral("unique constraint violated");
        case 1476: return QStringLiteral("divisor is equal to zero");
        case 1722: return QStringLiteral("invalid number");
        case 6502: return QStringLiteral("PL/SQL: numeric or value error");
        case 1001: return QStringLiteral("invalid cursor");
        case 6511: return QStringLiteral("PL/SQL: cursor already open");
        default: return QString();
        }
    }

    const Program &p_;
    Host &host_;
    const std::function<QVariant(const QString &)> &outer_;
    // Values by variable slot, NULL until something is stored. Records keep their fields in recs_
    // under the same slot number.
    std::vector<QVariant> vals_;
    std::vector<QVariantMap> recs_;
    std::vector<OpenCursor> cursors_;
    std::optional<qint64> sqlCount_;
    // A stack, because a handler may contain a block whose own handler is running; the last entry
    // is the error that SQLCODE shows.
    std::vector<DbError> errors_;
    qint64 affected_ = 0;
};

}  // namespace

std::shared_ptr<const Program> compile(const QString &sql, const sql::Context &ctx)
{
    Parser p(sql, ctx);
    return p.program();
}

// Each call uses a new Runner, so no variable, cursor or count is carried from one run to the
// next.
qint64 run(const Program &p, Host &host, const std::function<QVariant(const QString &)> &outer)
{
    Runner r(p, host, outer);
    return r.run();
}

// Decides from the words alone whether a block is more than a list of plain statements. BEGIN
// pkg.p(1); END; gives false, while BEGIN x := 1; END; gives true because of the assignment.
// Parser::statement applies the same test to a call it has wrapped in BEGIN and END.
bool needsInterpreter(const QString &sql)
{
    static const QSet<QString> words = {"DECLARE", "BEGIN", "IF", "ELSIF", "LOOP", "WHILE", "FOR", "EXCEPTION", "OPEN",
                                        "FETCH", "CLOSE", "EXIT", "CONTINUE", "RAISE", "RAISE_APPLICATION_ERROR", "RETURN",
                                        "CURSOR", "GOTO", "COMMIT", "ROLLBACK", "SAVEPOINT", "EXECUTE", "SELECT", "DBMS_OUTPUT"};
    int depth = 0;
    bool first = true;   // the BEGIN itself
    bool start = true;   // at the start of a statement
    for (const Token &t : sql::tokenize(sql)) {
        if (!t.significant()) continue;
        // cursor attributes (SQL%ROWCOUNT) may stand inside parentheses
        if (t.isOp("%")) return true;
        if (t.isOp("(")) { ++depth; start = false; continue; }
        if (t.isOp(")")) { --depth; continue; }
        // Words inside parentheses belong to an expression or a subquery and say nothing about the
        // block's structure.
        if (depth > 0) continue;
        if (t.isOp(":=") || t.isOp("<<")) return true;
        if (t.isOp(";")) { start = true; continue; }
        if (t.kind == Tok::Word) {
            const QString w = t.text.toUpper();
            // The first word is the block's own BEGIN, which is also in the list below and must
            // not count. A leading DECLARE settles the question at once.
            if (first) { first = false; start = true; if (w == QLatin1String("DECLARE")) return true; continue; }
            // SELECT counts only where a statement starts, since in INSERT INTO t SELECT ... it is
            // part of a plain statement. The other words count wherever they stand outside
            // parentheses.
            if (w == QLatin1String("SELECT") ? start : words.contains(w)) return true;
        }
        start = false;
    }
    return false;
}

}  // namespace kdb::plsql
