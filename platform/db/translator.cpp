#include "platform/db/translator.h"

#include "platform/db/plsql.h"
#include "platform/db/tokenizer.h"

#include <optional>

namespace kdb::sql {

namespace {

struct Node {
    Token t;
    std::vector<Node> kids;   // for a "(" group: what lies between the parentheses
    bool group = false;
};
using Seq = std::vector<Node>;

[[noreturn]] void unsupported(const QString &what)
{
    throw DbError(900, QStringLiteral("invalid SQL statement: %1 is not supported").arg(what));
}

Node raw(const QString &text)
{
    Node n;
    n.t.kind = Tok::Raw;
    n.t.text = text;
    return n;
}

Node op(const QString &text)
{
    Node n;
    n.t.kind = Tok::Op;
    n.t.text = text;
    return n;
}

Node group(Seq kids)
{
    Node n;
    n.t.kind = Tok::Op;
    n.t.text = QStringLiteral("(");
    n.group = true;
    n.kids = std::move(kids);
    return n;
}

bool isWord(const Node &n, const char *w) { return !n.group && n.t.isWord(w); }
bool isOp(const Node &n, const char *o) { return !n.group && n.t.isOp(o); }
bool isOuterMark(const Node &n) { return n.group && n.kids.size() == 1 && isOp(n.kids[0], "+"); }
bool isName(const Node &n) { return !n.group && (n.t.kind == Tok::Word || n.t.kind == Tok::Quoted); }

const QSet<QString> &keywords()
{
    static const QSet<QString> k = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "EXISTS", "VALUES", "ON", "AS", "OVER",
        "JOIN", "USING", "BY", "THEN", "ELSE", "WHEN", "CASE", "END", "SET", "IS", "LIKE", "BETWEEN",
        "UNION", "ALL", "DISTINCT", "ANY", "SOME", "WITH", "INTO", "ORDER", "GROUP", "HAVING",
        "INSERT", "UPDATE", "DELETE", "NULL", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS",
        "ASC", "DESC", "INTERSECT", "MINUS", "EXCEPT", "PARTITION", "ESCAPE", "NULLS", "FIRST",
        "LAST", "UNIQUE", "PRIOR", "CONNECT", "START", "FOR", "BEGIN", "DEFAULT", "NATURAL"};
    return k;
}
bool isKeyword(const Node &n) { return !n.group && n.t.kind == Tok::Word && keywords().contains(n.t.text.toUpper()); }

// Functions of the dialect that SQLite runs with the same meaning (some of them
// registered by the session with Oracle's behaviour).
const QSet<QString> &knownFunctions()
{
    static const QSet<QString> f = {
        "NVL", "DECODE", "TO_CHAR", "TO_DATE", "TO_NUMBER", "TRUNC", "SUBSTR", "TRIM", "LTRIM", "RTRIM",
        "UPPER", "LOWER", "COUNT", "SUM", "MIN", "MAX", "AVG", "ABS", "ROUND", "LENGTH", "INSTR",
        "COALESCE", "REPLACE", "LPAD", "RPAD", "MOD", "FLOOR", "CEIL", "ROW_NUMBER", "RANK",
        "DENSE_RANK", "CAST", "GREATEST", "LEAST", "SIGN", "NULLIF", "INITCAP", "TRANSLATE", "NVL2", "ADD_MONTHS",
        "LAST_DAY", "MONTHS_BETWEEN"};
    return f;
}

// Routines of the suite's packages, callable in expressions.
struct Routine {
    const char *name;     // full name
    const char *impl;     // SQLite function
    int args;
    bool procedure;       // only inside blocks
};
const Routine routines[] = {
    {"KUVRA.PKG_KUVRA.GET_EMPRESA", "kdb_get_empresa", 0, false},
    {"KUVRA.PKG_KUVRA.GET_NO_INSERT", "kdb_get_no_insert", 0, false},
    {"KUVRA.PKG_KUVRA.GET_NO_UPDATE", "kdb_get_no_update", 0, false},
    {"KUVRA.PKG_KUVRA.GET_NO_DELETE", "kdb_get_no_delete", 0, false},
    {"KUVRA.PKG_ERRO.MENSAGEM_ERRO", "kdb_mensagem_erro", 1, false},
    {"KUVRA.PKG_KUVRA.SET_EMPRESA", "kdb_set_empresa", 1, true},
    {"KUVRA.SET_NLS_PARAMETERS", "kdb_set_nls_parameters", 0, true},
    {"KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", "kdb_grava_inconsistencia", 0, true},
    {"KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", "kdb_zera_inconsistencia", 0, true},
    {"KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.SIMULA_FALHA", "kdb_simula_falha", 0, true},
};

// A name written with or without its schema.
const Routine *findRoutine(const QString &name)
{
    for (const Routine &r : routines) {
        const QString full = QLatin1String(r.name);
        if (name == full) return &r;
        const int dot = int(full.indexOf(u'.'));
        if (name == full.mid(dot + 1)) return &r;
    }
    return nullptr;
}

// ---- tree -------------------------------------------------------------------------

// Deeper nesting than any statement of the suite; the walks over the tree recurse.
constexpr int kMaxNesting = 200;

Seq buildTree(const std::vector<Token> &toks, size_t &i, bool inner, int depth = 0)
{
    if (depth > kMaxNesting)
        throw DbError(3001, QStringLiteral("unimplemented feature: parentheses nested deeper than %1 levels").arg(kMaxNesting));
    Seq seq;
    while (i < toks.size()) {
        const Token &t = toks[i];
        if (!t.significant()) { ++i; continue; }
        if (t.isOp("(")) {
            ++i;
            Node g;
            g.t = t;
            g.group = true;
            g.kids = buildTree(toks, i, true, depth + 1);
            if (i >= toks.size()) throw DbError(907, QStringLiteral("missing right parenthesis"));
            ++i;   // ")"
            seq.push_back(std::move(g));
            continue;
        }
        if (t.isOp(")")) {
            if (!inner) throw DbError(933, QStringLiteral("SQL command not properly ended"));
            return seq;
        }
        Node n;
        n.t = t;
        seq.push_back(std::move(n));
        ++i;
    }
    return seq;
}

QString render(const Seq &seq);

QString renderNode(const Node &n)
{
    if (n.group) return QLatin1Char('(') + render(n.kids) + QLatin1Char(')');
    switch (n.t.kind) {
    case Tok::Quoted: {
        QString s = n.t.text;
        s.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    case Tok::Bind: return QLatin1Char(':') + n.t.text;
    default: return n.t.text;
    }
}

QString render(const Seq &seq)
{
    QString out;
    for (size_t i = 0; i < seq.size(); ++i) {
        const Node &n = seq[i];
        const bool noSpaceBefore = i == 0 || isOp(n, ".") || isOp(n, ",") || isOp(seq[i - 1], ".")
            || (n.group && !seq[i - 1].group && (seq[i - 1].t.kind == Tok::Word || seq[i - 1].t.kind == Tok::Raw)
                && !isKeyword(seq[i - 1]) && !(seq[i - 1].t.kind == Tok::Raw && keywords().contains(seq[i - 1].t.text)));
        if (!noSpaceBefore) out += QLatin1Char(' ');
        out += renderNode(n);
    }
    return out;
}

// Oracle's heading for an expression: its text in upper case, without blanks.
QString heading(const Seq &seq, size_t a, size_t b)
{
    QString s;
    for (size_t i = a; i < b; ++i) s += renderNode(seq[i]);
    QString out;
    bool inString = false;
    for (QChar c : s) {
        if (c == u'\'') inString = !inString;
        if (!inString && c.isSpace()) continue;
        out += c;
    }
    return out.toUpper().left(30);
}

// ---- expression extents ---------------------------------------------------------------

// Index past a dotted name starting at i (Word/Quoted separated by '.').
size_t chainEnd(const Seq &seq, size_t i)
{
    size_t j = i + 1;
    while (j + 1 < seq.size() && isOp(seq[j], ".") && isName(seq[j + 1])) j += 2;
    return j;
}

bool isOperatorNode(const Node &n)
{
    return !n.group && n.t.kind == Tok::Op && !isOp(n, ")");
}

// First index of the primary expression that ends at j.
size_t primaryStart(const Seq &seq, size_t j, const char *forWhat)
{
    size_t k = j;
    const Node &n = seq[k];
    if (n.group) {
        if (k >= 2 && isWord(seq[k - 1], "OVER")) return primaryStart(seq, k - 2, forWhat);
        if (k >= 1 && !seq[k - 1].group && (isName(seq[k - 1]) || seq[k - 1].t.kind == Tok::Raw) && !isKeyword(seq[k - 1])) {
            k = k - 1;
            while (k >= 2 && isOp(seq[k - 1], ".") && isName(seq[k - 2])) k -= 2;
        }
    } else if (isWord(n, "END")) {
        int depth = 0;
        for (;;) {
            if (isWord(seq[k], "END")) ++depth;
            else if (isWord(seq[k], "CASE") && --depth == 0) break;
            if (k == 0) unsupported(QString::fromLatin1(forWhat));
            --k;
        }
    } else if (isName(n) && !isKeyword(n)) {
        while (k >= 2 && isOp(seq[k - 1], ".") && isName(seq[k - 2])) k -= 2;
    } else if (n.t.kind == Tok::String || n.t.kind == Tok::Number || n.t.kind == Tok::Bind || n.t.kind == Tok::Raw
               || isWord(n, "NULL")) {
    } else {
        unsupported(QStringLiteral("the operand before %1").arg(QString::fromLatin1(forWhat)));
    }
    // a unary sign belongs to the operand
    if (k >= 1 && (isOp(seq[k - 1], "-") || isOp(seq[k - 1], "+"))
        && (k == 1 || isOperatorNode(seq[k - 2]) || isKeyword(seq[k - 2]))) --k;
    return k;
}

// Index past the primary expression that begins at j.
size_t primaryEnd(const Seq &seq, size_t j, const char *forWhat)
{
    if (j >= seq.size()) unsupported(QStringLiteral("%1 without a right operand").arg(QString::fromLatin1(forWhat)));
    size_t k = j;
    if (isOp(seq[k], "-") || isOp(seq[k], "+")) ++k;
    if (k >= seq.size()) unsupported(QString::fromLatin1(forWhat));
    const Node &n = seq[k];
    if (isWord(n, "CASE")) {
        int depth = 0;
        for (; k < seq.size(); ++k) {
            if (isWord(seq[k], "CASE")) ++depth;
            else if (isWord(seq[k], "END") && --depth == 0) return k + 1;
        }
        unsupported(QString::fromLatin1(forWhat));
    }
    if (n.group) {
        ++k;
    } else if ((isName(n) && !isKeyword(n)) || n.t.kind == Tok::Raw) {
        k = n.t.kind == Tok::Raw ? k + 1 : chainEnd(seq, k);
        if (k < seq.size() && seq[k].group && !isOuterMark(seq[k])) {
            ++k;
            if (k + 1 < seq.size() && isWord(seq[k], "OVER") && seq[k + 1].group) k += 2;
        }
    } else if (n.t.kind == Tok::String || n.t.kind == Tok::Number || n.t.kind == Tok::Bind || isWord(n, "NULL")) {
        ++k;
    } else {
        unsupported(QStringLiteral("the operand after %1").arg(QString::fromLatin1(forWhat)));
    }
    return k;
}

// ---- the translator -----------------------------------------------------------------

class Translator {
public:
    Translator(const Context &ctx, Translation &out) : ctx_(ctx), out_(out) {}

    Part statement(Seq seq);
    Part call(Seq seq);

private:
    void selectLists(Seq &seq);
    void scalarSubqueries(Seq &seq, bool top);
    void outerJoins(Seq &seq);
    void local(Seq &seq);
    void operators(Seq &seq);
    std::optional<ColumnKind> kindOf(const Seq &seq, size_t a, size_t b);
    void forEachLevel(Seq &seq, const std::function<void(Seq &)> &fn, bool post);
    QString bindSlot(const QString &name);
    void countSequences(const Seq &seq);
    void orderings(Seq &seq);
    void comparisons(Seq &seq);

    const Context &ctx_;
    Translation &out_;
    QStringList binds_;
    // per sequence with a NEXTVAL in the statement: how many references (NEXTVAL and CURRVAL) it has
    QHash<QString, int> sequenceRefs_;
};

void Translator::countSequences(const Seq &seq)
{
    QHash<QString, int> all;
    QSet<QString> next;
    std::function<void(const Seq &)> walk = [&](const Seq &q) {
        for (size_t i = 0; i < q.size(); ++i) {
            if (q[i].group) { walk(q[i].kids); continue; }
            if (!isName(q[i]) || (i > 0 && isOp(q[i - 1], "."))) continue;
            const size_t ce = chainEnd(q, i);
            const size_t n = (ce - i + 1) / 2;
            const QString last = q[ce - 1].t.text.toUpper();
            if ((n == 2 || n == 3) && (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))) {
                const QString schema = n == 3 ? q[i].t.text.toUpper() : QString();
                const QString name = q[ce - 3].t.kind == Tok::Quoted ? q[ce - 3].t.text : q[ce - 3].t.text.toUpper();
                const QString found = ctx_.findSequence ? ctx_.findSequence(schema, name) : QString();
                if (found.isEmpty()) continue;
                const QString key = found + u'.' + name.toUpper();
                all[key] += 1;
                if (last == QLatin1String("NEXTVAL")) next.insert(key);
            }
            i = ce - 1;
        }
    };
    walk(seq);
    sequenceRefs_.clear();
    for (const QString &k : next) sequenceRefs_.insert(k, all.value(k));
}

// Oracle puts NULLs last in ascending and first in descending order.
void Translator::orderings(Seq &seq)
{
    for (size_t s = 0; s + 1 < seq.size(); ++s) {
        if (!(isWord(seq[s], "ORDER") && isWord(seq[s + 1], "BY"))) continue;
        size_t i = s + 2;
        auto ends = [&](size_t k) {
            return k >= seq.size() || isOp(seq[k], ";") || isWord(seq[k], "ROWS") || isWord(seq[k], "RANGE")
                || isWord(seq[k], "FOR") || isWord(seq[k], "UNION") || isWord(seq[k], "MINUS") || isWord(seq[k], "INTERSECT")
                || isWord(seq[k], "EXCEPT") || (seq[k].t.kind == Tok::Raw && !seq[k].group && seq[k].t.text.startsWith(QLatin1String("LIMIT")));
        };
        while (!ends(i)) {
            size_t e = i;
            while (!ends(e) && !isOp(seq[e], ",")) ++e;
            if (e > i && !(e - i >= 2 && isWord(seq[e - 2], "NULLS"))) {
                const bool desc = isWord(seq[e - 1], "DESC");
                seq.insert(seq.begin() + long(e), raw(desc ? QStringLiteral("NULLS FIRST") : QStringLiteral("NULLS LAST")));
                ++e;
            }
            i = e;
            if (i < seq.size() && isOp(seq[i], ",")) ++i;
        }
        s = i;
    }
}

namespace {

bool isComparison(const Node &n)
{
    return isOp(n, "=") || isOp(n, "<>") || isOp(n, "!=") || isOp(n, "^=") || isOp(n, "<") || isOp(n, ">") || isOp(n, "<=")
        || isOp(n, ">=");
}

bool bounds(const Node &n)
{
    static const QSet<QString> words = {"AND", "OR", "NOT", "WHERE", "HAVING", "ON", "WHEN", "THEN", "ELSE", "END", "CASE",
                                        "SELECT", "ORDER", "GROUP", "UNION", "MINUS", "INTERSECT", "SET", "BETWEEN", "IS",
                                        "LIKE", "IN", "EXISTS", "FROM", "CONNECT", "START"};
    return (!n.group && n.t.kind == Tok::Word && words.contains(n.t.text.toUpper())) || isOp(n, ",") || isOp(n, ";")
        || isComparison(n);
}

// The names of the columns a FROM subquery computes (rather than takes from a table).
void computedColumns(const Seq &q, QSet<QString> &out)
{
    size_t s = 0;
    while (s < q.size() && !isWord(q[s], "SELECT")) ++s;
    if (s >= q.size()) return;
    size_t i = s + 1;
    if (i < q.size() && (isWord(q[i], "DISTINCT") || isWord(q[i], "ALL") || isWord(q[i], "UNIQUE"))) ++i;
    size_t from = i;
    while (from < q.size() && !isWord(q[from], "FROM")) ++from;
    for (size_t a = i; a < from;) {
        size_t b = a;
        while (b < from && !isOp(q[b], ",")) ++b;
        if (b - a == 1 && isOp(q[a], "*")) {
            // SELECT * FROM (subquery): its computed columns pass through
            for (size_t k = from + 1; k < q.size() && !isWord(q[k], "WHERE"); ++k)
                if (q[k].group) computedColumns(q[k].kids, out);
        } else if (b - a >= 2 && isName(q[b - 1]) && !isKeyword(q[b - 1]) && !isOp(q[b - 2], ".")) {
            const size_t exprEnd = isWord(q[b - 2], "AS") ? b - 2 : b - 1;
            const bool column = isName(q[a]) && chainEnd(q, a) == exprEnd;
            if (!column) out.insert(q[b - 1].t.kind == Tok::Quoted ? q[b - 1].t.text : q[b - 1].t.text.toUpper());
        }
        a = b + 1;
    }
}

}  // namespace

// A text literal compared with a number becomes a number (and a text that is no
// number fails with ORA-01722), as on the server. Table columns of number type
// already convert it; computed values (functions, arithmetic, computed columns
// of a FROM subquery) go through kdb_coerce.
void Translator::comparisons(Seq &seq)
{
    QSet<QString> computed;
    for (size_t f = 0; f < seq.size(); ++f) {
        if (!isWord(seq[f], "FROM")) continue;
        for (size_t k = f + 1; k < seq.size() && !isWord(seq[k], "WHERE") && !isWord(seq[k], "GROUP") && !isWord(seq[k], "ORDER"); ++k)
            if (seq[k].group && !seq[k].kids.empty() && isWord(seq[k].kids[0], "SELECT")) computedColumns(seq[k].kids, computed);
        break;
    }
    for (size_t i = 1; i + 1 < seq.size(); ++i) {
        if (!isComparison(seq[i])) continue;
        const bool litRight = seq[i + 1].t.kind == Tok::String && !seq[i + 1].group && (i + 2 >= seq.size() || bounds(seq[i + 2]));
        const bool litLeft = seq[i - 1].t.kind == Tok::String && !seq[i - 1].group && (i < 2 || bounds(seq[i - 2]));
        if (litRight == litLeft) continue;
        // the other operand: up to the nearest boundary
        size_t a, b;
        if (litRight) {
            a = i;
            while (a > 0 && !bounds(seq[a - 1])) --a;
            b = i;
        } else {
            a = i + 1;
            b = a;
            while (b < seq.size() && !bounds(seq[b])) ++b;
        }
        if (a >= b) continue;
        const Node &first = seq[a];
        const size_t nameEnd = isOuterMark(seq[b - 1]) ? b - 1 : b;   // A.X(+) is a column too
        const bool column = isName(first) && !isKeyword(first) && nameEnd > a && chainEnd(seq, a) == nameEnd;
        if (column) {
            const Node &lastName = seq[nameEnd - 1];
            const QString n = lastName.t.kind == Tok::Quoted ? lastName.t.text : lastName.t.text.toUpper();
            if (!computed.contains(n)) continue;
        } else if (b - a == 1 && (first.t.kind == Tok::Bind || first.t.kind == Tok::String)) {
            continue;
        }
        const size_t lit = litRight ? i + 1 : i - 1;
        Seq args(seq.begin() + long(a), seq.begin() + long(b));
        args.push_back(op(QStringLiteral(",")));
        args.push_back(seq[lit]);
        seq[lit] = raw(QStringLiteral("kdb_coerce"));
        seq.insert(seq.begin() + long(lit) + 1, group(std::move(args)));
        if (litLeft) ++i;
        ++i;
    }
}

void Translator::forEachLevel(Seq &seq, const std::function<void(Seq &)> &fn, bool post)
{
    if (!post) fn(seq);
    for (Node &n : seq)
        if (n.group) forEachLevel(n.kids, fn, post);
    if (post) fn(seq);
}

QString Translator::bindSlot(const QString &name)
{
    const QString up = name.toUpper();
    int idx = int(binds_.indexOf(up));
    if (idx < 0) {
        binds_ << up;
        idx = int(binds_.size()) - 1;
    }
    return QStringLiteral("?%1").arg(idx + 1);
}

std::optional<ColumnKind> Translator::kindOf(const Seq &seq, size_t a, size_t b)
{
    if (a >= b) return std::nullopt;
    if (b - a == 1) {
        const Node &n = seq[a];
        if (n.group) return kindOf(n.kids, 0, n.kids.size());
        if (n.t.kind == Tok::Number)
            return n.t.text.contains(u'.') || n.t.text.contains(u'e') || n.t.text.contains(u'E') ? ColumnKind::Float
                                                                                                : ColumnKind::Integer;
        if (n.t.kind == Tok::String) return ColumnKind::Text;
        if (isWord(n, "SYSDATE")) return ColumnKind::DateTime;
        if (isWord(n, "ROWNUM")) return ColumnKind::Integer;
        return std::nullopt;
    }
    // a dotted name: sequences and routines
    if (isName(seq[a]) && chainEnd(seq, a) == b) {
        const QString last = seq[b - 1].t.text.toUpper();
        if (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL")) return ColumnKind::Integer;
        if (last == QLatin1String("GET_EMPRESA") || last.startsWith(QLatin1String("GET_NO_"))) return ColumnKind::Integer;
        return std::nullopt;
    }
    // a function call, possibly analytic
    if (isName(seq[a]) && !isKeyword(seq[a])) {
        const size_t ce = chainEnd(seq, a);
        if (ce < b && seq[ce].group && primaryEnd(seq, a, "call") == b) {
            const QString f = seq[ce - 1].t.text.toUpper();
            const Seq &args = seq[ce].kids;
            std::vector<std::pair<size_t, size_t>> ranges;
            size_t s = 0;
            for (size_t i = 0; i <= args.size(); ++i) {
                if (i == args.size() || isOp(args[i], ",")) {
                    ranges.push_back({s, i});
                    s = i + 1;
                }
            }
            auto arg = [&](size_t i) -> std::optional<ColumnKind> {
                if (i >= ranges.size()) return std::nullopt;
                return kindOf(args, ranges[i].first, ranges[i].second);
            };
            static const QSet<QString> text = {"TO_CHAR", "SUBSTR", "TRIM", "LTRIM", "RTRIM", "UPPER", "LOWER",
                                               "LPAD", "RPAD", "REPLACE", "MENSAGEM_ERRO", "INITCAP", "TRANSLATE"};
            static const QSet<QString> integer = {"COUNT", "LENGTH", "INSTR", "ROW_NUMBER", "RANK", "DENSE_RANK",
                                                  "SIGN", "GET_EMPRESA", "GET_NO_INSERT", "GET_NO_UPDATE", "GET_NO_DELETE"};
            if (f == QLatin1String("TO_DATE") || f == QLatin1String("ADD_MONTHS") || f == QLatin1String("LAST_DAY"))
                return ColumnKind::DateTime;
            if (f == QLatin1String("MONTHS_BETWEEN")) return ColumnKind::Float;
            if (f == QLatin1String("NVL2")) return arg(1);
            if (text.contains(f)) return ColumnKind::Text;
            if (integer.contains(f)) return ColumnKind::Integer;
            if (f == QLatin1String("AVG") || f == QLatin1String("TO_NUMBER")) return ColumnKind::Float;
            if (f == QLatin1String("DECODE")) return arg(2);
            if (f == QLatin1String("NVL") || f == QLatin1String("COALESCE")) {
                auto k = arg(0);
                return k ? k : arg(1);
            }
            if (f == QLatin1String("TRUNC") || f == QLatin1String("ROUND")) {
                auto k = arg(0);
                if (k == ColumnKind::DateTime) return k;
                if (ranges.size() == 1 && k) return ColumnKind::Integer;
                return k;
            }
            if (f == QLatin1String("SUM") || f == QLatin1String("MIN") || f == QLatin1String("MAX")
                || f == QLatin1String("ABS") || f == QLatin1String("GREATEST") || f == QLatin1String("LEAST"))
                return arg(0);
            return std::nullopt;
        }
    }
    // an expression of operators
    std::optional<ColumnKind> result;
    bool division = false;
    for (size_t i = a; i < b;) {
        if (isOp(seq[i], "||")) return ColumnKind::Text;
        if (isOp(seq[i], "/")) division = true;
        if (isOperatorNode(seq[i]) || isKeyword(seq[i])) {
            if (!(isOp(seq[i], "+") || isOp(seq[i], "-") || isOp(seq[i], "*") || isOp(seq[i], "/")))
                return std::nullopt;
            ++i;
            continue;
        }
        const size_t e = std::min(primaryEnd(seq, i, "expression"), b);
        if (i == a && e == b) return std::nullopt;   // one operand not known above
        auto k = kindOf(seq, i, e);
        if (!k) return std::nullopt;
        if (k == ColumnKind::DateTime && result == ColumnKind::DateTime) return ColumnKind::Float;   // days between dates
        if (result != ColumnKind::DateTime && (!result || *k == ColumnKind::Float || *k == ColumnKind::DateTime)) result = k;
        i = e;
    }
    for (size_t i = a; i < b; ++i)
        if (isOp(seq[i], "||")) return ColumnKind::Text;
    if (division && result == ColumnKind::Integer) return ColumnKind::Float;
    return result;
}

// A subquery used as a value must give at most one row (ORA-01427); SQLite would take the first.
void Translator::scalarSubqueries(Seq &seq, bool top)
{
    static const QSet<QString> clauses = {"SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "SET", "VALUES",
                                          "ON", "UNION", "INTERSECT", "MINUS", "EXCEPT", "JOIN", "INTO"};
    QString clause;
    for (size_t i = 0; i < seq.size(); ++i) {
        Node &n = seq[i];
        if (!n.group) {
            if (n.t.kind == Tok::Word && clauses.contains(n.t.text.toUpper())) clause = n.t.text.toUpper();
            continue;
        }
        if (!n.kids.empty() && isWord(n.kids[0], "SELECT")) {
            bool scalar = i == 0 ? !top : true;
            if (i > 0) {
                const Node &p = seq[i - 1];
                if (isWord(p, "IN") || isWord(p, "EXISTS") || isWord(p, "ANY") || isWord(p, "ALL") || isWord(p, "SOME")
                    || isWord(p, "FROM") || isWord(p, "JOIN") || isWord(p, "INTO") || (isOp(p, ",") && clause == QLatin1String("FROM"))
                    || (!p.group && (p.t.kind == Tok::Raw || (isName(p) && !isKeyword(p)))))
                    scalar = false;
            }
            if (scalar) {
                Seq &q = n.kids;
                size_t from = 1;
                bool plain = !(q.size() > 1 && (isWord(q[1], "DISTINCT") || isWord(q[1], "UNIQUE")));
                for (const Node &k : q)
                    if (isWord(k, "UNION") || isWord(k, "INTERSECT") || isWord(k, "MINUS") || isWord(k, "EXCEPT")
                        || isWord(k, "ROWNUM"))
                        plain = false;
                while (from < q.size() && !isWord(q[from], "FROM")) {
                    if (isOp(q[from], ",")) plain = false;
                    ++from;
                }
                size_t exprEnd = from;
                if (from - 1 >= 3 && isWord(q[from - 2], "AS")) exprEnd = from - 2;
                else if (from - 1 >= 2 && isName(q[from - 1]) && !isKeyword(q[from - 1]) && !isOp(q[from - 2], ".")) exprEnd = from - 1;
                if (plain && exprEnd > 1 && !(exprEnd == 2 && isOp(q[1], "*"))) {
                    Seq args{raw(QStringLiteral("COUNT(*) OVER ()")), op(QStringLiteral(","))};
                    args.insert(args.end(), q.begin() + 1, q.begin() + long(exprEnd));
                    q.erase(q.begin() + 1, q.begin() + long(exprEnd));
                    q.insert(q.begin() + 1, {raw(QStringLiteral("kdb_one_row")), group(std::move(args))});
                }
            }
        }
        scalarSubqueries(n.kids, false);
    }
}

// Select lists: Oracle's column headings, ROWNUM and ROWID.
void Translator::selectLists(Seq &seq)
{
    for (size_t s = 0; s < seq.size(); ++s) {
        if (!isWord(seq[s], "SELECT")) continue;
        size_t i = s + 1;
        if (i < seq.size() && (isWord(seq[i], "DISTINCT") || isWord(seq[i], "ALL") || isWord(seq[i], "UNIQUE"))) {
            if (isWord(seq[i], "UNIQUE")) seq[i].t.text = QStringLiteral("DISTINCT");
            ++i;
        }
        size_t from = i;
        while (from < seq.size() && !isWord(seq[from], "FROM") && !isWord(seq[from], "UNION")
               && !isWord(seq[from], "INTERSECT") && !isWord(seq[from], "MINUS") && !isOp(seq[from], ";"))
            ++from;
        // items between i and from
        size_t a = i;
        while (a < from) {
            size_t b = a;
            while (b < from && !isOp(seq[b], ",")) ++b;
            // [a, b) is one item
            size_t exprEnd = b;
            QString alias;
            bool hasAlias = false;
            if (b - a >= 3 && isWord(seq[b - 2], "AS") && isName(seq[b - 1])) {
                exprEnd = b - 2;
                hasAlias = true;
            } else if (b - a >= 2 && isName(seq[b - 1]) && !isKeyword(seq[b - 1]) && !isOp(seq[b - 2], ".")) {
                exprEnd = b - 1;
                hasAlias = true;
            }
            if (hasAlias) {
                const Node &an = seq[b - 1];
                alias = an.t.kind == Tok::Quoted ? an.t.text : an.t.text.toUpper();
                if (an.t.kind == Tok::Quoted) out_.quoted.insert(an.t.text);
            }
            const bool star = (exprEnd - a == 1 && isOp(seq[a], "*"))
                || (exprEnd - a >= 3 && isOp(seq[exprEnd - 1], "*") && isOp(seq[exprEnd - 2], "."));
            if (star) {
                a = b + 1;
                continue;
            }
            const bool chain = isName(seq[a]) && chainEnd(seq, a) == exprEnd;
            const QString last = chain ? seq[exprEnd - 1].t.text.toUpper() : QString();
            QString name;
            bool needAlias = false;
            Seq replacement;
            bool replace = false;
            if (chain && (last == QLatin1String("ROWID"))) {
                Seq inner(seq.begin() + long(a), seq.begin() + long(exprEnd));
                replacement.push_back(raw(QStringLiteral("CAST(%1 AS TEXT)").arg(render(inner))));
                replace = true;
                name = QStringLiteral("ROWID");
                needAlias = true;
                out_.kinds.insert(hasAlias ? alias : name, ColumnKind::Text);
            } else if (chain && exprEnd - a > 1 && !(last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))
                       && !findRoutine([&] {
                              QStringList parts;
                              for (size_t k = a; k < exprEnd; k += 2) parts << seq[k].t.text.toUpper();
                              return parts.join(u'.');
                          }())) {
                // a column: SQLite reports its name
            } else if (chain && exprEnd - a == 1 && !isWord(seq[a], "SYSDATE") && !isWord(seq[a], "ROWNUM")
                       && !findRoutine(last)) {
                // a column without qualifier
            } else {
                name = chain ? last : heading(seq, a, exprEnd);
                if (chain && findRoutine([&] {
                        QStringList parts;
                        for (size_t k = a; k < exprEnd; k += 2) parts << seq[k].t.text.toUpper();
                        return parts.join(u'.');
                    }()))
                    name = last;
                needAlias = true;
                const auto k = kindOf(seq, a, exprEnd);
                if (k && !out_.kinds.contains(hasAlias ? alias : name)) out_.kinds.insert(hasAlias ? alias : name, *k);
            }
            // ROWNUM in the select list counts the rows as they come
            for (size_t k = a; k < exprEnd; ++k)
                if (isWord(seq[k], "ROWNUM")) seq[k] = raw(QStringLiteral("ROW_NUMBER() OVER ()"));
            long delta = 0;
            if (replace) {
                seq.erase(seq.begin() + long(a), seq.begin() + long(exprEnd));
                seq.insert(seq.begin() + long(a), replacement.begin(), replacement.end());
                delta = long(replacement.size()) - long(exprEnd - a);
                exprEnd = size_t(long(exprEnd) + delta);
                b = size_t(long(b) + delta);
            }
            if (needAlias && !hasAlias) {
                QString q = name;
                q.replace(QLatin1String("\""), QLatin1String("\"\""));
                seq.insert(seq.begin() + long(exprEnd), raw(QStringLiteral("AS \"%1\"").arg(q)));
                ++b;
                delta += 1;
            }
            from = size_t(long(from) + delta);
            a = b + 1;
        }
        s = from;
    }
}

// The old outer join: "A.X(+) = B.Y" over comma-joined tables becomes LEFT JOIN ... ON.
void Translator::outerJoins(Seq &seq)
{
    auto endOf = [&](size_t i, std::initializer_list<const char *> stops) {
        for (; i < seq.size(); ++i) {
            if (isOp(seq[i], ";")) return i;
            for (const char *w : stops)
                if (isWord(seq[i], w)) return i;
        }
        return i;
    };
    for (size_t s = 0; s < seq.size(); ++s) {
        if (!isWord(seq[s], "SELECT")) continue;
        size_t from = s + 1;
        while (from < seq.size() && !isWord(seq[from], "FROM") && !isWord(seq[from], "UNION")) ++from;
        if (from >= seq.size() || !isWord(seq[from], "FROM")) continue;
        const size_t where = endOf(from + 1, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "CONNECT", "START"});
        if (where >= seq.size() || !isWord(seq[where], "WHERE")) continue;
        const size_t wend = endOf(where + 1, {"GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "CONNECT", "START"});
        bool marks = false;
        for (size_t i = where + 1; i < wend; ++i) marks = marks || isOuterMark(seq[i]);
        bool rownum = false;
        for (size_t i = where + 1; i < wend; ++i) rownum = rownum || isWord(seq[i], "ROWNUM");
        if (!marks && !rownum) {
            s = wend;
            continue;
        }
        // conjuncts of the WHERE clause
        std::vector<Seq> conj;
        {
            Seq cur;
            bool between = false;
            for (size_t i = where + 1; i < wend; ++i) {
                if (isWord(seq[i], "BETWEEN")) between = true;
                if (isWord(seq[i], "AND")) {
                    if (between) {
                        between = false;
                    } else {
                        conj.push_back(std::move(cur));
                        cur.clear();
                        continue;
                    }
                }
                cur.push_back(seq[i]);
            }
            conj.push_back(std::move(cur));
        }
        // ROWNUM <= n / < n / = 1 becomes LIMIT when nothing orders or groups the rows.
        // ROWNUM counts only the rows already given, so ROWNUM > n, ROWNUM >= n (n > 1)
        // and ROWNUM = n (n <> 1) never hold, and ROWNUM > 0 / >= 1 always does.
        QString limit;
        for (auto it = conj.begin(); it != conj.end();) {
            bool has = false;
            for (const Node &n : *it) has = has || isWord(n, "ROWNUM");
            if (!has) { ++it; continue; }
            const Seq &c = *it;
            const bool plain = c.size() == 3 && isWord(c[0], "ROWNUM")
                && (c[2].t.kind == Tok::Number || c[2].t.kind == Tok::Bind) && !c[2].group;
            if (plain && c[2].t.kind == Tok::Number && (isOp(c[1], ">") || isOp(c[1], ">=") || isOp(c[1], "="))) {
                const double n = c[2].t.text.toDouble();
                const bool never = isOp(c[1], ">") ? n >= 1 : isOp(c[1], ">=") ? n > 1 : n != 1;
                const bool always = isOp(c[1], ">") ? n < 1 : isOp(c[1], ">=") ? n <= 1 : false;
                if (never) {
                    *it = Seq{raw(QStringLiteral("0 = 1"))};
                    ++it;
                    continue;
                }
                if (always) {
                    it = conj.erase(it);
                    continue;
                }
            }
            if (!plain || limit.size() || (wend < seq.size() && !isOp(seq[wend], ";")))
                unsupported(QStringLiteral("ROWNUM in this condition"));
            const QString v = c[2].t.kind == Tok::Bind ? bindSlot(c[2].t.text) : c[2].t.text;
            if (isOp(c[1], "<=")) limit = QStringLiteral("LIMIT %1").arg(v);
            else if (isOp(c[1], "<")) limit = QStringLiteral("LIMIT (%1) - 1").arg(v);
            else if (isOp(c[1], "=") && c[2].t.text == QLatin1String("1")) limit = QStringLiteral("LIMIT 1");
            else unsupported(QStringLiteral("ROWNUM in this condition"));
            it = conj.erase(it);
        }
        // FROM items
        struct Item { Seq nodes; QString alias; bool optional = false; std::vector<Seq> on; };
        std::vector<Item> items;
        {
            Item cur;
            for (size_t i = from + 1; i <= where; ++i) {
                if (i == where || isOp(seq[i], ",")) {
                    items.push_back(std::move(cur));
                    cur = Item();
                    continue;
                }
                if (isWord(seq[i], "JOIN")) {
                    if (marks) throw DbError(25156, QStringLiteral("old style outer join (+) cannot be used with ANSI joins"));
                }
                cur.nodes.push_back(seq[i]);
            }
            for (Item &it : items) {
                if (it.nodes.empty()) throw DbError(903, QStringLiteral("invalid table name"));
                const Node &lastNode = it.nodes.back();
                it.alias = lastNode.t.kind == Tok::Quoted ? lastNode.t.text : lastNode.t.text.toUpper();
            }
        }
        std::vector<Seq> keep;
        for (Seq &c : conj) {
            QString alias;
            bool has = false;
            Seq cleaned;
            int depthOr = 0;
            for (size_t i = 0; i < c.size(); ++i) {
                if (isWord(c[i], "OR") || isWord(c[i], "IN")) depthOr++;
                if (c[i].group && !isOuterMark(c[i])) {
                    std::function<bool(const Seq &)> nested = [&](const Seq &q) {
                        for (const Node &n : q)
                            if (isOuterMark(n) || (n.group && nested(n.kids))) return true;
                        return false;
                    };
                    if (nested(c[i].kids))
                        throw DbError(1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
                }
                if (isOuterMark(c[i])) {
                    // the qualifier of the column before (+) names the optional table
                    if (i < 3 || !isOp(c[i - 2], ".") || !isName(c[i - 3]))
                        unsupported(QStringLiteral("(+) after a column without its table alias"));
                    size_t q = i - 3;
                    while (q >= 2 && isOp(c[q - 1], ".") && isName(c[q - 2])) q -= 2;
                    const QString a = c[i - 3].t.kind == Tok::Quoted ? c[i - 3].t.text : c[i - 3].t.text.toUpper();
                    if (has && a != alias)
                        throw DbError(1468, QStringLiteral("a predicate may reference only one outer-joined table"));
                    alias = a;
                    has = true;
                    continue;
                }
                cleaned.push_back(c[i]);
            }
            if (!has) {
                keep.push_back(std::move(c));
                continue;
            }
            if (depthOr) throw DbError(1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
            Item *target = nullptr;
            for (Item &it : items)
                if (it.alias == alias) target = &it;
            if (!target) throw DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(alias));
            target->optional = true;
            target->on.push_back(std::move(cleaned));
        }
        // place the optional tables after every table their conditions name
        Seq fromSeq;
        std::vector<bool> placed(items.size(), false);
        QSet<QString> known;
        bool first = true;
        for (size_t k = 0; k < items.size(); ++k) {
            if (items[k].optional) continue;
            if (!first) fromSeq.push_back(op(QStringLiteral(",")));
            fromSeq.insert(fromSeq.end(), items[k].nodes.begin(), items[k].nodes.end());
            placed[k] = true;
            known.insert(items[k].alias);
            first = false;
        }
        if (first) throw DbError(1416, QStringLiteral("two tables cannot be outer-joined to each other"));
        auto refs = [&](const Item &it) {
            QSet<QString> r;
            std::function<void(const Seq &)> walk = [&](const Seq &q) {
                for (size_t i = 0; i + 2 < q.size() + 0 || (i < q.size()); ++i) {
                    if (q[i].group) { walk(q[i].kids); continue; }
                    if (i + 1 < q.size() && isName(q[i]) && isOp(q[i + 1], "."))
                        r.insert(q[i].t.kind == Tok::Quoted ? q[i].t.text : q[i].t.text.toUpper());
                }
            };
            for (const Seq &c : it.on) walk(c);
            r.remove(it.alias);
            return r;
        };
        for (size_t round = 0; round < items.size(); ++round) {
            for (size_t k = 0; k < items.size(); ++k) {
                if (placed[k]) continue;
                bool ready = true;
                for (const QString &a : refs(items[k]))
                    if (!known.contains(a)) {
                        bool isItem = false;
                        for (const Item &it : items) isItem = isItem || it.alias == a;
                        if (isItem) ready = false;
                    }
                if (!ready) continue;
                fromSeq.push_back(raw(QStringLiteral("LEFT JOIN")));
                fromSeq.insert(fromSeq.end(), items[k].nodes.begin(), items[k].nodes.end());
                fromSeq.push_back(raw(QStringLiteral("ON")));
                for (size_t c = 0; c < items[k].on.size(); ++c) {
                    if (c) fromSeq.push_back(raw(QStringLiteral("AND")));
                    fromSeq.push_back(group(items[k].on[c]));
                }
                placed[k] = true;
                known.insert(items[k].alias);
            }
        }
        for (bool p : placed)
            if (!p) throw DbError(1416, QStringLiteral("two tables cannot be outer-joined to each other"));
        Seq whereSeq;
        for (size_t c = 0; c < keep.size(); ++c) {
            if (c) whereSeq.push_back(raw(QStringLiteral("AND")));
            whereSeq.push_back(group(keep[c]));
        }
        Seq rebuilt(seq.begin(), seq.begin() + long(from) + 1);
        rebuilt.insert(rebuilt.end(), fromSeq.begin(), fromSeq.end());
        if (!whereSeq.empty()) {
            rebuilt.push_back(seq[where]);
            rebuilt.insert(rebuilt.end(), whereSeq.begin(), whereSeq.end());
        }
        if (!limit.isEmpty()) rebuilt.push_back(raw(limit));
        const size_t next = rebuilt.size();
        rebuilt.insert(rebuilt.end(), seq.begin() + long(wend), seq.end());
        seq = std::move(rebuilt);
        s = next - 1;
    }
}

// Names, literals, binds and functions, at one level.
void Translator::local(Seq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        Node &n = seq[i];
        if (n.group) {
            if (isOuterMark(n)) unsupported(QStringLiteral("the outer join operator (+) outside a WHERE condition"));
            continue;
        }
        switch (n.t.kind) {
        case Tok::String:
            if (n.t.text == QLatin1String("''")) n = raw(QStringLiteral("NULL"));
            continue;
        case Tok::Bind:
            n = raw(bindSlot(n.t.text));
            continue;
        case Tok::Op: {
            static const QSet<QString> refused = {"[", "]", "`", "?", "$", "@", "%", "&", "|", "~", "==", "<<", ">>", ":=", "=>", "{", "}", "\\"};
            if (refused.contains(n.t.text)) unsupported(QStringLiteral("the operator \"%1\"").arg(n.t.text));
            if (n.t.text == QLatin1String("^=")) n.t.text = QStringLiteral("<>");
            continue;
        }
        case Tok::Word:
        case Tok::Quoted:
            break;
        default:
            continue;
        }
        if (n.t.kind == Tok::Word) {
            if (isWord(n, "MINUS")) {
                n = raw(QStringLiteral("EXCEPT"));
                continue;
            }
            static const QSet<QString> refused = {"CONNECT", "PRIOR", "MERGE", "LIMIT", "OFFSET", "GLOB", "REGEXP",
                                                  "MATCH", "PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE",
                                                  "RETURNING", "REPLACE_INTO", "COLLATE", "INDEXED", "ROWNUM", "LEVEL",
                                                  "FETCH", "RECURSIVE"};
            const QString up = n.t.text.toUpper();
            if (refused.contains(up)) unsupported(up);
        }
        const size_t ce = chainEnd(seq, i);
        QStringList parts;
        for (size_t k = i; k < ce; k += 2) parts << (seq[k].t.kind == Tok::Quoted ? seq[k].t.text : seq[k].t.text.toUpper());
        const QString full = parts.join(u'.');
        const QString last = parts.last();
        const bool call = ce < seq.size() && seq[ce].group && !isOuterMark(seq[ce]);
        const bool afterInto = i > 0 && (isWord(seq[i - 1], "INTO") || isWord(seq[i - 1], "TABLE"));
        if ((last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL")) && parts.size() >= 2 && parts.size() <= 3) {
            const QString schema = parts.size() == 3 ? parts[0] : QString();
            const QString name = parts[parts.size() - 2];
            const QString found = ctx_.findSequence ? ctx_.findSequence(schema, name) : QString();
            if (found.isEmpty()) throw DbError(2289, QStringLiteral("sequence does not exist"));
            // the references of one sequence in a statement share one value per row
            const QString key = found + u'.' + name.toUpper();
            const int refs = sequenceRefs_.value(key);
            seq.erase(seq.begin() + long(i), seq.begin() + long(ce));
            if (refs > 1) {
                seq.insert(seq.begin() + long(i), raw(QStringLiteral("kdb_nextval('%1','%2',%3)").arg(found, name).arg(refs)));
            } else {
                const QString fn = last == QLatin1String("NEXTVAL") || refs > 0 ? QStringLiteral("kdb_nextval") : QStringLiteral("kdb_currval");
                seq.insert(seq.begin() + long(i), raw(QStringLiteral("%1('%2','%3')").arg(fn, found, name)));
            }
            continue;
        }
        if (const Routine *r = findRoutine(full); r && !afterInto) {
            if (r->procedure) unsupported(QStringLiteral("the procedure %1 in an expression").arg(full));
            seq.erase(seq.begin() + long(i), seq.begin() + long(ce));
            seq.insert(seq.begin() + long(i), raw(QLatin1String(r->impl)));
            if (call) {
                size_t count = seq[i + 1].kids.empty() ? 0 : 1;
                for (const Node &k : seq[i + 1].kids) count += isOp(k, ",") ? 1 : 0;
                if (int(count) != r->args)
                    throw DbError(6553, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(last));
            } else {
                if (r->args != 0)
                    throw DbError(6553, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(last));
                seq.insert(seq.begin() + long(i) + 1, group({}));
            }
            continue;
        }
        if (parts.size() == 1 && last == QLatin1String("SYSDATE") && !call) {
            seq[i] = raw(QStringLiteral("kdb_sysdate()"));
            continue;
        }
        if (parts.size() == 1 && last == QLatin1String("USER") && !call && n.t.kind == Tok::Word && !(i > 0 && isOp(seq[i - 1], "."))) {
            seq[i] = raw(QStringLiteral("kdb_user()"));
            continue;
        }
        // TRIM([LEADING | TRAILING | BOTH] [set] FROM text)
        if (parts.size() == 1 && last == QLatin1String("TRIM") && call) {
            Seq &args = seq[i + 1].kids;
            size_t from = 0;
            while (from < args.size() && !isWord(args[from], "FROM")) ++from;
            if (from < args.size()) {
                QString mode = QStringLiteral("'B'");
                size_t a = 0;
                if (a < from && (isWord(args[a], "LEADING") || isWord(args[a], "TRAILING") || isWord(args[a], "BOTH"))) {
                    mode = QStringLiteral("'%1'").arg(args[a].t.text.toUpper().at(0));
                    ++a;
                }
                Seq set(args.begin() + long(a), args.begin() + long(from));
                if (set.empty()) set.push_back(raw(QStringLiteral("' '")));
                Seq rebuilt{raw(mode), op(QStringLiteral(","))};
                rebuilt.insert(rebuilt.end(), set.begin(), set.end());
                rebuilt.push_back(op(QStringLiteral(",")));
                rebuilt.insert(rebuilt.end(), args.begin() + long(from) + 1, args.end());
                args = std::move(rebuilt);
                seq[i] = raw(QStringLiteral("kdb_trim"));
                continue;
            }
        }
        // a quoted name is a call like any other: only the dialect's functions pass
        if (call && !afterInto
            && ((n.t.kind == Tok::Word && !(parts.size() == 1 && isKeyword(n))) || n.t.kind == Tok::Quoted)) {
            if (parts.size() > 1 || !knownFunctions().contains(last))
                throw DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(full));
        }
        i = ce - 1;
    }
}

// "||" keeps text when a side is null; "/" divides without truncation.
void Translator::operators(Seq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!isOp(seq[i], "||")) continue;
        if (i == 0) unsupported(QStringLiteral("\"||\" without a left operand"));
        const size_t start = primaryStart(seq, i - 1, "||");
        Seq args(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        while (j < seq.size() && isOp(seq[j], "||")) {
            const size_t e = primaryEnd(seq, j + 1, "||");
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), {raw(QStringLiteral("kdb_concat")), group(std::move(args))});
        i = start + 1;
    }
    // * and / in decimal, as NUMBER does; a division by zero fails
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!(isOp(seq[i], "*") || isOp(seq[i], "/"))) continue;
        if (i == 0 || (isOp(seq[i], "*") && (isOperatorNode(seq[i - 1]) || isKeyword(seq[i - 1])))) continue;   // SELECT *, COUNT(*)
        if (i + 1 >= seq.size() || isWord(seq[i + 1], "FROM") || isOp(seq[i + 1], ",")) continue;
        const size_t start = primaryStart(seq, i - 1, isOp(seq[i], "*") ? "*" : "/");
        Seq acc(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        while (j < seq.size() && (isOp(seq[j], "*") || isOp(seq[j], "/"))) {
            const size_t e = primaryEnd(seq, j + 1, isOp(seq[j], "*") ? "*" : "/");
            Seq args = std::move(acc);
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            acc = Seq{raw(isOp(seq[j], "*") ? QStringLiteral("kdb_mul") : QStringLiteral("kdb_div")), group(std::move(args))};
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), acc.begin(), acc.end());
        i = start + 1;
    }
    // + and - go through functions that also add days to dates and subtract dates
    auto termStart = [&](size_t j) {
        size_t k = primaryStart(seq, j, "+");
        while (k >= 2 && (isOp(seq[k - 1], "*") || isOp(seq[k - 1], "/"))) k = primaryStart(seq, k - 2, "*");
        return k;
    };
    auto termEnd = [&](size_t j) {
        size_t k = primaryEnd(seq, j, "+");
        while (k < seq.size() && (isOp(seq[k], "*") || isOp(seq[k], "/"))) k = primaryEnd(seq, k + 1, "*");
        return k;
    };
    for (size_t i = 1; i < seq.size(); ++i) {
        if (!(isOp(seq[i], "+") || isOp(seq[i], "-"))) continue;
        if (isOperatorNode(seq[i - 1]) || isKeyword(seq[i - 1])) continue;   // a sign
        const size_t start = termStart(i - 1);
        Seq acc(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        while (j < seq.size() && (isOp(seq[j], "+") || isOp(seq[j], "-"))) {
            const size_t e = termEnd(j + 1);
            Seq args = std::move(acc);
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            acc = Seq{raw(isOp(seq[j], "+") ? QStringLiteral("kdb_add") : QStringLiteral("kdb_sub")), group(std::move(args))};
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), acc.begin(), acc.end());
        i = start + 1;
    }
}

Part Translator::statement(Seq seq)
{
    binds_.clear();
    countSequences(seq);
    forEachLevel(seq, [&](Seq &s) { comparisons(s); }, false);
    forEachLevel(seq, [&](Seq &s) { orderings(s); }, false);
    scalarSubqueries(seq, true);
    forEachLevel(seq, [&](Seq &s) { selectLists(s); }, false);
    forEachLevel(seq, [&](Seq &s) { outerJoins(s); }, true);
    forEachLevel(seq, [&](Seq &s) { local(s); }, true);
    forEachLevel(seq, [&](Seq &s) { operators(s); }, true);
    Part p;
    p.sql = render(seq);
    p.binds = binds_;
    return p;
}

Part Translator::call(Seq seq)
{
    if (seq.empty() || !isName(seq[0])) unsupported(QStringLiteral("this statement inside a block"));
    const size_t ce = chainEnd(seq, 0);
    QStringList parts;
    for (size_t k = 0; k < ce; k += 2) parts << seq[k].t.text.toUpper();
    const QString full = parts.join(u'.');
    const Routine *r = findRoutine(full);
    if (!r) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(full));
    Seq args;
    if (ce < seq.size()) {
        if (!seq[ce].group || ce + 1 != seq.size()) unsupported(QStringLiteral("this statement inside a block"));
        args = seq[ce].kids;
    }
    size_t count = args.empty() ? 0 : 1;
    for (const Node &k : args) count += isOp(k, ",") ? 1 : 0;
    if (int(count) != r->args)
        throw DbError(6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(parts.last()));
    Seq q;
    q.push_back(raw(QStringLiteral("SELECT")));
    q.push_back(raw(QLatin1String(r->impl)));
    q.push_back(group(std::move(args)));
    binds_.clear();
    forEachLevel(q, [&](Seq &s) { local(s); }, true);
    forEachLevel(q, [&](Seq &s) { operators(s); }, true);
    Part p;
    p.sql = render(q);
    p.binds = binds_;
    p.isCall = true;
    return p;
}

QString verbOf(const Seq &seq)
{
    return seq.empty() || seq[0].group ? QString() : seq[0].t.text.toUpper();
}

// The table of INSERT INTO t / UPDATE t / DELETE [FROM] t, in upper case unless quoted.
QString dmlTarget(const Seq &seq, const QString &verb)
{
    size_t t = verb == QLatin1String("UPDATE") ? 1 : 2;
    // FROM as written, or as added for the short DELETE
    const bool from = seq.size() > 1 && !seq[1].group && (seq[1].t.kind == Tok::Word || seq[1].t.kind == Tok::Raw)
        && seq[1].t.text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0;
    if (verb == QLatin1String("DELETE") && !from) t = 1;
    if (t >= seq.size() || !isName(seq[t])) return QString();
    QStringList parts;
    for (size_t k = t; k < chainEnd(seq, t); k += 2)
        parts << (seq[k].t.kind == Tok::Quoted ? seq[k].t.text : seq[k].t.text.toUpper());
    return parts.join(u'.');
}

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// Past blanks and comments from i.
int skipBlanks(const QString &sql, int i)
{
    const int n = int(sql.size());
    for (;;) {
        while (i < n && sql[i].isSpace()) ++i;
        if (i + 1 < n && sql[i] == u'-' && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) return n;
            i = end + 2;
        } else {
            return i;
        }
    }
}

// Past the word (any case) or quoted name at i, or -1.
int skipName(const QString &sql, int i, const char *word = nullptr)
{
    const int n = int(sql.size());
    if (!word && i < n && sql[i] == u'"') {
        const int end = int(sql.indexOf(u'"', i + 1));
        return end > i + 1 ? end + 1 : -1;
    }
    int j = i;
    while (j < n && isNameChar(sql[j])) ++j;
    if (j == i) return -1;
    if (word && sql.mid(i, j - i).compare(QLatin1String(word), Qt::CaseInsensitive) != 0) return -1;
    return j;
}

// SET ROLE with a password: the head is tokenized, the password taken as written.
Translation translateSetRole(const QString &sql, int passwordAt)
{
    Translation out;
    out.kind = Kind::SetRole;
    for (const Token &t : tokenize(sql.left(passwordAt))) {
        if (!t.significant()) continue;
        if (t.kind == Tok::Quoted) out.role = t.text;
        else if (!t.isWord("SET") && !t.isWord("ROLE") && !t.isWord("IDENTIFIED") && !t.isWord("BY")) out.role = t.text.toUpper();
    }
    QString pw = sql.mid(passwordAt).trimmed();
    if (pw.endsWith(u';')) pw.chop(1);
    if (pw.size() >= 2 && pw.startsWith(u'"') && pw.endsWith(u'"')) pw = pw.mid(1, pw.size() - 2);
    bool blank = pw.isEmpty();
    for (QChar ch : pw) blank = blank || ch.isSpace() || ch == u'"' || ch == u';';
    if (blank) throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(out.role));
    out.password = pw;
    out.hasPassword = true;
    out.display = QStringLiteral("SET ROLE %1 IDENTIFIED BY ********").arg(out.role);
    return out;
}

}  // namespace

// A WITH query named as the dictionary view would read the catalogue under the
// view's name, which the session lets the view read.
void refuseDictionaryShadow(const Seq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].group) {
            refuseDictionaryShadow(seq[i].kids);
            continue;
        }
        if (!isName(seq[i]) || seq[i].t.text.toUpper() != QLatin1String("ALL_TAB_COLUMNS") || i == 0) continue;
        const bool listed = isWord(seq[i - 1], "WITH") || isWord(seq[i - 1], "RECURSIVE") || isOp(seq[i - 1], ",");
        size_t k = i + 1;
        if (k < seq.size() && seq[k].group) ++k;   // its column names
        const bool defined = k + 1 < seq.size() && isWord(seq[k], "AS")
            && (seq[k + 1].group || isWord(seq[k + 1], "MATERIALIZED") || isWord(seq[k + 1], "NOT"));
        if (listed && defined) unsupported(QStringLiteral("a WITH query named ALL_TAB_COLUMNS"));
    }
}

Translation translate(const QString &sql, const Context &ctx)
{
    if (const int at = rolePasswordStart(sql); at >= 0) return translateSetRole(sql, at);
    Translation out;
    const std::vector<Token> toks = tokenize(sql);
    for (const QString &n : parseBindNames(sql)) out.paramNames << n.toUpper();
    size_t i = 0;
    Seq seq = buildTree(toks, i, false);
    if (seq.empty()) throw DbError(900, QStringLiteral("invalid SQL statement"));
    refuseDictionaryShadow(seq);
    Translator tr(ctx, out);
    const QString verb = verbOf(seq);

    if (verb == QLatin1String("DECLARE") || (verb == QLatin1String("BEGIN") && plsql::needsInterpreter(sql))) {
        out.kind = Kind::Program;
        out.program = plsql::compile(sql, ctx);
        out.display = sql;
        return out;
    }

    if (verb == QLatin1String("BEGIN")) {
        out.kind = Kind::Block;
        // BEGIN stmt; stmt; ... END [;] and nothing after it
        size_t end = 0;
        int depth = 0;
        for (size_t k = 1; k < seq.size() && !end; ++k) {
            if (isWord(seq[k], "CASE")) ++depth;
            else if (isWord(seq[k], "END") && depth > 0) --depth;
            else if (isWord(seq[k], "END")) end = k + 1;
        }
        if (!end) throw DbError(6550, QStringLiteral("PLS-00103: the block has no END"));
        size_t after = end;
        if (after < seq.size() && isOp(seq[after], ";")) ++after;
        if (after != seq.size()) throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
        Seq cur;
        std::vector<Seq> stmts;
        for (size_t k = 1; k + 1 < end; ++k) {
            if (isOp(seq[k], ";")) {
                stmts.push_back(std::move(cur));
                cur.clear();
                continue;
            }
            const QString w = seq[k].group ? QString() : seq[k].t.text.toUpper();
            if (seq[k].t.kind == Tok::Word && (w == QLatin1String("BEGIN") || w == QLatin1String("DECLARE") || w == QLatin1String("IF")
                                               || w == QLatin1String("LOOP") || w == QLatin1String("EXCEPTION")))
                unsupported(QStringLiteral("%1 inside a block").arg(w));
            cur.push_back(seq[k]);
        }
        if (!cur.empty()) throw DbError(6550, QStringLiteral("PLS-00103: a statement of the block is not ended by ';'"));
        QStringList shown;
        for (Seq &st : stmts) {
            if (st.empty()) continue;
            const QString v = verbOf(st);
            if (st.size() == 1 && isWord(st[0], "NULL")) continue;
            Part p;
            if (v == QLatin1String("INSERT") || v == QLatin1String("UPDATE") || v == QLatin1String("DELETE")) {
                if (v == QLatin1String("DELETE") && st.size() > 1 && !isWord(st[1], "FROM"))
                    st.insert(st.begin() + 1, raw(QStringLiteral("FROM")));
                const QString target = dmlTarget(st, v);
                p = tr.statement(std::move(st));
                p.verb = v;
                p.table = target;
            } else if (v == QLatin1String("SELECT")) {
                unsupported(QStringLiteral("SELECT inside a block"));
            } else {
                p = tr.call(std::move(st));
            }
            shown << p.sql;
            out.parts.push_back(std::move(p));
        }
        out.display = QStringLiteral("BEGIN ") + shown.join(QStringLiteral("; ")) + (shown.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("END;");
        return out;
    }

    // one statement: a final ';' is allowed, nothing after it
    for (size_t k = 0; k < seq.size(); ++k) {
        if (isOp(seq[k], ";")) {
            if (k + 1 != seq.size()) throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
            seq.pop_back();
        }
    }
    if (seq.empty()) throw DbError(900, QStringLiteral("invalid SQL statement"));

    if (verb == QLatin1String("SET")) {
        // SET ROLE name [IDENTIFIED BY password]
        if (seq.size() < 3 || !isWord(seq[1], "ROLE") || !isName(seq[2])) unsupported(QStringLiteral("SET without ROLE"));
        out.kind = Kind::SetRole;
        out.role = seq[2].t.kind == Tok::Quoted ? seq[2].t.text : seq[2].t.text.toUpper();
        if (seq.size() == 3) {
            out.display = QStringLiteral("SET ROLE %1").arg(out.role);
            return out;
        }
        // a password after IDENTIFIED BY was taken before the text was tokenized
        throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(out.role));
    }

    if (verb == QLatin1String("SELECT") || verb == QLatin1String("WITH") || (seq[0].group)) {
        if (verb == QLatin1String("WITH")) unsupported(QStringLiteral("WITH"));
        out.kind = Kind::Query;
    } else if (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") || verb == QLatin1String("DELETE")) {
        out.kind = Kind::Dml;
        out.verb = verb;
        size_t t = 1;
        if (verb == QLatin1String("DELETE")) {
            if (seq.size() < 2) throw DbError(903, QStringLiteral("invalid table name"));
            if (!isWord(seq[1], "FROM")) seq.insert(seq.begin() + 1, raw(QStringLiteral("FROM")));
            t = 2;
        } else if (verb == QLatin1String("INSERT")) {
            if (seq.size() < 2 || !isWord(seq[1], "INTO")) throw DbError(925, QStringLiteral("missing INTO keyword"));
            t = 2;
        }
        if (t < seq.size() && isName(seq[t])) {
            const size_t ce = chainEnd(seq, t);
            QStringList parts;
            for (size_t k = t; k < ce; k += 2) parts << seq[k].t.text.toUpper();
            out.table = parts.join(u'.');
        }
    } else {
        unsupported(verb.isEmpty() ? QStringLiteral("this statement") : verb);
    }
    out.parts.push_back(tr.statement(std::move(seq)));
    out.display = out.parts.front().sql;
    return out;
}

int rolePasswordStart(const QString &sql)
{
    int i = skipBlanks(sql, 0);
    for (const char *word : {"SET", "ROLE", static_cast<const char *>(nullptr), "IDENTIFIED", "BY"}) {
        i = skipName(sql, i, word);
        if (i < 0) return -1;
        if (i < int(sql.size()) && !sql[i].isSpace() && sql[i] != u'"' && sql.mid(i, 2) != QLatin1String("--")
            && sql.mid(i, 2) != QLatin1String("/*"))
            return -1;
        i = skipBlanks(sql, i);
    }
    return i;
}

bool callableFunction(const QString &sqliteName, bool blockCall)
{
    const QString up = sqliteName.toUpper();
    for (const Routine &r : routines)
        if (up == QString::fromLatin1(r.impl).toUpper()) return !r.procedure || blockCall;
    // the session's own implementations of the dialect (operators, sequences, dates)
    if (up.startsWith(QLatin1String("KDB_"))) return true;
    // LIKE runs as SQLite's like()
    return knownFunctions().contains(up) || up == QLatin1String("LIKE");
}

}  // namespace kdb::sql

namespace kdb {

QStringList parseBindNames(const QString &sql)
{
    QStringList names;
    QSet<QString> seen;
    const int password = sql::rolePasswordStart(sql);
    for (const sql::Token &t : sql::tokenize(password < 0 ? sql : sql.left(password))) {
        if (t.kind != sql::Tok::Bind) continue;
        const QString up = t.text.toUpper();
        if (seen.contains(up)) continue;
        seen.insert(up);
        names << t.text;
    }
    return names;
}

}  // namespace kdb
