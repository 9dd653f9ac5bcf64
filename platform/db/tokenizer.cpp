/*
 * Cuts a statement's text into a flat list of tokens in one left-to-right pass, choosing the kind
 * of each token from its first one or two characters. Tokens touch: each starts where the one
 * before ended, blanks and comments included, so pos and len map back to the source. A token's
 * text can differ from that slice, since blanks, quoted names and binds are stored in a simpler
 * form. Unterminated strings, names and comments and empty quoted names raise DbError; a character
 * that fits no other kind becomes an operator.
 */
#include "platform/db/tokenizer.h"

#include "platform/db/session.h"

namespace kdb::sql {

// A quoted identifier has another kind, so "SET" in double quotes does not match the keyword SET.
bool Token::isWord(const char *upper) const
{
    return kind == Tok::Word && text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

static bool wordStart(QChar c) { return c.isLetter() || c == u'_'; }
// Digits, $ and # may continue a word but not start one. Binds use this wider test for their first
// character too, which is what makes :1 a bind.
static bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> out;
    const int n = int(sql.size());
    int i = 0;
    auto push = [&](Tok k, int start, int end, QString text) {
        out.push_back(Token{k, std::move(text), start, end - start});
    };
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace()) ++i;
            push(Tok::Space, start, i, QStringLiteral(" "));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            push(Tok::Comment, start, i, sql.mid(start, i - start));
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) throw DbError(1756, QStringLiteral("comment not terminated"));
            i = end + 2;
            push(Tok::Comment, start, i, sql.mid(start, i - start));
        } else if (c == u'\'') {
            ++i;
            for (;;) {
                if (i >= n) throw DbError(1756, QStringLiteral("quoted string not properly terminated"));
                if (sql[i] == u'\'') {
                    // A doubled quote belongs to the literal: 'it''s' is one token of seven
                    // characters, kept as written.
                    if (i + 1 < n && sql[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(Tok::String, start, i, sql.mid(start, i - start));
        } else if (c == u'"') {
            QString name;
            ++i;
            for (;;) {
                if (i >= n) throw DbError(1740, QStringLiteral("missing double quote in identifier"));
                if (sql[i] == u'"') {
                    if (i + 1 < n && sql[i + 1] == u'"') {
                        // Here the pair is undoubled: "a""b" yields the three-character name a"b,
                        // while len stays 6.
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += sql[i++];
            }
            if (name.isEmpty()) throw DbError(1741, QStringLiteral("illegal zero-length identifier"));
            push(Tok::Quoted, start, i, name);
        } else if (c == u':' && i + 1 < n && (wordChar(sql[i + 1]))) {
            ++i;
            while (i < n && wordChar(sql[i])) ++i;
            push(Tok::Bind, start, i, sql.mid(start + 1, i - start - 1));
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && sql[i].isDigit()) ++i;
            if (i < n && sql[i] == u'.') {
                ++i;
                while (i < n && sql[i].isDigit()) ++i;
            }
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-')) ++j;
                // The exponent is taken only when a digit follows, so 1e-5 is one number but 1em
                // splits into the number 1 and the word em.
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit()) ++i;
                }
            }
            push(Tok::Number, start, i, sql.mid(start, i - start));
        } else if (wordStart(c)) {
            while (i < n && wordChar(sql[i])) ++i;
            push(Tok::Word, start, i, sql.mid(start, i - start));
        } else {
            // Pairs are tried before single characters; otherwise <= would come out as two
            // operators.
            static const char *const two[] = {"||", "<>", "!=", "<=", ">=", ":=", "=>", "^=", "==", "<<", ">>"};
            bool done = false;
            if (i + 1 < n) {
                const QString pair = sql.mid(i, 2);
                for (const char *t : two) {
                    if (pair == QLatin1String(t)) {
                        i += 2;
                        push(Tok::Op, start, i, pair);
                        done = true;
                        break;
                    }
                }
            }
            if (!done) {
                ++i;
                push(Tok::Op, start, i, QString(c));
            }
        }
    }
    return out;
}

}   // namespace kdb::sql
