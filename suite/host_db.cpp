#include "suite/host_db.h"

#include "host/erro_sessao.h"
#include "platform/settings/role_password.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace suite {

QString defaultDatabaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kuvra/demo");
}

namespace {
bool isNewFolder(const QString &dir)
{
    const QFileInfo fi(dir);
    return !fi.exists() || (fi.isDir() && QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}
}  // namespace

QString systemUserName()
{
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    for (const char *env : {"LOGNAME", "USER"})
        if (!qEnvironmentVariableIsEmpty(env))
            return QString::fromLocal8Bit(qgetenv(env));
    return QStringLiteral("KUVRA");
}

InitResult initDatabase(const QString &dir, bool demo)
{
    // the setting is read first: a refused password file leaves nothing behind
    QString pw = ksettings::rolePassword(dir);
    const bool server = kdb::Session::isServerLocation(dir);
    if (server ? kdb::Session::serverHasSchemas(dir) : !isNewFolder(dir)) {
        auto s = server ? kdb::Session::openServer(dir) : kdb::Session::openFolder(dir, kdb::FolderCreation::Never);
        ksettings::enableKuvraRole(*s, dir);
        if (!demo)
            return InitResult::Checked;
        // a second init --demo finds its own banks: nothing to do
        if (s->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO")).toLongLong() > 0)
            return InitResult::DemoNotLoaded;
        s->loadDemoData();
        return InitResult::DemoLoaded;
    }
    const bool madePassword = pw.isEmpty();
    if (madePassword)
        pw = ksettings::createRolePassword(dir);
    const auto setUp = [&](kdb::Session &s) {
        s.setRolePassword(QStringLiteral("KUVRA_USER"), pw);
        if (demo)
            s.loadDemoData();
    };
    try {
        if (server)
            kdb::Session::createServer(dir, setUp);
        else
            kdb::Session::createFolder(dir, setUp);
    } catch (...) {
        if (madePassword)
            QFile::remove(ksettings::rolePasswordFile(dir));
        throw;
    }
    return InitResult::Created;
}

std::unique_ptr<kdb::Session> openHostDatabase(const HostOptions &opt, bool demoWhenNew)
{
    const QString dir = opt.dbDir.isEmpty() ? defaultDatabaseFolder() : opt.dbDir;
    if (kdb::Session::isServerLocation(dir)) {
        auto s = kdb::Session::openServer(dir);
        s->setUserName(opt.user);
        return s;
    }
    if (isNewFolder(dir)) {
        if (!opt.dbDir.isEmpty())
            throw std::runtime_error(QStringLiteral("A pasta %1 não contém uma base de dados. Para criar uma base nova: "
                                                    "kuvra-host --db %1 init")
                                         .arg(dir)
                                         .toStdString());
        initDatabase(dir, demoWhenNew);
    }
    auto s = kdb::Session::openFolder(dir, kdb::FolderCreation::Never);
    s->setUserName(opt.user);
    return s;
}

void enableRoleAndCompany(kdata::Database &hostDb, int company)
{
    // the password goes to the session directly, never into statement text
    ksettings::enableKuvraRole(*hostDb.session(), hostDb.session()->location());
    kdata::Query q;
    q.setDatabaseName(hostDb.databaseName());
    q.setSql(QStringLiteral("BEGIN KUVRA.SET_NLS_PARAMETERS; END;"));
    q.execSql();
    q.setSql(QStringLiteral("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
}

QStringList handOverParameters(const HostOptions &opt)
{
    return {
        QStringLiteral("SERVER NAME=")
            + (opt.dbDir.isEmpty() ? defaultDatabaseFolder()
                                   : kdb::Session::isServerLocation(opt.dbDir) ? kdb::Session::displayLocation(opt.dbDir) : opt.dbDir),
        QStringLiteral("USER NAME=") + opt.user,
        QStringLiteral("LANGUAGE=") + QString::number(opt.language),
        QStringLiteral("DEFAULT COMPANY=") + QString::number(opt.company),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("MAX ROWS=-1"),
    };
}

void writeHandOverRows(kdata::Database &hostDb, const QStringList &params)
{
    kdata::Query q;
    q.setDatabaseName(hostDb.databaseName());
    // Marked with this session, so that only this host's library takes them.
    q.setSql(QStringLiteral("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) "
                            "VALUES (:SESSION_ID, :NAME, :C_VALUE, :N_VALUE)"));
    q.paramByName(QStringLiteral("SESSION_ID")).setAsInteger(hostDb.session()->sessionId());
    int n = 0;
    for (const QString &line : params) {
        const int eq = line.indexOf(QLatin1Char('='));
        q.paramByName(QStringLiteral("NAME")).setAsString(QStringLiteral("*BDE*") + line.left(eq));
        q.paramByName(QStringLiteral("C_VALUE")).setAsString(eq < 0 ? QString() : line.mid(eq + 1));
        q.paramByName(QStringLiteral("N_VALUE")).setAsInteger(++n);
        q.execSql();
    }
}

int runSqlCommand(kdata::Database &hostDb, const QStringList &statements)
{
    QTextStream out(stdout);
    try {
        // statements that only read take no write lock
        bool reading = true;
        for (const QString &sql : statements)
            reading = reading && hostDb.session()->prepare(sql)->returnsRows();
        if (reading)
            hostDb.session()->beginRead();
        else
            hostDb.startTransaction();
        for (const QString &sql : statements) {
            kdata::Query q;
            q.setDatabaseName(hostDb.databaseName());
            q.setSql(sql);
            auto st = hostDb.session()->prepare(sql);
            if (st->returnsRows()) {
                q.open();
                out << q.fieldNames().join(QLatin1Char('\t')) << '\n';
                for (q.first(); !q.eof(); q.next()) {
                    QStringList cells;
                    for (int i = 0; i < q.fieldCount(); ++i)
                        cells << q.field(i).asString();
                    out << cells.join(QLatin1Char('\t')) << '\n';
                }
            } else {
                q.execSql();
            }
        }
        hostDb.commit();
        out.flush();
        return 0;
    } catch (const std::exception &e) {
        out.flush();
        if (hostDb.connected() && hostDb.inTransaction())
            hostDb.rollback();
        std::fprintf(stderr, "%s\n", kuvra::comExplicacao(QString::fromUtf8(e.what())).toLocal8Bit().constData());
        return 1;
    }
}

}  // namespace suite
