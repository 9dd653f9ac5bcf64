// The token tree a statement is translated on: building it, rendering it back to
// text, and the helpers every pass uses to find names, operands and routines.

#include "platform/db/translator_p.h"

namespace kdb::sql::detail {

// Ends the translation with error 900. It never returns, so code behind a call may rely on the
// condition that was checked.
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

// Words that can't be an alias, a column or a function name where isKeyword is asked. Adding one
// changes alias detection, operand limits and spacing at once. ROWNUM and SYSDATE are absent and
// so count as names.
const QSet<QString> &keywords()
{
    static const QSet<QString> k = {
        "SELECT", "FROM",      "WHERE",   "AND",    "OR",        "NOT",     "IN",      "EXISTS", "VALUES",
        "ON",     "AS",        "OVER",    "JOIN",   "USING",     "BY",      "THEN",    "ELSE",   "WHEN",
        "CASE",   "END",       "SET",     "IS",     "LIKE",      "BETWEEN", "UNION",   "ALL",    "DISTINCT",
        "ANY",    "SOME",      "WITH",    "INTO",   "ORDER",     "GROUP",   "HAVING",  "INSERT", "UPDATE",
        "DELETE", "NULL",      "LEFT",    "RIGHT",  "INNER",     "OUTER",   "FULL",    "CROSS",  "ASC",
        "DESC",   "INTERSECT", "MINUS",   "EXCEPT", "PARTITION", "ESCAPE",  "NULLS",   "FIRST",  "LAST",
        "UNIQUE", "PRIOR",     "CONNECT", "START",  "FOR",       "BEGIN",   "DEFAULT", "NATURAL"};
    return k;
}

// Functions of the dialect that SQLite runs with the same meaning (some of them
// registered by the session with Oracle's behaviour).
const QSet<QString> &knownFunctions()
{
    static const QSet<QString> f = {
        "NVL",     "DECODE",     "TO_CHAR", "TO_DATE",    "TO_NUMBER", "TRUNC",         "SUBSTR", "TRIM", "LTRIM",
        "RTRIM",   "UPPER",      "LOWER",   "COUNT",      "SUM",       "MIN",           "MAX",    "AVG",  "ABS",
        "ROUND",   "LENGTH",     "INSTR",   "COALESCE",   "REPLACE",   "LPAD",          "RPAD",   "MOD",  "FLOOR",
        "CEIL",    "ROW_NUMBER", "RANK",    "DENSE_RANK", "CAST",      "GREATEST",      "LEAST",  "SIGN", "NULLIF",
        "INITCAP", "TRANSLATE",  "NVL2",    "ADD_MONTHS", "LAST_DAY",  "MONTHS_BETWEEN"};
    return f;
}

// Names are upper case with the schema before the first dot; findRoutine depends on both. The
// lookups return pointers into this array, valid for the whole run.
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

const Routine *routineByImpl(const QString &impl)
{
    const QString up = impl.toUpper();
    for (const Routine &r : routines)
        if (up == QString::fromLatin1(r.impl).toUpper()) return &r;
    return nullptr;
}

// A name written with or without its schema.
const Routine *findRoutine(const QString &name)
{
    // The comparison is case sensitive, so callers pass upper case. Only the schema may be
    // missing: PKG_KUVRA.GET_EMPRESA is found, GET_EMPRESA alone isn't.
    for (const Routine &r : routines) {
        const QString full = QLatin1String(r.name);
        if (name == full) return &r;
        const int dot = int(full.indexOf(u'.'));
        if (name == full.mid(dot + 1)) return &r;
    }
    return nullptr;
}

// ---- tree -------------------------------------------------------------------------

Seq buildTree(const std::vector<Token> &toks, size_t &i, bool inner, int depth)
{
    // Depth starts at 0, so 200 nested groups pass and the 201st is refused before this and the
    // other recursive walks can exhaust the stack.
    if (depth > kMaxNesting)
        throw DbError(
            3001, QStringLiteral("unimplemented feature: parentheses nested deeper than %1 levels").arg(kMaxNesting));
    Seq seq;
    while (i < toks.size()) {
        const Token &t = toks[i];
        // Insignificant tokens are dropped, so tokens that belong together are direct neighbours,
        // which the i - 1 and i + 1 tests in the passes need.
        if (!t.significant()) {
            ++i;
            continue;
        }
        if (t.isOp("(")) {
            ++i;
            Node g;
            g.t = t;
            g.group = true;
            // i is shared with the inner call, which stops on the closing parenthesis without
            // consuming it. If i has reached the end instead, that parenthesis is missing.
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

QString renderNode(const Node &n)
{
    if (n.group) return QLatin1Char('(') + render(n.kids) + QLatin1Char(')');
    switch (n.t.kind) {
    // A quoted token holds the bare name; the quotes are added again and inner ones doubled, so
    // a"b prints as "a""b".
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
        // A parenthesis joins a function name, as in NVL(X), but stands apart from a keyword, as
        // in IN (1). Keywords also arrive as raw nodes, such as the ON and AND from outerJoins,
        // hence the second lookup.
        const bool noSpaceBefore = i == 0 || isOp(n, ".") || isOp(n, ",") || isOp(seq[i - 1], ".")
            || (n.group && !seq[i - 1].group && (seq[i - 1].t.kind == Tok::Word || seq[i - 1].t.kind == Tok::Raw)
                && !isKeyword(seq[i - 1])
                && !(seq[i - 1].t.kind == Tok::Raw && keywords().contains(seq[i - 1].t.text)));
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
        // Blanks within a string literal stay: 'a b' || x becomes 'A B'||X. A doubled quote flips
        // the flag twice and so leaves it as it was.
        if (c == u'\'') inString = !inString;
        if (!inString && c.isSpace()) continue;
        out += c;
    }
    // Thirty characters is the classic length limit of an Oracle identifier.
    return out.toUpper().left(30);
}

// ---- expression extents ---------------------------------------------------------------

// Index past a dotted name starting at i (Word/Quoted separated by '.').
size_t chainEnd(const Seq &seq, size_t i)
{
    // From A in A.B = 1 the result is 3, the index of the equals sign; A.* gives 1, as the star is
    // no name. seq[i] must already be a name.
    size_t j = i + 1;
    while (j + 1 < seq.size() && isOp(seq[j], ".") && isName(seq[j + 1])) j += 2;
    return j;
}

bool isOperatorNode(const Node &n) { return !n.group && n.t.kind == Tok::Op && !isOp(n, ")"); }

// First index of the primary expression that ends at j.
size_t primaryStart(const Seq &seq, size_t j, const char *forWhat)
{
    // j is the operand's last node and k moves left to its first. forWhat only names the construct
    // in the error. In A = -B the sign follows an operator and is included; in A - B it follows a
    // name and isn't.
    size_t k = j;
    const Node &n = seq[k];
    if (n.group) {
        // For SUM(X) OVER (...) the last group is the window, so the search restarts at the
        // argument group before OVER.
        if (k >= 2 && isWord(seq[k - 1], "OVER")) return primaryStart(seq, k - 2, forWhat);
        if (k >= 1 && !seq[k - 1].group && (isName(seq[k - 1]) || seq[k - 1].t.kind == Tok::Raw)
            && !isKeyword(seq[k - 1])) {
            k = k - 1;
            while (k >= 2 && isOp(seq[k - 1], ".") && isName(seq[k - 2])) k -= 2;
        }
    } else if (isWord(n, "END")) {
        // Walking backwards, END opens and CASE closes, so an inner CASE ... END is passed over
        // until the outermost CASE brings depth to 0.
        int depth = 0;
        for (;;) {
            if (isWord(seq[k], "END"))
                ++depth;
            else if (isWord(seq[k], "CASE") && --depth == 0)
                break;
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
        && (k == 1 || isOperatorNode(seq[k - 2]) || isKeyword(seq[k - 2])))
        --k;
    return k;
}

// Index past the primary expression that begins at j.
size_t primaryEnd(const Seq &seq, size_t j, const char *forWhat)
{
    // Mirrors primaryStart but returns the index one past the operand, so [j, result) is the
    // operand.
    if (j >= seq.size()) unsupported(QStringLiteral("%1 without a right operand").arg(QString::fromLatin1(forWhat)));
    size_t k = j;
    if (isOp(seq[k], "-") || isOp(seq[k], "+")) ++k;
    if (k >= seq.size()) unsupported(QString::fromLatin1(forWhat));
    const Node &n = seq[k];
    if (isWord(n, "CASE")) {
        // A nested CASE raises depth to 2, so its END doesn't finish the outer one.
        int depth = 0;
        for (; k < seq.size(); ++k) {
            if (isWord(seq[k], "CASE"))
                ++depth;
            else if (isWord(seq[k], "END") && --depth == 0)
                return k + 1;
        }
        unsupported(QString::fromLatin1(forWhat));
    }
    if (n.group) {
        ++k;
    } else if ((isName(n) && !isKeyword(n)) || n.t.kind == Tok::Raw) {
        k = n.t.kind == Tok::Raw ? k + 1 : chainEnd(seq, k);
        // A group here is an argument list unless it is (+), so in A.X(+) the operand ends before
        // the mark. A following OVER and its window group belong to the call.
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

}   // namespace kdb::sql::detail
