#pragma once
// Where a session's tables live: the embedded folder (or memory) or a PostgreSQL
// server. The session keeps the dialect (translator, interpreter, authorizer,
// statements); a backend keeps the storage, its transactions and its sequences.

#include "platform/db/pgnative.h"
#include "platform/db/session.h"
#include "platform/db/translator.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kdb {

namespace pg {
class Server;
}

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool isServer() const = 0;
    virtual QString location() const = 0;   // the folder, or the URI without its password

    // Transactions on the storage, around the engine's own (begin before it, commit
    // before it, rollback with it).
    virtual void begin(bool forReading) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;   // never throws
    virtual void setBusyTimeout(int ms) = 0;

    // The next value of a sequence of schema (name in capitals).
    virtual qlonglong nextval(const QString &schema, const QString &name) = 0;
    // After work that took values was undone: they are never handed out again.
    virtual void keepSequencesHandedOut() = 0;

    // One step of a user statement of the given kind, run as this storage needs
    // (firstStep: no row of it was read yet; engine: the engine's statement of a query);
    // statement names it until finished().
    virtual bool step(sql::Kind kind, bool firstStep, const void *statement, sqlite3_stmt *engine,
                      const std::function<bool()> &run) = 0;
    // The statement is reset or gone: nothing more of it will be read.
    virtual void finished(const void *statement) = 0;
    // While a part of a statement runs: what it writes (verb INSERT/UPDATE/DELETE,
    // table as written, its text). Gone when the returned object goes.
    virtual std::shared_ptr<void> writing(const QString &verb, const QString &table, const QString &sql) = 0;
    // A failed write of st in the dialect's words.
    virtual DbError writeError(int rc, sqlite3_stmt *st, const QString &verb, const QString &table) = 0;

    // A query the storage plans and runs itself, or null (the engine runs it).
    virtual std::shared_ptr<const pg::NativePlan> nativePlan(const QString &, const QStringList &) { return nullptr; }
    // Its rows for statement with the bound values, or null when the values keep it in the engine.
    virtual std::unique_ptr<pg::NativeCursor> openNative(const pg::NativePlan &, const std::vector<QVariant> &,
                                                         const void *)
    {
        return nullptr;
    }
};

// The embedded database: one SQLite file per schema in a folder, or memory.
class FolderBackend : public Backend {
public:
    FolderBackend(sqlite3 *const &db, const QString &folder) : db_(db), folder_(folder) {}
    ~FolderBackend() override;
    bool isServer() const override { return false; }
    QString location() const override { return folder_; }
    void begin(bool) override {}
    void commit() override {}
    void rollback() override {}
    void setBusyTimeout(int) override {}
    qlonglong nextval(const QString &schema, const QString &name) override;
    void keepSequencesHandedOut() override;
    bool step(sql::Kind, bool, const void *, sqlite3_stmt *, const std::function<bool()> &run) override
    {
        return run();
    }
    void finished(const void *) override {}
    std::shared_ptr<void> writing(const QString &, const QString &, const QString &) override { return nullptr; }
    DbError writeError(int rc, sqlite3_stmt *st, const QString &verb, const QString &table) override;

    // Installs the schema into a new database (install) or migrates an existing one
    // step by step; returns the lowest of the schemas' versions. A folder that is up
    // to date is only read. Inside a transaction it runs in that transaction.
    int installOrMigrate(bool install);

    // The folder's files.
    static QString schemaFile(const QString &dir, const char *schema);
    static QString mainFile(const QString &dir);
    static QString existingFileUri(const QString &path);   // opens an existing file only
    static void createPrivateFile(const QString &path);   // readable by its owner only
    static bool whollyNew(const QString &dir);   // absent, empty, or its creation interrupted
    // Present while a folder is being created: a creation killed half way leaves it,
    // and the folder may then be created again (it never held a database).
    static constexpr const char *kCreating = "KDB_CRIANDO";
    static bool creationInterrupted(const QString &dir);
    static bool ourFile(const QString &name);   // a file a creation makes
    static void syncFolder(const QString &dir);
    static void checkExisting(const QString &dir);   // every schema file there, none empty

private:
    sqlite3 *const &db_;
    QString folder_;
    struct SequenceSteps {
        sqlite3_stmt *byKey = nullptr, *byUpperName = nullptr, *update = nullptr;
    };
    std::unordered_map<QString, SequenceSteps> steps_;   // per schema, prepared once
    // the last value each sequence handed out, kept over rollbacks
    std::map<std::pair<QString, qlonglong>, qlonglong> handedOut_;   // (schema, rowid in its KDB_SEQUENCE)
    const SequenceSteps &sequenceSteps(const QString &schema);
    sqlite3_stmt *prepareKept(const QString &sql);
};

// A database on a PostgreSQL server: the engine reads and writes its tables.
class ServerBackend : public Backend {
public:
    // Connects and checks that the schemas exist, migrating them (open), or creates
    // them in a database that has none (create; the server's transaction stays open
    // until commit() so that a failing set-up leaves nothing).
    static std::unique_ptr<ServerBackend> open(const QString &uri);
    static std::unique_ptr<ServerBackend> create(const QString &uri);
    static bool hasSchemas(const QString &uri);
    ~ServerBackend() override;

    bool isServer() const override { return true; }
    QString location() const override;
    void begin(bool forReading) override;
    void commit() override;
    void rollback() override;
    void setBusyTimeout(int ms) override;
    qlonglong nextval(const QString &schema, const QString &name) override;
    void keepSequencesHandedOut() override {}   // the server's sequences never go back
    bool step(sql::Kind kind, bool firstStep, const void *statement, sqlite3_stmt *engine,
              const std::function<bool()> &run) override;
    void finished(const void *statement) override;
    std::shared_ptr<void> writing(const QString &verb, const QString &table, const QString &sql) override;
    DbError writeError(int rc, sqlite3_stmt *st, const QString &verb, const QString &table) override;
    std::shared_ptr<const pg::NativePlan> nativePlan(const QString &sql, const QStringList &paramNames) override;
    std::unique_ptr<pg::NativeCursor> openNative(const pg::NativePlan &plan, const std::vector<QVariant> &values,
                                                 const void *statement) override;

    int version() const { return version_; }
    pg::Server &server() { return *server_; }
    // The engine's tables (the server's) and views in an engine just opened.
    void attachEngine(sqlite3 *db);

private:
    explicit ServerBackend(const QString &uri);
    void installOrMigrate(bool install);
    std::unique_ptr<pg::Server> server_;
    sqlite3 *db_ = nullptr;
    // The query outside a transaction whose scans share one snapshot of the server,
    // in a transaction of its own until the query ends (or a write or begin() comes).
    const void *reader_ = nullptr;
    void endRead();
    // Whether a query's engine program may scan the server more than once (by its text).
    QHash<QString, bool> manyScans_;
    bool scansMoreThanOnce(sqlite3_stmt *engine);
    int version_ = 0;
};

}   // namespace kdb
