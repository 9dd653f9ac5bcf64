/*
 * A recursive-descent translator turns a tokenized query straight into PostgreSQL text, with no
 * syntax tree in between: each method consumes tokens at i_ and returns the rendered piece. Any
 * construct it does not take throws NotNative, which planNative() turns into an empty result, so a
 * half-rendered plan never gets out. Binds become $k while comparisons are rendered, recording in
 * the plan which bind and which kind each one needs. nativeParams() then turns the bound values
 * into text by those two lists, and NativeCursor runs the plan's SQL and pages through its rows.
 * The plan must come first, since both the parameters and the cursor's NULL test read its kinds.
 */
#include "platform/db/pgnative.h"

#include "platform/db/functions.h"
#include "platform/db/tokenizer.h"

#include <QDateTime>
#include <QRegularExpression>

#include <libpq-fe.h>

namespace kdb::pg {

namespace {

using sql::Tok;
using sql::Token;

// Not a construct the server runs with the dialect's meaning.
struct NotNative {};

// One column a FROM item offers: its name in the dialect and the server's expression.
struct Offered {
    QString name;
    QByteArray expr;   // t1.nome or t1."NOME"
    Kind kind = Kind::Text;
};

struct Source {
    QString alias;   // as written (upper case unless quoted); empty when none
    QString tableName;   // the table's name (a table, not a subquery)
    QByteArray pgAlias;   // t1, t2 ...
    std::vector<Offered> columns;
    bool baseTable = false;
};

// An expression as rendered, with its kind (or none for a parameter/literal whose
// kind comes from what it is compared with).
struct Expr {
    // Empty for a bind until fit() gives it a $k, so an Expr with param >= 0 must pass through
    // fit() before its text is used.
    QByteArray text;
    std::optional<Kind> kind;
    int param = -1;   // the index into plan.params of a lone parameter
    bool literal = false;   // a string literal (text kept for number checks)
    QString literalText;   // its value
    bool number = false;   // a number literal
    bool null = false;   // NULL or ''
    bool caseMapped = false;   // UPPER/LOWER: of the case collation, ordered as binary explicitly
};

// Each parsing method expects i_ on the first token of its construct and leaves it just past the
// last one. The grammar nests as condition (OR), conjunction (AND), factor (NOT, EXISTS,
// parentheses), predicate, operand, so precedence follows from the call order.
class Parser {
public:
    Parser(const std::vector<Token> &toks, const QStringList &paramNames, const std::vector<Table> &tables,
           const NativeAbilities &abilities, NativePlan &plan)
        : t_(toks), paramNames_(paramNames), tables_(tables), ab_(abilities), plan_(plan)
    {}

    // Where a query stands: the statement, a FROM item, EXISTS, IN (its one column in out).
    enum class Use { Top, From, Exists, In };
    QByteArray query(Use use, std::vector<Offered> *out);
    bool atEnd() const { return i_ >= t_.size(); }
    // Takes a semicolon only as the very last token. One followed by anything else stays unread,
    // and the atEnd() check in planNative() then refuses the statement.
    void skipFinalSemicolon()
    {
        if (i_ + 1 == t_.size() && t_[i_].isOp(";")) ++i_;
    }

private:
    // Past the end this gives an empty Space token, so the tests for words and operators can look
    // ahead without a bounds check. Whitespace was filtered out before parsing, so k counts
    // meaningful tokens.
    const Token &peek(size_t k = 0) const
    {
        static const Token none{Tok::Space, QString(), 0, 0};
        return i_ + k < t_.size() ? t_[i_ + k] : none;
    }
    bool word(const char *w, size_t k = 0) const { return peek(k).kind == Tok::Word && peek(k).isWord(w); }
    bool op(const char *o, size_t k = 0) const { return peek(k).isOp(o); }
    void expectWord(const char *w)
    {
        if (!word(w)) throw NotNative{};
        ++i_;
    }
    void expectOp(const char *o)
    {
        if (!op(o)) throw NotNative{};
        ++i_;
    }
    // The reserved words keep an optional alias from swallowing the next clause: in FROM S.T
    // WHERE, the word WHERE must not become the alias of T. A quoted token is a name whatever its
    // text. UPPER, LOWER and COUNT are not in the set, so they can still name columns and count as
    // functions only when a parenthesis follows.
    bool isName(size_t k = 0) const
    {
        const Token &t = peek(k);
        if (t.kind == Tok::Quoted) return true;
        if (t.kind != Tok::Word) return false;
        static const QSet<QString> reserved = {
            "SELECT", "FROM",    "WHERE", "AND",   "OR",        "NOT",   "IN",     "EXISTS",   "ON",    "AS",
            "JOIN",   "BY",      "IS",    "LIKE",  "BETWEEN",   "UNION", "ALL",    "DISTINCT", "ORDER", "GROUP",
            "HAVING", "NULL",    "ASC",   "DESC",  "INTERSECT", "MINUS", "ESCAPE", "NULLS",    "FOR",   "CONNECT",
            "START",  "PRIOR",   "LEFT",  "RIGHT", "INNER",     "OUTER", "FULL",   "CROSS",    "USING", "CASE",
            "WHEN",   "THEN",    "ELSE",  "END",   "ROWNUM",    "ROWID", "LEVEL",  "SYSDATE",  "USER",  "UNIQUE",
            "WITH",   "NATURAL", "UID",   "FIRST", "LAST"};
        return !reserved.contains(t.text.toUpper());
    }
    QString name()
    {
        if (!isName()) throw NotNative{};
        const Token &t = t_[i_++];
        return t.kind == Tok::Quoted ? t.text : t.text.toUpper();
    }

    void from(std::vector<Source> &sources);
    Offered column();
    Expr operand();
    QByteArray condition();
    QByteArray conjunction();
    QByteArray factor();
    QByteArray predicate();
    QByteArray compare(const Expr &a, const QString &opText, const Expr &b);
    Expr fit(const Expr &e, Kind kind);
    QByteArray param(int bind, Kind kind);
    QByteArray ordering(const std::vector<std::pair<QString, Expr>> &items, bool distinct);

    const std::vector<Token> &t_;
    size_t i_ = 0;
    const QStringList &paramNames_;
    const std::vector<Table> &tables_;
    const NativeAbilities &ab_;
    NativePlan &plan_;
    // The pointers lead to vectors local to running query() calls, so query() must put the outer
    // chain back before it returns.
    std::vector<std::vector<Source> *> chain_;   // the FROM items in scope, innermost last
    int aliases_ = 0;
};

Expr columnExpr(const Offered &o)
{
    Expr e;
    e.text = o.expr;
    e.kind = o.kind;
    return e;
}

QByteArray quoted(const QString &name)
{
    QByteArray n = name.toUtf8();
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

// Every use of a bind gets its own $k, because the same bind may meet different kinds. With :P
// compared to a number column and then to a text column, $1 and $2 both carry the index of :P, one
// with Kind::Number and the other with Kind::Text.
QByteArray Parser::param(int bind, Kind kind)
{
    plan_.params.push_back(bind);
    plan_.paramKinds.push_back(kind);
    return '$' + QByteArray::number(plan_.params.size());
}

// A column of the FROM items in scope: [qualifier.]name.
Offered Parser::column()
{
    QString first = name();
    QString qualifier;
    QString col = first;
    if (op(".")) {
        ++i_;
        qualifier = first;
        col = name();
        if (op(".")) throw NotNative{};
    }
    // the innermost query that has the column names it
    for (auto scope = chain_.rbegin(); scope != chain_.rend(); ++scope) {
        // A name found twice in one scope is refused, but one found in an inner scope hides the
        // same name further out. An item with an alias answers only to that alias, not to its
        // table name. A qualifier that matches without having the column does not stop the search;
        // the outer scopes are still tried.
        const Offered *found = nullptr;
        for (const Source &s : **scope) {
            if (!qualifier.isEmpty() && qualifier != (s.alias.isEmpty() ? s.tableName : s.alias)) continue;
            for (const Offered &o : s.columns) {
                if (o.name != col) continue;
                if (found) throw NotNative{};   // ambiguous: the engine says so
                found = &o;
            }
        }
        if (found) return *found;
    }
    throw NotNative{};
}

// A column, UPPER/LOWER of a text column, a bind, a literal or NULL.
Expr Parser::operand()
{
    Expr e;
    const Token &t = peek();
    if (t.kind == Tok::Bind) {
        ++i_;
        const qsizetype b = paramNames_.indexOf(t.text.toUpper());
        if (b < 0) throw NotNative{};
        // No kind and no text yet: the other side of the comparison decides both, in fit().
        e.param = int(b);
        return e;
    }
    if (t.kind == Tok::String) {
        ++i_;
        // The outer quotes go and doubled ones collapse, so 'O''Neil' gives O'Neil for the number
        // check, while e.text keeps the token as written, quotes included, for the server.
        QString v = t.text.mid(1, t.text.size() - 2);
        v.replace(QLatin1String("''"), QLatin1String("'"));
        if (v.isEmpty()) {   // '' is NULL
            e.null = true;
            e.text = "NULL";
            return e;
        }
        e.literal = true;
        e.literalText = v;
        e.text = t.text.toUtf8();
        return e;
    }
    if (t.kind == Tok::Number || (t.isOp("-") && peek(1).kind == Tok::Number)) {
        QByteArray sign;
        if (t.isOp("-")) {
            sign = "-";
            ++i_;
        }
        // Plain digits with an optional fraction pass, such as 12 or 12.50. Forms like .5 or 1e3
        // are refused rather than rewritten.
        static const QRegularExpression plain(QStringLiteral("^\\d+(\\.\\d+)?$"));
        if (!plain.match(peek().text).hasMatch()) throw NotNative{};
        e.text = sign + t_[i_++].text.toLatin1();
        e.number = true;
        e.kind = Kind::Number;
        return e;
    }
    if (word("NULL")) {
        ++i_;
        e.null = true;
        e.text = "NULL";
        return e;
    }
    if ((word("UPPER") || word("LOWER")) && op("(", 1)) {
        // Without a collation known to map case as the session does, the result could differ on
        // accented letters, so the whole query is refused.
        if (ab_.caseCollation.isEmpty()) throw NotNative{};
        const QByteArray fn = word("UPPER") ? "upper" : "lower";
        i_ += 2;
        const Offered c = column();
        expectOp(")");
        if (c.kind != Kind::Text) throw NotNative{};
        e.text = fn + '(' + c.expr + " COLLATE " + ab_.caseCollation + ')';
        e.kind = Kind::Text;
        e.caseMapped = true;
        return e;
    }
    const Offered c = column();
    // Blob columns cannot be compared, tested for NULL, sorted or selected by name here. They do
    // get through a star, which adds the columns without calling operand().
    if (c.kind == Kind::Blob) throw NotNative{};
    e.text = c.expr;
    e.kind = c.kind;
    return e;
}

// A parameter or literal made the kind of what it meets; the rest must be of that kind.
Expr Parser::fit(const Expr &e, Kind kind)
{
    // NULL fits every kind and keeps its bare text, so a comparison with it reaches the server as
    // column = NULL, which is never true.
    if (e.null) return e;
    Expr out = e;
    if (e.param >= 0) {
        out.text = param(e.param, kind);
        out.kind = kind;
        return out;
    }
    if (e.literal) {
        if (kind == Kind::Text) {
            out.kind = Kind::Text;
            return out;
        }
        // a number written as text compares as the number
        static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        // '12' against a number column is sent as the bare number 12, while 'abc' or '1e3' falls
        // through to the refusal. So does a text literal compared with a date, as no conversion is
        // attempted.
        if (kind == Kind::Number && number.match(e.literalText).hasMatch()) {
            out.text = e.literalText.toLatin1();
            out.kind = Kind::Number;
            return out;
        }
        throw NotNative{};
    }
    // A column or number literal must already be of the wanted kind: a number compared with a text
    // column is refused instead of leaving the conversion to the server.
    if (e.kind != kind) throw NotNative{};
    return out;
}

QByteArray Parser::compare(const Expr &a, const QString &opText, const Expr &b)
{
    // The left side's kind wins and the right side must fit it. If only the right side has one,
    // the left adapts, so :P = T.N types the bind from the column. Two binds, or a bind and a text
    // literal, give no kind to go by and are refused.
    std::optional<Kind> kind = a.kind ? a.kind : b.kind;
    if (!kind) {
        if (a.null || b.null) return "NULL";   // NULL compared is never true
        throw NotNative{};
    }
    const Expr x = fit(a, *kind), y = fit(b, *kind);
    // text in binary order, as the engine compares it
    const bool order = opText != QLatin1String("=") && opText != QLatin1String("<>");
    // Equality needs no collation, so = and <> are left bare. An ordered comparison involving
    // UPPER or LOWER always names "C", even when binaryOrder is empty, because the case collation
    // inside the call would otherwise decide the order. The suffix goes on both sides, so the two
    // agree.
    const QByteArray c = *kind != Kind::Text || !order ? QByteArray()
        : a.caseMapped || b.caseMapped                 ? QByteArray(" COLLATE \"C\"")
                                                       : ab_.binaryOrder;
    return x.text + c + ' ' + opText.toLatin1() + ' ' + y.text + c;
}

QByteArray Parser::predicate()
{
    const Expr a = operand();
    bool negated = false;
    if (word("IS")) {
        ++i_;
        const bool no = word("NOT");
        if (no) ++i_;
        expectWord("NULL");
        // A bind has no text at this point, and a NULL test on a constant is left out as well;
        // columns and UPPER or LOWER of a column remain.
        if (a.param >= 0 || a.literal || a.number || a.null) throw NotNative{};
        return a.text + (no ? " IS NOT NULL" : " IS NULL");
    }
    if (word("NOT")) {
        negated = true;
        ++i_;
    }
    if (word("LIKE")) {
        ++i_;
        if (a.kind != Kind::Text) throw NotNative{};
        const Expr p = fit(operand(), Kind::Text);
        if (p.number) throw NotNative{};
        // PostgreSQL treats a backslash in a LIKE pattern as an escape unless told otherwise. An
        // empty ESCAPE switches that off, so a query without its own ESCAPE clause matches
        // backslashes literally.
        QByteArray escape = "''";
        if (word("ESCAPE")) {
            ++i_;
            const Token &e = peek();
            // Three characters means a quote, one character and a quote, so the escape is exactly
            // one character long.
            if (e.kind != Tok::String || e.text.size() != 3 || e.text == QLatin1String("'''")) throw NotNative{};
            escape = e.text.toUtf8();
            ++i_;
        }
        return a.text + (negated ? " NOT LIKE " : " LIKE ") + p.text + " ESCAPE " + escape;
    }
    // The AND between the bounds is consumed here, before conjunction() could take it for a
    // logical one. N BETWEEN 1 AND 5 becomes (t1.n >= 1 AND t1.n <= 5), with the left side
    // rendered twice; a bind on the left therefore takes two $k entries.
    if (word("BETWEEN")) {
        ++i_;
        const Expr lo = operand();
        expectWord("AND");
        const Expr hi = operand();
        const QByteArray both = compare(a, QStringLiteral(">="), lo) + " AND " + compare(a, QStringLiteral("<="), hi);
        return (negated ? "NOT (" : "(") + both + ')';
    }
    if (word("IN")) {
        ++i_;
        expectOp("(");
        if (word("SELECT")) {
            std::vector<Offered> one;
            const QByteArray sub = query(Use::In, &one);
            expectOp(")");
            // The subquery is already rendered, so neither side can adapt any more: the left side
            // needs a kind of its own, equal to that of the single column selected.
            if (!a.kind || a.param >= 0 || one.size() != 1 || one[0].kind != *a.kind) throw NotNative{};
            return (negated ? "NOT (" : "(") + a.text + " IN (" + sub + "))";
        }
        QByteArrayList alternatives;
        for (;;) {
            // The list is spelled out as equalities so that each element is fitted to the left
            // side by itself: N IN (1, '2') becomes (t1.n = 1 OR t1.n = 2). The surrounding
            // parentheses keep the ORs together inside a larger AND.
            alternatives << compare(a, QStringLiteral("="), operand());
            if (op(",")) {
                ++i_;
                continue;
            }
            break;
        }
        expectOp(")");
        return (negated ? "NOT (" : "(") + alternatives.join(" OR ") + ')';
    }
    // A NOT read after the operand belongs to LIKE, BETWEEN or IN. Before a plain comparison
    // operator it is no valid form.
    if (negated) throw NotNative{};
    const Token &o = peek();
    static const QSet<QString> ops = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    if (o.kind != Tok::Op || !ops.contains(o.text)) throw NotNative{};
    ++i_;
    QString opText = o.text;
    // One spelling for inequality: compare() recognizes only = and <> as operators that need no
    // ordering collation.
    if (opText == QLatin1String("!=") || opText == QLatin1String("^=")) opText = QStringLiteral("<>");
    return compare(a, opText, operand());
}

QByteArray Parser::factor()
{
    // This NOT covers one factor, so NOT A = 1 AND B = 2 negates only the first comparison. The
    // added parentheses fix that reading in the rendered text.
    if (word("NOT")) {
        ++i_;
        return "NOT (" + factor() + ')';
    }
    if (word("EXISTS") && op("(", 1) && word("SELECT", 2)) {
        i_ += 2;
        const QByteArray sub = query(Use::Exists, nullptr);
        expectOp(")");
        return "EXISTS (" + sub + ')';
    }
    // a parenthesis holds a condition (an operand in parentheses is not taken)
    if (op("(") && !word("SELECT", 1)) {
        ++i_;
        const QByteArray c = condition();
        expectOp(")");
        return '(' + c + ')';
    }
    return predicate();
}

QByteArray Parser::conjunction()
{
    QByteArray out = factor();
    while (word("AND")) {
        ++i_;
        out += " AND " + factor();
    }
    return out;
}

QByteArray Parser::condition()
{
    QByteArray out = conjunction();
    while (word("OR")) {
        ++i_;
        out += " OR " + conjunction();
    }
    return out;
}

void Parser::from(std::vector<Source> &sources)
{
    Source s;
    // The number is taken before a subquery is read, so the outer item is t1 and the table inside
    // it t2; numbers are never reused within a statement. A table that is the top query's only
    // FROM item is thus always t1, which the kdb_rowid sort key relies on.
    s.pgAlias = 't' + QByteArray::number(++aliases_);
    if (op("(")) {
        ++i_;
        std::vector<Offered> inner;
        const QByteArray sub = query(Use::From, &inner);
        expectOp(")");
        // The inner query offered only names and kinds. Seen from outside, a column is reached
        // through this item's alias and the quoted output name.
        for (Offered &o : inner) o.expr = s.pgAlias + '.' + quoted(o.name);
        s.columns = std::move(inner);
        s.alias.clear();
        if (isName()) s.alias = name();
        // From here pgAlias holds the whole FROM text, such as (SELECT ...) t1, and no longer the
        // bare alias. The column expressions must therefore be built before this step, and the
        // same holds for tables below.
        s.pgAlias = '(' + sub + ") " + s.pgAlias;
        sources.push_back(std::move(s));
        return;
    }
    const QString schema = name();
    // A table must be written with its schema. A bare table name fails here and the query is
    // refused.
    expectOp(".");
    const QString table = name();
    if (table.startsWith(QLatin1String("KDB_"))) throw NotNative{};
    const Table *found = nullptr;
    for (const Table &t : tables_)
        if (t.schema == schema && t.name == table) found = &t;
    if (!found) throw NotNative{};
    s.tableName = table;
    s.baseTable = true;
    if (isName()) s.alias = name();
    for (const Column &c : found->columns) s.columns.push_back({c.name, s.pgAlias + '.' + c.pgName, c.kind});
    s.pgAlias = found->pgName + ' ' + s.pgAlias;
    sources.push_back(std::move(s));
}

// ORDER BY: an output column's name or position, or a column of the FROM items.
QByteArray Parser::ordering(const std::vector<std::pair<QString, Expr>> &items, bool distinct)
{
    QByteArrayList keys;
    for (;;) {
        Expr e;
        bool found = false;
        if (peek().kind == Tok::Number) {
            bool ok = false;
            const int n = peek().text.toInt(&ok);
            if (!ok || n < 1 || n > int(items.size())) throw NotNative{};
            // A position counts from 1, so ORDER BY 2 sorts by items[1]. A star counts as all the
            // columns it expanded to.
            e = items[size_t(n - 1)].second;
            found = true;
            ++i_;
        } else if (isName() && !op(".", 1)) {
            // An output name wins over a table column of the same name, and two outputs sharing it
            // are refused as ambiguous. Without a match i_ has not moved, so operand() reads the
            // same token again as a column.
            const QString n = peek().kind == Tok::Quoted ? peek().text : peek().text.toUpper();
            for (const auto &[alias, ex] : items)
                if (alias == n) {
                    if (found) throw NotNative{};
                    e = ex;
                    found = true;
                }
            if (found) ++i_;
        }
        if (!found) {
            if (distinct) throw NotNative{};
            e = operand();
        }
        if (!e.kind || e.param >= 0 || e.literal || e.number || e.null) throw NotNative{};
        bool desc = false;
        if (word("ASC"))
            ++i_;
        else if (word("DESC")) {
            desc = true;
            ++i_;
        }
        bool nullsFirst = desc;   // NULLs last ascending, first descending
        if (word("NULLS")) {
            ++i_;
            if (word("FIRST"))
                nullsFirst = true;
            else if (word("LAST"))
                nullsFirst = false;
            else
                throw NotNative{};
            ++i_;
        }
        const QByteArray binary = e.caseMapped ? QByteArray(" COLLATE \"C\"") : ab_.binaryOrder;
        // The NULLS placement is always written out, so the result does not hang on the server's
        // default. Only text keys get a collation; number and date keys have none.
        keys << e.text + (*e.kind == Kind::Text ? binary : QByteArray()) + (desc ? " DESC" : "")
                + (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        if (!op(",")) break;
        ++i_;
    }
    return keys.join(", ");
}

// SELECT [DISTINCT] items FROM item [WHERE condition] [ORDER BY keys]; out: the
// columns a subquery offers.
QByteArray Parser::query(Use use, std::vector<Offered> *out)
{
    const bool top = use == Use::Top;
    expectWord("SELECT");
    bool distinct = false;
    if (word("DISTINCT") || word("UNIQUE")) {
        distinct = true;
        ++i_;
    }
    // the items are read after FROM, whose columns they name
    const size_t itemsAt = i_;
    int depth = 0;
    // Parentheses are counted so that a FROM inside them, as in a nested SELECT, is not taken for
    // this query's own.
    while (!atEnd() && !(depth == 0 && word("FROM"))) {
        if (op("("))
            ++depth;
        else if (op(")"))
            --depth;
        ++i_;
    }
    if (atEnd()) throw NotNative{};
    const size_t itemsEnd = i_;
    ++i_;
    std::vector<Source> sources;
    // a FROM item sees none of the query around it; EXISTS and IN see them all
    std::vector<std::vector<Source> *> outer = chain_;
    if (use == Use::Top || use == Use::From) chain_.clear();
    chain_.push_back(&sources);
    // FROM a, b ... and [INNER | LEFT [OUTER]] JOIN b ON condition: joins the server runs alike
    QByteArray joined;
    from(sources);
    joined = sources.back().pgAlias;
    for (;;) {
        if (op(",")) {
            ++i_;
            from(sources);
            joined += ", " + sources.back().pgAlias;
            continue;
        }
        QByteArray kind;
        if (word("JOIN"))
            kind = " JOIN ";
        else if (word("INNER") && word("JOIN", 1))
            kind = " JOIN ";
        else if (word("LEFT") && word("JOIN", 1))
            kind = " LEFT JOIN ";
        else if (word("LEFT") && word("OUTER", 1) && word("JOIN", 2))
            kind = " LEFT JOIN ";
        else
            break;
        while (!word("JOIN")) ++i_;
        ++i_;
        from(sources);
        expectWord("ON");
        // Only the items joined so far are in sources, so an ON condition cannot name a table that
        // comes later in the FROM list.
        joined += kind + sources.back().pgAlias + " ON " + condition();
    }
    if (word("JOIN") || word("RIGHT") || word("FULL") || word("CROSS") || word("NATURAL") || op("(")) throw NotNative{};
    QByteArray where;
    if (word("WHERE")) {
        ++i_;
        where = " WHERE " + condition();
    }
    // The parser goes back to the select list next and returns here for ORDER BY.
    const size_t tailAt = i_;

    if (use == Use::Exists) {
        i_ = tailAt;
        if (word("ORDER")) throw NotNative{};
        chain_ = outer;
        return "SELECT 1 FROM " + joined + where;
    }
    // the select list
    i_ = itemsAt;
    std::vector<std::pair<QString, Expr>> items;
    QByteArrayList rendered;
    bool counts = false;
    // Records one output column everywhere it is needed. The top query also notes its kind in the
    // plan, which the cursor looks up by position. A subquery offers name and kind with an empty
    // expression, which from() fills in, and refuses duplicate names because the query around it
    // could not tell them apart.
    auto add = [&](const QString &alias, const Expr &e) {
        items.push_back({alias, e});
        rendered << e.text + " AS " + quoted(alias);
        if (top) plan_.columns.push_back(*e.kind);
        if (out) {
            for (const Offered &o : *out)
                if (o.name == alias) throw NotNative{};
            out->push_back({alias, QByteArray(), *e.kind});
        }
    };
    for (;;) {
        if (op("*")) {
            ++i_;
            for (const Source &s : sources)
                for (const Offered &o : s.columns) add(o.name, columnExpr(o));
        } else if (isName() && op(".", 1) && op("*", 2)) {
            const QString q = name();
            i_ += 2;
            bool any = false;
            for (const Source &s : sources) {
                if (q != (s.alias.isEmpty() ? s.tableName : s.alias)) continue;
                any = true;
                for (const Offered &o : s.columns) add(o.name, columnExpr(o));
            }
            if (!any) throw NotNative{};
        } else if (word("COUNT") && op("(", 1)) {
            // A count is taken only as the sole item of the top query, without DISTINCT, since
            // nothing here handles grouping.
            if (!top || distinct) throw NotNative{};
            i_ += 2;
            if (op("*") || (peek().kind == Tok::Number && peek().text == QLatin1String("1")))
                ++i_;
            else
                throw NotNative{};
            expectOp(")");
            QString alias = QStringLiteral("COUNT");
            if (word("AS")) ++i_;
            if (isName()) alias = name();
            counts = true;
            Expr e;
            e.text = "count(*)";
            e.kind = Kind::Number;
            add(alias, e);
        } else {
            const size_t at = i_;
            const Expr e = operand();
            if (!e.kind || e.param >= 0 || e.literal || e.number || e.text.startsWith("upper(")
                || e.text.startsWith("lower("))
                throw NotNative{};
            // Without an alias the output takes the column's own name, which is the last token
            // operand() read: NOME for T.NOME.
            QString alias;
            if (word("AS")) ++i_;
            if (isName())
                alias = name();
            else
                alias = t_[i_ - 1].kind == Tok::Quoted ? t_[i_ - 1].text : t_[i_ - 1].text.toUpper();
            (void)at;
            add(alias, e);
        }
        if (op(",")) {
            ++i_;
            continue;
        }
        break;
    }
    // The list must end exactly at the FROM found earlier. In SELECT A + B the operand stops at
    // the plus sign, short of itemsEnd, and the query is refused.
    if (i_ != itemsEnd) throw NotNative{};
    if (counts && items.size() != 1) throw NotNative{};
    if (use == Use::In && items.size() != 1) throw NotNative{};

    // Clauses not known here, such as GROUP BY or UNION, stay unread after this point. The closing
    // parenthesis a subquery's caller expects, or the final atEnd() check, then turns the query
    // down.
    i_ = tailAt;
    QByteArray order;
    if (word("ORDER") && word("BY", 1)) {
        // the server orders DISTINCT rows only by what they select, without a collation
        if (counts || distinct) throw NotNative{};
        i_ += 2;
        order = " ORDER BY " + ordering(items, distinct);
        // rows of equal keys come in the order the table holds them
        if (top && sources.size() == 1 && sources[0].baseTable && !distinct) order += ", t1.kdb_rowid";
    }
    chain_ = outer;
    QByteArray head = distinct ? "SELECT DISTINCT " : "SELECT ";
    return head + rendered.join(", ") + " FROM " + joined + where + order;
}

}   // namespace

std::optional<NativePlan> planNative(const QString &sql, const QStringList &paramNames,
                                     const std::vector<Table> &tables, const NativeAbilities &abilities)
{
    std::vector<Token> toks;
    try {
        for (Token &t : sql::tokenize(sql))
            if (t.significant()) toks.push_back(std::move(t));
    } catch (...) {
        return std::nullopt;
    }
    // The parser keeps references to the tokens, names and plan, so all of them are declared
    // outside the try block and outlive it.
    NativePlan plan;
    QStringList names;
    for (const QString &n : paramNames) names << n.toUpper();
    try {
        Parser p(toks, names, tables, abilities, plan);
        std::vector<Offered> none;
        plan.sql = p.query(Parser::Use::Top, nullptr);
        p.skipFinalSemicolon();
        if (!p.atEnd()) return std::nullopt;
    } catch (const NotNative &) {
        return std::nullopt;
    }
    return plan;
}

std::optional<std::vector<Param>> nativeParams(const NativePlan &plan, const std::vector<QVariant> &values)
{
    std::vector<Param> out;
    out.reserve(plan.params.size());
    // At most 30 digits on either side of the point; longer numbers, exponents and surrounding
    // spaces make the plan unusable for these values.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,30}(\\.\\d{1,30})?$"));
    for (size_t k = 0; k < plan.params.size(); ++k) {
        const size_t b = size_t(plan.params[k]);
        // A bind with no value supplied goes as NULL.
        const QVariant v = b < values.size() ? values[b] : QVariant();
        Param p;
        if (!v.isValid() || v.isNull()) {
            out.push_back(p);
            continue;
        }
        const Kind kind = plan.paramKinds[k];
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            if (kind != Kind::Number && kind != Kind::Text) return std::nullopt;
            p.data = QByteArray::number(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            // text of a double differs between the two; numbers compare alike
            if (kind != Kind::Number) return std::nullopt;
            // Seventeen significant digits are enough to get the same double back from its text.
            // Infinity and NaN are turned down.
            const double d = v.toDouble();
            if (!std::isfinite(d)) return std::nullopt;
            p.data = QByteArray::number(d, 'g', 17);
            break;
        }
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            if (kind != Kind::Date && kind != Kind::Text) return std::nullopt;
            p.data = fn::dateToText(v.toDateTime()).toUtf8();
            break;
        }
        case QMetaType::QString: {
            const QString s = v.toString();
            // Leaving p.data unassigned is what marks the NULL: its isNull() is still true at the
            // end of the loop.
            if (s.isEmpty()) break;   // an empty text is NULL
            if (kind == Kind::Number && !number.match(s).hasMatch()) return std::nullopt;
            if (kind != Kind::Number && kind != Kind::Text) return std::nullopt;
            // PostgreSQL text cannot hold a zero character.
            if (s.contains(QChar(0))) return std::nullopt;
            p.data = s.toUtf8();
            break;
        }
        default: return std::nullopt;
        }
        p.null = p.data.isNull();
        out.push_back(std::move(p));
    }
    return out;
}

// ---- the cursor -------------------------------------------------------------------

NativeCursor::NativeCursor(Server &server, const NativePlan &plan, const std::vector<Param> &params, bool begin)
    : server_(&server), plan_(plan), closedByTransaction_(begin)
{
    // The name has to exist before the cursor is opened under it, and the opening call already
    // brings the first page. Registering with the server comes last: if opening throws, no
    // destructor runs, and the server would be left with a pointer to a dead cursor.
    name_ = server.newCursorName();
    open_ = true;
    take(server.openCursor(name_, plan_.sql, params, fetchSize_, begin));
    server.addCursor(this);
}

NativeCursor::~NativeCursor()
{
    if (!server_) return;
    server_->removeCursor(this);
    // CLOSE is sent only where it can work and matters: rows may remain, the transaction is still
    // running and the connection is alive. Errors are swallowed because a destructor must not
    // throw.
    if (open_ && !atEnd_ && !closedByTransaction_ && server_->inTransaction() && !server_->lost()) {
        try {
            server_->command("CLOSE " + name_);
        } catch (...) {
        }
    }
}

void NativeCursor::fetch()
{
    take(server_->command("FETCH FORWARD " + QByteArray::number(fetchSize_) + " FROM " + name_));
}

void NativeCursor::take(Result page)
{
    auto r = std::make_shared<Result>(std::move(page));
    // A page shorter than requested means the end, so this must compare with the size just used,
    // before it grows. The sizes run 64, 256, 1024, 4096 and then stay there: few rows for a
    // caller who stops early, fewer round trips for one who reads on. Replacing pages_ drops the
    // previous page, so one page at a time is held.
    if (r->rows() < fetchSize_) atEnd_ = true;
    fetchSize_ = std::min(fetchSize_ * 4, 4096);
    pages_.clear();
    pages_.push_back(std::move(r));
    page_ = 0;
    at_ = -1;
}

// Rows in memory come first: the current page, then any further pages left by drain(). Only when
// they run out does it matter whether the cursor is broken, finished or able to fetch, so after
// detach() the buffered rows can still be read before the error.
bool NativeCursor::next()
{
    for (;;) {
        if (page_ < pages_.size() && at_ + 1 < pages_[page_]->rows()) {
            ++at_;
            return true;
        }
        if (page_ + 1 < pages_.size()) {
            ++page_;
            at_ = -1;
            continue;
        }
        if (broken_) throw DbError(1002, QStringLiteral("fetch out of sequence"));
        if (atEnd_ || !open_) return false;
        fetch();
        // Happens when the rows ended exactly at a page boundary: with 64 rows the first page is
        // full, atEnd_ stays false, and the next fetch comes back empty.
        if (pages_[0]->rows() == 0) return false;
    }
}

void NativeCursor::drain()
{
    if (!open_ || !server_) return;
    // what was not read yet stays, then the rest of the rows
    std::vector<std::shared_ptr<Result>> kept(pages_.begin() + long(std::min(page_, pages_.size())), pages_.end());
    while (!atEnd_) {
        auto r = std::make_shared<Result>(server_->command("FETCH FORWARD 4096 FROM " + name_));
        if (r->rows() < 4096) atEnd_ = true;
        kept.push_back(std::move(r));
    }
    pages_ = std::move(kept);
    page_ = 0;
    // From now on next() reads memory only, and a later detach() leaves broken_ false because
    // nothing more is needed from the server.
    open_ = false;
}

bool NativeCursor::isNull(int col) const
{
    const Result &r = *pages_[page_];
    // A zero-length value counts as NULL, as '' does in the dialect. A blob is exempt, so an empty
    // one stays distinct from NULL. Like raw() and length(), this needs a current row, that is, a
    // next() that returned true.
    return r.isNull(at_, col) || (plan_.columns[size_t(col)] != Kind::Blob && r.length(at_, col) == 0);
}
const char *NativeCursor::raw(int col) const { return pages_[page_]->raw(at_, col); }
int NativeCursor::length(int col) const { return pages_[page_]->length(at_, col); }

}   // namespace kdb::pg
