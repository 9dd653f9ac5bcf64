/*
 * Turns one statement of the dialect into the SQL that SQLite runs, with its bind names and a text
 * for display. translate() takes out a SET ROLE password first, then tokenizes, builds a tree in
 * which a parenthesised part is one group node, and branches on the first word. Queries and DML
 * give one part, a simple block gives a part for each statement that does something, and blocks
 * that need the interpreter go to plsql::compile. Translator::statement and Translator::call
 * rewrite a tree in place and render it. rolePasswordStart is shared with parseBindNames so that
 * both stop at the same place.
 */
#include "platform/db/translator_p.h"

#include "platform/db/plsql.h"

namespace kdb::sql {

namespace detail {

// Runs the rewriting passes in a fixed order over the tree and renders the result last. Each pass
// sees the nodes left by the ones before it, so moving a pass changes its input. The tree is taken
// by value and used up.
Part Translator::statement(Seq seq)
{
    // One Translator serves all statements of a block, so the list is emptied here to keep the
    // binds of an earlier statement out of this part.
    binds_.clear();
    countSequences(seq);
    forEachLevel(
        seq, [&](Seq &s) { comparisons(s); }, false);
    forEachLevel(
        seq, [&](Seq &s) { orderings(s); }, false);
    scalarSubqueries(seq, true);
    forEachLevel(
        seq, [&](Seq &s) { selectLists(s); }, false);
    forEachLevel(
        seq, [&](Seq &s) { outerJoins(s); }, true);
    forEachLevel(
        seq, [&](Seq &s) { local(s); }, true);
    forEachLevel(
        seq, [&](Seq &s) { operators(s); }, true);
    Part p;
    p.sql = render(seq);
    p.binds = binds_;
    return p;
}

// A routine called as a statement in a block becomes a SELECT of the function that implements it,
// because SQLite has no call statement. An unknown name or a wrong number of arguments fails here,
// before anything runs.
Part Translator::call(Seq seq)
{
    if (seq.empty() || !isName(seq[0])) unsupported(QStringLiteral("this statement inside a block"));
    const size_t ce = chainEnd(seq, 0);
    QStringList parts;
    // Names sit at the even places of the chain and the dots between them, so A.B.C is read at 0,
    // 2 and 4.
    for (size_t k = 0; k < ce; k += 2) parts << seq[k].t.text.toUpper();
    const QString full = parts.join(u'.');
    const Routine *r = findRoutine(full);
    if (!r) throw DbError(6550, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(full));
    Seq args;
    if (ce < seq.size()) {
        // Only one parenthesised list may follow the name, and nothing after it.
        if (!seq[ce].group || ce + 1 != seq.size()) unsupported(QStringLiteral("this statement inside a block"));
        args = seq[ce].kids;
    }
    size_t count = args.empty() ? 0 : 1;
    // Commas inside nested parentheses belong to a deeper group and are not counted: p(a, f(b, c))
    // has two arguments. A call with empty or no parentheses has none.
    for (const Node &k : args) count += isOp(k, ",") ? 1 : 0;
    if (int(count) != r->args)
        throw DbError(
            6550, QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'").arg(parts.last()));
    Seq q;
    q.push_back(raw(QStringLiteral("SELECT")));
    q.push_back(raw(QLatin1String(r->impl)));
    // The group is added even without arguments, since SQLite needs the parentheses to see a
    // function call.
    q.push_back(group(std::move(args)));
    binds_.clear();
    forEachLevel(
        q, [&](Seq &s) { local(s); }, true);
    forEachLevel(
        q, [&](Seq &s) { operators(s); }, true);
    Part p;
    p.sql = render(q);
    p.binds = binds_;
    p.isCall = true;
    return p;
}

}   // namespace detail

using namespace detail;

namespace {

// Empty for an empty statement or one that starts with a parenthesis; callers must handle that
// case.
QString verbOf(const Seq &seq) { return seq.empty() || seq[0].group ? QString() : seq[0].t.text.toUpper(); }

// The table of INSERT INTO t / UPDATE t / DELETE [FROM] t, in upper case unless quoted.
QString dmlTarget(const Seq &seq, const QString &verb)
{
    // Place of the table name: 1 after UPDATE, 2 after INSERT INTO or DELETE FROM. A DELETE
    // without FROM moves it back to 1.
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

// The same characters as the tokenizer's words; the scan for a role password needs its own test
// because it runs before any tokenizing.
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
            // An unterminated comment counts as reaching the end instead of raising an error; the
            // tokenizer reports it if the text gets that far.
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
        // An empty quoted name is refused: its closing quote is at i + 1, so the test fails.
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
        // A quoted role keeps its case and may even be called "SET", as the keyword test below
        // applies to unquoted words only.
        if (t.kind == Tok::Quoted)
            out.role = t.text;
        else if (!t.isWord("SET") && !t.isWord("ROLE") && !t.isWord("IDENTIFIED") && !t.isWord("BY"))
            out.role = t.text.toUpper();
    }
    // Outer blanks go first, then one final semicolon, then one pair of enclosing quotes. In this
    // order "abc"; becomes abc; with the quotes handled first, the semicolon would hide the
    // closing one.
    QString pw = sql.mid(passwordAt).trimmed();
    if (pw.endsWith(u';')) pw.chop(1);
    if (pw.size() >= 2 && pw.startsWith(u'"') && pw.endsWith(u'"')) pw = pw.mid(1, pw.size() - 2);
    bool blank = pw.isEmpty();
    // Blanks, quotes or semicolons left inside also count as invalid, so a second statement
    // written after the password is refused rather than taken as part of it.
    for (QChar ch : pw) blank = blank || ch.isSpace() || ch == u'"' || ch == u';';
    if (blank) throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(out.role));
    out.password = pw;
    out.hasPassword = true;
    // The display text carries a fixed mask, so neither the password nor its length shows in
    // diagnostics.
    out.display = QStringLiteral("SET ROLE %1 IDENTIFIED BY ********").arg(out.role);
    return out;
}

}   // namespace

// A WITH query named as the dictionary view would read the catalogue under the
// view's name, which the session lets the view read.
void refuseDictionaryShadow(const Seq &seq)
{
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].group) {
            refuseDictionaryShadow(seq[i].kids);
            continue;
        }
        // The test for i == 0 also protects the look at seq[i - 1] below.
        if (!isName(seq[i]) || seq[i].t.text.toUpper() != QLatin1String("ALL_TAB_COLUMNS") || i == 0) continue;
        const bool listed = isWord(seq[i - 1], "WITH") || isWord(seq[i - 1], "RECURSIVE") || isOp(seq[i - 1], ",");
        size_t k = i + 1;
        if (k < seq.size() && seq[k].group) ++k;   // its column names
        // A definition is recognised by AS followed by a group or by [NOT] MATERIALIZED. Together
        // with the word before the name, this tells "WITH a AS (...), all_tab_columns AS (...)"
        // from a plain use of the view in FROM.
        const bool defined = k + 1 < seq.size() && isWord(seq[k], "AS")
            && (seq[k + 1].group || isWord(seq[k + 1], "MATERIALIZED") || isWord(seq[k + 1], "NOT"));
        if (listed && defined) unsupported(QStringLiteral("a WITH query named ALL_TAB_COLUMNS"));
    }
}

Translation translate(const QString &sql, const Context &ctx)
{
    // Must come before tokenize(): a password holding a lone quote would otherwise fail as an
    // unterminated string.
    if (const int at = rolePasswordStart(sql); at >= 0) return translateSetRole(sql, at);
    Translation out;
    const std::vector<Token> toks = tokenize(sql);
    for (const QString &n : parseBindNames(sql)) out.paramNames << n.toUpper();
    size_t i = 0;
    Seq seq = buildTree(toks, i, false);
    if (seq.empty()) throw DbError(900, QStringLiteral("invalid SQL statement"));
    // Done before the branches below, so blocks and interpreted programs are checked as well.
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
        // Counts open CASE expressions, whose END must not close the block. In "BEGIN UPDATE t SET
        // a = CASE WHEN b = 1 THEN 2 END; END;" the first END takes depth from 1 to 0 and the
        // second one sets end. The value is one past END, so 0 can mean not found.
        int depth = 0;
        for (size_t k = 1; k < seq.size() && !end; ++k) {
            if (isWord(seq[k], "CASE"))
                ++depth;
            else if (isWord(seq[k], "END") && depth > 0)
                --depth;
            else if (isWord(seq[k], "END"))
                end = k + 1;
        }
        if (!end) throw DbError(6550, QStringLiteral("PLS-00103: the block has no END"));
        size_t after = end;
        if (after < seq.size() && isOp(seq[after], ";")) ++after;
        if (after != seq.size()) throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
        Seq cur;
        std::vector<Seq> stmts;
        // Stops just before END. Only semicolons at this level split statements, as those in
        // parentheses are inside a group.
        for (size_t k = 1; k + 1 < end; ++k) {
            if (isOp(seq[k], ";")) {
                stmts.push_back(std::move(cur));
                cur.clear();
                continue;
            }
            const QString w = seq[k].group ? QString() : seq[k].t.text.toUpper();
            if (seq[k].t.kind == Tok::Word
                && (w == QLatin1String("BEGIN") || w == QLatin1String("DECLARE") || w == QLatin1String("IF")
                    || w == QLatin1String("LOOP") || w == QLatin1String("EXCEPTION")))
                unsupported(QStringLiteral("%1 inside a block").arg(w));
            cur.push_back(seq[k]);
        }
        if (!cur.empty())
            throw DbError(6550, QStringLiteral("PLS-00103: a statement of the block is not ended by ';'"));
        QStringList shown;
        for (Seq &st : stmts) {
            // Empty statements and a lone NULL produce no part, so a block may end up with no
            // parts at all.
            if (st.empty()) continue;
            const QString v = verbOf(st);
            if (st.size() == 1 && isWord(st[0], "NULL")) continue;
            Part p;
            if (v == QLatin1String("INSERT") || v == QLatin1String("UPDATE") || v == QLatin1String("DELETE")) {
                if (v == QLatin1String("DELETE") && st.size() > 1 && !isWord(st[1], "FROM"))
                    st.insert(st.begin() + 1, raw(QStringLiteral("FROM")));
                // Read before the next line, which moves the tree away, and after FROM was added,
                // so the name is found at its usual place.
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
        out.display = QStringLiteral("BEGIN ") + shown.join(QStringLiteral("; "))
            + (shown.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("END;");
        return out;
    }

    // one statement: a final ';' is allowed, nothing after it
    for (size_t k = 0; k < seq.size(); ++k) {
        // The semicolon is dropped only as the last node; anything after it, even a second
        // semicolon, raises ORA-00911.
        if (isOp(seq[k], ";")) {
            if (k + 1 != seq.size())
                throw DbError(911, QStringLiteral("invalid character: only one statement per call"));
            seq.pop_back();
        }
    }
    // Needed a second time: a text of just ";" passes the first check and is empty only now.
    if (seq.empty()) throw DbError(900, QStringLiteral("invalid SQL statement"));

    if (verb == QLatin1String("SET")) {
        // SET ROLE name [IDENTIFIED BY password]
        if (seq.size() < 3 || !isWord(seq[1], "ROLE") || !isName(seq[2]))
            unsupported(QStringLiteral("SET without ROLE"));
        out.kind = Kind::SetRole;
        out.role = seq[2].t.kind == Tok::Quoted ? seq[2].t.text : seq[2].t.text.toUpper();
        if (seq.size() == 3) {
            out.display = QStringLiteral("SET ROLE %1").arg(out.role);
            return out;
        }
        // a password after IDENTIFIED BY was taken before the text was tokenized
        throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(out.role));
    }

    // A leading parenthesis is treated as a query, as in "(SELECT ...) UNION ...", where the verb
    // is empty.
    if (verb == QLatin1String("SELECT") || verb == QLatin1String("WITH") || (seq[0].group)) {
        if (verb == QLatin1String("WITH")) unsupported(QStringLiteral("WITH"));
        out.kind = Kind::Query;
    } else if (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") || verb == QLatin1String("DELETE")) {
        out.kind = Kind::Dml;
        out.verb = verb;
        size_t t = 1;
        if (verb == QLatin1String("DELETE")) {
            if (seq.size() < 2) throw DbError(903, QStringLiteral("invalid table name"));
            // SQLite requires FROM in a DELETE, while the dialect lets it be left out.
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

// Returns the offset where the password of SET ROLE name IDENTIFIED BY starts, or -1 for other
// text. For "SET ROLE r IDENTIFIED BY abc" it is 25. With nothing after BY it is the length of the
// text, and translateSetRole then reports the missing password.
int rolePasswordStart(const QString &sql)
{
    int i = skipBlanks(sql, 0);
    // The null entry stands for the role name, where any word or quoted name is accepted.
    for (const char *word : {"SET", "ROLE", static_cast<const char *>(nullptr), "IDENTIFIED", "BY"}) {
        i = skipName(sql, i, word);
        if (i < 0) return -1;
        // Each word must end at a blank, a quote, a comment or the end of the text. "BY;"
        // therefore gives -1, and translate() raises ORA-01979 in its own SET branch.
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
    // Looked up before the KDB_ prefix, so a procedure whose implementation carries that prefix is
    // still refused outside a block call.
    if (const Routine *r = routineByImpl(up)) return !r->procedure || blockCall;
    // the session's own implementations of the dialect (operators, sequences, dates)
    if (up.startsWith(QLatin1String("KDB_"))) return true;
    // LIKE runs as SQLite's like()
    return knownFunctions().contains(up) || up == QLatin1String("LIKE");
}

}   // namespace kdb::sql

namespace kdb {

QStringList parseBindNames(const QString &sql)
{
    QStringList names;
    QSet<QString> seen;
    // The text is cut before the password, so a colon in it is not mistaken for a bind name.
    const int password = sql::rolePasswordStart(sql);
    for (const sql::Token &t : sql::tokenize(password < 0 ? sql : sql.left(password))) {
        if (t.kind != sql::Tok::Bind) continue;
        // Compared in upper case but returned as first written: ":Emp" followed by ":EMP" gives
        // just "Emp".
        const QString up = t.text.toUpper();
        if (seen.contains(up)) continue;
        seen.insert(up);
        names << t.text;
    }
    return names;
}

}   // namespace kdb
