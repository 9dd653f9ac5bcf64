#pragma once
// Oracle's built-in functions as SQLite functions, with Oracle's behaviour
// (an empty text is NULL; dates are ISO text 'YYYY-MM-DD HH:MM:SS').

#include <QDateTime>
#include <QString>

struct sqlite3;

namespace kdb::fn {

// Session settings that change how values turn into text.
struct Nls {
    QChar decimal = u'.';
    QChar group = u',';   // NLS_NUMERIC_CHARACTERS: decimal, then group
    QString dateFormat = QStringLiteral("DD/MM/YYYY");
    qint64 clockOffsetSecs = 0;   // SYSDATE = local clock + this (a skewed server, for tests and demos)
};

void registerAll(sqlite3 *db, Nls *nls);

// Storage form of dates.
QString dateToText(const QDateTime &dt);
QDateTime textToDate(const QString &text);   // invalid when the text is no stored date
bool looksLikeDate(const QString &text);

// Oracle's plain text form of a number ("1.5", ".5", "-3").
QString numberText(double v, QChar decimal);

}   // namespace kdb::fn
