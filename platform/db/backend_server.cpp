#include "platform/db/backend.h"

#include "platform/db/engine.h"
#include "platform/db/pgbackend.h"
#include "platform/db/pgnative.h"
#include "platform/db/pgrole.h"
#include "platform/db/pgschema.h"
#include "platform/db/tokenizer.h"

#include <sqlite3.h>

namespace kdb {

using namespace engine;

namespace {

// A statement that writes runs on the server in a transaction of its own, or under a
// savepoint inside the session's: a failure undoes it alone.
struct ServerWork {
    pg::Server *srv;
    bool own = false, savepoint = false, finished = false;
    explicit ServerWork(pg::Server *server) : srv(server)
    {
        if (srv->inTransaction()) {
            srv->savepoint();
            savepoint = true;
        } else {
            srv->begin();
            own = true;
        }
    }
    void finish()
    {
        finished = true;
        if (own)
            srv->commit();
        else
            srv->release();
    }
    ~ServerWork()
    {
        if (finished) return;
        if (own)
            srv->rollback();
        else
            srv->rollbackToSavepoint();
    }
};

// The columns "INSERT INTO t (a, b, ...)" names, upper case; "*" when it gives every column.
QStringList insertColumnsOf(const QString &sql)
{
    QStringList cols;
    const std::vector<sql::Token> all = sql::tokenize(sql);
    std::vector<const sql::Token *> t;
    for (const sql::Token &k : all)
        if (k.significant()) t.push_back(&k);
    size_t i = 0;
    if (t.size() < 4 || !t[0]->isWord("INSERT") || !t[1]->isWord("INTO")) return cols;
    i = 3;
    while (i + 1 < t.size() && t[i]->isOp(".")) i += 2;
    if (i >= t.size() || !t[i]->isOp("(")) return {QStringLiteral("*")};   // every column, in order
    for (++i; i < t.size() && !t[i]->isOp(")"); ++i)
        if (!t[i]->isOp(",")) cols << (t[i]->kind == sql::Tok::Quoted ? t[i]->text : t[i]->text.toUpper());
    return cols;
}

// What the server needs to know of the statement running: the table an UPDATE or
// DELETE writes (its scan locks the rows it reads), the columns an INSERT names.
struct LockTarget {
    pg::Server *srv;
    QString before;
    const QStringList *beforeColumns = nullptr;
    QStringList columns;
    LockTarget(pg::Server *server, const QString &verb, const QString &table, const QString &sql) : srv(server)
    {
        before = srv->lockTarget;
        beforeColumns = srv->insertColumns;
        srv->lockTarget = verb == QLatin1String("UPDATE") || verb == QLatin1String("DELETE") ? table : QString();
        if (verb == QLatin1String("INSERT")) {
            columns = insertColumnsOf(sql);
            srv->insertColumns = columns.isEmpty() ? nullptr : &columns;
        }
    }
    ~LockTarget()
    {
        srv->lockTarget = before;
        srv->insertColumns = beforeColumns;
    }
};

constexpr qlonglong kSchemaLock = 0x4b44425343484d41;   // the advisory lock of installs and migrations

// The server's side of a schema file or step (its views belong to the engine).
void runOnServer(pg::Server &server, const QString &schema, const QString &text)
{
    for (const QString &stmt : pg::convertSchemaFile(schema, text).server) server.command(stmt.toUtf8());
}

int serverVersion(pg::Server &server, const QString &schema)
{
    pg::Result r = server.command(
        QStringLiteral("SELECT to_regclass('%1.kdb_schema_version') IS NOT NULL").arg(schema.toLower()).toUtf8());
    if (r.text(0, 0) != QLatin1String("t")) return 0;
    pg::Result v = server.command(
        QStringLiteral("SELECT coalesce(max(version), 0) FROM %1.kdb_schema_version").arg(schema.toLower()).toUtf8());
    return v.text(0, 0).toInt();
}

// The engine's objects of the schema files and their steps (views over the server's
// tables), made anew by every session: "SCHEMA\x1fstatement".
QStringList engineStatements()
{
    QStringList out;
    auto add = [&](const QString &schema, const QString &text) {
        for (const QString &stmt : pg::convertSchemaFile(schema, text).engine) out << schema + QChar(0x1f) + stmt;
    };
    for (size_t i = 0; i < std::size(kSchemas); ++i) {
        const QString schema = QLatin1String(kSchemas[i]);
        add(schema, readResource(QStringLiteral(":/kdb/schema/%1.sql").arg(QLatin1String(kSchemaFiles[i]))));
        for (const auto &[step, path] : migrations(kSchemaFiles[i])) add(schema, readResource(path));
    }
    return out;
}

QString missingSchemas(const QStringList &present)
{
    QStringList missing;
    for (const char *k : kSchemas)
        if (!present.contains(QString::fromLatin1(k).toLower())) missing << QLatin1String(k);
    return missing.join(QLatin1String(", "));
}

}   // namespace

ServerBackend::ServerBackend(const QString &uri) : server_(std::make_unique<pg::Server>(uri)) {}
ServerBackend::~ServerBackend() = default;

QString ServerBackend::location() const { return server_->display; }

std::unique_ptr<ServerBackend> ServerBackend::open(const QString &uri)
{
    std::unique_ptr<ServerBackend> b(new ServerBackend(uri));
    pg::Server &server = *b->server_;
    const QStringList present = server.schemasPresent();
    if (present.isEmpty())
        throw DbError(1157,
                      QStringLiteral("a base %1 não tem os esquemas deste sistema: crie-os com \"kuvra-host --db "
                                     "<URI> init\"; nada foi criado")
                          .arg(server.display));
    if (present.size() < int(std::size(kSchemas)))
        throw DbError(1157,
                      QStringLiteral("a base %1 está incompleta: falta o esquema %2; a base não foi aberta")
                          .arg(server.display, missingSchemas(present)));
    server.begin();
    try {
        b->installOrMigrate(false);
        server.commit();
    } catch (...) {
        server.rollback();
        throw;
    }
    return b;
}

std::unique_ptr<ServerBackend> ServerBackend::create(const QString &uri)
{
    std::unique_ptr<ServerBackend> b(new ServerBackend(uri));
    pg::Server &server = *b->server_;
    server.begin();
    try {
        server.command("SELECT pg_advisory_xact_lock(" + QByteArray::number(kSchemaLock) + ")");
        if (!server.schemasPresent().isEmpty())
            throw DbError(1157,
                          QStringLiteral("a base %1 já tem os esquemas deste sistema: a base de dados não foi criada")
                              .arg(server.display));
        b->installOrMigrate(true);
    } catch (...) {
        server.rollback();   // the server forgets the schemas made here
        throw;
    }
    return b;
}

bool ServerBackend::hasSchemas(const QString &uri)
{
    pg::Server server(uri);
    return !server.schemasPresent().isEmpty();
}

// Creates (install) or brings up to date the three schemas, inside the server's open
// transaction and under its advisory lock, so two hosts never migrate at once.
void ServerBackend::installOrMigrate(bool install)
{
    pg::Server &server = *server_;
    server.command("SELECT pg_advisory_xact_lock(" + QByteArray::number(kSchemaLock) + ")");
    bool changed = install;
    int lowest = -1;
    for (size_t i = 0; i < std::size(kSchemas); ++i) {
        const QString schema = QLatin1String(kSchemas[i]);
        int version = install ? 0 : serverVersion(server, schema);
        const QString text = readResource(QStringLiteral(":/kdb/schema/%1.sql").arg(QLatin1String(kSchemaFiles[i])));
        if (version == 0) {
            if (!install)
                throw DbError(
                    1157,
                    QStringLiteral("o esquema %1 da base %2 não tem a versão do esquema: não é uma base deste "
                                   "sistema ou está incompleto; a base não foi aberta")
                        .arg(schema, server.display));
            server.command(QStringLiteral("CREATE SCHEMA %1").arg(schema.toLower()).toUtf8());
            runOnServer(server, schema, text);
            server.command(QStringLiteral("CREATE TABLE %1.kdb_schema_version (version numeric(9) NOT NULL, "
                                          "applied timestamp(0) NOT NULL)")
                               .arg(schema.toLower())
                               .toUtf8());
            server.command(QStringLiteral("INSERT INTO %1.kdb_schema_version VALUES (%2, localtimestamp(0))")
                               .arg(schema.toLower())
                               .arg(kBaseVersion)
                               .toUtf8());
            version = kBaseVersion;
        }
        for (const auto &[step, path] : migrations(kSchemaFiles[i])) {
            if (step <= version) continue;
            runOnServer(server, schema, readResource(path));
            server.command(QStringLiteral("INSERT INTO %1.kdb_schema_version VALUES (%2, localtimestamp(0))")
                               .arg(schema.toLower())
                               .arg(step)
                               .toUtf8());
            version = step;
            changed = true;
        }
        lowest = lowest < 0 ? version : std::min(lowest, version);
    }
    server.command(pg::kAddMissingRowids);
    if (!server
             .command("SELECT 1 FROM pg_indexes WHERE schemaname = 'kuvra_fin' AND indexname = 'kdb_trgm_cliente_nome'")
             .rows())
        server.command(pg::kNameTrigramIndexes);
    // new tables are the application role's too
    if (changed || pg::applicationRoleToMake(server)) pg::grantApplicationRole(server);
    version_ = lowest;
}

// The session's engine over the server's tables: a virtual table for each, and the
// views of the schema files.
void ServerBackend::attachEngine(sqlite3 *db)
{
    db_ = db;
    server_->loadCatalogue();
    server_->abilities();   // probed now, outside any transaction a failure could spoil
    server_->attachTables(db);
    for (const QString &stmt : engineStatements()) {
        const QString schema = stmt.section(QChar(0x1f), 0, 0), text = stmt.section(QChar(0x1f), 1).trimmed();
        runSchemaFile(db, schema, text.endsWith(u';') ? text : text + u';');
    }
}

void ServerBackend::begin(bool forReading)
{
    endRead();
    // reading: one view of the data, the server's snapshot for the whole transaction
    server_->begin(forReading);
}

void ServerBackend::endRead()
{
    if (!reader_) return;
    reader_ = nullptr;
    server_->rollbackUnanswered();   // it wrote nothing: no need to wait for the answer
}

void ServerBackend::finished(const void *statement)
{
    if (statement && statement == reader_) endRead();
}

void ServerBackend::commit() { server_->commit(); }
void ServerBackend::rollback() { server_->rollback(); }
void ServerBackend::setBusyTimeout(int ms) { server_->setLockTimeout(ms); }

qlonglong ServerBackend::nextval(const QString &schema, const QString &name) { return server_->nextval(schema, name); }

// A query whose program filters the server's tables once, outside any loop, and calls
// no routine that reads, sees one state of the data without a transaction of its own:
// that saves the round trips of one for the lists' and lookups' plain queries.
bool ServerBackend::scansMoreThanOnce(sqlite3_stmt *engine)
{
    const QString text = QString::fromUtf8(sqlite3_sql(engine));
    if (auto it = manyScans_.constFind(text); it != manyScans_.constEnd()) return it.value();
    bool many = true;
    sqlite3_stmt *x = nullptr;
    const QByteArray explain = "EXPLAIN " + text.toUtf8();
    if (sqlite3_prepare_v2(db_, explain.constData(), int(explain.size()), &x, nullptr) == SQLITE_OK) {
        int filters = 0;
        bool loops = false;
        while (sqlite3_step(x) == SQLITE_ROW) {
            const QByteArray op(reinterpret_cast<const char *>(sqlite3_column_text(x, 1)));
            const QByteArray p4(reinterpret_cast<const char *>(sqlite3_column_text(x, 6)));
            if (op == "VFilter") ++filters;
            // an IN list or a subquery's rows in a table of the engine's, or a routine of the layer's
            else if (op == "OpenEphemeral" || op == "OpenRead" || p4.startsWith("kdb_get_no"))
                loops = true;
        }
        many = filters > 1 || (filters == 1 && loops);
    }
    sqlite3_finalize(x);
    if (manyScans_.size() > 2000) manyScans_.clear();
    manyScans_.insert(text, many);
    return many;
}

bool ServerBackend::step(sql::Kind kind, bool firstStep, const void *statement, sqlite3_stmt *engine,
                         const std::function<bool()> &run)
{
    if (firstStep) server_->newStatement();
    if (kind == sql::Kind::Query) {
        // Every scan of one query sees the same state of the data: outside a transaction
        // the query's scans run in a repeatable-read transaction of its own.
        if (firstStep && !server_->inTransaction() && scansMoreThanOnce(engine)) {
            server_->begin(true);
            reader_ = statement;
        }
        try {
            const bool row = run();
            if (!row) finished(statement);
            return row;
        } catch (...) {
            finished(statement);
            throw;
        }
    }
    if (!(kind == sql::Kind::Dml || kind == sql::Kind::Block || kind == sql::Kind::Program)) return run();
    endRead();   // a write is a transaction of its own
    try {
        ServerWork work(server_.get());
        const bool row = run();
        work.finish();
        return row;
    } catch (const DbError &e) {
        if (e.code() == 54 && !server_->lost()) throw DbError(54, e.message().mid(11) + server_->lockHolders());
        throw;
    }
}

std::shared_ptr<void> ServerBackend::writing(const QString &verb, const QString &table, const QString &sql)
{
    return std::make_shared<LockTarget>(server_.get(), verb, table, sql);
}

std::shared_ptr<const pg::NativePlan> ServerBackend::nativePlan(const QString &sql, const QStringList &paramNames)
{
    auto plan = pg::planNative(sql, paramNames, server_->tables(), server_->abilities());
    return plan ? std::make_shared<const pg::NativePlan>(std::move(*plan)) : nullptr;
}

std::unique_ptr<pg::NativeCursor> ServerBackend::openNative(const pg::NativePlan &plan,
                                                            const std::vector<QVariant> &values, const void *statement)
{
    auto params = pg::nativeParams(plan, values);
    if (!params) return nullptr;
    server_->newStatement();
    // a cursor lives in a transaction: outside one, a repeatable-read one of its own
    // until the query ends, whose end closes the cursor
    const bool own = !server_->inTransaction();
    if (own) reader_ = statement;
    try {
        return std::make_unique<pg::NativeCursor>(*server_, plan, *params, own);
    } catch (...) {
        finished(statement);
        throw;
    }
}

DbError ServerBackend::writeError(int rc, sqlite3_stmt *, const QString &verb, const QString &table)
{
    // the server tells the side of a broken reference itself
    return mapError(db_, rc, verb, table);
}

}   // namespace kdb
