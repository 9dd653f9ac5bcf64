/*
 * Turns numbers, money, agency codes, tax numbers and paths into text for display. Numbers follow
 * one shared Brazilian locale, with a point between thousands and a comma before the decimals. Tax
 * numbers that do not fit their pattern come back trimmed but unformatted instead of failing.
 */
#include "suite/custody_format.h"

#include <QRegularExpression>

#include <algorithm>

namespace suite::custody_text {

const QLocale &brasil()
{
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br;
}

QString cheques(qlonglong n)
{
    return n == 1 ? QStringLiteral("1 cheque") : QStringLiteral("%1 cheques").arg(brasil().toString(n));
}

QString valor(double valor) { return brasil().toString(valor, 'f', 2); }

QString reais(double v) { return QStringLiteral("R$ ") + valor(v); }

// Pads but does not cut: "123" gives "0123" and "12345" stays whole.
QString agencia(const QString &codigo) { return codigo.rightJustified(4, QLatin1Char('0')); }

QString cnpjCpf(const QString &digits, const QString &tipoPessoa)
{
    const QString d = digits.trimmed();
    const bool empresa = tipoPessoa.trimmed() == QLatin1String("J");
    // An alphanumeric CNPJ: 12 digits or capital letters, then 2 digits.
    static const QRegularExpression alfanumerico(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
    // Tested before the digits-only loop below, which would return a CNPJ with letters
    // unformatted.
    if (empresa && alfanumerico.match(d).hasMatch())
        return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
    for (QChar c : d)
        if (!c.isDigit())
            return d;
    const int width = empresa ? 14 : 11;
    if (d.isEmpty() || d.size() > width)
        return d;
    // Brings back lost leading zeros: for a person, "1234567890" becomes "01234567890" and then
    // "012.345.678-90".
    const QString v = d.rightJustified(width, QLatin1Char('0'));
    if (empresa)
        return QStringLiteral("%1.%2.%3/%4-%5").arg(v.mid(0, 2), v.mid(2, 3), v.mid(5, 3), v.mid(8, 4), v.mid(12, 2));
    return QStringLiteral("%1.%2.%3-%4").arg(v.mid(0, 3), v.mid(3, 3), v.mid(6, 3), v.mid(9, 2));
}

QString fileNameOnly(const QString &path)
{
    // With no separator both searches give -1, so cut + 1 is 0 and the whole path is kept.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

}   // namespace suite::custody_text
