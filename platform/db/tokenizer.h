#pragma once
// Lexer for the Oracle dialect: enough to know where strings, quoted
// identifiers, comments and bind names begin and end.

#include <QString>

#include <vector>

namespace kdb::sql {

enum class Tok {
    Word,   // identifier or keyword (letters, digits, _, $, #)
    Quoted,   // "Identifier" (text holds the name without quotes, quotes undoubled)
    String,   // 'text' (text holds the literal as written, with quotes)
    Number,
    Bind,   // :name (text holds the name without colon)
    Op,   // punctuation and operators; "||", "<>", "!=", "<=", ">=" are one token
    Space,
    Comment,
    Raw   // produced by the translator
};

struct Token {
    Tok kind;
    QString text;
    int pos = 0;   // offset in the source
    int len = 0;   // length in the source

    bool isWord(const char *upper) const;   // keyword test without regard to case
    bool isOp(const char *op) const { return kind == Tok::Op && text == QLatin1String(op); }
    bool significant() const { return kind != Tok::Space && kind != Tok::Comment; }
};

// Splits the text; an unterminated string, quoted identifier or comment raises DbError.
std::vector<Token> tokenize(const QString &sql);

}   // namespace kdb::sql
