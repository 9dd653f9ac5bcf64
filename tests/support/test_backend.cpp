/*
 * Picks the backend from the environment and hands out sessions and fresh locations on it. New
 * locations come from one process-wide registry, which creates a numbered database on the cluster
 * or a temporary folder and removes them when the process exits normally. Server maintenance goes
 * through short libpq connections, one for each statement, apart from the sessions under test.
 * Functions given a location go by its kind, not by the environment, so one process can use both
 * backends.
 */
#include "tests/support/test_backend.h"

#include <QDir>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace kdbtest {

namespace {

// The maintenance URI of the test cluster; a server test without one is a
// broken set-up, not a test to skip.
QString clusterUri()
{
    const QString uri = qEnvironmentVariable("KUVRA_TEST_PG");
    if (uri.isEmpty())
        throw std::runtime_error("KUVRA_TEST_BACKEND=postgresql, but KUVRA_TEST_PG (the libpq URI of the test "
                                 "cluster's maintenance database) is not set");
    return uri;
}

// The same URI with another database name (the path after the authority).
QString withDatabase(const QString &uri, const QString &name)
{
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    if (scheme < 0)
        throw std::runtime_error("KUVRA_TEST_PG is not a postgresql:// URI: " + uri.toStdString());
    const qsizetype start = scheme + 3;
    qsizetype query = uri.indexOf(u'?', start);
    if (query < 0)
        query = uri.size();
    qsizetype slash = uri.indexOf(u'/', start);
    if (slash < 0 || slash > query)
        slash = query;
    return uri.left(slash) + u'/' + name + uri.mid(query);
}

// Runs sql on the database at uri; the first value of its first row, if any.
QString runOn(const QString &uri, const QString &sql, const std::vector<QByteArray> &params = {})
{
    PGconn *c = PQconnectdb(uri.toUtf8().constData());
    PQsetNoticeProcessor(
        c, [](void *, const char *) {}, nullptr);   // "does not exist, skipping"
    // Errors are kept here and thrown at the end, after the result and the connection have been
    // freed.
    std::string failure;
    QString value;
    if (PQstatus(c) != CONNECTION_OK) {
        failure = "cannot reach the test cluster: " + std::string(PQerrorMessage(c));
    } else {
        // Holds pointers into params, which go to the server as zero-terminated text.
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r =
            PQexecParams(c, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        // A statement without rows is a success too; it leaves value empty, as do a NULL and an
        // empty result.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            failure = sql.toStdString() + ": " + PQresultErrorMessage(r);
        else if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            value = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    PQfinish(c);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return value;
}

void runOnCluster(const QString &sql) { runOn(clusterUri(), sql); }

// The databases this process made; dropped when it ends. A child made by fork
// that exits normally must not drop its parent's databases.
class Made {
public:
    // Built on first use and destroyed at normal exit, which is when the databases are dropped.
    static Made &instance()
    {
        static Made m;
        return m;
    }
    QString newDatabase()
    {
        std::lock_guard lock(mutex_);
        // Process id and counter keep names apart between test programs running at once: process
        // 4321 makes kdbt_4321_1, then kdbt_4321_2.
        const QString name = QStringLiteral("kdbt_%1_%2").arg(::getpid()).arg(++count_);
        // A name left by a dead process of the same id is stale.
        runOnCluster(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        runOnCluster(QStringLiteral("CREATE DATABASE %1").arg(name));
        // Noted only once the database exists, so a failed CREATE leaves nothing to drop.
        names_.push_back(name);
        return withDatabase(clusterUri(), name);
    }
    QString newFolder()
    {
        std::lock_guard lock(mutex_);
        folders_.push_back(std::make_unique<QTemporaryDir>());
        if (!folders_.back()->isValid())
            throw std::runtime_error("no temporary folder: " + folders_.back()->errorString().toStdString());
        // Only the folder around it is made; "db" itself does not exist yet, as newLocation()
        // promises.
        return folders_.back()->filePath(QStringLiteral("db"));
    }
    ~Made()
    {
        // A forked child holds a copy of this object. It must also keep its copies of the folder
        // objects from deleting the parent's files.
        if (::getpid() != owner_) {
            for (auto &f : folders_)
                f->setAutoRemove(false);
            return;
        }
        for (const QString &name : names_) {
            // An exception must not leave a destructor, and one failed drop should not keep the
            // others from being tried.
            try {
                runOnCluster(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
            } catch (const std::exception &e) {
                fprintf(stderr, "test database %s left behind: %s\n", qPrintable(name), e.what());
            }
        }
    }

private:
    // The process that first used the registry, which need not be the one that started the
    // program.
    const pid_t owner_ = ::getpid();
    std::mutex mutex_;
    int count_ = 0;
    std::vector<QString> names_;
    std::vector<std::unique_ptr<QTemporaryDir>> folders_;
};

}   // namespace

bool onServer()
{
    // Case does not matter; unset or any other value means the embedded database.
    return qEnvironmentVariable("KUVRA_TEST_BACKEND").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

std::unique_ptr<kdb::Session> openSession()
{
    if (!onServer())
        return kdb::Session::openMemory();
    return kdb::Session::createServer(newLocation());
}

QString newLocation() { return onServer() ? Made::instance().newDatabase() : Made::instance().newFolder(); }

QString newServerLocation() { return Made::instance().newDatabase(); }

std::unique_ptr<kdb::Session> openAt(const QString &location, kdb::FolderCreation creation)
{
    // openFolder takes the creation mode itself; for a server the choice is made below.
    if (!kdb::Session::isServerLocation(location))
        return kdb::Session::openFolder(location, creation);
    // A database from newLocation() exists but is empty, so the presence of the schemas decides
    // whether it is new. Without IfNew it is opened as it is.
    if (creation == kdb::FolderCreation::IfNew && !kdb::Session::serverHasSchemas(location))
        return kdb::Session::createServer(location);
    return kdb::Session::openServer(location);
}

std::unique_ptr<kdb::Session> createAt(const QString &location, const std::function<void(kdb::Session &)> &setUp)
{
    return kdb::Session::isServerLocation(location) ? kdb::Session::createServer(location, setUp)
                                                    : kdb::Session::createFolder(location, setUp);
}

qlonglong lastNumber(kdb::Session &s, const char *schema, const char *sequence)
{
    // the layer's own view of its sequences, on either backend
    const QByteArray sql = QByteArray("SELECT LAST_NUMBER FROM ") + schema + ".KDB_SEQUENCE WHERE SEQUENCE_NAME = ?";
    sqlite3_stmt *st = nullptr;
    // Stays -1 if the statement cannot be prepared or finds no row, and both end in the exception
    // below.
    qlonglong v = -1;
    if (sqlite3_prepare_v2(s.raw(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, sequence, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    if (v < 0)
        throw std::runtime_error(std::string("no sequence ") + schema + "." + sequence);
    return v;
}

void runOnServer(kdb::Session &s, const QString &sql)
{
    if (!s.isServer())
        throw std::runtime_error("not a session on a server");
    // Runs on a separate connection, so it does not see what the session has not yet committed.
    // Any value returned is dropped.
    runOn(s.location(), sql);
}

}   // namespace kdbtest
