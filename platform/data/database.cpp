// Connections: the registry queries find theirs in, opening, transactions.

#include "platform/data/query_p.h"

namespace kdata {

namespace {

// Every Database of the process, oldest first: queries find theirs by alias.
std::vector<Database *> &registry()
{
    static auto *list = new std::vector<Database *>;   // outlives static destruction
    return *list;
}

}   // namespace

Database::Database(QObject *owner) : QObject(owner), d(std::make_unique<Impl>()) { registry().push_back(this); }

Database::~Database()
{
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    try {
        close();
    } catch (...) {
        // A failing close must not escape a destructor.
    }
}

QString Database::databaseName() const { return d->alias; }

void Database::setDatabaseName(const QString &alias)
{
    if (connected() && !sameName(alias, d->alias))
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->alias = alias;
}

Database *Database::findByAlias(const QString &alias)
{
    // The host and the plug-in may both name their connection "Data_Base" on one
    // session; a connected one wins, the newest first.
    const auto &r = registry();
    Database *fallback = nullptr;
    for (auto it = r.rbegin(); it != r.rend(); ++it) {
        Database *db = *it;
        if (alias.isEmpty() || !sameName(db->d->alias, alias))
            continue;
        if (db->connected())
            return db;
        if (!fallback)
            fallback = db;
    }
    return fallback;
}

QStringList Database::params() const { return d->params; }

void Database::setParams(const QStringList &lines)
{
    if (connected())
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->params = lines;
}

QString Database::param(const QString &name) const
{
    for (const QString &line : d->params) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        if (sameName(key.trimmed(), name.trimmed()))
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

void Database::attach(void *sessionHandle)
{
    if (!sessionHandle)
        throw DataError(QStringLiteral("Invalid database handle"));
    if (connected())
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->session = kdb::Session::fromHandle(sessionHandle);
    d->attached = true;
}

void Database::detach()
{
    if (!d->attached)
        return;
    closeDataSets();
    d->session = nullptr;
    d->attached = false;
}

bool Database::isAttached() const { return d->attached; }

void Database::open()
{
    if (connected())
        return;
    const QString path = param(QStringLiteral("PATH")).trimmed();
    if (path.isEmpty())
        throw DataError(QStringLiteral("Database '%1' has no PATH parameter").arg(d->alias));
    d->owned = path == QLatin1String(":memory:") ? kdb::Session::openMemory()
        // a server database without the schemas gets them, as a new folder does
        : kdb::Session::isServerLocation(path)
        ? (kdb::Session::serverHasSchemas(path) ? kdb::Session::openServer(path) : kdb::Session::createServer(path))
        : kdb::Session::openFolder(path);
    d->session = d->owned.get();
    try {
        if (afterConnect)
            afterConnect(this);
    } catch (...) {
        // A connection whose set-up failed is not left half open.
        close();
        throw;
    }
}

void Database::close()
{
    closeDataSets();
    if (d->attached) {
        d->attached = false;
        d->session = nullptr;
        return;
    }
    d->session = nullptr;
    d->owned.reset();
}

bool Database::connected() const { return d->session != nullptr; }

kdb::Session *Database::session() const
{
    if (!d->session)
        throw DataError(QStringLiteral("Database '%1' is not connected").arg(d->alias));
    return d->session;
}

void Database::closeDataSets()
{
    const std::vector<Query *> open = d->open;
    for (Query *q : open)
        q->close();
    d->open.clear();
}

bool Database::inTransaction() const { return d->session && d->session->inTransaction(); }

void Database::startTransaction() { session()->begin(); }

void Database::commit() { session()->commit(); }

void Database::rollback()
{
    kdb::Session *s = session();
    // A rollback aborts half-read cursors of the session: read them to the end first.
    for (Database *db : registry()) {
        if (db->d->session != s)
            continue;
        for (Query *q : db->d->open) {
            try {
                q->d->fetchAll();
            } catch (const kdb::DbError &) {
                // The rollback matters more; that cursor reports its own failure later.
            }
        }
    }
    s->rollback();
}

void Query::Impl::detachFromDb()
{
    if (db) {
        auto &list = db->d->open;
        list.erase(std::remove(list.begin(), list.end(), q), list.end());
    }
    db = nullptr;
}

}   // namespace kdata
