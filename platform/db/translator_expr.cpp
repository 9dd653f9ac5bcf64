// Passes over expressions: text compared with numbers, the kind of a value, and
// the dialect's functions and operators in SQLite's terms.

#include "platform/db/translator_p.h"

namespace kdb::sql::detail {

namespace {

// Takes in both extra spellings of "not equal", != and ^=. Word operators such as LIKE, IN and
// BETWEEN do not count here, so a text beside them is never coerced; they only end an operand in
// bounds.
bool isComparison(const Node &n)
{
    return isOp(n, "=") || isOp(n, "<>") || isOp(n, "!=") || isOp(n, "^=") || isOp(n, "<") || isOp(n, ">")
        || isOp(n, "<=") || isOp(n, ">=");
}

// Tells where an operand of a comparison stops when the nodes beside it are scanned outwards. A
// parenthesized group is one node and no boundary, so keywords inside it cannot cut the operand
// short. Arithmetic and "||" are no boundaries either: in WHERE A + 1 = '5' the left operand is
// the whole A + 1.
bool bounds(const Node &n)
{
    static const QSet<QString> words = {"AND",   "OR",     "NOT",       "WHERE",   "HAVING",  "ON",    "WHEN",
                                        "THEN",  "ELSE",   "END",       "CASE",    "SELECT",  "ORDER", "GROUP",
                                        "UNION", "MINUS",  "INTERSECT", "SET",     "BETWEEN", "IS",    "LIKE",
                                        "IN",    "EXISTS", "FROM",      "CONNECT", "START"};
    return (!n.group && n.t.kind == Tok::Word && words.contains(n.t.text.toUpper())) || isOp(n, ",") || isOp(n, ";")
        || isComparison(n);
}

// The names of the columns a FROM subquery computes (rather than takes from a table).
void computedColumns(const Seq &q, QSet<QString> &out)
{
    // Only nodes of this level are looked at. A group without a SELECT of its own, such as a
    // parenthesized table name, adds nothing.
    size_t s = 0;
    while (s < q.size() && !isWord(q[s], "SELECT")) ++s;
    if (s >= q.size()) return;
    size_t i = s + 1;
    if (i < q.size() && (isWord(q[i], "DISTINCT") || isWord(q[i], "ALL") || isWord(q[i], "UNIQUE"))) ++i;
    // A FROM inside a scalar subquery or in TRIM(x FROM y) sits in a group, so the first one met
    // here ends this select list.
    size_t from = i;
    while (from < q.size() && !isWord(q[from], "FROM")) ++from;
    // Each [a, b) is one item of the select list; commas between function arguments are inside
    // groups and do not split it.
    for (size_t a = i; a < from;) {
        size_t b = a;
        while (b < from && !isOp(q[b], ",")) ++b;
        if (b - a == 1 && isOp(q[a], "*")) {
            // SELECT * FROM (subquery): its computed columns pass through
            for (size_t k = from + 1; k < q.size() && !isWord(q[k], "WHERE"); ++k)
                if (q[k].group) computedColumns(q[k].kids, out);
        } else if (b - a >= 2 && isName(q[b - 1]) && !isKeyword(q[b - 1]) && !isOp(q[b - 2], ".")) {
            // An item counts only when it ends in an alias. In PRICE * 2 AS TOTAL, exprEnd is the
            // index of AS and the expression is PRICE * 2. An item ending in a dotted name, such
            // as T.X, has no alias and was ruled out by the test for the dot.
            const size_t exprEnd = isWord(q[b - 2], "AS") ? b - 2 : b - 1;
            // A name chain that fills the whole expression, as in T.X AS Y, is a table column
            // under another name. It is left out because the column's own type already converts
            // the text.
            const bool column = isName(q[a]) && chainEnd(q, a) == exprEnd;
            // Unquoted names are stored in upper case and quoted ones as written; comparisons
            // builds its lookup key in the same way, and the two must stay in step.
            if (!column) out.insert(q[b - 1].t.kind == Tok::Quoted ? q[b - 1].t.text : q[b - 1].t.text.toUpper());
        }
        a = b + 1;
    }
}

}   // namespace

// A text literal compared with a number becomes a number (and a text that is no
// number fails with ORA-01722), as on the server. Table columns of number type
// already convert it; computed values (functions, arithmetic, computed columns
// of a FROM subquery) go through kdb_coerce.
void Translator::comparisons(Seq &seq)
{
    // Names of computed columns offered by the subqueries in this level's FROM. They look like
    // plain columns in a condition, so this set is what tells the two apart.
    QSet<QString> computed;
    for (size_t f = 0; f < seq.size(); ++f) {
        if (!isWord(seq[f], "FROM")) continue;
        for (size_t k = f + 1;
             k < seq.size() && !isWord(seq[k], "WHERE") && !isWord(seq[k], "GROUP") && !isWord(seq[k], "ORDER"); ++k)
            if (seq[k].group && !seq[k].kids.empty() && isWord(seq[k].kids[0], "SELECT"))
                computedColumns(seq[k].kids, computed);
        break;
    }
    // The limits guarantee a node on both sides of the operator, so seq[i - 1] and seq[i + 1] are
    // valid below.
    for (size_t i = 1; i + 1 < seq.size(); ++i) {
        if (!isComparison(seq[i])) continue;
        // The literal must be the whole operand. In X = 'a' || Y the node after the literal is
        // "||", which is no boundary, so nothing is coerced.
        const bool litRight =
            seq[i + 1].t.kind == Tok::String && !seq[i + 1].group && (i + 2 >= seq.size() || bounds(seq[i + 2]));
        const bool litLeft = seq[i - 1].t.kind == Tok::String && !seq[i - 1].group && (i < 2 || bounds(seq[i - 2]));
        // Equal flags mean two literals, which compare as text, or none, which leaves nothing to
        // convert.
        if (litRight == litLeft) continue;
        // the other operand: up to the nearest boundary
        size_t a, b;
        if (litRight) {
            // The operand is the range [a, i), found by walking left from the operator; for a
            // literal on the left it is found by walking right instead.
            a = i;
            while (a > 0 && !bounds(seq[a - 1])) --a;
            b = i;
        } else {
            a = i + 1;
            b = a;
            while (b < seq.size() && !bounds(seq[b])) ++b;
        }
        // A boundary directly beside the operator leaves no operand to take a type from.
        if (a >= b) continue;
        const Node &first = seq[a];
        const size_t nameEnd = isOuterMark(seq[b - 1]) ? b - 1 : b;   // A.X(+) is a column too
        const bool column = isName(first) && !isKeyword(first) && nameEnd > a && chainEnd(seq, a) == nameEnd;
        // A plain table column is left alone unless its name is in the computed set. Only the last
        // part of the name is looked up, so TOTAL and Q.TOTAL both match a computed TOTAL.
        if (column) {
            const Node &lastName = seq[nameEnd - 1];
            const QString n = lastName.t.kind == Tok::Quoted ? lastName.t.text : lastName.t.text.toUpper();
            if (!computed.contains(n)) continue;
        } else if (b - a == 1 && (first.t.kind == Tok::Bind || first.t.kind == Tok::String)) {
            continue;
        }
        // The literal is replaced by a call that gets a copy of the other operand and then the
        // literal: LENGTH(NAME) = '5' becomes LENGTH(NAME) = kdb_coerce(LENGTH(NAME), '5'). The
        // operand therefore stands in the statement twice. The arguments are copied before the
        // insertion below, because that shifts the positions a and b refer to.
        const size_t lit = litRight ? i + 1 : i - 1;
        Seq args(seq.begin() + long(a), seq.begin() + long(b));
        args.push_back(op(QStringLiteral(",")));
        args.push_back(seq[lit]);
        seq[lit] = raw(QStringLiteral("kdb_coerce"));
        seq.insert(seq.begin() + long(lit) + 1, group(std::move(args)));
        // With the literal on the left, the inserted group pushes the operator one place to the
        // right; this step catches up with it, and the next moves on so that the same comparison
        // is not handled again.
        if (litLeft) ++i;
        ++i;
    }
}

// Runs fn on a level and on the levels of its groups. With post false, fn sees the outer level
// first, and groups it creates are visited afterwards as well. With post true, the inner levels
// are finished before fn moves them about. fn may insert and erase nodes of the level it is given,
// since no loop over that level is running at the time.
void Translator::forEachLevel(Seq &seq, const std::function<void(Seq &)> &fn, bool post)
{
    if (!post) fn(seq);
    for (Node &n : seq)
        if (n.group) forEachLevel(n.kids, fn, post);
    if (post) fn(seq);
}

// Gives a named bind its numbered parameter, adding the name on first sight. Case is ignored and a
// repeated name shares its slot: :a, :b, :A give ?1, ?2, ?1.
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

// Works out the kind of the value in [a, b), or nothing when it cannot be told. The shapes are
// tried in order: a single node, a dotted name, a call filling the range, then a run of operators.
// It matches the dialect's own names, such as SYSDATE and NVL, so it has to see the nodes before
// local rewrites them.
std::optional<ColumnKind> Translator::kindOf(const Seq &seq, size_t a, size_t b)
{
    if (a >= b) return std::nullopt;
    if (b - a == 1) {
        const Node &n = seq[a];
        if (n.group) return kindOf(n.kids, 0, n.kids.size());
        // A decimal point or an exponent makes the literal Float: 10 is Integer, 1.5 and 1e3 are
        // Float.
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
        if (last == QLatin1String("GET_EMPRESA") || last.startsWith(QLatin1String("GET_NO_")))
            return ColumnKind::Integer;
        return std::nullopt;
    }
    // a function call, possibly analytic
    if (isName(seq[a]) && !isKeyword(seq[a])) {
        const size_t ce = chainEnd(seq, a);
        // The call must reach exactly to b. In LENGTH(X) + 1 it ends earlier, and the range falls
        // through to the operators below.
        if (ce < b && seq[ce].group && primaryEnd(seq, a, "call") == b) {
            const QString f = seq[ce - 1].t.text.toUpper();
            const Seq &args = seq[ce].kids;
            std::vector<std::pair<size_t, size_t>> ranges;
            size_t s = 0;
            // The pass at i == args.size() closes the last argument, which has no comma after it.
            // Empty parentheses give one empty range, for which kindOf returns nothing.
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
            static const QSet<QString> text = {"TO_CHAR",       "SUBSTR",  "TRIM",     "LTRIM", "RTRIM",
                                               "UPPER",         "LOWER",   "LPAD",     "RPAD",  "REPLACE",
                                               "MENSAGEM_ERRO", "INITCAP", "TRANSLATE"};
            static const QSet<QString> integer = {"COUNT",         "LENGTH",        "INSTR",        "ROW_NUMBER",
                                                  "RANK",          "DENSE_RANK",    "SIGN",         "GET_EMPRESA",
                                                  "GET_NO_INSERT", "GET_NO_UPDATE", "GET_NO_DELETE"};
            if (f == QLatin1String("TO_DATE") || f == QLatin1String("ADD_MONTHS") || f == QLatin1String("LAST_DAY"))
                return ColumnKind::DateTime;
            if (f == QLatin1String("MONTHS_BETWEEN")) return ColumnKind::Float;
            // NVL2 yields its second or third argument, never the first, so the kind comes from
            // index 1.
            if (f == QLatin1String("NVL2")) return arg(1);
            if (text.contains(f)) return ColumnKind::Text;
            if (integer.contains(f)) return ColumnKind::Integer;
            if (f == QLatin1String("AVG") || f == QLatin1String("TO_NUMBER")) return ColumnKind::Float;
            // In DECODE(x, search, result, ...) index 2 is the first result; the value tested and
            // the search value say nothing about the outcome.
            if (f == QLatin1String("DECODE")) return arg(2);
            if (f == QLatin1String("NVL") || f == QLatin1String("COALESCE")) {
                // A bare column has no known kind here, so the fallback decides: NVL(QTY, 0) is
                // Integer because of the 0.
                auto k = arg(0);
                return k ? k : arg(1);
            }
            if (f == QLatin1String("TRUNC") || f == QLatin1String("ROUND")) {
                auto k = arg(0);
                // TRUNC(SYSDATE) stays a date. Without a second argument a known kind becomes
                // Integer; with one, as in ROUND(1.555, 2), decimals may remain and the kind of
                // the first argument is kept.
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
            // Other operators and keywords, such as a comparison or CASE, end the attempt, since
            // only the four arithmetic operators have a rule here.
            if (!(isOp(seq[i], "+") || isOp(seq[i], "-") || isOp(seq[i], "*") || isOp(seq[i], "/")))
                return std::nullopt;
            ++i;
            continue;
        }
        // The operand is cut at b so that nothing outside the range asked for has a say in the
        // result.
        const size_t e = std::min(primaryEnd(seq, i, "expression"), b);
        // Without this exit the call below would get the very same range and recurse without end.
        if (i == a && e == b) return std::nullopt;   // one operand not known above
        auto k = kindOf(seq, i, e);
        // One unknown operand makes the whole expression unknown, rather than letting the known
        // ones guess for it.
        if (!k) return std::nullopt;
        if (k == ColumnKind::DateTime && result == ColumnKind::DateTime)
            return ColumnKind::Float;   // days between dates
        // A date outranks Float and Float outranks Integer, in either order of operands: 1 + 2.5
        // is Float, and SYSDATE + 1 stays DateTime.
        if (result != ColumnKind::DateTime && (!result || *k == ColumnKind::Float || *k == ColumnKind::DateTime))
            result = k;
        i = e;
    }
    for (size_t i = a; i < b; ++i)
        if (isOp(seq[i], "||")) return ColumnKind::Text;
    // Division does not truncate, so 7 / 2 is 3.5 although both operands are Integer.
    if (division && result == ColumnKind::Integer) return ColumnKind::Float;
    return result;
}

// Names, literals, binds and functions, at one level.
void Translator::local(Seq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        Node &n = seq[i];
        if (n.group) {
            // Any mark still present in this pass is refused, so marks that are to be honoured
            // must have been taken out before it runs.
            if (isOuterMark(n)) unsupported(QStringLiteral("the outer join operator (+) outside a WHERE condition"));
            continue;
        }
        switch (n.t.kind) {
        case Tok::String:
            // The token text includes its quotes. Oracle treats a zero-length string as null while
            // SQLite keeps the two apart, so the literal is turned into NULL.
            if (n.t.text == QLatin1String("''")) n = raw(QStringLiteral("NULL"));
            continue;
        case Tok::Bind: n = raw(bindSlot(n.t.text)); continue;
        case Tok::Op: {
            // Some of these mean something to SQLite, such as |, << and ==, and would run silently
            // with a meaning the dialect does not give them.
            static const QSet<QString> refused = {"[", "]",  "`",  "?",  "$",  "@",  "%", "&", "|",
                                                  "~", "==", "<<", ">>", ":=", "=>", "{", "}", "\\"};
            if (refused.contains(n.t.text)) unsupported(QStringLiteral("the operator \"%1\"").arg(n.t.text));
            if (n.t.text == QLatin1String("^=")) n.t.text = QStringLiteral("<>");
            continue;
        }
        case Tok::Word:
        case Tok::Quoted: break;
        default: continue;
        }
        if (n.t.kind == Tok::Word) {
            if (isWord(n, "MINUS")) {
                n = raw(QStringLiteral("EXCEPT"));
                continue;
            }
            static const QSet<QString> refused = {
                "CONNECT", "PRIOR",   "MERGE",  "LIMIT",  "OFFSET",  "GLOB",     "REGEXP",    "MATCH",
                "PRAGMA",  "ATTACH",  "DETACH", "VACUUM", "REINDEX", "ANALYZE",  "RETURNING", "REPLACE_INTO",
                "COLLATE", "INDEXED", "ROWNUM", "LEVEL",  "FETCH",   "RECURSIVE"};
            const QString up = n.t.text.toUpper();
            if (refused.contains(up)) unsupported(up);
        }
        const size_t ce = chainEnd(seq, i);
        QStringList parts;
        // Names and dots alternate in a chain, so a step of two collects the names: A.B.C gives
        // three parts.
        for (size_t k = i; k < ce; k += 2)
            parts << (seq[k].t.kind == Tok::Quoted ? seq[k].t.text : seq[k].t.text.toUpper());
        const QString full = parts.join(u'.');
        const QString last = parts.last();
        const bool call = ce < seq.size() && seq[ce].group && !isOuterMark(seq[ce]);
        // In INSERT INTO T (A, B) the group after the name is a column list, not arguments.
        // Without this flag the table would be taken for a function or routine.
        const bool afterInto = i > 0 && (isWord(seq[i - 1], "INTO") || isWord(seq[i - 1], "TABLE"));
        if ((last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL")) && parts.size() >= 2
            && parts.size() <= 3) {
            // S.NEXTVAL has two parts and passes an empty schema, leaving the search to
            // findSequence; with three parts the first one is the schema.
            const QString schema = parts.size() == 3 ? parts[0] : QString();
            const QString name = parts[parts.size() - 2];
            const QString found = ctx_.findSequence ? ctx_.findSequence(schema, name) : QString();
            if (found.isEmpty()) throw DbError(2289, QStringLiteral("sequence does not exist"));
            // the references of one sequence in a statement share one value per row
            const QString key = found + u'.' + name.toUpper();
            // The count is zero when nothing was recorded for the key. The key has to be built
            // exactly as it was when sequenceRefs_ was filled, or shared references would be
            // treated as single ones.
            const int refs = sequenceRefs_.value(key);
            // The whole chain is replaced by a single node. The reference n and the index ce no
            // longer hold after this, so the branch goes straight on to the next node.
            seq.erase(seq.begin() + long(i), seq.begin() + long(ce));
            if (refs > 1) {
                seq.insert(seq.begin() + long(i),
                           raw(QStringLiteral("kdb_nextval('%1','%2',%3)").arg(found, name).arg(refs)));
            } else {
                // CURRVAL reads the current value only when no reference was counted for the
                // sequence; otherwise it goes through kdb_nextval just as NEXTVAL does.
                const QString fn = last == QLatin1String("NEXTVAL") || refs > 0 ? QStringLiteral("kdb_nextval")
                                                                                : QStringLiteral("kdb_currval");
                seq.insert(seq.begin() + long(i), raw(QStringLiteral("%1('%2','%3')").arg(fn, found, name)));
            }
            continue;
        }
        if (const Routine *r = findRoutine(full); r && !afterInto) {
            if (r->procedure) unsupported(QStringLiteral("the procedure %1 in an expression").arg(full));
            // The chain shrinks to one node, so the argument group, if there is one, is now at i +
            // 1 whatever the length of the original name.
            seq.erase(seq.begin() + long(i), seq.begin() + long(ce));
            seq.insert(seq.begin() + long(i), raw(QLatin1String(r->impl)));
            if (call) {
                // Arguments are the commas of this level plus one, or zero for empty parentheses.
                // F(A, G(B, C)) counts two, as the inner comma belongs to the nested group.
                size_t count = seq[i + 1].kids.empty() ? 0 : 1;
                for (const Node &k : seq[i + 1].kids) count += isOp(k, ",") ? 1 : 0;
                if (int(count) != r->args)
                    throw DbError(
                        6553,
                        QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(last));
            } else {
                if (r->args != 0)
                    throw DbError(
                        6553,
                        QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(last));
                // Oracle lets a routine without arguments be called by its bare name, but SQLite
                // needs the parentheses, so an empty group is added.
                seq.insert(seq.begin() + long(i) + 1, group({}));
            }
            continue;
        }
        if (parts.size() == 1 && last == QLatin1String("SYSDATE") && !call) {
            seq[i] = raw(QStringLiteral("kdb_sysdate()"));
            continue;
        }
        // A quoted "USER" or one after a dot is an ordinary identifier and keeps its meaning.
        if (parts.size() == 1 && last == QLatin1String("USER") && !call && n.t.kind == Tok::Word
            && !(i > 0 && isOp(seq[i - 1], "."))) {
            seq[i] = raw(QStringLiteral("kdb_user()"));
            continue;
        }
        // TRIM([LEADING | TRAILING | BOTH] [set] FROM text)
        if (parts.size() == 1 && last == QLatin1String("TRIM") && call) {
            Seq &args = seq[i + 1].kids;
            size_t from = 0;
            while (from < args.size() && !isWord(args[from], "FROM")) ++from;
            // TRIM(LEADING '0' FROM X) becomes kdb_trim('L','0',X). Without a mode both ends are
            // trimmed, and without a set a blank is used. A TRIM that has no FROM falls through
            // and is checked like any other call.
            if (from < args.size()) {
                QString mode = QStringLiteral("'B'");
                size_t a = 0;
                if (a < from
                    && (isWord(args[a], "LEADING") || isWord(args[a], "TRAILING") || isWord(args[a], "BOTH"))) {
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
            // Qualified routines were already dealt with above, so a call that still has a
            // qualifier cannot be resolved. Unquoted keywords followed by a group, as in IN (...),
            // never get here.
            if (parts.size() > 1 || !knownFunctions().contains(last))
                throw DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(full));
        }
        // Skips the rest of the chain, so its later parts are not tested as words of their own:
        // the LEVEL in T.LEVEL is a column and passes.
        i = ce - 1;
    }
}

// "||" keeps text when a side is null; "/" divides without truncation.
void Translator::operators(Seq &seq)
{
    // The three passes run in a fixed order: "||", then * and /, then + and -. What one pass folds
    // into a call is an operand for the next, so 2 + 3 * 4 becomes kdb_add(2, kdb_mul(3, 4)).
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!isOp(seq[i], "||")) continue;
        if (i == 0) unsupported(QStringLiteral("\"||\" without a left operand"));
        const size_t start = primaryStart(seq, i - 1, "||");
        Seq args(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        // A run of "||" collects into one flat call: A || B || C becomes kdb_concat(A, B, C), not
        // nested calls.
        while (j < seq.size() && isOp(seq[j], "||")) {
            const size_t e = primaryEnd(seq, j + 1, "||");
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), {raw(QStringLiteral("kdb_concat")), group(std::move(args))});
        // The call occupies two nodes, name and group; stopping on the group lets the loop go on
        // with the first node after it.
        i = start + 1;
    }
    // * and / in decimal, as NUMBER does; a division by zero fails
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!(isOp(seq[i], "*") || isOp(seq[i], "/"))) continue;
        if (i == 0 || (isOp(seq[i], "*") && (isOperatorNode(seq[i - 1]) || isKeyword(seq[i - 1]))))
            continue;   // SELECT *, COUNT(*)
        // A star with nothing to its right, as in T.* before FROM, a comma or the end, stands for
        // columns and is no multiplication.
        if (i + 1 >= seq.size() || isWord(seq[i + 1], "FROM") || isOp(seq[i + 1], ",")) continue;
        const size_t start = primaryStart(seq, i - 1, isOp(seq[i], "*") ? "*" : "/");
        Seq acc(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        // Folds from the left, with each result becoming the first argument of the next call: A /
        // B * C becomes kdb_mul(kdb_div(A, B), C). Nesting it the other way would divide by the
        // product.
        while (j < seq.size() && (isOp(seq[j], "*") || isOp(seq[j], "/"))) {
            const size_t e = primaryEnd(seq, j + 1, isOp(seq[j], "*") ? "*" : "/");
            Seq args = std::move(acc);
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            acc = Seq{raw(isOp(seq[j], "*") ? QStringLiteral("kdb_mul") : QStringLiteral("kdb_div")),
                      group(std::move(args))};
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), acc.begin(), acc.end());
        i = start + 1;
    }
    // + and - go through functions that also add days to dates and subtract dates
    auto termStart = [&](size_t j) {
        // Finds where the term ending at j begins, stretching left over any * or / still standing
        // so that a product is not split. termEnd does the same to the right and returns the index
        // just past the term.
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
        // An operator or keyword before it means there is no left operand, as in X = -1. A sign at
        // the very start of a level is left alone too, as the loop begins at 1.
        if (isOperatorNode(seq[i - 1]) || isKeyword(seq[i - 1])) continue;   // a sign
        const size_t start = termStart(i - 1);
        Seq acc(seq.begin() + long(start), seq.begin() + long(i));
        size_t j = i;
        // Folds from the left like the products: 10 - 3 + 2 becomes kdb_add(kdb_sub(10, 3), 2),
        // which is 9, where grouping from the right would give 5.
        while (j < seq.size() && (isOp(seq[j], "+") || isOp(seq[j], "-"))) {
            const size_t e = termEnd(j + 1);
            Seq args = std::move(acc);
            args.push_back(op(QStringLiteral(",")));
            args.insert(args.end(), seq.begin() + long(j) + 1, seq.begin() + long(e));
            acc = Seq{raw(isOp(seq[j], "+") ? QStringLiteral("kdb_add") : QStringLiteral("kdb_sub")),
                      group(std::move(args))};
            j = e;
        }
        seq.erase(seq.begin() + long(start), seq.begin() + long(j));
        seq.insert(seq.begin() + long(start), acc.begin(), acc.end());
        i = start + 1;
    }
}

}   // namespace kdb::sql::detail
