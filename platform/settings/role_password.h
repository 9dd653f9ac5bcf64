#pragma once
// The password of the database role KUVRA_USER is a setting, never part of the
// code or the repository. It comes from the environment (KUVRA_ROLE_PASSWORD) or
// from a file that only its owner can read (KUVRA_ROLE_PASSWORD_FILE, by default
// $XDG_CONFIG_HOME/kuvra/role-password, i.e. ~/.config/kuvra/role-password).
// It is never logged or shown.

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

inline QString rolePasswordFile()
{
    const QByteArray env = qgetenv("KUVRA_ROLE_PASSWORD_FILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/kuvra/role-password");
}

// Empty when no setting exists. Throws when the file exists but others could read it.
inline QString rolePassword()
{
    const QByteArray env = qgetenv("KUVRA_ROLE_PASSWORD");
    if (!env.isEmpty())
        return QString::fromUtf8(env).trimmed();
    const QString path = rolePasswordFile();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if ((st.st_mode & 077) != 0 || st.st_uid != ::getuid())
        throw std::runtime_error(("O arquivo da senha do papel deve pertencer ao usuário e ser legível somente por ele: "
                                  + path).toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Não foi possível ler o arquivo da senha do papel: " + path).toStdString());
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The setting, or a failure that says where to give it.
inline QString requiredRolePassword()
{
    const QString pw = rolePassword();
    if (pw.isEmpty())
        throw std::runtime_error(("A senha do papel KUVRA_USER não está configurada: defina a variável de ambiente "
                                  "KUVRA_ROLE_PASSWORD ou grave a senha no arquivo " + rolePasswordFile()
                                  + " (indicado por KUVRA_ROLE_PASSWORD_FILE; somente o dono pode ler).").toStdString());
    return pw;
}

// A new password of 29 upper-case letters and digits, stored in the owner-only
// file. Written beside, synced and renamed into place: a full disk leaves no
// empty or partial file behind, and fails here.
inline QString createRolePassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString pw;
    for (int i = 0; i < 29; ++i)
        pw += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    const QString path = rolePasswordFile();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const auto failed = [&](int err) {
        const QString why = err == ENOSPC || err == EFBIG || err == EDQUOT
                                ? QStringLiteral("não há espaço: disco cheio ou limite de tamanho de arquivo atingido")
                            : err == EACCES || err == EROFS ? QStringLiteral("sem permissão de gravação na pasta")
                                                            : QString::fromLocal8Bit(std::strerror(err));
        return std::runtime_error(("Não foi possível gravar o arquivo da senha do papel " + path + ": " + why).toStdString());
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

}  // namespace ksettings
