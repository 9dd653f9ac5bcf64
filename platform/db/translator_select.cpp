// Passes over the shape of a query: the references to each sequence, the order of
// NULLs, the select lists and the scalar subqueries.

#include "platform/db/translator_p.h"

namespace kdb::sql::detail {

// Walks the whole statement, groups included, and fills sequenceRefs_ for sequences with at least
// one NEXTVAL. SELECT S.NEXTVAL, S.CURRVAL stores 2 for S; a statement with CURRVAL alone stores
// nothing.
void Translator::countSequences(const Seq &seq)
{
    QHash<QString, int> all;
    QSet<QString> next;
    std::function<void(const Seq &)> walk = [&](const Seq &q) {
        for (size_t i = 0; i < q.size(); ++i) {
            if (q[i].group) {
                walk(q[i].kids);
                continue;
            }
            // A name after a dot belongs to a chain already seen. This also covers the continue
            // below, which leaves i inside the chain of an unknown sequence.
            if (!isName(q[i]) || (i > 0 && isOp(q[i - 1], "."))) continue;
            const size_t ce = chainEnd(q, i);
            // A chain alternates names and dots: K.S.NEXTVAL spans 5 nodes, (5 + 1) / 2 = 3 names.
            // The test for 2 or 3 names also guarantees that ce - 3 exists.
            const size_t n = (ce - i + 1) / 2;
            const QString last = q[ce - 1].t.text.toUpper();
            if ((n == 2 || n == 3) && (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))) {
                const QString schema = n == 3 ? q[i].t.text.toUpper() : QString();
                const QString name = q[ce - 3].t.kind == Tok::Quoted ? q[ce - 3].t.text : q[ce - 3].t.text.toUpper();
                const QString found = ctx_.findSequence ? ctx_.findSequence(schema, name) : QString();
                if (found.isEmpty()) continue;
                // The key uses what findSequence returned, not the schema as written, so S.NEXTVAL
                // and K.S.CURRVAL count together when both resolve to the same one.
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
        // Tells where the ORDER BY list stops. ROWS and RANGE open a window frame, and a raw LIMIT
        // node is the form outerJoins appends. seq is captured by reference, so the test stays
        // right after the inserts below.
        auto ends = [&](size_t k) {
            return k >= seq.size() || isOp(seq[k], ";") || isWord(seq[k], "ROWS") || isWord(seq[k], "RANGE")
                || isWord(seq[k], "FOR") || isWord(seq[k], "UNION") || isWord(seq[k], "MINUS")
                || isWord(seq[k], "INTERSECT") || isWord(seq[k], "EXCEPT")
                || (seq[k].t.kind == Tok::Raw && !seq[k].group && seq[k].t.text.startsWith(QLatin1String("LIMIT")));
        };
        while (!ends(i)) {
            size_t e = i;
            while (!ends(e) && !isOp(seq[e], ",")) ++e;
            if (e > i && !(e - i >= 2 && isWord(seq[e - 2], "NULLS"))) {
                const bool desc = isWord(seq[e - 1], "DESC");
                // SQLite sorts NULL as the smallest value, the reverse of the wanted default, so
                // the place is spelled out: A, B DESC becomes A NULLS LAST, B DESC NULLS FIRST.
                seq.insert(seq.begin() + long(e),
                           raw(desc ? QStringLiteral("NULLS FIRST") : QStringLiteral("NULLS LAST")));
                ++e;
            }
            i = e;
            if (i < seq.size() && isOp(seq[i], ",")) ++i;
        }
        s = i;
    }
}

// A subquery used as a value must give at most one row (ORA-01427); SQLite would take the first.
void Translator::scalarSubqueries(Seq &seq, bool top)
{
    static const QSet<QString> clauses = {"SELECT", "FROM",  "WHERE",     "GROUP", "HAVING", "ORDER", "SET", "VALUES",
                                          "ON",     "UNION", "INTERSECT", "MINUS", "EXCEPT", "JOIN",  "INTO"};
    // The clause last entered at this level; it tells a comma in FROM, which introduces a table,
    // from a comma between values.
    QString clause;
    for (size_t i = 0; i < seq.size(); ++i) {
        Node &n = seq[i];
        if (!n.group) {
            if (n.t.kind == Tok::Word && clauses.contains(n.t.text.toUpper())) clause = n.t.text.toUpper();
            continue;
        }
        if (!n.kids.empty() && isWord(n.kids[0], "SELECT")) {
            // A leading parenthesised SELECT is the query itself at the top level, but a value
            // inside other parentheses, such as a function's first argument.
            bool scalar = i == 0 ? !top : true;
            if (i > 0) {
                // After these words the subquery is a set or a table and may have many rows. A
                // plain name before it covers INSERT INTO T (SELECT ...).
                const Node &p = seq[i - 1];
                if (isWord(p, "IN") || isWord(p, "EXISTS") || isWord(p, "ANY") || isWord(p, "ALL") || isWord(p, "SOME")
                    || isWord(p, "FROM") || isWord(p, "JOIN") || isWord(p, "INTO")
                    || (isOp(p, ",") && clause == QLatin1String("FROM"))
                    || (!p.group && (p.t.kind == Tok::Raw || (isName(p) && !isKeyword(p)))))
                    scalar = false;
            }
            if (scalar) {
                Seq &q = n.kids;
                size_t from = 1;
                // COUNT(*) OVER () runs before DISTINCT, counts within one arm of a UNION and
                // ignores a LIMIT made from ROWNUM, so it would report too many or too few rows
                // there. Such queries stay unwrapped, as do those with several columns.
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
                // An alias has to stay outside the wrapper. In SELECT A.X Y FROM T the expression
                // ends before Y, whereas in SELECT A.X FROM T the dot before X shows that it is
                // part of the name.
                if (from - 1 >= 3 && isWord(q[from - 2], "AS"))
                    exprEnd = from - 2;
                else if (from - 1 >= 2 && isName(q[from - 1]) && !isKeyword(q[from - 1]) && !isOp(q[from - 2], "."))
                    exprEnd = from - 1;
                if (plain && exprEnd > 1 && !(exprEnd == 2 && isOp(q[1], "*"))) {
                    // SELECT X FROM T becomes SELECT kdb_one_row(COUNT(*) OVER (), X) FROM T. The
                    // window count is complete on the first row, so it works even if SQLite reads
                    // no further. The expression is copied before the erase destroys it.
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
            // Without AS, a last name counts as alias unless it is a keyword, which keeps the END
            // of a CASE out, or follows a dot, as in A.X.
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
            // The whole chain is rendered into one raw node, CAST(A.ROWID AS TEXT), which would
            // lose the column name, hence the forced heading and the recorded Text kind.
            if (chain && (last == QLatin1String("ROWID"))) {
                Seq inner(seq.begin() + long(a), seq.begin() + long(exprEnd));
                replacement.push_back(raw(QStringLiteral("CAST(%1 AS TEXT)").arg(render(inner))));
                replace = true;
                name = QStringLiteral("ROWID");
                needAlias = true;
                out_.kinds.insert(hasAlias ? alias : name, ColumnKind::Text);
            } else if (chain && exprEnd - a > 1
                       && !(last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL")) && !findRoutine([&] {
                              QStringList parts;
                              for (size_t k = a; k < exprEnd; k += 2) parts << seq[k].t.text.toUpper();
                              return parts.join(u'.');
                          }())) {
                // a column: SQLite reports its name
            } else if (chain && exprEnd - a == 1 && !isWord(seq[a], "SYSDATE") && !isWord(seq[a], "ROWNUM")
                       && !findRoutine(last)) {
                // a column without qualifier
            } else {
                // What is left is computed: SYSDATE, ROWNUM, NEXTVAL, routines and real
                // expressions. a + nvl(b, 0) gets the heading A+NVL(B,0). The heading is read
                // before ROWNUM is replaced below, so that column is still called ROWNUM.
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
            // delta is the net change in node count that from must follow. A.ROWID without alias
            // turns three nodes into one (-2) and gains the AS node (+1), so from moves by -1.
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
                // renderNode writes raw text as it stands, so quotes inside the name are doubled
                // here.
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

}   // namespace kdb::sql::detail
