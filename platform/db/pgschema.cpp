/*
 * Translates schema files written for the embedded SQLite database, with Oracle type names, into
 * PostgreSQL statements, and turns server errors into Oracle-numbered ones. The converter cuts the
 * tokens at semicolons and reads one statement at a time; a construct it cannot carry over raises
 * Refused, which becomes a DbError quoting the statement. Results gather in a Script, views in one
 * list and server statements in another, whose order matters: a foreign key waits for its parent
 * table. Comments on columns and checks keep the original type and check text, which the server's
 * own forms lose.
 */
#include "platform/db/pgschema.h"

#include "platform/db/ora.h"

#include "platform/db/tokenizer.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace kdb::pg {

namespace {

using sql::Tok;
using sql::Token;

// Words the server will not take as a column or table name without quotes.
const QSet<QString> &reservedWords()
{
    // Built once, on the first call, and shared afterwards. The entries are lower case, so a name
    // has to be folded before it is looked up. A reserved word missing from the list would go out
    // bare and make the server reject the statement.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"all",
                              "analyse",
                              "analyze",
                              "and",
                              "any",
                              "array",
                              "as",
                              "asc",
                              "asymmetric",
                              "authorization",
                              "binary",
                              "both",
                              "case",
                              "cast",
                              "check",
                              "collate",
                              "collation",
                              "column",
                              "concurrently",
                              "constraint",
                              "create",
                              "cross",
                              "current_catalog",
                              "current_date",
                              "current_role",
                              "current_schema",
                              "current_time",
                              "current_timestamp",
                              "current_user",
                              "default",
                              "deferrable",
                              "desc",
                              "distinct",
                              "do",
                              "else",
                              "end",
                              "except",
                              "false",
                              "fetch",
                              "for",
                              "foreign",
                              "freeze",
                              "from",
                              "full",
                              "grant",
                              "group",
                              "having",
                              "ilike",
                              "in",
                              "initially",
                              "inner",
                              "intersect",
                              "into",
                              "is",
                              "isnull",
                              "join",
                              "lateral",
                              "leading",
                              "left",
                              "like",
                              "limit",
                              "localtime",
                              "localtimestamp",
                              "natural",
                              "not",
                              "notnull",
                              "null",
                              "offset",
                              "on",
                              "only",
                              "or",
                              "order",
                              "outer",
                              "overlaps",
                              "placing",
                              "primary",
                              "references",
                              "returning",
                              "right",
                              "select",
                              "session_user",
                              "similar",
                              "some",
                              "symmetric",
                              "table",
                              "tablesample",
                              "then",
                              "to",
                              "trailing",
                              "true",
                              "union",
                              "unique",
                              "user",
                              "using",
                              "variadic",
                              "verbose",
                              "when",
                              "where",
                              "window",
                              "with"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

// Takes a copy because replace() works in place. The text it's comes out as 'it''s'.
QString quoteLiteral(QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\''; }

// The constraint names the converter makes stay within the server's 63 characters.
QString fitName(const QString &name)
{
    // A longer name keeps 54 characters, then an underscore and 8 hex digits of its hash: 54 + 1 +
    // 8 = 63. The hash covers the whole name, so two long names with the same beginning still
    // differ, and the same name gives the same result on a later run.
    if (name.size() <= 63) return name;
    const QByteArray h = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return name.left(54) + u'_' + QString::fromLatin1(h);
}

// Thrown wherever a construct has no faithful form on the server. It carries nothing, because
// Converter::statement() catches it and builds the message from the statement's own text.
struct Refused {};

// SQLite names an unnamed check by its text, dequoted as a name is: a text that starts
// with a quote loses it and whatever follows its closing quote.
QString sqliteDequote(const QString &z)
{
    // Examples: "STATUS" IN (1, 2) becomes STATUS, [A] > 0 becomes A, and STATUS > 0 comes back
    // unchanged because it starts with no quote.
    if (z.isEmpty()) return z;
    QChar q = z[0];
    if (q == u'[')
        q = u']';
    else if (q != u'\'' && q != u'"' && q != u'`')
        return z;
    QString out;
    for (qsizetype i = 1; i < z.size(); ++i) {
        if (z[i] == q) {
            // A doubled closing quote stands for one character of the name, so 'it''s' = NOTE
            // gives it's; a single one ends the name and the rest is dropped.
            if (i + 1 < z.size() && z[i + 1] == q) {
                out += q;
                ++i;
                continue;
            }
            break;
        }
        out += z[i];
    }
    return out;
}

// One statement of a schema file and the means to read it.
class Parser {
public:
    // Keeps a reference to the source, which must outlive the parser because text() cuts from it.
    // The tokens are expected without spaces and comments, as run() filters them.
    Parser(const QString &src, std::vector<Token> toks) : src_(src), t_(std::move(toks)) {}

    bool atEnd() const { return i_ >= t_.size(); }
    const Token &peek(size_t ahead = 0) const
    {
        // Looking past the end gives this empty token, so look-ahead needs no length check; next()
        // refuses there instead.
        static const Token none{Tok::Raw, QString(), 0, 0};
        return i_ + ahead < t_.size() ? t_[i_ + ahead] : none;
    }
    const Token &next()
    {
        if (atEnd()) throw Refused{};
        return t_[i_++];
    }
    bool word(const char *w, size_t ahead = 0) const { return peek(ahead).isWord(w); }
    bool op(const char *o, size_t ahead = 0) const { return peek(ahead).isOp(o); }
    // Moves on just when the word matches, so a chain of take() calls can try alternatives without
    // stepping back.
    bool take(const char *w)
    {
        if (!word(w)) return false;
        ++i_;
        return true;
    }
    bool takeOp(const char *o)
    {
        if (!op(o)) return false;
        ++i_;
        return true;
    }
    void expect(const char *w)
    {
        if (!take(w)) throw Refused{};
    }
    void expectOp(const char *o)
    {
        if (!takeOp(o)) throw Refused{};
    }
    size_t pos() const { return i_; }
    // Not checked here: the position has to come from pos(), closing() or size().
    void seek(size_t p) { i_ = p; }
    const Token &at(size_t k) const { return t_[k]; }
    size_t size() const { return t_.size(); }

    // The name as the server folds it: lower case, quoted only where the word is reserved.
    QString ident() { return identOf(next()); }
    static QString identOf(const Token &tok)
    {
        // Quoted and bare names fold alike: "Client" and CLIENT both give client, while USER gives
        // "user" with its quotes. A name with a space, an accent or a leading digit is refused,
        // which is what lets the result be pasted into SQL as it stands.
        if (tok.kind != Tok::Word && tok.kind != Tok::Quoted) throw Refused{};
        const QString name = tok.text.toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
        if (!plain.match(name).hasMatch()) throw Refused{};
        return reservedWords().contains(name) ? u'"' + name + u'"' : name;
    }
    // The name as the embedded database reports it (dequoted, as written).
    static QString nameOf(const Token &tok) { return tok.text; }

    // [qualifier.]name: the qualifier as written, or schema.
    QString qualified(const QString &schema, QString *bare = nullptr)
    {
        // With schema kuvra, CLIENT gives kuvra.client and FIN.CLIENT gives fin.client; bare is
        // client in both cases. That folded bare name is the key under which created tables and
        // waiting foreign keys are found.
        QString first = ident();
        if (takeOp(".")) {
            const QString second = ident();
            if (bare) *bare = second;
            return first + u'.' + second;
        }
        if (bare) *bare = first;
        return schema + u'.' + first;
    }

    // Index just past the parenthesis that closes the one at k.
    size_t closing(size_t k) const
    {
        // Nested pairs raise and lower the depth, so the match is the one at the starting level.
        // For the six tokens ( a ( b ) ) and k = 0 the result is 6. A parenthesis inside a string
        // belongs to the string's token and does not count.
        int depth = 0;
        for (; k < t_.size(); ++k) {
            if (t_[k].isOp("("))
                ++depth;
            else if (t_[k].isOp(")") && --depth == 0)
                return k + 1;
        }
        throw Refused{};
    }

    // Source text from token a up to (not including) token b.
    QString text(size_t a, size_t b) const
    {
        // Cuts the source instead of joining tokens, so spacing and comments in between stay as
        // written. An empty range gives an empty string.
        if (a >= b) return QString();
        const int from = t_[a].pos;
        const int to = t_[b - 1].pos + t_[b - 1].len;
        return src_.mid(from, to - from);
    }

private:
    const QString &src_;
    std::vector<Token> t_;
    size_t i_ = 0;
};

// The expression of a check or a partial index in the server's terms.
class Expr {
public:
    // Reads tokens by index and leaves the parser's position alone, so the caller has to seek past
    // the expression afterwards.
    explicit Expr(const Parser &p) : p_(p) {}

    QString convert(size_t a, size_t b) const
    {
        // Writes the tokens from a up to, not including, b with spacing of its own: STATUS IN
        // ('A','B') becomes status IN ('A', 'B'). It calls itself for the arguments of functions
        // and for the left side of GLOB. A token it does not recognise refuses the statement
        // instead of being copied.
        QString out;
        for (size_t k = a; k < b; ++k) {
            const Token &t = p_.at(k);
            QString piece;
            if (t.kind == Tok::String || t.kind == Tok::Number) {
                // Copied from the source, so a string keeps its outer quotes and its doubled inner
                // ones.
                piece = p_.text(k, k + 1);
            } else if (t.kind == Tok::Quoted) {
                piece = Parser::identOf(t);
            } else if (t.kind == Tok::Word) {
                const QString up = t.text.toUpper();
                // Tested before the keywords: NOT is one of them, and in NOT GLOB it has to become
                // part of the operator instead of being written out.
                if (isGlob(k)) {
                    // handled with its operands: the left one is already written
                    const bool negated = up == QLatin1String("NOT");
                    const size_t patternAt = negated ? k + 2 : k + 1;
                    const QString left = takeLeftOperand(out, a, k);
                    // The pattern is translated here, at conversion time, so it has to be a
                    // literal; a column or an expression on the right has no known text.
                    if (patternAt >= b || p_.at(patternAt).kind != Tok::String) throw Refused{};
                    // After the literal the comparison must be over. In x GLOB 'a' || y the
                    // literal would be just the first part of a longer pattern.
                    if (patternAt + 1 < b) {
                        const Token &after = p_.at(patternAt + 1);
                        if (!after.isOp(")") && !after.isWord("AND") && !after.isWord("OR")) throw Refused{};
                    }
                    const QString re = globToRegex(unquote(p_.at(patternAt).text));
                    if (re.isEmpty()) throw Refused{};
                    // CODE GLOB '[0-9]*' becomes (CAST(code AS text) ~ '^[0-9].*$'). The cast
                    // allows a numeric column on the left, and the outer parentheses keep the test
                    // a single operand. Passing the strings to one arg() call fills them in
                    // together, so a percent sign inside one is not taken for a marker.
                    out += QStringLiteral("(CAST(%1 AS text) %2 %3)")
                               .arg(left, negated ? QStringLiteral("!~") : QStringLiteral("~"), quoteLiteral(re));
                    // Leaves k on the pattern; the loop's own step then moves to the token after
                    // it.
                    k = patternAt;
                    continue;
                }
                static const QSet<QString> keywords{
                    QStringLiteral("AND"),  QStringLiteral("OR"),   QStringLiteral("NOT"),     QStringLiteral("IN"),
                    QStringLiteral("IS"),   QStringLiteral("NULL"), QStringLiteral("BETWEEN"), QStringLiteral("CASE"),
                    QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"),    QStringLiteral("END")};
                // SQLite's IS also compares values; the server's only tests for null
                if (up == QLatin1String("IS")
                    && !(k + 1 < b
                         && (p_.at(k + 1).isWord("NULL")
                             || (p_.at(k + 1).isWord("NOT") && k + 2 < b && p_.at(k + 2).isWord("NULL")))))
                    throw Refused{};
                // Keywords come before the test for a call, since IN ( and AND ( would otherwise
                // be read as functions.
                if (keywords.contains(up)) {
                    piece = up;
                } else if (k + 1 < b && p_.at(k + 1).isOp("(")) {
                    const size_t end = p_.closing(k + 1);
                    // A call that closes beyond b means the range cuts through it.
                    if (end > b) throw Refused{};
                    piece = call(up, k + 2, end - 1);
                    if (!out.isEmpty() && needsSpace(out.back(), piece)) out += u' ';
                    out += piece;
                    // The arguments are already in piece, so the loop resumes after the closing
                    // parenthesis.
                    k = end - 1;
                    continue;
                } else if (up == QLatin1String("LIKE") || up == QLatin1String("ESCAPE") || up == QLatin1String("REGEXP")
                           || up == QLatin1String("MATCH") || up == QLatin1String("COLLATE")
                           || up == QLatin1String("CAST") || up == QLatin1String("SELECT")
                           || up == QLatin1String("EXISTS"))
                    throw Refused{};   // not carried over with the same meaning
                else
                    piece = Parser::identOf(t);
            } else if (t.kind == Tok::Op) {
                // A closed list: an operator outside it refuses the statement instead of reaching
                // the server with a possibly different meaning.
                static const QSet<QString> ops{QStringLiteral("("),  QStringLiteral(")"),  QStringLiteral(","),
                                               QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                               QStringLiteral(">"),  QStringLiteral("<="), QStringLiteral(">="),
                                               QStringLiteral("+"),  QStringLiteral("-"),  QStringLiteral("*"),
                                               QStringLiteral("||"), QStringLiteral(".")};
                if (t.text == QLatin1String("!=")) piece = QStringLiteral("<>");
                // "/" divides whole numbers without remainder in the embedded database
                else if (ops.contains(t.text))
                    piece = t.text;
                else
                    throw Refused{};
            } else {
                throw Refused{};
            }
            if (!out.isEmpty() && needsSpace(out.back(), piece)) out += u' ';
            out += piece;
        }
        return out;
    }

private:
    static bool needsSpace(QChar last, const QString &piece)
    {
        // Depends on nothing but the last character written and the next piece. takeLeftOperand()
        // relies on this: converting the same tokens twice has to give the same text.
        if (piece.isEmpty()) return false;
        if (last == u'(' || last == u'.' || piece == QLatin1String(")") || piece == QLatin1String(",")
            || piece == QLatin1String("."))
            return false;
        return true;
    }

    static QString unquote(const QString &literal)
    {
        // Strips the outer quotes and halves the doubled ones, the reverse of quoteLiteral().
        return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    }

    bool isGlob(size_t k) const
    {
        const Token &t = p_.at(k);
        if (t.isWord("GLOB")) return true;
        // A NOT without GLOB behind it is no match and stays an ordinary keyword.
        return t.isWord("NOT") && k + 1 < p_.size() && p_.at(k + 1).isWord("GLOB");
    }

    // Cuts the operand written just before position k off out: a name (qualified or
    // not), a parenthesised expression or a call; anything binding tighter than GLOB
    // in front of it is refused.
    QString takeLeftOperand(QString &out, size_t a, size_t k) const
    {
        // GLOB as the first token of the range has nothing on its left.
        if (k == a) throw Refused{};
        size_t start = k - 1;
        const Token &last = p_.at(start);
        if (last.isOp(")")) {
            int depth = 0;
            // Walks back to the matching parenthesis. The decrement sits in the condition, so the
            // unsigned index also visits a and stops there without wrapping; reaching a with no
            // match is refused.
            for (size_t j = start + 1; j-- > a;) {
                if (p_.at(j).isOp(")"))
                    ++depth;
                else if (p_.at(j).isOp("(") && --depth == 0) {
                    start = j;
                    break;
                }
                if (j == a) throw Refused{};
            }
            // A word in front of the parenthesis joins the operand, so UPPER(CODE) moves as a
            // whole and not as (CODE) alone.
            if (start > a && p_.at(start - 1).kind == Tok::Word) --start;
        } else if (last.kind == Tok::Word || last.kind == Tok::Quoted) {
            // For T.CODE the operand starts two tokens earlier, at the qualifier.
            if (start >= a + 2 && p_.at(start - 1).isOp(".")) start -= 2;
        } else if (last.kind != Tok::String && last.kind != Tok::Number) {
            throw Refused{};
        }
        // In a || b GLOB 'x' the operand is really a || b, because || binds tighter. Taking b
        // alone would change the meaning, so what stands before the operand must be an opening
        // parenthesis, a comma, AND, OR or NOT.
        if (start > a) {
            const Token &before = p_.at(start - 1);
            if (!before.isOp("(") && !before.isOp(",") && !before.isWord("AND") && !before.isWord("OR")
                && !before.isWord("NOT"))
                throw Refused{};
        }
        // Converting the operand again reproduces the text already at the end of out, which shows
        // how much to cut. With out at "a = 1 AND code" the operand is "code" and "a = 1 AND "
        // remains for the rewritten test. If the endings disagree, the statement is refused rather
        // than cut in the wrong place.
        const QString left = convert(start, k);
        if (!out.endsWith(left)) throw Refused{};
        out.chop(left.size());
        while (out.endsWith(u' ')) out.chop(1);
        if (!out.isEmpty()) out += u' ';
        return left;
    }

    QString call(const QString &fn, size_t a, size_t b) const
    {
        // The arguments follow the same rules as the rest, so an unsupported call nested inside
        // refuses the outer one too.
        const QString inner = convert(a, b);
        // the embedded database measures and cases any value as text
        if (fn == QLatin1String("LENGTH") || fn == QLatin1String("UPPER") || fn == QLatin1String("LOWER")
            || fn == QLatin1String("TRIM") || fn == QLatin1String("LTRIM") || fn == QLatin1String("RTRIM")) {
            // LENGTH(CODE) becomes length(CAST(code AS text)). With a second argument, as in
            // TRIM(A, 'x'), the cast would wrap the comma as well, so it is refused. The scan also
            // sees commas of nested calls: LENGTH(COALESCE(A, B)) is refused.
            for (size_t k = a; k < b; ++k)
                if (p_.at(k).isOp(",")) throw Refused{};
            return QStringLiteral("%1(CAST(%2 AS text))").arg(fn.toLower(), inner);
        }
        if (fn == QLatin1String("ABS") || fn == QLatin1String("COALESCE"))
            return QStringLiteral("%1(%2)").arg(fn.toLower(), inner);
        throw Refused{};
    }

    const Parser &p_;
};

// Carries a check from parsing to output: name and sql go into the table's definition, name and
// text into the comment on the constraint.
struct Check {
    QString name;   // on the server
    QString sql;   // on the server
    QString text;   // as the embedded database names it
};

// Holds finished strings instead of tokens, because a key may wait in pendingKeys_ long after the
// parser that read it is gone.
struct ForeignKey {
    QString table;   // schema.table of the child
    QString constraint;   // "CONSTRAINT x " or empty
    QString columns;   // child columns
    QString parent;   // schema.table of the parent
    QString parentBare;   // its name alone, lower case
    QString tail;   // (parent columns) and actions
};

class Converter {
public:
    // The lower-case name is put unquoted in front of table names, so it has to be plain and not
    // reserved; the upper-case one serves messages. An instance gathers the state of one file.
    explicit Converter(const QString &schemaName) : upper_(schemaName.toUpper()), schema_(schemaName.toLower())
    {
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(schema_).hasMatch() || reservedWords().contains(schema_))
            throw DbError(900, QStringLiteral("invalid schema name: %1").arg(schemaName.left(60)));
    }

    Script run(const QString &text)
    {
        const std::vector<Token> all = sql::tokenize(text);
        std::vector<Token> current;
        for (const Token &t : all) {
            // Spaces and comments go here, so the parser's look-ahead sees neighbouring tokens
            // that matter.
            if (!t.significant()) continue;
            if (t.isOp(";")) {
                // Two semicolons in a row make no statement.
                if (!current.empty()) statement(text, std::move(current), t);
                // The vector has just been moved from; clear() puts it back into a known, empty
                // state.
                current.clear();
                continue;
            }
            current.push_back(t);
        }
        // Tokens left over without a semicolon point to a file that was cut short, and it fails
        // instead of being applied in part.
        if (!current.empty())
            throw DbError(900, QStringLiteral("incomplete statement at the end of the %1 schema").arg(upper_));
        // These keys point to a table of the schema that the file itself did not create, for
        // example one already on the server. They go last, after the file's other statements.
        for (auto &[parent, fks] : pendingKeys_)
            for (const ForeignKey &fk : fks) out_.server << foreignKeySql(fk);
        pendingKeys_.clear();
        return out_;
    }

private:
    void statement(const QString &text, std::vector<Token> toks, const Token &semicolon)
    {
        const int from = toks.front().pos;
        // Runs from the first token through the semicolon in the source's own words; views are
        // passed on in this form.
        const QString written = text.mid(from, semicolon.pos + 1 - from);
        Parser p(text, std::move(toks));
        try {
            // A refusal ends the whole conversion: the DbError leaves run() before it returns, so
            // the caller gets no half-finished Script.
            dispatch(p, written);
        } catch (const Refused &) {
            throw DbError(900,
                          QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(upper_, written.left(60)));
        }
    }

    void dispatch(Parser &p, const QString &written)
    {
        if (p.take("CREATE")) {
            const bool unique = p.take("UNIQUE");
            if (p.take("TABLE") && !unique) return createTable(p);
            if (p.take("INDEX")) return createIndex(p, unique);
            if (p.word("VIEW") && !unique) {
                // Views are handed on untranslated, so the limits set on check expressions do not
                // apply to them.
                out_.engine << written;
                return;
            }
            throw Refused{};
        }
        if (p.take("INSERT")) return insert(p);
        if (p.take("ALTER")) return alterTable(p);
        if (p.take("DROP")) return drop(p, written);
        throw Refused{};
    }

    // ---- tables ----------------------------------------------------------------------

    void createTable(Parser &p)
    {
        QString bare;
        const QString table = p.qualified(schema_, &bare);
        if (bare == QLatin1String("kdb_sequence")) {
            // the server's own sequences stand for this table's rows
            if (!p.op("(")) throw Refused{};
            // The column list is skipped unread. The table's rows arrive as INSERT statements and
            // become sequences in sequence().
            p.seek(p.closing(p.pos()));
            if (!p.atEnd()) throw Refused{};
            return;
        }
        p.expectOp("(");
        // takeName() looks for repeats within one table, so the set starts empty here.
        usedNames_.clear();
        QStringList parts, comments;
        std::vector<Check> checks;
        std::vector<ForeignKey> keys;
        // Counts table constraints of whatever kind, not just checks: a CHECK that follows a
        // PRIMARY KEY becomes ck_invoice_2. Adding or moving a constraint therefore changes the
        // names made for unnamed checks behind it.
        int tableChecks = 0;
        QHash<QString, int> columnChecks;
        for (;;) {
            if (p.word("CONSTRAINT") || p.word("PRIMARY") || p.word("UNIQUE") || p.word("CHECK") || p.word("FOREIGN")) {
                const QString part = tableConstraint(p, table, bare, ++tableChecks, checks, keys);
                if (!part.isEmpty()) parts << part;   // foreign keys follow the table
            } else {
                parts << column(p, table, bare, columnChecks, checks, keys, comments);
            }
            if (p.takeOp(",")) continue;
            p.expectOp(")");
            break;
        }
        if (!p.atEnd()) throw Refused{};   // WITHOUT ROWID, STRICT, AS SELECT ...
        // Added by the converter after the file's own columns and constraints, so a table on the
        // server has more than its source shows.
        parts << QLatin1String(kRowidDefinition);
        // The table has to come first, because the comments that follow name its columns and
        // constraints and the server looks them up.
        out_.server << QStringLiteral("CREATE TABLE %1 (%2)").arg(table, parts.join(QStringLiteral(", ")));
        out_.server << comments;
        for (const Check &c : checks) out_.server << checkComment(table, c);
        // Recorded before the table's keys are handled, so a key that points to its own table is
        // written at once and does not wait.
        created_.insert(bare);
        for (const ForeignKey &fk : keys) addForeignKey(fk);
        // keys of earlier tables that waited for this one
        if (auto it = pendingKeys_.find(bare); it != pendingKeys_.end()) {
            for (const ForeignKey &fk : it->second) out_.server << foreignKeySql(fk);
            // Erased once written, or run() would add the same keys again at the end.
            pendingKeys_.erase(it);
        }
    }

    QString checkComment(const QString &table, const Check &c) const
    {
        return QStringLiteral("COMMENT ON CONSTRAINT %1 ON %2 IS %3").arg(c.name, table, quoteLiteral(c.text));
    }

    void addForeignKey(const ForeignKey &fk)
    {
        // A parent in another schema is not created by this file, so waiting for it would gain
        // nothing. Otherwise the key waits until createTable() reaches the parent or the file
        // ends, which allows tables that refer to each other in either order.
        if (created_.contains(fk.parentBare) || !fk.parent.startsWith(schema_ + u'.'))
            out_.server << foreignKeySql(fk);
        else
            pendingKeys_[fk.parentBare].push_back(fk);
    }

    static QString foreignKeySql(const ForeignKey &fk)
    {
        // The constraint part ends in its own space and the tail begins with one, so either may be
        // empty. A full result reads ALTER TABLE kuvra.invoice ADD CONSTRAINT fk_cl FOREIGN KEY
        // (client_id) REFERENCES kuvra.client (id) ON DELETE CASCADE.
        return QStringLiteral("ALTER TABLE %1 ADD %2FOREIGN KEY (%3) REFERENCES %4%5")
            .arg(fk.table, fk.constraint, fk.columns, fk.parent, fk.tail);
    }

    // (a, b, c) as the server's names.
    static QString nameList(Parser &p)
    {
        // The separator is a contract: insert() splits the result on comma and space again. That
        // works because a name accepted by identOf() contains neither.
        p.expectOp("(");
        QStringList names;
        do {
            names << p.ident();
            if (p.take("COLLATE")) throw Refused{};
            p.take("ASC");   // the order of a key's columns changes nothing it enforces
            p.take("DESC");
        } while (p.takeOp(","));
        p.expectOp(")");
        return names.join(QStringLiteral(", "));
    }

    // REFERENCES parent [(columns)] [ON DELETE|UPDATE action] [MATCH x] [[NOT] DEFERRABLE [INITIALLY x]]
    ForeignKey references(Parser &p, const QString &table, const QString &constraint, const QString &columns)
    {
        // Called with REFERENCES already read. It takes the clauses it knows, in whatever order
        // they come, and stops at the first other token; the caller decides whether that token may
        // follow.
        ForeignKey fk;
        fk.table = table;
        fk.constraint = constraint;
        fk.columns = columns;
        fk.parent = p.qualified(schema_, &fk.parentBare);
        // Without a column list the server refers to the parent's primary key.
        if (p.op("(")) fk.tail = QStringLiteral(" (") + nameList(p) + u')';
        for (;;) {
            if (p.take("ON")) {
                QString what;
                if (p.take("DELETE"))
                    what = QStringLiteral(" ON DELETE ");
                else if (p.take("UPDATE"))
                    what = QStringLiteral(" ON UPDATE ");
                else
                    throw Refused{};
                if (p.take("CASCADE"))
                    what += QStringLiteral("CASCADE");
                else if (p.take("RESTRICT"))
                    what += QStringLiteral("RESTRICT");
                else if (p.take("SET")) {
                    if (p.take("NULL"))
                        what += QStringLiteral("SET NULL");
                    else if (p.take("DEFAULT"))
                        what += QStringLiteral("SET DEFAULT");
                    else
                        throw Refused{};
                } else if (p.take("NO")) {
                    p.expect("ACTION");
                    what += QStringLiteral("NO ACTION");
                } else {
                    throw Refused{};
                }
                fk.tail += what;
            } else if (p.word("DEFERRABLE") || (p.word("NOT") && p.word("DEFERRABLE", 1))) {
                // NOT is taken here just when DEFERRABLE follows. In a column definition it may
                // begin NOT NULL instead, which belongs to the loop in column().
                if (p.take("NOT")) fk.tail += QStringLiteral(" NOT");
                p.expect("DEFERRABLE");
                fk.tail += QStringLiteral(" DEFERRABLE");
                if (p.take("INITIALLY")) {
                    if (p.take("DEFERRED"))
                        fk.tail += QStringLiteral(" INITIALLY DEFERRED");
                    else if (p.take("IMMEDIATE"))
                        fk.tail += QStringLiteral(" INITIALLY IMMEDIATE");
                    else
                        throw Refused{};
                }
            } else {
                break;
            }
        }
        return fk;
    }

    // CHECK (expression): the server's form, and the text the embedded database reports.
    Check check(Parser &p, const QString &name)
    {
        // The word CHECK has been read, so the position must be on the opening parenthesis.
        const size_t open = p.pos();
        if (!p.op("(")) throw Refused{};
        const size_t end = p.closing(open);
        Check c;
        c.name = name;
        // The outer parentheses are left out of both forms; the statement that uses sql adds its
        // own.
        c.sql = Expr(p).convert(open + 1, end - 1);
        if (c.sql.isEmpty()) throw Refused{};
        c.text = sqliteDequote(p.text(open + 1, end - 1).trimmed());
        // Neither conversion moved the parser, so it is put behind the closing parenthesis here.
        p.seek(end);
        return c;
    }

    // The server's name for a constraint the file names: its own, once per table (SQLite
    // lets one name stand for several).
    QString takeName(const QString &named)
    {
        // An empty result means the constraint goes without the file's name, either because it had
        // none or because the table has used it already. With CK_A given twice, the first
        // constraint gets ck_a and the second gets an empty string.
        if (named.isEmpty()) return {};
        const QString n = Parser::identOf(Token{Tok::Word, named, 0, 0});
        if (usedNames_.contains(n)) return {};
        usedNames_.insert(n);
        return n;
    }

    Check namedCheck(Parser &p, const QString &named, const QString &generated)
    {
        const QString own = takeName(named);
        // The file's name if it is still free, otherwise the generated one, shortened to fit.
        Check c = check(p, own.isEmpty() ? fitName(generated) : own);
        // A check that was given a name is reported by that name as written, even when the server
        // had to use a generated one.
        if (!named.isEmpty()) c.text = named;
        return c;
    }

    static QString constraintPrefix(const QString &name)
    {
        // Brings its own trailing space, so callers can put it directly before the constraint.
        return name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT %1 ").arg(name);
    }

    QString tableConstraint(Parser &p, const QString &table, const QString &bare, int number,
                            std::vector<Check> &checks, std::vector<ForeignKey> &keys)
    {
        QString named;
        // Kept as written, since the comment on a check needs the original spelling; takeName()
        // folds it for the server.
        if (p.take("CONSTRAINT")) named = Parser::nameOf(p.next());
        if (p.take("PRIMARY")) {
            p.expect("KEY");
            const QString cols = nameList(p);
            if (p.word("ON")) throw Refused{};   // conflict clauses
            return constraintPrefix(takeName(named)) + QStringLiteral("PRIMARY KEY (%1)").arg(cols);
        }
        if (p.take("UNIQUE")) {
            const QString cols = nameList(p);
            if (p.word("ON")) throw Refused{};
            return constraintPrefix(takeName(named)) + QStringLiteral("UNIQUE (%1)").arg(cols);
        }
        if (p.take("CHECK")) {
            const Check c = namedCheck(p, named, QStringLiteral("ck_%1_%2").arg(bare).arg(number));
            checks.push_back(c);
            return QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(c.name, c.sql);
        }
        if (p.take("FOREIGN")) {
            p.expect("KEY");
            const QString cols = nameList(p);
            p.expect("REFERENCES");
            // The key is set aside and an empty string returned, so createTable() adds nothing to
            // the table's definition for it.
            keys.push_back(references(p, table, constraintPrefix(takeName(named)), cols));
            return {};
        }
        throw Refused{};
    }

    // A column's server type from the type as declared; declared gets the text as written.
    static QString columnType(Parser &p, QString *declared)
    {
        // Remembered so that the declaration can be cut from the source with its sizes, as in
        // VARCHAR2(20).
        const size_t first = p.pos();
        const Token &name = p.next();
        if (name.kind != Tok::Word) throw Refused{};
        const QString type = name.text.toUpper();
        QStringList args;
        if (p.takeOp("(")) {
            do {
                QString sign;
                if (p.takeOp("-")) sign = QStringLiteral("-");
                const Token &n = p.next();
                if (n.kind != Tok::Number) throw Refused{};
                args << sign + n.text;
            } while (p.takeOp(","));
            p.expectOp(")");
        }
        *declared = p.text(first, p.pos());
        // Sizes must be plain digits. The loop above reads a sign, so NUMBER(10,-2) gets this far
        // and is refused here.
        static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
        for (const QString &a : args)
            if (!whole.match(a).hasMatch()) throw Refused{};
        if (type == QLatin1String("VARCHAR2") || type == QLatin1String("VARCHAR")
            || type == QLatin1String("NVARCHAR2")) {
            if (args.size() != 1) throw Refused{};
            return QStringLiteral("varchar(%1)").arg(args[0]);
        }
        if (type == QLatin1String("CHAR") || type == QLatin1String("NCHAR")) {
            // stored without blank padding, as the embedded database keeps it
            if (args.size() > 1) throw Refused{};
            return QStringLiteral("varchar(%1)").arg(args.isEmpty() ? QStringLiteral("1") : args[0]);
        }
        if (type == QLatin1String("NUMBER")) {
            if (args.isEmpty()) return QStringLiteral("numeric");
            if (args.size() > 2) throw Refused{};
            // NUMBER(10,2) becomes numeric(10,2), and NUMBER without sizes stays an unlimited
            // numeric.
            return QStringLiteral("numeric(%1)").arg(args.join(u','));
        }
        // The types left take no size, apart from RAW, whose length is dropped because bytea has
        // none.
        if (!args.isEmpty() && type != QLatin1String("RAW")) throw Refused{};
        // An Oracle DATE carries the time of day to the second, which the server's date would
        // lose.
        if (type == QLatin1String("DATE")) return QStringLiteral("timestamp(0)");
        if (type == QLatin1String("BLOB") || type == QLatin1String("RAW")) return QStringLiteral("bytea");
        if (type == QLatin1String("CLOB")) return QStringLiteral("text");
        throw Refused{};
    }

    // DEFAULT value in the server's terms.
    static QString defaultValue(Parser &p)
    {
        auto literal = [&](Parser &q) -> std::optional<QString> {
            // The starting position shows later whether a sign was read: a plus leaves sign empty
            // just as no sign does, but moves the parser one token further.
            const size_t at = q.pos();
            QString sign;
            if (q.takeOp("-"))
                sign = QStringLiteral("-");
            else if (q.takeOp("+"))
                sign = QString();
            const Token &t = q.next();
            if (t.kind == Tok::Number) return sign + t.text;
            // Strings, NULL and the clock words go through without a sign; after a sign nothing
            // but a number is accepted.
            if (sign.isEmpty() && q.pos() == at + 1) {
                if (t.kind == Tok::String) return q.text(at, at + 1);
                if (t.isWord("NULL")) return QStringLiteral("NULL");
                // the embedded database's clock defaults give UTC, to the second
                if (t.isWord("CURRENT_TIMESTAMP"))
                    return QStringLiteral("date_trunc('second', now() AT TIME ZONE 'UTC')");
                if (t.isWord("CURRENT_DATE")) return QStringLiteral("CAST(now() AT TIME ZONE 'UTC' AS date)");
            }
            return std::nullopt;
        };
        // In parentheses two forms are known: a call of datetime('now'), with or without
        // 'localtime', and a plain literal. Other expressions are refused.
        if (p.takeOp("(")) {
            QString v;
            if (p.word("DATETIME") && p.op("(", 1)) {
                p.next();
                p.next();
                const Token &now = p.next();
                if (now.kind != Tok::String || now.text.compare(QLatin1String("'now'"), Qt::CaseInsensitive) != 0)
                    throw Refused{};
                if (p.takeOp(",")) {
                    const Token &mod = p.next();
                    if (mod.text.compare(QLatin1String("'localtime'"), Qt::CaseInsensitive) != 0) throw Refused{};
                    // localtimestamp follows the time zone of the server session.
                    v = QStringLiteral("date_trunc('second', localtimestamp)");
                } else {
                    v = QStringLiteral("date_trunc('second', now() AT TIME ZONE 'UTC')");
                }
                p.expectOp(")");
            } else {
                auto l = literal(p);
                if (!l) throw Refused{};
                v = *l;
            }
            p.expectOp(")");
            return v;
        }
        auto l = literal(p);
        if (!l) throw Refused{};
        return *l;
    }

    // name type [constraints]: the server's column definition.
    QString column(Parser &p, const QString &table, const QString &bare, QHash<QString, int> &columnChecks,
                   std::vector<Check> &checks, std::vector<ForeignKey> &keys, QStringList &comments)
    {
        // Reads one column up to the comma or parenthesis behind it and leaves that token to the
        // caller. Checks, keys and comments are handed back through the lists, because they are
        // written after the table itself.
        const QString name = p.ident();
        QString declared;
        const QString type = columnType(p, &declared);
        QString def = name + u' ' + type;
        // a name given to one constraint of a column stays for the column's later ones
        QString named;
        // Set between a CONSTRAINT name and the constraint it belongs to, so a name with nothing
        // after it is refused.
        bool nameWaiting = false;
        for (;;) {
            if (p.take("CONSTRAINT")) {
                named = Parser::nameOf(p.next());
                nameWaiting = true;
                continue;
            }
            if (p.take("PRIMARY")) {
                p.expect("KEY");
                // The direction is read and dropped: it does not change what the key enforces.
                if (!p.take("ASC")) p.take("DESC");
                if (p.word("ON") || p.word("AUTOINCREMENT")) throw Refused{};
                // The name goes to the first constraint that asks for it. In CONSTRAINT C_X UNIQUE
                // CHECK (X > 0) the unique constraint becomes c_x, and the check gets a generated
                // name with C_X kept in its comment.
                def += u' ' + constraintPrefix(takeName(named)) + QStringLiteral("PRIMARY KEY");
            } else if (p.take("NOT")) {
                p.expect("NULL");
                if (p.word("ON")) throw Refused{};
                def += QStringLiteral(" NOT NULL");
            } else if (p.take("NULL")) {
                // A bare NULL adds nothing, since a column accepts nulls unless told otherwise.
                if (p.word("ON")) throw Refused{};
            } else if (p.take("UNIQUE")) {
                if (p.word("ON")) throw Refused{};
                def += u' ' + constraintPrefix(takeName(named)) + QStringLiteral("UNIQUE");
            } else if (p.take("DEFAULT")) {
                def += QStringLiteral(" DEFAULT ") + defaultValue(p);
            } else if (p.take("CHECK")) {
                // The first check on column total of table invoice is named ck_invoice_total, the
                // second ck_invoice_total_2. Quotes around a reserved column name are removed
                // first, as they cannot stand inside the new name.
                const int n = ++columnChecks[name];
                QString ck = QStringLiteral("ck_%1_%2").arg(bare, QString(name).remove(u'"'));
                if (n > 1) ck += QStringLiteral("_%1").arg(n);
                const Check c = namedCheck(p, named, ck);
                checks.push_back(c);
                def += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(c.name, c.sql);
            } else if (p.take("REFERENCES")) {
                keys.push_back(references(p, table, constraintPrefix(takeName(named)), name));
            } else if (nameWaiting) {
                throw Refused{};
            } else {
                break;
            }
            nameWaiting = false;
        }
        // The end of the statement is allowed for ALTER TABLE ADD. Other leftovers, such as
        // COLLATE, are refused instead of being dropped silently.
        if (!p.op(",") && !p.op(")") && !p.atEnd()) throw Refused{};
        // The comment keeps what the server type no longer shows: CHAR(3) and VARCHAR2(3) both
        // become varchar(3), and the comment tells them apart.
        comments << QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3").arg(table, name, quoteLiteral(declared));
        return def;
    }

    void alterTable(Parser &p)
    {
        p.expect("TABLE");
        QString bare;
        const QString table = p.qualified(schema_, &bare);
        // No such table exists on the server, because its rows became sequences.
        if (bare == QLatin1String("kdb_sequence")) throw Refused{};
        if (p.take("ALTER")) return replaceColumnCheck(p, table, bare);
        p.expect("ADD");
        // The word COLUMN is optional after ADD.
        p.take("COLUMN");
        // Starts empty, so just the names given within this statement are compared.
        usedNames_.clear();
        QHash<QString, int> columnChecks;
        std::vector<Check> checks;
        std::vector<ForeignKey> keys;
        QStringList comments;
        // a second check on a column added later keeps a name of its own
        const QString def = column(p, table, bare, columnChecks, checks, keys, comments);
        if (!p.atEnd()) throw Refused{};
        out_.server << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, def);
        out_.server << comments;
        for (const Check &c : checks) out_.server << checkComment(table, c);
        // A parent that an earlier file created is not in created_, so its key waits until the end
        // of this file.
        for (const ForeignKey &fk : keys) addForeignKey(fk);
    }

    // ALTER TABLE t ALTER COLUMN c CHECK (expr): the column's checks (whatever their
    // names) give way to this one, which the server tests on every stored row.
    void replaceColumnCheck(Parser &p, const QString &table, const QString &bare)
    {
        p.expect("COLUMN");
        const QString column = p.ident();
        if (!p.take("CHECK")) throw Refused{};
        // The same name column() gives a column's first check. The old checks are dropped before
        // this one is added, so the name is free by then.
        const Check c = check(p, fitName(QStringLiteral("ck_%1_%2").arg(bare, QString(column).remove(u'"'))));
        if (!p.atEnd()) throw Refused{};
        out_.server << QStringLiteral(
                           "DO $kdb$ DECLARE r record; BEGIN "
                           "FOR r IN SELECT c.conname FROM pg_constraint c "
                           "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
                           "WHERE c.conrelid = %1::regclass AND c.contype = 'c' AND cardinality(c.conkey) = 1 "
                           "AND a.attname = %2 LOOP "
                           "EXECUTE format('ALTER TABLE %3 DROP CONSTRAINT %I', r.conname); END LOOP; END $kdb$")
                           .arg(quoteLiteral(table), quoteLiteral(QString(column).remove(u'"')), table);
        out_.server << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (%3)").arg(table, c.name, c.sql);
        out_.server << checkComment(table, c);
    }

    // ---- indexes, drops ----------------------------------------------------------------

    void createIndex(Parser &p, bool unique)
    {
        QString ifNotExists;
        if (p.take("IF")) {
            p.expect("NOT");
            p.expect("EXISTS");
            ifNotExists = QStringLiteral("IF NOT EXISTS ");
        }
        QString name = p.ident();
        // The qualifier is read and dropped; the index is created without one.
        if (p.takeOp(".")) name = p.ident();   // an index lives in its table's schema
        p.expect("ON");
        const QString table = p.qualified(schema_);
        const QString cols = nameList(p);
        QString where;
        if (p.take("WHERE")) {
            where = QStringLiteral(" WHERE ") + Expr(p).convert(p.pos(), p.size());
            // The condition runs to the end of the statement. Converting it did not move the
            // parser, so the test below would fail without this step.
            p.seek(p.size());
        }
        if (!p.atEnd()) throw Refused{};
        out_.server << QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)%6")
                           .arg(unique ? QStringLiteral("UNIQUE ") : QString(), ifNotExists, name, table, cols, where);
    }

    void drop(Parser &p, const QString &written)
    {
        QString what;
        if (p.take("TABLE"))
            what = QStringLiteral("TABLE");
        else if (p.take("INDEX"))
            what = QStringLiteral("INDEX");
        else if (p.word("VIEW")) {
            // VIEW was looked at but not read, and the statement is passed on whole, as for CREATE
            // VIEW.
            out_.engine << written;
            return;
        } else {
            throw Refused{};
        }
        QString ifExists;
        if (p.take("IF")) {
            p.expect("EXISTS");
            ifExists = QStringLiteral("IF EXISTS ");
        }
        QString bare;
        const QString name = p.qualified(schema_, &bare);
        // The sequence table has no counterpart to drop. A leftover token, such as a second name,
        // is refused too.
        if (bare == QLatin1String("kdb_sequence") || !p.atEnd()) throw Refused{};
        out_.server << QStringLiteral("DROP %1 %2%3").arg(what, ifExists, name);
    }

    // ---- rows --------------------------------------------------------------------------

    // A value of a VALUES list: a literal as the server writes it.
    static QString value(Parser &p)
    {
        QString sign;
        if (p.takeOp("-"))
            sign = QStringLiteral("-");
        else
            p.takeOp("+");
        const size_t at = p.pos();
        const Token &t = p.next();
        if (t.kind == Tok::Number) return sign + t.text;
        // A minus sign makes sense before a number only.
        if (!sign.isEmpty()) throw Refused{};
        if (t.kind == Tok::String) return p.text(at, at + 1);
        if (t.isWord("NULL")) return QStringLiteral("NULL");
        throw Refused{};
    }

    void insert(Parser &p)
    {
        bool orIgnore = false;
        if (p.take("OR")) {
            p.expect("IGNORE");
            orIgnore = true;
        }
        p.expect("INTO");
        QString bare;
        const QString table = p.qualified(schema_, &bare);
        QStringList cols;
        // nameList() joins with this same separator, so the split gives back the single names.
        if (p.op("(")) cols = nameList(p).split(QStringLiteral(", "));
        p.expect("VALUES");
        std::vector<QStringList> rows;
        do {
            p.expectOp("(");
            QStringList row;
            do row << value(p);
            while (p.takeOp(","));
            p.expectOp(")");
            // Checked when the columns are listed. Without a list the number of values is left for
            // the server to judge.
            if (!cols.isEmpty() && row.size() != cols.size()) throw Refused{};
            rows.push_back(row);
        } while (p.takeOp(","));
        if (!p.atEnd()) throw Refused{};
        if (bare == QLatin1String("kdb_sequence")) {
            // Rows of this table become sequences one by one. IGNORE is acceptable here because it
            // turns into IF NOT EXISTS.
            for (const QStringList &row : rows) sequence(cols, row, orIgnore);
            return;
        }
        // the embedded database skips rows that break any rule, not only keys
        if (orIgnore) throw Refused{};
        QStringList values;
        // The rows go out as one INSERT, so the server takes them together or not at all.
        for (const QStringList &row : rows) values << u'(' + row.join(QStringLiteral(", ")) + u')';
        out_.server << QStringLiteral("INSERT INTO %1%2 VALUES %3")
                           .arg(table,
                                cols.isEmpty() ? QString()
                                               : QStringLiteral(" (%1)").arg(cols.join(QStringLiteral(", "))),
                                values.join(QStringLiteral(", ")));
    }

    // A row of KDB_SEQUENCE as a server sequence that hands out the same numbers.
    void sequence(QStringList cols, const QStringList &row, bool orIgnore)
    {
        // Without a column list the values are read in this order, and a row needs exactly three.
        if (cols.isEmpty())
            cols = {QStringLiteral("sequence_name"), QStringLiteral("last_number"), QStringLiteral("increment_by")};
        if (cols.size() != row.size()) throw Refused{};
        QString name;
        // Used when a column is left out: with neither number given, the sequence starts at 0 + 1
        // = 1.
        qlonglong last = 0, step = 1;
        for (int i = 0; i < cols.size(); ++i) {
            const QString &v = row[i];
            if (cols[i] == QLatin1String("sequence_name")) {
                if (!v.startsWith(u'\'')) throw Refused{};
                // The literal is unquoted and handed to identOf() as a name, so 'SEQ_CLIENT'
                // becomes seq_client and must pass the same tests as other identifiers.
                Token t{Tok::Quoted, v.mid(1, v.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")), 0, 0};
                name = Parser::identOf(t);
            } else if (cols[i] == QLatin1String("last_number") || cols[i] == QLatin1String("increment_by")) {
                bool ok = false;
                const qlonglong n = v.toLongLong(&ok);
                if (!ok) throw Refused{};   // NULL, text or a fraction
                (cols[i] == QLatin1String("last_number") ? last : step) = n;
            } else {
                throw Refused{};
            }
        }
        qlonglong start = 0;
        // The row holds the last number given out, so the sequence starts one step later: 100 with
        // a step of 5 starts at 105. A missing name, a step of zero and a sum that does not fit 64
        // bits are refused.
        if (name.isEmpty() || step == 0 || __builtin_add_overflow(last, step, &start)) throw Refused{};
        // The bounds are the full 64-bit range, because the server's defaults would reject a
        // rising sequence that starts below 1. The chained arg() calls fill the lowest marker
        // left, so their order has to match the numbers.
        out_.server << QStringLiteral("CREATE SEQUENCE %1%2.%3 INCREMENT BY %4 MINVALUE %5 MAXVALUE %6 START WITH %7")
                           .arg(orIgnore ? QStringLiteral("IF NOT EXISTS ") : QString(), schema_, name)
                           .arg(step)
                           .arg(std::numeric_limits<qint64>::min())
                           .arg(std::numeric_limits<qint64>::max())
                           .arg(start);
    }

    QString upper_, schema_;
    // Filled statement by statement; the server list runs in this order.
    Script out_;
    // Tables this file has created so far, by bare folded name; they may be referred to at once.
    QSet<QString> created_;
    QSet<QString> usedNames_;   // constraint names of the table at hand
    // Keys waiting for their parent, by its bare name. The map is sorted, so those left at the end
    // come out in the same order on each run.
    std::map<QString, std::vector<ForeignKey>> pendingKeys_;
};

}   // namespace

QString globToRegex(const QString &glob)
{
    // every character but letters and digits goes as an escape, so nothing in the
    // pattern means anything to the regular expression
    auto lit = [](char32_t c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return QString(QChar(ushort(c)));
        if (c <= 0xffff) return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    };
    // Works on code points, so a character stored as two UTF-16 units counts as one for ? and
    // inside a class.
    const QList<uint> cs = glob.toUcs4();
    QString re = QStringLiteral("^");
    for (qsizetype i = 0; i < cs.size(); ++i) {
        const char32_t c = cs[i];
        if (c == '*') {
            re += QStringLiteral(".*");
        } else if (c == '?') {
            re += u'.';
        } else if (c == '[') {
            QString cls = QStringLiteral("[");
            qsizetype j = i + 1;
            if (j < cs.size() && cs[j] == '^') {
                cls += u'^';
                ++j;
            }
            // as SQLite reads a class: a ']' first is one of its characters, and a '-'
            // makes a range only after a single character and before another
            char32_t prior = 0;
            if (j < cs.size() && cs[j] == ']') {
                cls += lit(']');
                ++j;
            }
            while (j < cs.size() && cs[j] != ']') {
                if (cs[j] == '-' && prior && j + 1 < cs.size() && cs[j + 1] != ']') {
                    const char32_t to = cs[j + 1];
                    // A range that runs backwards, such as [z-a], has no form the server accepts.
                    if (to < prior) return QString();
                    cls += QLatin1Char('-') + lit(to);
                    prior = 0;
                    j += 2;
                    continue;
                }
                cls += lit(cs[j]);
                prior = cs[j];
                ++j;
            }
            // The class was never closed, so the pattern is given up as a whole.
            if (j >= cs.size()) return QString();
            re += cls + u']';
            // Puts i on the closing bracket, and the loop steps past it.
            i = j;
        } else {
            re += lit(c);
        }
    }
    return re + u'$';
}

// Builds a new converter for the call, so no created tables or waiting keys pass from one file to
// the next.
Script convertSchemaFile(const QString &schema, const QString &text) { return Converter(schema).run(text); }

DbError mapServerError(const ServerError &e, const QString &verb, const QString &table,
                       const QHash<QString, QString> &constraintTexts)
{
    const QString &state = e.sqlstate;
    static const QRegularExpression written(QStringLiteral("^ORA-(\\d{5}): (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // A message that already carries an Oracle number keeps it: "ORA-20001: closed" gives code
    // 20001 and the text "closed". This comes before the state is looked at, so the number wins
    // over the mapping below. The dot also matches line breaks, which keeps longer texts whole.
    if (auto m = written.match(e.message); m.hasMatch()) return DbError(m.captured(1).toInt(), m.captured(2));
    if (state == QLatin1String("23505")) {
        // the first column of the key, as "TABLE.COLUMN"
        static const QRegularExpression key(QStringLiteral("^Key \\(\"?([^\",)]+)\"?[,)]"));
        const auto m = key.match(e.detail);
        // For the detail "Key (code, year)=(1, 2024) already exists." on table invoice this gives
        // INVOICE.CODE.
        QString what = m.hasMatch() && !e.table.isEmpty() ? (e.table + u'.' + m.captured(1)).toUpper() : QString();
        // Adds the schema when the caller's table is the one reported: FIN.INVOICE and
        // INVOICE.CODE give FIN.INVOICE.CODE. The comparison is exact, so table has to be in upper
        // case for this.
        if (table.count(u'.') == 1 && !what.isEmpty() && what.startsWith(table.section(u'.', 1) + u'.'))
            what = table.section(u'.', 0, 0) + u'.' + what;
        // If the detail cannot be read, the caller's table alone stands for the key.
        return ora::uniqueViolated(what.isEmpty() ? table : what);
    }
    if (state == QLatin1String("23502")) {
        const QString col = QStringLiteral("\"%1\".\"%2\"").arg(e.table.toUpper(), e.column.toUpper());
        // The server uses one state for both statements, so the verb decides which error is
        // raised.
        if (verb.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0) return ora::cannotUpdateToNull(col);
        return ora::cannotInsertNull(col);
    }
    if (state == QLatin1String("23503")) {
        // the server names the side: a missing parent, or children still pointing here
        bool children;
        if (e.message.startsWith(QLatin1String("update or delete on table"))
            || e.detail.contains(QLatin1String("is still referenced")))
            children = true;
        else if (e.message.startsWith(QLatin1String("insert or update on table"))
                 || e.detail.contains(QLatin1String("is not present")))
            children = false;
        else   // messages in another language: the constraint belongs to the child's table
            children = verb.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0
                || (verb.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0
                    && e.table.compare(table.section(u'.', -1), Qt::CaseInsensitive) != 0);
        if (children) return ora::childRecordFound(table);
        return ora::parentKeyNotFound(table);
    }
    if (state == QLatin1String("23514")) {
        // The map is looked up by the server's lower-case constraint name and gives the text the
        // embedded database would report; an unknown constraint shows its own name.
        const QString text = constraintTexts.value(e.constraint.toLower(), e.constraint);
        return ora::checkViolated(text);
    }
    if (state == QLatin1String("22012")) return ora::divisorIsZero();
    if (state == QLatin1String("22P02") || state == QLatin1String("22018")) return ora::invalidNumber();
    if (state == QLatin1String("22001")) return ora::valueTooLarge();
    if (state == QLatin1String("22003")) return ora::precisionExceeded();
    if (state == QLatin1String("55P03")) return ora::resourceBusy();
    if (state == QLatin1String("40P01")) return ora::deadlock();
    if (state == QLatin1String("40001")) return ora::cannotSerialize();
    if (state == QLatin1String("57014")) return ora::cancelled();
    // Class 08 covers connection failures, and the three 57P states mean the server is shutting
    // down, has crashed or is not ready yet. An empty state is treated the same way. The cancelled
    // query, 57014, was dealt with above.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
        || state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return ora::lostConnection();
    if (state == QLatin1String("42P01")) return ora::tableNotFound();
    if (state == QLatin1String("42703")) {
        // column "x" does not exist / column t.x does not exist / column "x" of relation "t" does not exist
        static const QRegularExpression col(QStringLiteral("^column (\"[^\"]*\"|\\S+) "));
        const auto m = col.match(e.message);
        // A qualifier stays in the name, so t.x is reported as T.X. When the message does not
        // match, the column field of the error is used.
        QString name = m.hasMatch() ? m.captured(1) : e.column;
        name.remove(u'"');
        return ora::invalidIdentifier(name.toUpper());
    }
    // A state without a mapping keeps the server's own message.
    return ora::recursive(e.message);
}

}   // namespace kdb::pg
