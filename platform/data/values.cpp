// Value helpers: declared widths, text forms, stored dates, conversions.

#include "platform/data/values.h"

#include <QRegularExpression>

#include <cmath>

namespace kdata {

// Characters a column shows, from its declared size: a text's length, a
// number's digits with room for the sign and the decimal separator. 0 when the
// declaration gives no size (an expression, a date): its contents decide.
int declaredWidth(const QString &decl)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(N?VARCHAR2?|N?CHAR|NUMBER|NUMERIC|DECIMAL)\s*\(\s*(\d+)\s*)"
                       R"((?:,\s*(\d+)\s*)?(?:\s+(?:BYTE|CHAR)\s*)?\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(decl);
    if (!m.hasMatch())
        return 0;
    const int size = m.captured(2).toInt();
    const QString kind = m.captured(1).toUpper();
    if (kind.contains(QLatin1String("CHAR")))
        return size;
    return size + 1 + (m.captured(3).toInt() > 0 ? 1 : 0);
}

FieldType typeOf(kdb::ColumnKind k)
{
    switch (k) {
    case kdb::ColumnKind::Text: return FieldType::String;
    case kdb::ColumnKind::Integer: return FieldType::Integer;
    case kdb::ColumnKind::Float: return FieldType::Float;
    case kdb::ColumnKind::DateTime: return FieldType::DateTime;
    case kdb::ColumnKind::Blob: return FieldType::Blob;
    }
    return FieldType::Unknown;
}

// Text form of a stored value, whatever its variant type.
QString textOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    const FormatSettings &fs = FormatSettings::global();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Int: return QString::number(v.toInt());
    case QMetaType::ULongLong: return QString::number(v.toULongLong());
    case QMetaType::UInt: return QString::number(v.toUInt());
    case QMetaType::Double: return fs.numberToText(v.toDouble());
    case QMetaType::Float: return fs.numberToText(double(v.toFloat()));
    case QMetaType::QDateTime: return fs.dateTimeToText(v.toDateTime());
    case QMetaType::QDate: return fs.dateToText(v.toDate());
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

QString quoteMsg(const QString &s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

// Parts of a stored date (shape already checked); false when it names no real day.
bool storedDateParts(const QChar *p, qsizetype n, QDate *d, QTime *tm)
{
    *d = QDate(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    *tm = n == 19 ? QTime(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2)) : QTime(0, 0);
    return d->isValid() && tm->isValid();
}

// Text form of a stored date "yyyy-MM-dd[ hh:mm:ss]".
QString storedDateText(const QChar *p, qsizetype n)
{
    if (!storedDateShape(p, n))
        return QString(p, n);
    const FormatSettings &fs = FormatSettings::global();
    const bool midnight = n == 10 || (digits(p + 11, 2) == 0 && digits(p + 14, 2) == 0 && digits(p + 17, 2) == 0);
    if (fs.shortDateFormat == QLatin1String("dd/MM/yyyy")
        && (midnight || fs.longTimeFormat == QLatin1String("hh:mm:ss"))) {
        // "yyyy-MM-dd hh:mm:ss" -> "dd/MM/yyyy[ hh:mm:ss]" by moving characters.
        QString out(midnight ? 10 : 19, Qt::Uninitialized);
        QChar *o = out.data();
        o[0] = p[8], o[1] = p[9], o[2] = u'/', o[3] = p[5], o[4] = p[6], o[5] = u'/';
        o[6] = p[0], o[7] = p[1], o[8] = p[2], o[9] = p[3];
        if (!midnight) {
            for (int i = 10; i < 19; ++i)
                o[i] = p[i];
        }
        return out;
    }
    QDate d;
    QTime tm;
    if (!storedDateParts(p, n, &d, &tm))
        return QString(p, n);
    QString out = fs.dateToText(d);
    if (!midnight)
        out += u' ' + tm.toString(fs.longTimeFormat);
    return out;
}

// A cell as the outside sees it: stored dates of date columns become QDateTime.
QVariant cellValue(FieldType t, const QVariant &cell)
{
    if (t == FieldType::DateTime && cell.typeId() == QMetaType::QString) {
        const QString s = cell.toString();
        QDate d;
        QTime tm;
        if (storedDateShape(s) && storedDateParts(s.constData(), s.size(), &d, &tm))
            return QDateTime(d, tm);
    }
    return cell;
}

// Text form of a cell, without making a QDateTime of a stored date.
QString cellText(FieldType t, const QVariant &cell)
{
    if (t == FieldType::DateTime && cell.typeId() == QMetaType::QString) {
        const QString s = cell.toString();
        return storedDateText(s.constData(), s.size());
    }
    return textOf(cell);
}

// Converts a value to the form a field of type t keeps; throws DataError on text that does not fit.
QVariant convertTo(FieldType t, const QVariant &in)
{
    const QVariant v = normalised(in);
    if (!v.isValid())
        return QVariant();
    const FormatSettings &fs = FormatSettings::global();
    const int id = v.typeId();
    const bool isText = id == QMetaType::QString;
    switch (t) {
    case FieldType::String: return isText ? v : QVariant(textOf(v));
    case FieldType::Integer: {
        if (isText) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                return n;
            double d = 0;
            if (fs.textToNumber(s, &d))
                return d == std::trunc(d) && std::fabs(d) < 9e18 ? QVariant(qlonglong(d)) : QVariant(d);
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid integer value"));
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            // Keep fractions rather than losing them silently.
            return d == std::trunc(d) && std::fabs(d) < 9e18 ? QVariant(qlonglong(d)) : QVariant(d);
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid integer value"));
        return n;
    }
    case FieldType::Float: {
        if (isText) {
            double d = 0;
            if (!fs.textToNumber(v.toString(), &d))
                throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid floating point value"));
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid floating point value"));
        return d;
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v;
        if (id == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        if (isText) {
            QDateTime dt;
            if (!fs.textToDateTime(v.toString(), &dt))
                throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid date and time"));
            return dt;
        }
        throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid date and time"));
    }
    case FieldType::Blob:
    case FieldType::Unknown: return v;
    }
    return v;
}

// The value a parameter binds, in its declared type.
QVariant bindValue(const Param &p)
{
    const QVariant v = normalised(p.value);
    if (!v.isValid())
        return QVariant();
    return convertTo(p.type, v);
}
}   // namespace kdata
