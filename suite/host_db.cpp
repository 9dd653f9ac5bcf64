/*
 * Creates or opens the host's database, readies its session for a user and company, hands
 * connection parameters over as rows of KUVRA.KUVRA_SESSION, and runs SQL statements given as
 * text. A location is a server or a folder, and kdb::Session::isServerLocation picks the branch.
 * Hand-over rows are keyed by session id; a mark row naming the host process is written before
 * them, and the cleanup reads it to tell a running host's rows from leftovers.
 */
#include "suite/host_db.h"

#include "iface/erro_sessao.h"
#include "platform/data/transaction.h"
#include "platform/settings/role_password.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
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
bool isNewFolder(const QString &dir) { return kdb::Session::isNewFolder(dir); }
}   // namespace

QString systemUserName()
{
    // The account entry of the real user id wins over the environment, where LOGNAME comes before
    // USER; the fixed name at the end keeps the result from being empty.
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
        // Reached only while BANCO is empty: a database holding any bank, demo or not, is left as
        // it is.
        s->loadDemoData();
        return InitResult::DemoLoaded;
    }
    // An empty pw means none was set yet. The flag remembers that the password was made here,
    // since the failure path may remove only that one.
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
        // Without this a failed creation would leave a password file with no database to go with
        // it.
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
    // Only the default folder is created on demand; a folder named by the caller must already hold
    // a database, so a mistyped path ends in an error and not in a new base.
    if (isNewFolder(dir)) {
        if (!opt.dbDir.isEmpty())
            throw std::runtime_error(
                QStringLiteral("A pasta %1 não contém uma base de dados. Para criar uma base nova: "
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

// Each line is NAME=VALUE, the form writeHandOverRows splits. A server location goes through
// displayLocation and is not passed on as given.
QStringList handOverParameters(const HostOptions &opt)
{
    return {
        QStringLiteral("SERVER NAME=")
            + (opt.dbDir.isEmpty()                             ? defaultDatabaseFolder()
                   : kdb::Session::isServerLocation(opt.dbDir) ? kdb::Session::displayLocation(opt.dbDir)
                                                               : opt.dbDir),
        QStringLiteral("USER NAME=") + opt.user,
        QStringLiteral("LANGUAGE=") + QString::number(opt.language),
        QStringLiteral("DEFAULT COMPANY=") + QString::number(opt.company),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("MAX ROWS=-1"),
    };
}

namespace {

const char *const kHostMark = "*KUVRA*HOST";

// This process as "machine pid start": the start time tells a pid used again.
QString processMark(qint64 pid)
{
    // For a pid no longer running the file does not open, start stays empty and the text ends in a
    // blank, so it differs from a mark recorded with a start time.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QString start;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // the fields after the command name (which may hold blanks) in parentheses
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // f.at(0) is the third field of the stat file, the process state, so index 19 is the
        // twenty-second, the start time in clock ticks since boot.
        if (f.size() > 19)
            start = QString::fromLatin1(f.at(19));
    }
    return QStringLiteral("%1 %2 %3").arg(QSysInfo::machineHostName()).arg(pid).arg(start);
}

}   // namespace

void removeStaleHandOverRows(kdata::Database &hostDb)
{
    kdb::Session &s = *hostDb.session();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<qlonglong> stale;
    // The left join keeps sessions that have no mark, with a null C_VALUE, and DISTINCT folds a
    // session's parameter rows into one.
    auto st =
        s.prepare(QStringLiteral("SELECT DISTINCT R.SESSION_ID, M.C_VALUE, M.N_VALUE FROM KUVRA.KUVRA_SESSION R "
                                 "LEFT JOIN KUVRA.KUVRA_SESSION M ON M.SESSION_ID = R.SESSION_ID AND M.NAME = :MARK "
                                 "WHERE R.SESSION_ID IS NOT NULL"));
    st->bind(QStringLiteral("MARK"), QString::fromLatin1(kHostMark));
    while (st->step()) {
        const qlonglong id = st->value(0).toLongLong();
        const QStringList mark = st->value(1).toString().split(u' ');
        // A null mark splits into one part, not three, and counts as gone. On this machine the
        // mark is computed again: "pc 4211 98765" is gone once pid 4211 has ended or belongs to a
        // process with another start time. Another machine's pid cannot be looked up, so age
        // decides: 86400 seconds is kept, 86401 is not.
        bool gone;
        if (mark.size() != 3)
            gone = true;   // rows without the mark of a living host
        else if (mark.at(0) == QSysInfo::machineHostName())
            gone = processMark(mark.at(1).toLongLong()) != st->value(1).toString();
        else   // another machine's: its host took them within seconds, or died
            gone = now - st->value(2).toLongLong() > 24 * 3600;
        // This session's own rows stay whatever the mark says. Ids are only gathered here; the
        // reading statement is released before the deletes touch the same table.
        if (gone && id != s.sessionId())
            stale << id;
    }
    st.reset();
    for (const qlonglong id : stale)
        s.execute(QStringLiteral("DELETE FROM KUVRA.KUVRA_SESSION WHERE SESSION_ID = :ID"),
                  {{QStringLiteral("ID"), id}});
}

// Parameter rows stay, but without the mark another session's removeStaleHandOverRows will take
// any that remain for leftovers.
void removeHostMark(kdata::Database &hostDb)
{
    hostDb.session()->execute(QStringLiteral("DELETE FROM KUVRA.KUVRA_SESSION WHERE SESSION_ID = :ID AND NAME = :MARK"),
                              {{QStringLiteral("ID"), hostDb.session()->sessionId()},
                               {QStringLiteral("MARK"), QString::fromLatin1(kHostMark)}});
}

void writeHandOverRows(kdata::Database &hostDb, const QStringList &params)
{
    // the mark first: rows of a session without one are a dead host's
    hostDb.session()->execute(QStringLiteral("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) "
                                             "VALUES (:ID, :MARK, :HOST, :SINCE)"),
                              {{QStringLiteral("ID"), hostDb.session()->sessionId()},
                               {QStringLiteral("MARK"), QString::fromLatin1(kHostMark)},
                               {QStringLiteral("HOST"), processMark(::getpid())},
                               {QStringLiteral("SINCE"), QDateTime::currentSecsSinceEpoch()}});
    kdata::Query q;
    q.setDatabaseName(hostDb.databaseName());
    // Marked with this session, so that only this host's library takes them.
    q.setSql(QStringLiteral("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) "
                            "VALUES (:SESSION_ID, :NAME, :C_VALUE, :N_VALUE)"));
    q.paramByName(QStringLiteral("SESSION_ID")).setAsInteger(hostDb.session()->sessionId());
    int n = 0;
    for (const QString &line : params) {
        // The first '=' splits, so a value may hold more of them: "USER NAME=A=B" gives the name
        // "*BDE*USER NAME" and the value "A=B". A line without one becomes a name with a null
        // value. N_VALUE counts from 1 and keeps the order of the list.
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
        // The first statement that returns no rows settles the answer, and those after it are not
        // prepared here. An empty list counts as reading.
        for (const QString &sql : statements)
            reading = reading && hostDb.session()->prepare(sql)->returnsRows();
        kdata::Transaction transacao(hostDb, kdata::Transaction::Ends::Own,
                                     reading ? kdata::Transaction::Work::Reads : kdata::Transaction::Work::Writes);
        for (const QString &sql : statements) {
            kdata::Query q;
            q.setDatabaseName(hostDb.databaseName());
            q.setSql(sql);
            // Prepared only to learn whether rows come back; q does the running.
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
        // One transaction spans the whole list, so this is reached only when every statement
        // succeeded.
        transacao.commit();
        out.flush();
        return 0;
    } catch (const std::exception &e) {
        // Rows of earlier statements may already be printed; flushing puts them ahead of the
        // message when both streams share a terminal.
        out.flush();
        std::fprintf(stderr, "%s\n", kuvra::comExplicacao(QString::fromUtf8(e.what())).toLocal8Bit().constData());
        return 1;
    }
}

}   // namespace suite
