/*
 * Finds statement texts in C++ source text and labels each with its file and line. harvestSource
 * first cuts the text into literals, words and punctuation, then folds the ways of spelling one
 * literal into a single token, and last keeps the literals that open with a statement keyword.
 * harvestTree runs this over the files of some folders. harvestCaseTables works on single lines
 * with a pattern instead, and leaves out rows that are statements already, so the two harvests of
 * one source do not report the same row twice.
 */
#include "tests/differential/statement_harvest.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace difftest {

namespace {

// The line is the one where the token starts. It ends up in the origin, and tokenize also uses it
// to tell whether a '#' comes first on its line.
struct Token {
    enum Kind { Literal, Word, Punct } kind;
    QString text;
    int line;
};

// The colon counts as part of a word so that QString::fromUtf8 comes out as one token, which
// reduce can look up in its set of wrappers.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u':'; }

// The C++ escapes the sources use.
QString unescape(const QString &body)
{
    QString out;
    out.reserve(body.size());
    // A single pass from the left, so an escaped backslash followed by n gives a backslash and an
    // n, not a line break.
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const QChar e = body[++i];
        switch (e.unicode()) {
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '0': out += QChar(0); break;
        default: out += e; break;   // \" \\ \' \?
        }
    }
    return out;
}

// Comments, preprocessor lines and character literals leave no token. A Literal holds its text
// without quotes and with escapes resolved, and Punct is one character at a time.
std::vector<Token> tokenize(const QString &src)
{
    std::vector<Token> out;
    int line = 1;
    const qsizetype n = src.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = src[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'/' && i + 1 < n && src[i + 1] == u'/') {
            while (i < n && src[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && src[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(src[i] == u'*' && src[i + 1] == u'/')) {
                // Line breaks inside the comment still count, or every origin after it would be
                // too low.
                if (src[i] == u'\n') ++line;
                ++i;
            }
            i += 2;
        } else if (c == u'#' && (out.empty() || out.back().line != line)) {
            // Preprocessor lines (#include "x.h") hold no statements.
            while (i < n && src[i] != u'\n') ++i;
        } else if (c == u'\'') {
            // Skipped whole, so that the quote in '"' does not open a string. A backslash takes
            // the next character with it, which carries '\'' past its middle quote.
            ++i;
            while (i < n && src[i] != u'\'') i += src[i] == u'\\' ? 2 : 1;
            ++i;
        } else if (c == u'"') {
            const int start = line;
            const bool raw = !out.empty() && out.back().kind == Token::Word
                && QRegularExpression(QStringLiteral("^(u8|u|U|L)?R$")).match(out.back().text).hasMatch();
            const bool prefixed = !out.empty() && out.back().kind == Token::Word
                && QRegularExpression(QStringLiteral("^(u8|u|U|L)$")).match(out.back().text).hasMatch();
            // The prefix was already stored as a word. Left there, it would stand between two
            // adjacent literals and keep reduce from joining them.
            if (raw || prefixed) out.pop_back();
            QString text;
            if (raw) {
                const qsizetype open = src.indexOf(u'(', i);
                // For R"sql(SELECT 1)sql" the end mark is )sql", so quotes and brackets inside the
                // body do not end it. The body is taken as written, without unescape.
                const QString delim = u')' + src.mid(i + 1, open - i - 1) + u'"';
                const qsizetype close = src.indexOf(delim, open);
                text = src.mid(open + 1, close - open - 1);
                line += int(text.count(u'\n'));
                i = close + delim.size();
            } else {
                qsizetype j = i + 1;
                while (j < n && src[j] != u'"') j += src[j] == u'\\' ? 2 : 1;
                text = unescape(src.mid(i + 1, j - i - 1));
                i = j + 1;
            }
            out.push_back({Token::Literal, text, start});
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(src[j])) ++j;
            out.push_back({Token::Word, src.mid(i, j - i), line});
            i = j;
        } else {
            out.push_back({Token::Punct, QString(c), line});
            ++i;
        }
    }
    return out;
}

// QStringLiteral("x") and its kin are the literal itself; "a" "b" is "ab"; a user-defined
// suffix ("x"_s) is dropped.
std::vector<Token> reduce(std::vector<Token> t)
{
    static const QSet<QString> wrappers = {
        QStringLiteral("QStringLiteral"),    QStringLiteral("QLatin1String"),     QStringLiteral("QLatin1StringView"),
        QStringLiteral("QString"),           QStringLiteral("QString::fromUtf8"), QStringLiteral("QString::fromLatin1"),
        QStringLiteral("QByteArrayLiteral"), QStringLiteral("QByteArray"),        QStringLiteral("u8")};
    std::vector<Token> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == Token::Word && wrappers.contains(t[i].text) && i + 3 < t.size() && t[i + 1].text == u'('
            && t[i + 2].kind == Token::Literal) {
            size_t j = i + 2;
            QString joined;
            while (j < t.size() && t[j].kind == Token::Literal) joined += t[j++].text;
            // Only a bracket closing right after the literals makes the call a plain literal; i =
            // j then steps over it. Otherwise the wrapper stays a word and its literals are joined
            // further down.
            if (j < t.size() && t[j].kind == Token::Punct && t[j].text == u')') {
                out.push_back({Token::Literal, joined, t[i + 2].line});
                i = j;
                continue;
            }
        }
        // Dropping the suffix here keeps the literals on both sides adjacent, so "a"_s "b" still
        // becomes "ab".
        if (t[i].kind == Token::Word && t[i].text.startsWith(u'_') && !out.empty() && out.back().kind == Token::Literal)
            continue;
        if (t[i].kind == Token::Literal && !out.empty() && out.back().kind == Token::Literal) {
            // The joined literal keeps the line of its first piece.
            out.back().text += t[i].text;
            continue;
        }
        out.push_back(t[i]);
    }
    return out;
}

// The keyword must be the very first thing in the text and end there: "select(" passes, "SELECTED"
// and an indented "  SELECT" do not.
bool startsStatement(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^(SELECT|WITH|INSERT|UPDATE|DELETE|BEGIN|DECLARE)(\\s|/\\*|\\(|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

}   // namespace

std::vector<HarvestedStatement> harvestSource(const QString &source, const QString &origin)
{
    const std::vector<Token> t = reduce(tokenize(source));
    std::vector<HarvestedStatement> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::Literal || !startsStatement(t[i].text)) continue;
        // A list of lines ({"DECLARE", "  CURSOR ...", ...}) is one statement while the next
        // line does not itself start one at its first character.
        QString text = t[i].text;
        size_t j = i;
        // Each round needs a comma and a literal, so j moves by two and rests on the last line
        // taken.
        while (j + 2 < t.size() && t[j + 1].kind == Token::Punct && t[j + 1].text == u','
               && t[j + 2].kind == Token::Literal && !startsStatement(t[j + 2].text)) {
            text += u'\n' + t[j + 2].text;
            j += 2;
        }
        out.push_back({text, QStringLiteral("%1:%2").arg(origin).arg(t[i].line)});
        // Goes on after the last joined line, so no line is looked at again as a statement of its
        // own.
        i = j;
    }
    return out;
}

std::vector<HarvestedStatement> harvestTree(const QString &root, const QStringList &folders)
{
    std::vector<HarvestedStatement> out;
    for (const QString &folder : folders) {
        // A folder that moved must not make the harvest quietly smaller.
        if (!QFileInfo(root + u'/' + folder).isDir())
            throw std::runtime_error("harvest: no folder " + folder.toStdString() + " under " + root.toStdString());
        QStringList files;
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        files.sort();   // the same order on every machine
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            // Cuts root and the slash after it: with root /src, the file /src/data/a.cpp is named
            // data/a.cpp.
            const auto found = harvestSource(QString::fromUtf8(f.readAll()), path.mid(root.size() + 1));
            out.insert(out.end(), found.begin(), found.end());
        }
    }
    return out;
}

std::vector<HarvestedStatement> harvestCaseTables(const QString &source, const QString &origin)
{
    // A row counts only when its brace, first literal and comma stand on one line. The group steps
    // over escaped characters, so \" does not end the literal.
    static const QRegularExpression row(QStringLiteral("^\\s*\\{\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*,"));
    std::vector<HarvestedStatement> out;
    const QStringList lines = source.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = row.match(lines[i]);
        if (!m.hasMatch()) continue;
        const QString first = unescape(m.captured(1));
        if (first.isEmpty() || startsStatement(first)) continue;   // statements come from harvestSource
        // A row {"NVL(NULL, 1)", ...} becomes SELECT NVL(NULL, 1) V FROM DUAL. The index counts
        // from 0, hence i + 1 for the line.
        out.push_back(
            {QStringLiteral("SELECT %1 V FROM DUAL").arg(first), QStringLiteral("%1:%2").arg(origin).arg(i + 1)});
    }
    return out;
}

}   // namespace difftest
