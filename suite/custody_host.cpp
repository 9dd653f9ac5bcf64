/*
 * Gives the custody code its connection, clock, user name and failure messages. The connection is
 * looked up by alias on each call, so it must be registered under kHostAlias first; hostServerTime
 * and hostUser go through the same lookup. report shows an exception that escaped an action and
 * uses the current Action to tell a lost connection once.
 */
#include "suite/custody_host.h"

#include "iface/erro_sessao.h"
#include "platform/db/session.h"
#include "platform/ui/msgbox.h"

#include <QPushButton>

namespace suite {

namespace custody_host {

kdata::Database &hostDb()
{
    kdata::Database *db = kdata::Database::findByAlias(QString::fromLatin1(kHostAlias));
    if (!db)
        throw kdata::DataError(QStringLiteral("Conexão do host não encontrada"));
    return *db;
}

void prepare(kdata::Query &q, const char *sql)
{
    q.setDatabaseName(QString::fromLatin1(kHostAlias));
    q.setSql(QString::fromUtf8(sql));
}

// failure must hold an exception, since rethrowing a null pointer is undefined. Anything outside
// std::exception gives an empty text.
QString textOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

void report(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const kdata::Abort &) {
    } catch (const std::exception &ex) {
        const QString raw = QString::fromUtf8(ex.what());
        // Without a current Action there is nowhere to note the loss, so each one is shown.
        if (kuvra::conexaoPerdida(raw) && Action::current) {
            if (Action::current->lostShown)
                return;
            Action::current->lostShown = true;
        }
        kui::messageBox(kuvra::comExplicacao(raw), kui::MsgKind::Error, kui::mbOK);
    }
}

QPushButton *newButton(const QString &caption, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}   // namespace custody_host

QDateTime hostServerTime()
{
    const QVariant v = custody_host::hostDb().session()->scalar(QStringLiteral("SELECT SYSDATE FROM DUAL"));
    const QDateTime t = v.toDateTime();
    // Falls back to this machine's clock when the answer is no valid date.
    return t.isValid() ? t : QDateTime::currentDateTime();
}

QString hostUser()
{
    QString u = custody_host::hostDb().session()->userName();
    for (const char *env : {"USER", "LOGNAME"})
        if (u.isEmpty())
            u = QString::fromLocal8Bit(qgetenv(env));
    return u.isEmpty() ? QStringLiteral("KUVRA") : u;
}

}   // namespace suite
