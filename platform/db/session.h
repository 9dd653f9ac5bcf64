#pragma once
// The embedded database session: SQLite underneath, Oracle's dialect on top.
//
// One Session is one database session of the suite: three schemas (KUVRA,
// KUVRA_FIN, KUVRA_FIS) attached under their names, the session's own state
// (current company, enabled role, user name) and a cache of translated and
// prepared statements. Modules hand it to each other as an opaque pointer
// (kdb::Session* cast to void*), so it can cross the plug-in's C interface.
//
// Values travel as QVariant: an invalid/null QVariant is SQL NULL; QString
// text; qlonglong integers; double floats; QDateTime dates (second precision);
// QByteArray large objects. An empty text, bound or written, is NULL.
//
// Storage: DATE values are ISO text 'YYYY-MM-DD HH:MM:SS' (they sort and compare
// as dates); NUMBER is SQLite's numeric affinity. Column kinds come, in order, from
// the declared type (DATE -> DateTime; NUMBER(p) and NUMBER(p,0) -> Integer, other
// NUMBER -> Float; BLOB/RAW -> Blob; the rest Text), from the expression as the
// translator reads it (SYSDATE, TO_DATE, TRUNC/NVL of dates -> DateTime; COUNT,
// ROWNUM, sequences -> Integer; TO_CHAR, ||, SUBSTR -> Text ...), and for an
// expression of unknown type from the value of the current row (a stored date
// text counts as DateTime).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kdb {

// Every failure of this layer. what() and message() read like the server:
// "ORA-00942: table or view does not exist".
class DbError : public std::runtime_error {
public:
    DbError(int oraCode, const QString &text);
    int code() const { return code_; }   // 942; 20000..20999 for application errors
    QString message() const;   // the whole "ORA-nnnnn: text"
private:
    int code_;
};

// How the access layer should type a column.
enum class ColumnKind { Text, Integer, Float, DateTime, Blob };

class Session;

// Bind names of a statement in the dialect, as written after the colon
// (":empresa" gives "empresa"), each once (compared without regard to case), in
// order of first appearance; nothing inside strings, quoted identifiers or comments.
QStringList parseBindNames(const QString &sql);

// One translated, prepared statement. Obtained from Session::prepare; going
// out of scope hands the prepared statement back to the session's cache.
class Statement {
public:
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Bind parameters, named as written after the colon, upper-cased ("EMPRESA", "1"),
    // each listed once, in order of first appearance.
    const QStringList &paramNames() const;
    void bind(const QString &name, const QVariant &value);   // name without colon, any case
    void bind(int index, const QVariant &value);   // index into paramNames()
    void clearBindings();

    // Runs or advances: true when a row is available. Statements that return no
    // rows run to completion on the first call and return false.
    bool step();
    void reset();   // back to before the first step; bindings kept
    bool returnsRows() const;   // a SELECT (or WITH) rather than DML/DDL/block
    qint64 rowsAffected() const;   // of the last DML run

    int columnCount() const;
    QString columnName(int i) const;   // as the server reports it: upper case unless quoted
    ColumnKind columnKind(int i) const;   // from the declared type or the expression's type
    QString declaredType(int i) const;   // as the table declares it ("VARCHAR2(40)"); empty for an expression
    QVariant value(int i) const;   // current row
    // The current row's column as stored, without conversion (a date is its stored
    // text, yyyy-MM-dd hh:mm:ss); null gives a null string. For the access layer's
    // fast paths, which convert dates only when they are read as dates.
    QString rawText(int i) const;
    bool isNull(int i) const;
    QString sql() const;   // as given, before translation
    QString translatedSql() const;   // what SQLite runs (for diagnostics and tests)
    // Whether the rows being read come from the server running the statement itself
    // (a PostgreSQL database) rather than from the session's engine.
    bool ranOnServer() const;

private:
    friend class Session;
    Statement() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether opening a folder may create a new database in it.
enum class FolderCreation { IfNew, Never };

class Session {
public:
    // A folder with one SQLite file per schema (KUVRA.db, KUVRA_FIN.db, KUVRA_FIS.db,
    // plus the small KDB_MAIN.db that keeps commits across them atomic); an existing
    // one is migrated to the current schema version (schema/migrations/<version>_<file>.sql),
    // never recreated: a schema file that is missing, empty or without its version is
    // refused, naming the file. Only a wholly new folder (absent or empty) gets the full
    // schema, and only with FolderCreation::IfNew.
    static std::unique_ptr<Session> openFolder(const QString &dir, FolderCreation creation = FolderCreation::IfNew);
    // Creates the database in a wholly new folder (the folder 0700, the files 0600).
    // setUp runs in the same transaction as the schema; when anything fails, the files
    // made so far and the folder, if made here, are removed again.
    static std::unique_ptr<Session> createFolder(const QString &dir, const std::function<void(Session &)> &setUp = {});
    // Whether createFolder may create a database at dir: absent, empty, or left by a
    // creation that was interrupted (killed half way), which it starts again.
    static bool isNewFolder(const QString &dir);
    // Everything in memory (tests).
    static std::unique_ptr<Session> openMemory();

    // A database on a PostgreSQL server, given as a libpq connection URI
    // ("postgresql://user@host:5432/kuvra", "postgresql:///kuvra?host=/run/postgresql").
    // The schemas are the server's own (KUVRA, KUVRA_FIN, KUVRA_FIS as schemas kuvra,
    // kuvra_fin, kuvra_fis), with their sequences, foreign keys and row locks; the dialect
    // runs as on the embedded database, with the same results and errors.
    static bool isServerLocation(const QString &location);   // postgresql:// or postgres://
    // Opens a database whose schemas exist (migrating them to the current version); a
    // database without them is refused (ORA-01157), nothing is created.
    static std::unique_ptr<Session> openServer(const QString &uri);
    // Creates the schemas in a database that has none of them; setUp runs in the same
    // transaction; on any failure nothing stays on the server.
    static std::unique_ptr<Session> createServer(const QString &uri, const std::function<void(Session &)> &setUp = {});
    // Whether the database at uri already has the schemas (false when it has none of them).
    static bool serverHasSchemas(const QString &uri);
    // The URI without its password, for messages.
    static QString displayLocation(const QString &uri);
    bool isServer() const;
    QString location() const;   // the folder, or the server URI without its password
    ~Session();

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Opaque handle for C interfaces.
    void *handle() { return this; }
    static Session *fromHandle(void *h) { return static_cast<Session *>(h); }

    // Loads the demonstration data (committed). Refuses a database that already has banks.
    void loadDemoData();
    int schemaVersion() const;   // the lowest of the three schemas' versions
    QString folder() const;   // empty for a memory session

    // Statements in the dialect. One statement per call: text after the end of
    // the first statement is refused. Translation and preparation are cached by text.
    std::unique_ptr<Statement> prepare(const QString &sql);
    // Convenience: prepare, bind by name, run to completion; returns rows affected.
    qint64 execute(const QString &sql, const QVariantMap &binds = {});
    // Convenience: first column of the first row, or null.
    QVariant scalar(const QString &sql, const QVariantMap &binds = {});

    // Bounds on the work of one statement or block: past the time limit (ms, 0 for
    // none; five minutes unless set) or after cancel() it stops with ORA-01013 and is
    // undone. cancel() may be called from any thread, or from the progress callback,
    // which runs now and then while a statement works (a window's "Cancelar").
    // While the callback runs, new work on this session (prepare, step, begin,
    // commit, rollback) is refused with ORA-03127.
    void setStatementTimeLimit(int ms);
    void cancel();
    void setProgressCallback(std::function<void()> callback);

    // Transactions. Outside a transaction every statement commits on its own.
    // begin() takes the write lock of all schemas at once (waiting as setBusyTimeout
    // says) and does nothing inside a transaction; commit()/rollback() outside one
    // do nothing. A failing statement is undone alone; a failing block as a whole.
    void begin();
    // A transaction for reading: one view of the data, no write lock until something
    // writes. Does nothing inside a transaction.
    void beginRead();
    void commit();
    void rollback();
    bool inTransaction() const;
    // After the connection to a server was lost (ORA-03113/03114): connects again,
    // keeping the session's own state (user, company, role); what was not committed
    // is gone. False when the server cannot be reached; true when connected (always
    // on the embedded database). A COMMIT whose answer was lost may have committed:
    // ask the data what happened.
    bool reconnect();

    // Session state kept by the stored routines.
    QString userName() const;   // rights are looked up for this user
    void setUserName(const QString &user);
    // This session among all sessions on the folder, as the server's session id:
    // a random whole number (53 bits, never 0) drawn when the session opens. Rows a
    // session keeps for itself in shared tables (the host's hand-over rows) carry it.
    qint64 sessionId() const;
    double currentCompany() const;   // KUVRA.PKG_KUVRA.GET_EMPRESA
    QString enabledRole() const;   // after a successful SET ROLE
    // SYSDATE reads the local clock plus this many seconds: a server whose clock
    // differs from the workstation's (tests, demos).
    void setClockOffset(qint64 seconds);

    // SET ROLE without statement text: the password never reaches the statement parser
    // nor any message. Fails as SET ROLE does (ORA-01919, ORA-01979).
    void enableRole(const QString &role, const QString &password);

    // Administration (host "init", tests): stores the role's password as a salted hash.
    void setRolePassword(const QString &role, const QString &password);
    // Rights of a user (KUVRA.USUARIO_DIREITO); absent = everything allowed.
    void setRights(const QString &user, bool noInsert, bool noUpdate, bool noDelete);
    // Accounting failures for tests and the demo: rows left in the staging table
    // KUVRA_FIS.INCONSISTENCIA_PENDENTE are what grava_inconsistencia stores next;
    // "BEGIN KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.simula_falha; END;" raises an
    // ORA-20001 whose text carries CTB_ONLINE.

    // How long a statement waits for a database locked by another session before it
    // fails with ORA-00054 (default 5000 ms), whose text then names the process that
    // holds the lock when the system tells.
    //
    // Statements given to prepare() (users, the plug-in, the host) may read and write
    // the suite's tables and call the dialect's and the suite's functions, nothing else:
    // the session layer's own tables (KDB_*), SQLite's catalogue and pragmas are refused.
    void setBusyTimeout(int ms);

    sqlite3 *raw();   // the underlying connection (benchmarks, tests)

private:
    Session();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}   // namespace kdb
