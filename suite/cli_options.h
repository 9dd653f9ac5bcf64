#pragma once
// What the host's commands share: a line on standard error, and "--name value"
// pairs (plus lone flags) read from the words after a command's name.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace suite {

inline void err(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// False (with a message and the usage) for anything that is not a known option.
inline bool parseOptions(const QStringList &args, const QStringList &known, const QString &usage,
                         QHash<QString, QString> &out, const QStringList &flags = {})
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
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

}  // namespace suite
