// Text forms of dates and numbers, shared by the host and the plug-in.

#include "platform/data/dataset.h"

#include <cmath>

namespace kdata {

// Turns dates and numbers into text and back by one set of patterns. The object returned here is
// created on the first call and shared by its callers, so a changed pattern or separator affects
// their later conversions. The text functions return an empty string for an invalid date, and the
// parsing functions report failure by returning false, leaving the output alone.
FormatSettings &FormatSettings::global()
{
    static FormatSettings settings;
    return settings;
}

void FormatSettings::setShortDateFormat(const QString &delphiPattern)
{
    // In a date pattern "m" is the month; Qt wants "M" ("m" is minutes there).
    QString qt;
    qt.reserve(delphiPattern.size());
    for (QChar c : delphiPattern)
        qt += (c == u'm' || c == u'M') ? QChar(u'M') : c;
    // "dd/mm/yyyy" is kept as "dd/MM/yyyy", the exact spelling isDefaultDate() compares with.
    shortDateFormat = qt;
}

namespace {

// Writes two digits and moves p past them, so 7 becomes "07"; v must be within 0 to 99.
inline void put2(char16_t *&p, int v)
{
    *p++ = char16_t(u'0' + v / 10);
    *p++ = char16_t(u'0' + v % 10);
}

inline bool isDefaultDate(const QString &f) { return f == QLatin1String("dd/MM/yyyy"); }
inline bool isDefaultTime(const QString &f) { return f == QLatin1String("hh:mm:ss"); }

}   // namespace

QString FormatSettings::dateToText(const QDate &d) const
{
    if (!d.isValid())
        return QString();
    // The year is written as two pairs of digits, 2024 as 20 and 24, so it has to fit in four
    // digits.
    if (isDefaultDate(shortDateFormat) && d.year() >= 0 && d.year() <= 9999) {
        // The common case, without the pattern interpreter: it runs once per cell in grids.
        char16_t buf[10];
        char16_t *p = buf;
        put2(p, d.day());
        *p++ = u'/';
        put2(p, d.month());
        *p++ = u'/';
        put2(p, d.year() / 100);
        put2(p, d.year() % 100);
        return QString(reinterpret_cast<const QChar *>(buf), 10);
    }
    return d.toString(shortDateFormat);
}

QString FormatSettings::dateTimeToText(const QDateTime &dt) const
{
    if (!dt.isValid())
        return QString();
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text = dateToText(d);
    // Midnight prints as a bare date, and textToDateTime() reads a bare date back as midnight.
    // Milliseconds are not looked at.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return text;
    if (isDefaultTime(longTimeFormat)) {
        char16_t buf[9];
        char16_t *p = buf;
        *p++ = u' ';
        put2(p, t.hour());
        *p++ = u':';
        put2(p, t.minute());
        *p++ = u':';
        put2(p, t.second());
        text.append(reinterpret_cast<const QChar *>(buf), 9);
        return text;
    }
    return text + u' ' + t.toString(longTimeFormat);
}

QString FormatSettings::numberToText(double v) const
{
    if (std::isnan(v) || std::isinf(v))
        return QString::number(v);
    QString text;
    // Whole numbers are printed as integers to keep them out of exponent form. The 1e15 limit
    // keeps the cast well within the range of qlonglong.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        text = QString::number(static_cast<qlonglong>(v));
    else
        text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (decimalSeparator != u'.')
        text.replace(u'.', decimalSeparator);
    return text;
}

bool FormatSettings::textToNumber(const QString &text, double *out) const
{
    QString t = text.trimmed();
    if (decimalSeparator != u'.') {
        if (t.contains(u'.'))
            return false;   // '.' is not a decimal point here
        t.replace(decimalSeparator, u'.');
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && out)
        *out = v;
    return ok;
}

bool FormatSettings::textToDateTime(const QString &text, QDateTime *out) const
{
    const QString t = text.trimmed();
    QDateTime dt;
    // The forms are tried in turn and the first valid one wins: date alone, date with the long
    // time, date with hours and minutes, then ISO.
    const QDate d = QDate::fromString(t, shortDateFormat);
    if (d.isValid()) {
        dt = QDateTime(d, QTime(0, 0));
    } else {
        const QString withTime = shortDateFormat + u' ' + longTimeFormat;
        dt = QDateTime::fromString(t, withTime);
        if (!dt.isValid()) {
            // Shorter times ("hh:mm") are accepted too.
            dt = QDateTime::fromString(t, shortDateFormat + QStringLiteral(" hh:mm"));
        }
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
    }
    if (!dt.isValid())
        return false;
    if (out)
        *out = dt;
    return true;
}

}   // namespace kdata
