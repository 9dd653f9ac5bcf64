#pragma once
// Small text helpers of the custody files (8-bit text, one byte per character).

#include "platform/data/dataset.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace kuvra::custody_text {

// Blanks and control characters, as the files' trimming understands them.
inline bool isTrimmed(QChar c) { return c.unicode() <= 0x20; }

inline QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

inline bool isBlank(QStringView s) { return trimmed(s).isEmpty(); }

// Characters outside Latin-1 cannot be written to the bank's file.
inline char latin1(QChar c) { return c.unicode() <= 0xFF ? char(c.unicode()) : '?'; }

inline QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && quint8(s[b]) <= 0x20)
        ++b;
    while (e > b && quint8(s[e - 1]) <= 0x20)
        --e;
    return s.sliced(b, e - b);
}

// Bytes from..from+count-1 (from 1) of a line; shorter or empty past its end.
inline QByteArrayView slice(QByteArrayView s, int from, int count)
{
    const qsizetype start = from - 1;
    if (start >= s.size())
        return {};
    return s.sliced(start, qMin<qsizetype>(count, s.size() - start));
}

// A number that a key or count can be: whole and exactly representable.
inline bool isWhole(double d) { return d > -9.0e15 && d < 9.0e15 && d == double(qlonglong(d)); }

// A database number in its plain integer form (into *out); false for anything else.
inline bool integerText(const QVariant &v, QString *out)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt: *out = QString::number(v.toLongLong()); return true;
    case QMetaType::Double:
        if (!isWhole(v.toDouble()))
            return false;
        *out = QString::number(qlonglong(v.toDouble()));
        return true;
    default: return false;
    }
}

// Database numbers in their plain integer form; everything else as text.
inline QString textOf(const kdata::Field &f)
{
    const QVariant v = f.value();
    if (v.isNull())
        return QString();
    QString t;
    if (integerText(v, &t))
        return t;
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return f.asString();
}

}   // namespace kuvra::custody_text
