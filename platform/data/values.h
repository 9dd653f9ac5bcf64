#pragma once
// Value helpers the access layer shares: names, NULLs, stored dates, conversions.

#include "platform/data/dataset.h"

#include <QDate>
#include <QTime>

namespace kdata {

inline bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

inline bool isEmptyText(const QVariant &v) { return v.typeId() == QMetaType::QString && v.toString().isEmpty(); }

// NULL and the empty text are one value for the database (and for comparisons).
inline QVariant normalised(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || isEmptyText(v))
        return QVariant();
    return v;
}

// Dates arrive as the stored text "yyyy-MM-dd hh:mm:ss" (or "yyyy-MM-dd") and are
// made QDateTime only when read as dates: a local QDateTime costs a time-zone
// lookup, far more than the rest of reading a cell.
inline int digits(const QChar *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

inline bool storedDateShape(const QChar *p, qsizetype n)
{
    if (n != 10 && n != 19)
        return false;
    if (p[4] != u'-' || p[7] != u'-' || digits(p, 4) < 0 || digits(p + 5, 2) < 0 || digits(p + 8, 2) < 0)
        return false;
    return n == 10
        || (p[10] == u' ' && p[13] == u':' && p[16] == u':' && digits(p + 11, 2) >= 0 && digits(p + 14, 2) >= 0
            && digits(p + 17, 2) >= 0);
}

inline bool storedDateShape(const QString &t) { return storedDateShape(t.constData(), t.size()); }

int declaredWidth(const QString &decl);
FieldType typeOf(kdb::ColumnKind k);
QString textOf(const QVariant &v);
QString quoteMsg(const QString &s);
bool storedDateParts(const QChar *p, qsizetype n, QDate *d, QTime *tm);
QString storedDateText(const QChar *p, qsizetype n);
QVariant cellValue(FieldType t, const QVariant &cell);
QString cellText(FieldType t, const QVariant &cell);
QVariant convertTo(FieldType t, const QVariant &in);
QVariant bindValue(const Param &p);

}   // namespace kdata
