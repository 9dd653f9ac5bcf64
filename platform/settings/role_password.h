#pragma once
// The password of the database role KUVRA_USER is a setting, never part of the
// code or the repository, kept per database: each folder and each server has
// its own. It comes from the environment (KUVRA_ROLE_PASSWORD, for whatever
// database is opened) or from a file that only its owner can read: the one
// named by KUVRA_ROLE_PASSWORD_FILE, or by default the database's own file
// $XDG_CONFIG_HOME/kuvra/role-passwords/<database> (~/.config/...). The single
// file ~/.config/kuvra/role-password of earlier versions still serves a
// database that has no file of its own. It is never logged or shown.

#include "platform/db/session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksettings {

// How a database is named to the user: a server's URI without its password.
inline QString shownLocation(const QString &location)
{
    return kdb::Session::isServerLocation(location) ? kdb::Session::displayLocation(location) : location;
}

// One name per database whatever way it was written: the server's URI without
// its password, or the folder's real path.
inline QString rolePasswordKey(const QString &location)
{
    if (kdb::Session::isServerLocation(location))
        return kdb::Session::displayLocation(location);
    const QFileInfo fi(location);
    if (fi.exists())
        return fi.canonicalFilePath();
    const QFileInfo parent(fi.absolutePath());
    return parent.exists() ? parent.canonicalFilePath() + QLatin1Char('/') + fi.fileName()
                           : QDir::cleanPath(fi.absoluteFilePath());
}

inline QString legacyRolePasswordFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kuvra/role-password");
}

// The file that holds the password of the database at location.
inline QString rolePasswordFile(const QString &location)
{
    const QByteArray env = qgetenv("KUVRA_ROLE_PASSWORD_FILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // readable, and distinct even where two names read alike
    const QString key = rolePasswordKey(location);
    QString name;
    for (const QChar c : key)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : (c == u'.' || c == u'-' || c == u'@') ? c : QChar(u'_');
    while (name.startsWith(u'_') || name.startsWith(u'.'))
        name.remove(0, 1);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kuvra/role-passwords/") + name.right(80) + QLatin1Char('-') + hash;
}

namespace detail {
// Empty when the file does not exist. Throws when others could read it.
inline QString readOwnerOnly(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if ((st.st_mode & 077) != 0 || st.st_uid != ::getuid())
        throw std::runtime_error(("O arquivo da senha do papel deve pertencer ao usuário e ser legível somente por ele "
                                  "(chmod 600): "
                                  + path)
                                     .toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Não foi possível ler o arquivo da senha do papel: " + path).toStdString());
    return QString::fromUtf8(f.readAll()).trimmed();
}
}   // namespace detail

// Where the password of the database at location comes from, as the user reads
// it; empty when no setting exists.
inline QString rolePasswordSource(const QString &location)
{
    if (!qEnvironmentVariableIsEmpty("KUVRA_ROLE_PASSWORD"))
        return QStringLiteral("a variável de ambiente KUVRA_ROLE_PASSWORD");
    const QString own = rolePasswordFile(location);
    if (QFileInfo::exists(own))
        return QStringLiteral("o arquivo ") + own;
    if (qEnvironmentVariableIsEmpty("KUVRA_ROLE_PASSWORD_FILE") && QFileInfo::exists(legacyRolePasswordFile()))
        return QStringLiteral("o arquivo ") + legacyRolePasswordFile();
    return QString();
}

// Empty when no setting exists. Throws when the file exists but others could read it.
inline QString rolePassword(const QString &location)
{
    const QByteArray env = qgetenv("KUVRA_ROLE_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env).trimmed();
    const QString own = detail::readOwnerOnly(rolePasswordFile(location));
    if (!own.isEmpty() || !qEnvironmentVariableIsEmpty("KUVRA_ROLE_PASSWORD_FILE"))
        return own;
    return detail::readOwnerOnly(legacyRolePasswordFile());
}

// The setting, or a failure that says which one is missing and how to give it.
inline QString requiredRolePassword(const QString &location)
{
    const QString pw = rolePassword(location);
    if (pw.isEmpty())
        throw std::runtime_error(
            (QStringLiteral("A senha do papel KUVRA_USER da base de dados %1 não está configurada. Grave a senha "
                            "desta base no arquivo %2 (legível somente pelo dono: chmod 600) ou defina a variável "
                            "de ambiente KUVRA_ROLE_PASSWORD. Quem criou a base com init tem a senha no arquivo "
                            "correspondente do seu usuário.")
                 .arg(shownLocation(location), rolePasswordFile(location)))
                .toStdString());
    return pw;
}

// What a user reads when the setting does not open this database.
inline QString wrongRolePasswordText(const QString &location)
{
    QString source = rolePasswordSource(location);
    return QStringLiteral("A senha do papel KUVRA_USER configurada (%1) não corresponde à base de dados %2. Cada "
                          "base tem a sua senha: grave a senha desta base no arquivo %3 (legível somente pelo dono).")
        .arg(source.isEmpty() ? QStringLiteral("nenhuma") : source, shownLocation(location),
             rolePasswordFile(location));
}

// SET ROLE with the setting of the database at location; a wrong one is told
// in Portuguese, with the database's own text beside it.
inline void enableKuvraRole(kdb::Session &s, const QString &location)
{
    const QString pw = requiredRolePassword(location);
    try {
        s.enableRole(QStringLiteral("KUVRA_USER"), pw);
    } catch (const kdb::DbError &e) {
        if (e.code() != 1979)
            throw;
        throw std::runtime_error(
            (wrongRolePasswordText(location) + QLatin1Char('\n') + QString::fromUtf8(e.what())).toStdString());
    }
}

// A new password of 29 upper-case letters and digits, stored in the owner-only
// file. Written beside, synced and renamed into place: a full disk leaves no
// empty or partial file behind, and fails here.
inline QString createRolePassword(const QString &location)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString pw;
    for (int i = 0; i < 29; ++i)
        pw += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    const QString path = rolePasswordFile(location);
    const QString folder = QFileInfo(path).absolutePath();
    {
        const mode_t old = ::umask(077);   // folders made here are the owner's only
        QDir().mkpath(folder);
        ::umask(old);
    }
    const auto failed = [&](int err) {
        const QString why = err == ENOSPC || err == EFBIG || err == EDQUOT
            ? QStringLiteral("não há espaço: disco cheio ou limite de tamanho de arquivo atingido")
            : err == EACCES || err == EROFS ? QStringLiteral("sem permissão de gravação na pasta")
                                            : QString::fromLocal8Bit(std::strerror(err));
        return std::runtime_error(
            ("Não foi possível gravar o arquivo da senha do papel " + path + ": " + why).toStdString());
    };
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());   // created 0600
    if (fd < 0)
        throw failed(errno);
    const QByteArray bytes = pw.toUtf8();
    qsizetype done = 0;
    int err = 0;
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            err = errno;
        else if (n == 0)
            err = ENOSPC;
    }
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        throw failed(err);
    }
    // the rename itself must reach the disk
    const int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        err = ::fsync(dfd) != 0 ? errno : 0;
        ::close(dfd);
        if (err != 0) {
            ::unlink(QFile::encodeName(path).constData());
            throw failed(err);
        }
    }
    return pw;
}

}   // namespace ksettings
