// Outer joins written with (+) in WHERE become LEFT JOINs with the same rows.

#include "platform/db/translator_p.h"

namespace kdb::sql::detail {

// The old outer join: "A.X(+) = B.Y" over comma-joined tables becomes LEFT JOIN ... ON.
void Translator::outerJoins(Seq &seq)
{
    // Nodes are compared at this level only, since a parenthesised part is one group node, so a
    // WHERE inside a subquery can't end the outer clause. With no stop word or semicolon left the
    // result is seq.size(), which callers must test before indexing.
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
        const size_t where =
            endOf(from + 1, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "CONNECT", "START"});
        if (where >= seq.size() || !isWord(seq[where], "WHERE")) continue;
        const size_t wend =
            endOf(where + 1, {"GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "MINUS", "CONNECT", "START"});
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
            // The first AND after BETWEEN belongs to the range, so X BETWEEN 1 AND 5 AND Y = 2
            // splits into two conjuncts, not three.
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
            if (!has) {
                ++it;
                continue;
            }
            const Seq &c = *it;
            const bool plain = c.size() == 3 && isWord(c[0], "ROWNUM")
                && (c[2].t.kind == Tok::Number || c[2].t.kind == Tok::Bind) && !c[2].group;
            if (plain && c[2].t.kind == Tok::Number && (isOp(c[1], ">") || isOp(c[1], ">=") || isOp(c[1], "="))) {
                // Fractions count too: ROWNUM > 0.5 holds for every row because numbering starts
                // at 1, while ROWNUM = 1.5 can't hold. A bind skips this test, as its value is
                // unknown here.
                const double n = c[2].t.text.toDouble();
                const bool never = isOp(c[1], ">") ? n >= 1 : isOp(c[1], ">=") ? n > 1 : n != 1;
                const bool always = isOp(c[1], ">") ? n < 1 : isOp(c[1], ">=") ? n <= 1 : false;
                // A false condition in WHERE still lets SELECT COUNT(*) give its one row with 0,
                // which LIMIT 0 would drop.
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
            // LIMIT cuts the finished result, ROWNUM the rows before sorting or grouping. For
            // ROWNUM <= 5 ORDER BY X the two pick different rows, so a further clause after WHERE
            // is refused, as is a second ROWNUM condition once limit is set.
            if (!plain || limit.size() || (wend < seq.size() && !isOp(seq[wend], ";")))
                unsupported(QStringLiteral("ROWNUM in this condition"));
            const QString v = c[2].t.kind == Tok::Bind ? bindSlot(c[2].t.text) : c[2].t.text;
            // ROWNUM < 5 gives LIMIT (5) - 1, that is four rows. Equality is accepted only for the
            // literal text 1; a bind there is refused because its value could be anything.
            if (isOp(c[1], "<="))
                limit = QStringLiteral("LIMIT %1").arg(v);
            else if (isOp(c[1], "<"))
                limit = QStringLiteral("LIMIT (%1) - 1").arg(v);
            else if (isOp(c[1], "=") && c[2].t.text == QLatin1String("1"))
                limit = QStringLiteral("LIMIT 1");
            else
                unsupported(QStringLiteral("ROWNUM in this condition"));
            // c refers to *it and dies with this erase, so v has to be taken first.
            it = conj.erase(it);
        }
        // FROM items
        struct Item {
            Seq nodes;
            QString alias;
            bool optional = false;
            std::vector<Seq> on;
        };
        std::vector<Item> items;
        {
            Item cur;
            for (size_t i = from + 1; i <= where; ++i) {
                if (i == where || isOp(seq[i], ",")) {
                    items.push_back(std::move(cur));
                    cur = Item();
                    continue;
                }
                // Without marks the query is here for its ROWNUM only, and an ANSI join passes
                // through whole inside one item.
                if (isWord(seq[i], "JOIN")) {
                    if (marks)
                        throw DbError(25156, QStringLiteral("old style outer join (+) cannot be used with ANSI joins"));
                }
                cur.nodes.push_back(seq[i]);
            }
            for (Item &it : items) {
                if (it.nodes.empty()) throw DbError(903, QStringLiteral("invalid table name"));
                // The last node is the alias or, without one, the table name: KUVRA.EMP E gives E,
                // KUVRA.EMP gives EMP. Unquoted names go to upper case here and in the lookups
                // below, so e.X matches E.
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
                    // Marks are rewritten only among the conjunct's own nodes. One inside its
                    // parentheses, at whatever depth, is rejected instead of being passed on.
                    std::function<bool(const Seq &)> nested = [&](const Seq &q) {
                        for (const Node &n : q)
                            if (isOuterMark(n) || (n.group && nested(n.kids))) return true;
                        return false;
                    };
                    if (nested(c[i].kids))
                        throw DbError(1719,
                                      QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
                }
                // In A.X(+) the mark sits at index 3 with A at i - 3; in S.A.X(+) the name at i -
                // 3 is still A, so a schema in front doesn't matter.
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
            // Unmarked conditions stay in WHERE and filter the joined rows. Marked ones must go to
            // ON: A.X(+) = 5 in WHERE would drop the rows where A was filled with NULLs.
            if (!has) {
                keep.push_back(std::move(c));
                continue;
            }
            if (depthOr)
                throw DbError(1719, QStringLiteral("outer join operator (+) not allowed in operand of OR or IN"));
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
        // Mandatory tables come first, in written order, so that every LEFT JOIN has them on its
        // left side.
        for (size_t k = 0; k < items.size(); ++k) {
            if (items[k].optional) continue;
            if (!first) fromSeq.push_back(op(QStringLiteral(",")));
            fromSeq.insert(fromSeq.end(), items[k].nodes.begin(), items[k].nodes.end());
            placed[k] = true;
            known.insert(items[k].alias);
            first = false;
        }
        if (first) throw DbError(1416, QStringLiteral("two tables cannot be outer-joined to each other"));
        // Collects the names that stand before a dot, those in parentheses included, minus the
        // table itself. Schemas and aliases of an outer query land in the set as well, but they
        // don't hold a table back unless an item has that alias.
        auto refs = [&](const Item &it) {
            QSet<QString> r;
            std::function<void(const Seq &)> walk = [&](const Seq &q) {
                for (size_t i = 0; i + 2 < q.size() + 0 || (i < q.size()); ++i) {
                    if (q[i].group) {
                        walk(q[i].kids);
                        continue;
                    }
                    if (i + 1 < q.size() && isName(q[i]) && isOp(q[i + 1], "."))
                        r.insert(q[i].t.kind == Tok::Quoted ? q[i].t.text : q[i].t.text.toUpper());
                }
            };
            for (const Seq &c : it.on) walk(c);
            r.remove(it.alias);
            return r;
        };
        // Each round places at least one table unless the rest wait for each other, so
        // items.size() rounds suffice. FROM C, B, A with C.X(+) = B.X and B.Y(+) = A.Y starts with
        // A, adds B in the first round and C in the second.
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
        // Tables still unplaced wait for each other in a circle, which no order of LEFT JOINs can
        // express.
        for (bool p : placed)
            if (!p) throw DbError(1416, QStringLiteral("two tables cannot be outer-joined to each other"));
        Seq whereSeq;
        for (size_t c = 0; c < keep.size(); ++c) {
            if (c) whereSeq.push_back(raw(QStringLiteral("AND")));
            whereSeq.push_back(group(keep[c]));
        }
        Seq rebuilt(seq.begin(), seq.begin() + long(from) + 1);
        rebuilt.insert(rebuilt.end(), fromSeq.begin(), fromSeq.end());
        // All conditions may have moved to ON or LIMIT; a WHERE with nothing behind it would be a
        // syntax error.
        if (!whereSeq.empty()) {
            rebuilt.push_back(seq[where]);
            rebuilt.insert(rebuilt.end(), whereSeq.begin(), whereSeq.end());
        }
        // LIMIT can go last because the ROWNUM check let through only a WHERE that runs to the end
        // of this level or to a semicolon.
        if (!limit.isEmpty()) rebuilt.push_back(raw(limit));
        const size_t next = rebuilt.size();
        rebuilt.insert(rebuilt.end(), seq.begin() + long(wend), seq.end());
        seq = std::move(rebuilt);
        // from, where and wend index the old seq and are stale now. After ++s the scan resumes at
        // the node that stood at wend, past everything rebuilt.
        s = next - 1;
    }
}

}   // namespace kdb::sql::detail
