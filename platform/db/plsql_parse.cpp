// The block compiler: a block's text into the program the interpreter runs, with
// every statement in it translated once.

#include "platform/db/plsql.h"
#include "platform/db/plsql_program.h"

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

// Both raisers are [[noreturn]], so functions such as typeOf() and find() can end on a call to
// them without returning a value. This one turns down constructs the compiler does not handle;
// syntax() reports malformed text. Both carry error 6550.
[[noreturn]] void refuse(const QString &what)
{
    throw DbError(6550, QStringLiteral("PLS-00103: %1 is not supported inside a block").arg(what));
}

// Level in statement() enforces this on the statement() calls active at once, and the innermost
// plain statement counts too. 99 IFs inside each other around one NULL reach depth 100 and pass; a
// hundredth IF makes it 101 and raises.
constexpr int kMaxNesting = 100;

[[noreturn]] void syntax(const QString &what) { throw DbError(6550, QStringLiteral("PLS-00103: %1").arg(what)); }

// ---- the parser --------------------------------------------------------------------

class Parser {
public:
    // Keeps the significant tokens and pairs the parentheses with a stack, so later scans jump
    // over a group instead of counting. In f(a, (b)) the tokens run from f at 0 to the last ) at
    // 7, giving match_[4] = 6 and match_[1] = 7.
    Parser(const QString &src, const sql::Context &ctx) : src_(src), ctx_(ctx)
    {
        for (const Token &t : sql::tokenize(src))
            if (t.significant()) toks_.push_back(t);
        // -1 marks a token that opens no group; a closing parenthesis keeps -1 as well, since the
        // link runs from "(" to ")" and not back.
        match_.assign(toks_.size(), -1);
        std::vector<size_t> open;
        for (size_t i = 0; i < toks_.size(); ++i) {
            if (toks_[i].isOp("("))
                open.push_back(i);
            else if (toks_[i].isOp(")")) {
                if (open.empty()) syntax(QStringLiteral("unbalanced parenthesis"));
                match_[open.back()] = long(i);
                open.pop_back();
            }
        }
        // skipGroup() relies on this check: an open parenthesis left at -1 would come out as index
        // 0 and send a scan back to the start of the block.
        if (!open.empty()) throw DbError(907, QStringLiteral("missing right parenthesis"));
        // The predefined exceptions go in first and in table order, so index k of kPredefined is
        // also id k in excs. exc() returns k on that basis, so nothing may be added to excs before
        // them.
        for (const auto &p : kPredefined) prog_->excs.push_back({QLatin1String(p.name), p.code});
    }

    // Compiles the outermost block and insists that it uses up the text. One ";" after the final
    // END is optional; a token after that raises 911.
    std::shared_ptr<Program> program()
    {
        size_t i = 0;
        // declare() and declarations() write into scopes_.back(), so the outermost scope must
        // exist before the block is parsed. Inner blocks get theirs from statement().
        scopes_.emplace_back();
        prog_->main = parseBlock(i);
        if (i < toks_.size() && toks_[i].isOp(";")) ++i;
        if (i < toks_.size()) throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
        return prog_;
    }

private:
    // Names visible at one nesting level, each mapped to an index into the program's vars, cursors
    // or excs. Scopes come and go while parsing, but the program's entries stay, so an index
    // already stored in a statement remains valid after its scope is popped.
    struct Scope {
        QHash<QString, int> vars, cursors, excs;
    };

    // Raises when the text runs out, whereas word() and opAt() answer false past the end.
    // Lookahead such as word(i + 1, ...) therefore needs no bounds check, and a truncated block
    // ends in an error instead of a bad read.
    const Token &at(size_t i) const
    {
        if (i >= toks_.size()) syntax(QStringLiteral("the block ends before its END"));
        return toks_[i];
    }
    bool word(size_t i, const char *w) const { return i < toks_.size() && toks_[i].isWord(w); }
    bool opAt(size_t i, const char *o) const { return i < toks_.size() && toks_[i].isOp(o); }
    // Consumes the word on success and leaves i just after it. The message quotes the token that
    // stands there, or "the end" when the tokens have run out, which at() alone would turn into a
    // different error.
    void expectWord(size_t &i, const char *w)
    {
        if (!word(i, w))
            syntax(QStringLiteral("%1 expected where \"%2\" stands")
                       .arg(QLatin1String(w), i < toks_.size() ? at(i).text : QStringLiteral("the end")));
        ++i;
    }
    void expectOp(size_t &i, const char *o)
    {
        if (!opAt(i, o))
            syntax(QStringLiteral("\"%1\" expected where \"%2\" stands")
                       .arg(QLatin1String(o), i < toks_.size() ? at(i).text : QStringLiteral("the end")));
        ++i;
    }
    // Gives the key under which names are declared and looked up: plain words are folded to upper
    // case, quoted names keep their case. So total and TOTAL are one variable, while "total" is
    // another.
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
    template <typename F> size_t find(size_t i, F stop) const
    {
        // Counts open CASE expressions so that their inner words do not stop the scan. In IF CASE
        // WHEN a THEN 1 END = 1 THEN, the first THEN is met with cases at 1 and passed over; END
        // brings it back to 0 and the second THEN is the one found.
        int cases = 0;
        while (i < toks_.size()) {
            if (toks_[i].isOp("(")) {
                // The jump comes before stop() is asked, so the predicate sees neither the "(" nor
                // what is inside the group. A scan that starts inside a group, as in cursorArgs(),
                // still sees that group's own ")".
                i = skipGroup(i);
                continue;
            }
            if (cases == 0 && stop(i)) return i;
            if (toks_[i].isWord("CASE"))
                ++cases;
            else if (toks_[i].isWord("END") && cases > 0)
                --cases;
            ++i;
        }
        syntax(QStringLiteral("a statement of the block is not ended"));
    }
    // Returns the index of the ";" itself. Callers use it as the exclusive end of a piece and then
    // step over it with end + 1 or expectOp().
    size_t semicolon(size_t i) const
    {
        return find(i, [&](size_t k) { return toks_[k].isOp(";"); });
    }

    // Searches from the innermost scope outwards, so an inner declaration hides an outer one of
    // the same name. The member pointer picks which of the three maps is searched; -1 means the
    // name is not known there.
    int lookup(const QString &n, QHash<QString, int> Scope::*m) const
    {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
            if (auto f = ((*it).*m).find(n); f != ((*it).*m).end()) return f.value();
        return -1;
    }
    int var(const QString &n) const { return lookup(n, &Scope::vars); }
    int cursor(const QString &n) const { return lookup(n, &Scope::cursors); }
    // Exceptions declared in the block are tried before the predefined ones, so a block may
    // declare its own NO_DATA_FOUND and its handlers then mean that one.
    int exc(const QString &n) const
    {
        const int e = lookup(n, &Scope::excs);
        if (e >= 0) return e;
        for (size_t k = 0; k < std::size(kPredefined); ++k)
            if (n == QLatin1String(kPredefined[k].name)) return int(k);
        return -1;
    }

    // Adds a variable to the program and to the innermost scope. A clash with a variable or cursor
    // of that same scope is an error, while an outer name may be hidden. Each call appends a new
    // slot, so two variables of one name in different blocks do not share a slot.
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
    Piece piece(size_t a, size_t b, const QString &prefix = QString(), const QString &suffix = QString(),
                bool whole = true)
    {
        // Copies the source between the tokens and swaps the block's names for binds. With x a
        // variable, x + 1 wrapped as a value becomes SELECT :KDB$1 + 1 FROM DUAL, and refs records
        // that KDB$1 stands for x's slot.
        Piece p;
        QString out = prefix;
        // The range may be empty and start at the very end of the tokens, so the position is read
        // only when there is a token at a.
        int prevEnd = a < toks_.size() ? toks_[a].pos : 0;
        // Reuses the bind when the same variable, field or attribute occurs again, so x * x needs
        // one bind, not two. New names are numbered from 1 within the piece, so two pieces can
        // both hold a KDB$1; joinPieces() has to sort that out before it puts them together.
        auto bindFor = [&](const Ref &r) {
            for (const auto &[n, ref] : p.refs)
                if (ref.kind == r.kind && ref.slot == r.slot && ref.field == r.field) return n;
            const QString n = QStringLiteral("KDB$%1").arg(p.refs.size() + 1);
            p.refs.push_back({n, r});
            return n;
        };
        // the columns of the tables the statement reads hide variables of their names, as on the server
        QSet<QString> columns;
        // Without a columnsOf callback the set stays empty and a visible variable wins over a
        // column of the same name.
        if (ctx_.columnsOf) {
            for (size_t i = a; i + 2 < b; ++i) {
                if (!toks_[i].isWord("FROM") && !toks_[i].isWord("JOIN") && !toks_[i].isWord("UPDATE")
                    && !toks_[i].isOp(","))
                    continue;
                // Only tables written as schema.table are looked up; a bare name or an alias adds
                // no columns. The comma test above also meets commas of a select list, and this
                // shape test drops those that are not followed by a dotted name.
                if (!(toks_[i + 1].kind == Tok::Word && toks_[i + 2].isOp(".") && i + 3 < b
                      && toks_[i + 3].kind != Tok::Op))
                    continue;
                if (i + 4 < b && toks_[i + 4].isOp(".")) continue;
                const QString table =
                    toks_[i + 3].kind == Tok::Quoted ? toks_[i + 3].text : toks_[i + 3].text.toUpper();
                for (const QString &c : ctx_.columnsOf(toks_[i + 1].text.toUpper(), table)) columns.insert(c);
            }
        }
        // the column list of INSERT INTO t (...) and the targets of SET stay names
        long insertList = -1;
        bool inSet = false;
        for (size_t i = a; i < b; ++i) {
            const Token &t = toks_[i];
            // The text between two tokens, comments and line ends included, is copied as written.
            // Nothing after the last token is copied, so a trailing line comment cannot swallow
            // the suffix that is appended later.
            out += src_.mid(prevEnd, t.pos - prevEnd);
            prevEnd = t.pos + t.len;
            if (t.isWord("INTO") && i + 1 < b) {
                // Steps over a qualified table name to see whether a column list follows. In
                // INSERT INTO s.t (a, b) VALUES (a, b) the first a and b lie before insertList and
                // stay names, while those in VALUES may become binds.
                size_t k = i + 1;
                while (k + 2 < b && toks_[k + 1].isOp(".")) k += 2;
                if (k + 1 < b && toks_[k + 1].isOp("(")) insertList = match_[k + 1];
            }
            // SET starts and WHERE ends the part where a name before "=" is a target. In UPDATE t
            // SET a = a WHERE a = 1, with a a variable, the first a stays a name and the other two
            // become binds.
            if (t.isWord("SET")) inSet = true;
            if (t.isWord("WHERE")) inSet = false;
            // A name after a dot belongs to what precedes it, and a name before "(" is a function,
            // so neither is looked up as a variable. A record's field does not reach this test,
            // because the record's name consumes it below.
            const bool afterDot = i > a && toks_[i - 1].isOp(".");
            const bool call = i + 1 < b && toks_[i + 1].isOp("(");
            const bool setTarget = inSet && i > a && (toks_[i - 1].isWord("SET") || toks_[i - 1].isOp(",")) && i + 1 < b
                && toks_[i + 1].isOp("=");
            if ((t.kind == Tok::Word || t.kind == Tok::Quoted) && !afterDot && !call && !setTarget
                && !(insertList >= 0 && long(i) < insertList)) {
                const QString n = t.kind == Tok::Quoted ? t.text : t.text.toUpper();
                // cursor attributes
                if (i + 2 < b && toks_[i + 1].isOp("%") && toks_[i + 2].kind == Tok::Word) {
                    const QString attr = toks_[i + 2].text.toUpper();
                    Ref r;
                    // SQL%... refers to the last statement run and needs no cursor, so r.slot
                    // keeps its default. Any other name in front of the "%" must be a cursor in
                    // scope.
                    const bool isSql = n == QLatin1String("SQL");
                    if (!isSql) {
                        r.slot = cursor(n);
                        if (r.slot < 0)
                            throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
                    }
                    if (attr == QLatin1String("FOUND"))
                        r.kind = isSql ? Ref::SqlFound : Ref::Found;
                    else if (attr == QLatin1String("NOTFOUND"))
                        r.kind = isSql ? Ref::SqlNotFound : Ref::NotFound;
                    else if (attr == QLatin1String("ROWCOUNT"))
                        r.kind = isSql ? Ref::SqlRowCount : Ref::RowCount;
                    else if (attr == QLatin1String("ISOPEN") && !isSql)
                        r.kind = Ref::IsOpen;
                    else
                        refuse(QStringLiteral("the attribute %%1").arg(attr));
                    // The attribute becomes a bind like a variable, so WHEN c%NOTFOUND turns into
                    // a test on :KDB$n and the dialect does not see the "%".
                    out += u':' + bindFor(r);
                    // Skips the "%" and the attribute name, and moves prevEnd past them, or the
                    // next turn would copy them behind the bind.
                    i += 2;
                    prevEnd = toks_[i].pos + toks_[i].len;
                    continue;
                }
                // Checked before the variable lookup, so a variable of either name is not reached
                // from a statement.
                if (n == QLatin1String("SQLCODE") || n == QLatin1String("SQLERRM")) {
                    Ref r;
                    r.kind = n == QLatin1String("SQLCODE") ? Ref::SqlCode : Ref::SqlErrm;
                    out += u':' + bindFor(r);
                    continue;
                }
                // A column found above takes precedence, and the name then passes through
                // unchanged for the database to resolve.
                const int slot = columns.contains(n) ? -1 : var(n);
                if (slot >= 0) {
                    Ref r;
                    r.slot = slot;
                    if (prog_->vars[size_t(slot)].type == Type::Record) {
                        // A record has no single value to bind, so a field must follow. r.name is
                        // consumed as one unit and becomes one bind with kind Field and field
                        // NAME.
                        if (!(i + 2 < b && toks_[i + 1].isOp(".")
                              && (toks_[i + 2].kind == Tok::Word || toks_[i + 2].kind == Tok::Quoted)))
                            refuse(QStringLiteral("a whole record (%1) inside a statement").arg(n));
                        r.kind = Ref::Field;
                        r.field = toks_[i + 2].kind == Tok::Quoted ? toks_[i + 2].text.toUpper()
                                                                   : toks_[i + 2].text.toUpper();
                        i += 2;
                        prevEnd = toks_[i].pos + toks_[i].len;
                    }
                    out += u':' + bindFor(r);
                    continue;
                }
            }
            // Taken from the source and not from the token's text, so quotes, case and literals
            // stay as they were written.
            out += src_.mid(t.pos, t.len);
        }
        p.sql = out + suffix;
        // translated once now, so what the dialect refuses is refused before the block runs
        if (whole) sql::translate(p.sql, ctx_);
        // The piece holds dialect text, not the translation, whose result is dropped. A caller
        // that passes whole = false holds a fragment or wants another check first, and must call
        // translate() itself on the finished text.
        return p;
    }

    Type typeOf(size_t &i, Var &v)
    {
        // name[.name]%TYPE / %ROWTYPE
        size_t k = i;
        while (k + 2 < toks_.size() && toks_[k + 1].isOp(".")) k += 2;
        // k stands on the last part of a dotted name here: for s.t.c%TYPE it has moved four tokens
        // on from i, and for x%TYPE it still equals i.
        if (opAt(k + 1, "%")) {
            const QString attr = name(k + 2);
            const QString first = name(i);
            const size_t start = i;
            i = k + 3;
            if (attr == QLatin1String("ROWTYPE")) return Type::Record;
            if (attr == QLatin1String("TYPE")) {
                // An undotted name that is a variable in scope passes on its type and length.
                // Other %TYPE references, such as a table's column, are not resolved and become
                // Any.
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
        // DOUBLE PRECISION is two tokens; without this the second would be left over and fail the
        // ";" check in declarations().
        if (t == QLatin1String("DOUBLE") && word(i, "PRECISION")) ++i;
        int len = 0;
        if (opAt(i, "(")) {
            // Takes the first number in the parentheses and skips the rest, so VARCHAR2(20 CHAR)
            // gives 20. For NUMBER(10,2) the group is stepped over and neither number is kept,
            // since a length is stored for character types alone.
            const size_t e = skipGroup(i);
            if (i + 1 < e && at(i + 1).kind == Tok::Number) len = at(i + 1).text.toInt();
            i = e;
        }
        static const QSet<QString> numbers = {"NUMBER", "NUMERIC", "DECIMAL", "FLOAT", "REAL", "DOUBLE"};
        static const QSet<QString> integers = {"INTEGER",  "INT",     "PLS_INTEGER", "BINARY_INTEGER",
                                               "SMALLINT", "NATURAL", "POSITIVE"};
        static const QSet<QString> texts = {"VARCHAR2", "VARCHAR", "CHAR", "NVARCHAR2", "NCHAR", "LONG", "CLOB"};
        if (numbers.contains(t)) return Type::Number;
        if (integers.contains(t)) return Type::Integer;
        if (texts.contains(t)) {
            if (t == QLatin1String("VARCHAR2") || t == QLatin1String("VARCHAR") || t == QLatin1String("CHAR")
                || t == QLatin1String("NVARCHAR2") || t == QLatin1String("NCHAR"))
                v.length = len > 0 ? len : (t.endsWith(QLatin1String("CHAR")) ? 1 : 0);
            return Type::Text;
        }
        if (t == QLatin1String("DATE") || t == QLatin1String("TIMESTAMP")) return Type::Date;
        if (t == QLatin1String("BOOLEAN")) return Type::Bool;
        // Reached by a name that matched none of the known types; the block is refused here,
        // before it runs, instead of getting an untyped variable.
        refuse(QStringLiteral("the type %1").arg(t));
    }

    void declarations(size_t &i, Block &blk)
    {
        // Reads declarations up to BEGIN, in source order, so each can refer to those before it.
        // Names go into the current scope, while initial values are collected in blk.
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
                        // A parameter is a normal variable slot known under its name in the
                        // temporary scope. The query is compiled while that scope is open, so the
                        // parameter becomes a bind there, and the name is gone once the cursor is
                        // declared.
                        const QString pn = name(k);
                        ++k;
                        if (word(k, "IN")) ++k;
                        v.type = typeOf(k, v);
                        c.params.push_back(declare(pn, v));
                        if (word(k, "DEFAULT") || opAt(k, ":="))
                            refuse(QStringLiteral("a default value of a cursor parameter"));
                        if (opAt(k, ","))
                            ++k;
                        else if (k != e - 1)
                            syntax(QStringLiteral("a cursor parameter list is malformed"));
                    }
                    i = e;
                }
                if (word(i, "RETURN")) refuse(QStringLiteral("RETURN in a cursor declaration"));
                expectWord(i, "IS");
                const size_t end = semicolon(i);
                if (!word(i, "SELECT") && !opAt(i, "(")) syntax(QStringLiteral("a cursor is declared with a SELECT"));
                // Must come before the pop below, because the parameters are found through the
                // temporary scope.
                c.query = piece(i, end);
                scopes_.pop_back();
                i = end + 1;
                // Tested after the pop, so the cursor's name is compared with the names of the
                // block and not with its own parameters.
                if (scopes_.back().cursors.contains(c.name) || scopes_.back().vars.contains(c.name))
                    throw DbError(
                        6550, QStringLiteral("PLS-00371: at most one declaration for '%1' is permitted").arg(c.name));
                prog_->cursors.push_back(std::move(c));
                // The name is read back from the stored cursor because c was moved from in the
                // line above.
                scopes_.back().cursors.insert(prog_->cursors.back().name, int(prog_->cursors.size()) - 1);
                continue;
            }
            if (word(i, "PRAGMA")) {
                // PRAGMA EXCEPTION_INIT(name, -code);
                if (!word(i + 1, "EXCEPTION_INIT") || !opAt(i + 2, "("))
                    refuse(QStringLiteral("PRAGMA %1").arg(at(i + 1).text.toUpper()));
                const size_t e = skipGroup(i + 2);
                size_t k = i + 3;
                const int id = exc(name(k));
                if (id < 0)
                    throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name(k)));
                k += 1;
                expectOp(k, ",");
                bool neg = false;
                if (opAt(k, "-")) {
                    neg = true;
                    ++k;
                }
                if (at(k).kind != Tok::Number || !neg)
                    syntax(QStringLiteral("EXCEPTION_INIT takes a negative error number"));
                // The minus sign is required but not stored: EXCEPTION_INIT(e, -1400) sets the
                // code to 1400, the positive form that DbError is given elsewhere here.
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
            if (word(i, "CONSTANT")) {
                v.constant = true;
                ++i;
            }
            v.type = typeOf(i, v);
            if (word(i, "NOT") && word(i + 1, "NULL")) {
                v.notNull = true;
                i += 2;
            }
            std::optional<Piece> init;
            if (opAt(i, ":=") || word(i, "DEFAULT")) {
                ++i;
                const size_t end = semicolon(i);
                // Compiled before declare() below, so the new name is not yet visible: in an inner
                // block, x NUMBER := x + 1 takes its start from the outer x.
                init = piece(i, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
                i = end;
            } else if (v.constant || v.notNull) {
                throw DbError(
                    6550,
                    QStringLiteral("PLS-00218: a variable declared NOT NULL must have an initialization assignment"));
            }
            expectOp(i, ";");
            const int slot = declare(n, v);
            // Kept in the order of declaration, since a later initial value may use an earlier
            // variable.
            if (init) blk.inits.push_back({slot, *init});
        }
    }

    // Parses from DECLARE or BEGIN to END and leaves i on the ";" for the caller. It opens no
    // scope of its own: program() and statement() push one first, and the declared names stay
    // visible through the body and the handlers.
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
                if (word(i, "OTHERS")) {
                    // WHEN OTHERS leaves excs empty, which sets it apart from a handler with
                    // names, as that one holds at least one id.
                    ++i;
                } else {
                    for (;;) {
                        const QString n = name(i);
                        const int id = exc(n);
                        // An unknown exception name is an error at compile time, so a misspelt
                        // handler does not wait for an error to show up.
                        if (id < 0)
                            throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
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
        // The word after END is skipped without being compared to a name.
        if (i < toks_.size() && at(i).kind == Tok::Word && !opAt(i, ";")) ++i;   // END label
        return blk;
    }

    // Statements up to END, ELSE, ELSIF, EXCEPTION or WHEN (not consumed).
    Stmts statements(size_t &i)
    {
        Stmts out;
        while (i < toks_.size()) {
            // Whoever called decides whether the closing word fits. An ELSE in a plain block, for
            // example, ends the list here and then fails the expectWord for END.
            if (word(i, "END") || word(i, "ELSE") || word(i, "ELSIF") || word(i, "EXCEPTION") || word(i, "WHEN")) break;
            out.push_back(statement(i));
        }
        return out;
    }

    // Resolves a place to store a value: a variable, or a field of a record. The name must be
    // declared, a dot is allowed after a record alone, and a constant is turned down whatever
    // follows it.
    Target target(size_t &i)
    {
        Target t;
        const QString n = name(i);
        t.slot = var(n);
        if (t.slot < 0) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(n));
        ++i;
        if (opAt(i, ".")) {
            if (prog_->vars[size_t(t.slot)].type != Type::Record)
                throw DbError(6550, QStringLiteral("PLS-00487: invalid reference to variable '%1'").arg(n));
            t.field = at(i + 1).text.toUpper();
            i += 2;
        }
        const Var &v = prog_->vars[size_t(t.slot)];
        if (v.constant)
            throw DbError(6550,
                          QStringLiteral("PLS-00363: expression '%1' cannot be used as an assignment target").arg(n));
        return t;
    }

    std::vector<Target> targets(size_t &i, size_t end)
    {
        std::vector<Target> out;
        while (i < end) {
            out.push_back(target(i));
            if (opAt(i, ","))
                ++i;
            else if (i != end)
                syntax(QStringLiteral("a list of INTO targets is malformed"));
        }
        // Also catches SELECT a INTO FROM t, where the range between INTO and FROM is empty.
        if (out.empty()) syntax(QStringLiteral("INTO without targets"));
        for (const Target &t : out)
            if (out.size() > 1 && t.field.isEmpty() && prog_->vars[size_t(t.slot)].type == Type::Record)
                refuse(QStringLiteral("a record among other INTO targets"));
        return out;
    }

    // Compiles each argument as a SELECT ... FROM DUAL of its own and checks the count against the
    // declaration. Without parentheses the list is empty, which fits a cursor without parameters.
    // For c(1, f(2, 3)) the result is two pieces, as find() skips the comma inside f.
    std::vector<Piece> cursorArgs(size_t &i, int c)
    {
        std::vector<Piece> args;
        if (opAt(i, "(")) {
            const size_t e = skipGroup(i);
            size_t k = i + 1;
            while (k < e - 1) {
                const size_t end = find(k, [&](size_t j) { return j == e - 1 || toks_[j].isOp(","); });
                args.push_back(piece(k, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL")));
                // Steps over a comma, but stays on the closing parenthesis, which ends the loop.
                k = end + (end < e - 1 ? 1 : 0);
            }
            i = e;
        }
        if (args.size() != prog_->cursors[size_t(c)].params.size())
            throw DbError(6550,
                          QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                              .arg(prog_->cursors[size_t(c)].name));
        return args;
    }

    // Wraps the condition so that it yields 1 or 0. A condition that comes out NULL falls to ELSE
    // and gives 0, so it counts as not met.
    Piece condition(size_t a, size_t b)
    {
        return piece(a, b, QStringLiteral("SELECT CASE WHEN "), QStringLiteral(" THEN 1 ELSE 0 END FROM DUAL"));
    }

    // Parses LOOP ... END LOOP; for all the loop forms. loops_ is raised only while the body is
    // parsed, which is how EXIT and CONTINUE know they are inside a loop, also from an IF or a
    // nested block within it.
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

    Stmt statement(size_t &i)
    {
        // blocks, IF and loops nest by recursion here and when the block runs
        struct Level {
            int &n;
            explicit Level(int &depth) : n(depth)
            {
                if (++n > kMaxNesting)
                    throw DbError(
                        6550,
                        QStringLiteral("PLS-00123: program too large: statements nested deeper than %1 levels")
                            .arg(kMaxNesting));
            }
            ~Level() { --n; }
        } level(nesting_);
        // Returned unchanged for NULL; and for DBMS_OUTPUT calls, so both leave the same default
        // statement behind.
        Stmt s;
        const Token &t = at(i);
        if (t.isOp("<<")) refuse(QStringLiteral("labels"));
        if (t.kind != Tok::Word && t.kind != Tok::Quoted)
            syntax(QStringLiteral("a statement cannot begin with \"%1\"").arg(t.text));
        // Empty for a quoted name, so a variable named "IF" is not taken for the keyword and goes
        // on to the assignment or call branches.
        const QString w = t.kind == Tok::Word ? t.text.toUpper() : QString();
        if (w == QLatin1String("NULL") && opAt(i + 1, ";")) {
            i += 2;
            return s;
        }
        if (w == QLatin1String("BEGIN") || w == QLatin1String("DECLARE")) {
            s.kind = Stmt::Nested;
            // The scope surrounds the whole nested block, so its declarations end with it and the
            // same names can be declared again in the next block.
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
                // The branches stay in source order, and statements() stops at ELSIF, ELSE or END
                // without consuming it.
                s.branches.push_back({c, statements(i)});
                if (word(i, "ELSIF")) {
                    ++i;
                    continue;
                }
                break;
            }
            if (word(i, "ELSE")) {
                ++i;
                // ELSE is the last branch and is marked by an empty condition piece.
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
            if (word(k, "REVERSE")) {
                s.reverse = true;
                ++k;
            }
            // Opened before the range or query is compiled, but the loop's name is declared only
            // after that. In FOR i IN i .. 10 the lower bound is therefore an outer i, while the
            // body sees the new one.
            scopes_.emplace_back();
            if (opAt(k, "(") && word(k + 1, "SELECT")) {
                s.kind = Stmt::ForCursor;
                const size_t e = skipGroup(k);
                s.sql = piece(k + 1, e - 1);
                k = e;
            } else if (!s.reverse && at(k).kind == Tok::Word && cursor(at(k).text.toUpper()) >= 0
                       && (word(k + 1, "LOOP") || opAt(k + 1, "("))) {
                s.kind = Stmt::ForCursor;
                s.cursor = cursor(at(k).text.toUpper());
                ++k;
                s.args = cursorArgs(k, s.cursor);
            } else {
                // FOR i IN lo .. hi: the two dots may have been read as part of numbers
                s.kind = Stmt::ForNum;
                const size_t lp = find(k, [&](size_t j) { return toks_[j].isWord("LOOP"); });
                // Goes back to the source by token positions, so it does not matter how the dots
                // were tokenized. For 1..10 LOOP the text is "1..10 " and dots is 1, which leaves
                // "1" as the lower end and "10 " as the upper.
                const int from = at(k).pos, to = at(lp).pos;
                const QString range = src_.mid(from, to - from);
                const int dots = int(range.indexOf(QLatin1String("..")));
                if (dots < 0) syntax(QStringLiteral("FOR ... IN needs a range lo .. hi or a cursor"));
                s.lo = rangeEnd(range.left(dots));
                s.hi = rangeEnd(range.mid(dots + 2));
                k = lp;
            }
            Var v;
            // A range gives an integer counter; a cursor loop gives a record whose fields are
            // reached as name.column in the body.
            v.type = s.kind == Stmt::ForNum ? Type::Integer : Type::Record;
            s.slot = declare(n, v);
            i = k;
            s.body = loopBody(i);
            scopes_.pop_back();
            return s;
        }
        if (w == QLatin1String("EXIT") || w == QLatin1String("CONTINUE")) {
            // Caught while compiling, through the count kept by loopBody().
            if (loops_ == 0)
                throw DbError(6550,
                              QStringLiteral("PLS-00376: illegal %1 statement; it must appear inside a loop").arg(w));
            s.kind = w == QLatin1String("EXIT") ? Stmt::Exit : Stmt::Continue;
            ++i;
            if (at(i).kind == Tok::Word && !word(i, "WHEN")) refuse(QStringLiteral("%1 with a label").arg(w));
            if (word(i, "WHEN")) {
                // The search starts after WHEN, and i then lands on the ";" that the shared check
                // below expects, with or without a condition.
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
                // Tells a declared variable that is no cursor from a name that is not declared at
                // all, so the message fits the case.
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
                // targets() leaves i on end, the ";" consumed below, or raises when the list does
                // not finish there.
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
                // RAISE without a name passes on the error being handled; the form with a name
                // stores the exception's id in slot.
                s.kind = Stmt::Reraise;
            } else {
                s.kind = Stmt::Raise;
                s.slot = exc(name(i));
                if (s.slot < 0)
                    throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name(i)));
                ++i;
            }
            expectOp(i, ";");
            return s;
        }
        if (w == QLatin1String("RAISE_APPLICATION_ERROR")) {
            s.kind = Stmt::RaiseApp;
            if (!opAt(i + 1, "(")) syntax(QStringLiteral("RAISE_APPLICATION_ERROR needs its arguments"));
            const size_t e = skipGroup(i + 1);
            // Commas inside nested parentheses are skipped by find(). A stop at e - 1, the closing
            // parenthesis, means there is no second argument.
            const size_t comma = find(i + 2, [&](size_t k) { return k == e - 1 || toks_[k].isOp(","); });
            if (comma == e - 1)
                throw DbError(
                    6550,
                    QStringLiteral(
                        "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"));
            // Ends the message at a third argument if there is one. That argument is not compiled;
            // i jumps past the whole group.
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
        static const QSet<QString> refused = {"GOTO",   "COMMIT", "ROLLBACK", "SAVEPOINT", "EXECUTE",
                                              "FORALL", "CASE",   "MERGE",    "LOCK",      "PIPE",
                                              "SET",    "CREATE", "DROP",     "ALTER",     "TRUNCATE"};
        // Stopped here by name, or words such as COMMIT would fall through and be compiled as a
        // procedure call.
        if (refused.contains(w)) refuse(w == QLatin1String("CASE") ? QStringLiteral("the CASE statement") : w);
        const size_t end = semicolon(i);
        if (w == QLatin1String("SELECT")) {
            s.kind = Stmt::SelectInto;
            // An INTO inside parentheses is not seen, so the one found belongs to the outer
            // SELECT.
            const size_t into =
                find(i, [&](size_t k) { return k == end || toks_[k].isWord("INTO") || toks_[k].isWord("BULK"); });
            if (into == end)
                throw DbError(6550, QStringLiteral("PLS-00428: an INTO clause is expected in this SELECT statement"));
            if (word(into, "BULK")) refuse(QStringLiteral("BULK COLLECT"));
            // Gives end when there is no FROM; the targets then run up to the ";" and the tail
            // piece is empty.
            const size_t from = find(into, [&](size_t k) { return k == end || toks_[k].isWord("FROM"); });
            size_t k = into + 1;
            s.into = targets(k, from);
            // the statement without its INTO clause
            Piece head = piece(i, into, QString(), QString(), false);
            Piece tail = piece(from, end, QString(), QString(), false);
            // Neither half is a statement, which is why both were built with whole = false;
            // joinPieces() translates the joined text.
            s.sql = joinPieces(head, tail);
            i = end + 1;
            return s;
        }
        if (w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") || w == QLatin1String("DELETE")) {
            s.kind = Stmt::Dml;
            // Looks at each token of the statement, parentheses included, unlike the scans made
            // with find().
            for (size_t k = i; k < end; ++k)
                if (toks_[k].isWord("RETURNING") || toks_[k].isWord("RETURN"))
                    refuse(QStringLiteral("RETURNING ... INTO"));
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
            // The target must end exactly at ":=", so anything else between the name and the
            // operator is an error.
            if (k != assign) syntax(QStringLiteral("an assignment target is malformed"));
            if (s.into[0].field.isEmpty() && prog_->vars[size_t(s.into[0].slot)].type == Type::Record)
                refuse(QStringLiteral("the assignment of a whole record"));
            s.sql = piece(assign + 1, end, QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
            i = end + 1;
            return s;
        }
        // output for a console nobody reads here
        if (w == QLatin1String("DBMS_OUTPUT") && opAt(i + 1, ".")) {
            i = end + 1;
            return s;
        }
        // a routine of the suite's packages: run as a plain block of its own
        if (var(w) >= 0 || cursor(w) >= 0) syntax(QStringLiteral("\"%1\" is not a procedure").arg(w));
        s.kind = Stmt::Call;
        // Attributes such as SQL%ROWCOUNT among the arguments are binds by now, so the "%" test in
        // needsInterpreter() does not react to them. With whole = false the translation waits
        // until after that test, so a missing ";" gets its own message.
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

    // Compiles one end of a range with a second parser over just that text. It gets a copy of the
    // scopes and shares the program, so names resolve to the same slots; the program its
    // constructor made is dropped.
    Piece rangeEnd(const QString &text)
    {
        Parser sub(text, ctx_);
        sub.scopes_ = scopes_;
        sub.prog_ = prog_;
        return sub.piece(0, sub.toks_.size(), QStringLiteral("SELECT "), QStringLiteral(" FROM DUAL"));
    }

    Piece joinPieces(const Piece &a, const Piece &b)
    {
        // renumber b's binds after a's
        Piece p = a;
        QString tail = b.sql;
        // Both halves number their binds from 1. If the head has KDB$1 for x and KDB$2 for y, and
        // the tail has KDB$1 for y and KDB$2 for z, the tail's become KDB$2 and KDB$3: y is shared
        // and z is added.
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
            // The renames are applied in one pass over the old text. Replacing one name after
            // another would turn KDB$1 into KDB$2 and then that again into KDB$3. Binds written by
            // the block itself match no entry and are copied as they are.
            for (const Token &t : sql::tokenize(tail)) {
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

    // An own copy, because rangeEnd() passes in a short piece of text and token positions index
    // into this string.
    const QString src_;
    // Held by reference, so the context must outlive the parser; compile() keeps the parser within
    // its own call.
    const sql::Context &ctx_;
    std::vector<Token> toks_;
    std::vector<long> match_;
    std::vector<Scope> scopes_;
    // Shared with the parsers made by rangeEnd() and handed to the caller, so the program outlives
    // the parser that built it.
    std::shared_ptr<Program> prog_ = std::make_shared<Program>();
    int loops_ = 0;
    int nesting_ = 0;
};

}   // namespace

std::shared_ptr<const Program> compile(const QString &sql, const sql::Context &ctx)
{
    Parser p(sql, ctx);
    return p.program();
}

// Scans the words outside parentheses and answers true at the first sign of something beyond a
// list of plain calls and DML. BEGIN f(1); END; gives false; a second BEGIN, an IF or an
// assignment gives true.
bool needsInterpreter(const QString &sql)
{
    static const QSet<QString> words = {"DECLARE",   "BEGIN",   "IF",        "ELSIF",      "LOOP",
                                        "WHILE",     "FOR",     "EXCEPTION", "OPEN",       "FETCH",
                                        "CLOSE",     "EXIT",    "CONTINUE",  "RAISE",      "RAISE_APPLICATION_ERROR",
                                        "RETURN",    "CURSOR",  "GOTO",      "COMMIT",     "ROLLBACK",
                                        "SAVEPOINT", "EXECUTE", "SELECT",    "DBMS_OUTPUT"};
    int depth = 0;
    bool first = true;   // the BEGIN itself
    bool start = true;   // at the start of a statement
    for (const Token &t : sql::tokenize(sql)) {
        if (!t.significant()) continue;
        // cursor attributes (SQL%ROWCOUNT) may stand inside parentheses
        if (t.isOp("%")) return true;
        if (t.isOp("(")) {
            ++depth;
            start = false;
            continue;
        }
        if (t.isOp(")")) {
            --depth;
            continue;
        }
        if (depth > 0) continue;
        if (t.isOp(":=") || t.isOp("<<")) return true;
        if (t.isOp(";")) {
            start = true;
            continue;
        }
        if (t.kind == Tok::Word) {
            const QString w = t.text.toUpper();
            // The first word is the block's own opening: BEGIN is stepped over, since as a listed
            // word it would make the answer true for each block, while DECLARE settles it at once.
            if (first) {
                first = false;
                start = true;
                if (w == QLatin1String("DECLARE")) return true;
                continue;
            }
            // SELECT counts at the start of a statement alone, where it would be a SELECT ...
            // INTO. In INSERT INTO t SELECT ... it follows other words, start is false, and the
            // plain path is kept.
            if (w == QLatin1String("SELECT") ? start : words.contains(w)) return true;
        }
        start = false;
    }
    return false;
}

}   // namespace kdb::plsql
