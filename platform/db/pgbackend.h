#pragma once
// The session's tables on a PostgreSQL server.
//
// The dialect keeps running in the session's own engine (an in-memory SQLite that
// holds no data); each table of the three schemas is a virtual table there whose
// rows live on the server. Scans send the equalities they can to the server; a scan
// of the table an UPDATE or DELETE writes locks its rows (FOR UPDATE), so row locks,
// waits and conflicts are the server's. Writes go by the row's kdb_rowid. The layer's
// sequences are the server's sequences, seen through KDB_SEQUENCE as on the embedded
// database.

#include "platform/db/session.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
struct sqlite3;

namespace kdb::pg {

class NativeCursor;
struct NativeAbilities;

enum class Kind { Number, Date, Blob, Text };

struct Column {
    QString name;   // as the engine sees it: upper case
    QByteArray pgName;   // the server's (lower case), quoted when needed
    QString declared;   // "NUMBER(3)", "VARCHAR2(40)", "DATE"
    Kind kind = Kind::Text;
    int maxChars = 0;   // varchar(n): n
    bool notNull = false;
    bool unique = false;   // alone in a primary key or unique index
    bool hasDefault = false;   // the server fills it in when an INSERT leaves it out
};

struct Table {
    QString schema;   // KUVRA_FIN
    QString name;   // BANCO
    QByteArray pgName;   // kuvra_fin.banco
    std::vector<Column> columns;
};

// One result, freed when it goes.
class Result {
public:
    explicit Result(pg_result *r = nullptr) : r_(r) {}
    ~Result();
    Result(Result &&o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result &operator=(Result &&o) noexcept;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    pg_result *get() const { return r_; }
    int rows() const;
    bool isNull(int row, int col) const;
    QString text(int row, int col) const;
    const char *raw(int row, int col) const;
    int length(int row, int col) const;

private:
    pg_result *r_;
};

// Rows of a scan: a result, or some rows of one (a lookup served from a table read whole).
struct Rows {
    std::shared_ptr<Result> all = std::make_shared<Result>();
    std::shared_ptr<const std::vector<int>> pick;
    int count() const { return pick ? int(pick->size()) : all->rows(); }
    int row(int i) const { return pick ? (*pick)[size_t(i)] : i; }
};

// The first equality of a scan, for serving repeated lookups from the table read whole.
struct Lookup {
    int column = -1;   // position in the select list (after kdb_rowid), -1: none
    Kind kind = Kind::Text;
};

struct Param {
    QByteArray data;
    bool null = true;
    bool binary = false;
};

class Server {
public:
    // Connects; refuses with ORA-12541 (no server), ORA-01017 (login refused).
    explicit Server(const QString &uri);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    QString display;   // the URI without its password

    // Statements of the layer's own; a failure is raised in the embedded database's words.
    Result command(const QByteArray &sql, const std::vector<Param> &params = {}, const QString &verb = QString(),
                   const QString &table = QString());
    // The same, prepared once per text for the life of the connection.
    Result prepared(const QByteArray &sql, const std::vector<Param> &params, const QString &verb = QString(),
                    const QString &table = QString());
    // A scan's rows. Within one statement the same scan with the same values is read
    // once (memo); a write, a command or the next statement forgets it.
    // Many lookups of one table by the same column in one statement (a join) read the
    // table once, when it is not large, and are answered from it.
    Rows scan(const QByteArray &from, const QByteArray &where, const std::vector<Param> &params, bool exact, bool lock,
              const Lookup &lookup);
    void newStatement() { forget(); }
    DbError errorOf(pg_result *r, const QString &verb, const QString &table) const;
    bool lost() const;
    // Connects again after a lost connection, with the same settings; false when the
    // server cannot be reached. What was not committed is gone.
    bool reconnect();

    // The three schemas: which exist (lower-case names).
    QStringList schemasPresent();
    void loadCatalogue();
    const std::vector<Table> &tables() const { return tables_; }

    // Transactions.
    bool inTransaction() const { return depth_ > 0; }
    void begin(bool repeatableRead = false);
    void commit();
    void rollback();   // never throws
    // The same, its answer read with the next statement's (never throws).
    void rollbackUnanswered();
    void savepoint();
    void release();
    void rollbackToSavepoint();   // never throws
    int depth() const { return depth_; }

    void setLockTimeout(int ms);
    // Who holds the row the last lock wait gave up on: "; em uso pela sessão ..." or
    // empty when that is not known.
    QString lockHolders();

    // The table an UPDATE or DELETE is writing, "SCHEMA.TABLE" or "TABLE" as written.
    QString lockTarget;
    // The columns an INSERT names (upper case); the others get the server's default.
    // Null for the layer's own statements, whose nulls in defaulted columns take the default.
    const QStringList *insertColumns = nullptr;

    qlonglong nextval(const QString &schema, const QString &name);

    // Creates the virtual tables of every schema in the engine's attached schemas.
    void attachTables(sqlite3 *db);

    pg_conn *raw() { return conn_; }

    // Cursors of the queries the server runs itself: drained into memory before
    // the transaction that holds them ends.
    QByteArray newCursorName() { return "kdb_cursor_" + QByteArray::number(++cursors_); }
    void addCursor(NativeCursor *c) { open_.push_back(c); }
    void removeCursor(NativeCursor *c) { std::erase(open_, c); }
    const NativeAbilities &abilities();
    // Declares cursor name for sql and fetches its first rows, in one round trip;
    // first begins the repeatable-read transaction it lives in when begin is set.
    Result openCursor(const QByteArray &name, const QByteArray &sql, const std::vector<Param> &params, int rows,
                      bool begin);

private:
    void drainCursors();
    // Reads the answer of a statement sent without waiting for it.
    void settle();
    bool unanswered_ = false;
    std::vector<NativeCursor *> open_;
    qlonglong cursors_ = 0;
    std::shared_ptr<NativeAbilities> abilities_;
    void configure();
    pg_conn *conn_ = nullptr;
    int lockTimeout_ = -1;   // as last set, for a reconnection
    int depth_ = 0;   // 1 in a transaction, more inside savepoints
    std::vector<Table> tables_;
    QHash<QString, QString> constraintTexts_;
    mutable QString lockWait_;   // the server's context of the last lock wait given up
    QHash<QByteArray, QByteArray> preparedNames_;
    QHash<QByteArray, std::shared_ptr<Result>> memo_;
    struct Whole {
        std::shared_ptr<Result> rows;   // null: too large to read whole
        QHash<QByteArray, std::vector<int>> index;
        int column = -1;
    };
    QHash<QByteArray, int> lookups_;   // per scan text: lookups so far in this statement
    QHash<QByteArray, std::shared_ptr<Whole>> whole_;
    void forget()
    {
        memo_.clear();
        lookups_.clear();
        whole_.clear();
    }
};

}   // namespace kdb::pg
