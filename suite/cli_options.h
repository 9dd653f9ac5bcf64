#pragma once
// What the host's commands share: a line on standard error, and "--name value"
// pairs (plus lone flags) read from the words after a command's name.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace suite {

// Text from outside as a terminal shows it harmlessly: control characters
// (escape sequences among them) as \xNN; line ends and tabs of our own stay.
inline QString visible(const QString &text, bool keepLines = false)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
        if (control && !(keepLines && (u == u'\n' || u == u'\t')))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

inline void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", visible(text, true).toLocal8Bit().constData());
    std::fflush(stderr);
}

// False (with a message and the usage) for anything that is not a known option,
// and for an option given twice.
inline bool parseOptions(const QStringList &args, const QStringList &known, const QString &usage,
                         QHash<QString, QString> &out, const QStringList &flags = {})
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // "--lote 3 --lote 4" would send one of them without a word
        if (out.contains(a) && (flags.contains(a) || known.contains(a))) {
            err(QStringLiteral("Opção repetida: %1 (informe-a uma só vez)").arg(a));
            err(usage);
            return false;
        }
        if (flags.contains(a)) {
            out.insert(a, QStringLiteral("1"));
            continue;
        }
        if (!known.contains(a) || i + 1 >= args.size()) {
            err(known.contains(a) ? QStringLiteral("Falta o valor de %1").arg(a)
                                  : QStringLiteral("Opção desconhecida: %1").arg(a));
            err(usage);
            return false;
        }
        out.insert(a, args.at(++i));
    }
    return true;
}

}   // namespace suite
