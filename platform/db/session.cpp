#include "platform/db/session.h"

#include "platform/db/functions.h"
#include "platform/db/pgbackend.h"
#include "platform/db/pgschema.h"
#include "platform/db/plsql.h"
#include "platform/db/tokenizer.h"
#include "platform/db/translator.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <map>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kdb {

// ---- errors ------------------------------------------------------------------------

static std::string oraText(int code, const QString &text)
{
    return QStringLiteral("ORA-%1: %2").arg(code, 5, 10, QLatin1Char('0')).arg(text).toStdString();
}

DbError::DbError(int oraCode, const QString &text) : std::runtime_error(oraText(oraCode, text)), code_(oraCode) {}

QString DbError::message() const { return QString::fromUtf8(what()); }

namespace {

const char *const kSchemas[] = {"KUVRA", "KUVRA_FIN", "KUVRA_FIS"};
const char *const kSchemaFiles[] = {"kuvra", "kuvra_fin", "kuvra_fis"};
constexpr int kBaseVersion = 1;
constexpr int kHashRounds = 20000;

QString errText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The folder of the database files; empty in memory.
QString folderOf(sqlite3 *db)
{
    const char *f = sqlite3_db_filename(db, "KUVRA");
    if (!f || !*f) return QString();
    return QFileInfo(QString::fromUtf8(f)).absolutePath();
}

QString describeProcess(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    QString user;
    struct stat st {};
    if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) == 0) {
        const passwd *pw = ::getpwuid(st.st_uid);
        user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    }
    QStringList parts;
    if (!name.isEmpty()) parts << name;
    if (!user.isEmpty()) parts << QStringLiteral("usuário %1").arg(user);
    return parts.isEmpty() ? QString::number(pid) : QStringLiteral("%1 (%2)").arg(pid).arg(parts.join(QLatin1String(", ")));
}

// Who holds the database files locked, as the system's lock table tells: SQLite
// locks the bytes from 0x40000000 on (pending, reserved, then the shared range).
// Empty when it cannot be told.
QString lockHolder(sqlite3 *db)
{
    struct File { unsigned maj, min; qulonglong ino; };
    std::vector<File> files;
    for (const char *name : {"main", "KUVRA", "KUVRA_FIN", "KUVRA_FIS"}) {
        const char *f = sqlite3_db_filename(db, name);
        struct stat st {};
        if (f && *f && ::stat(f, &st) == 0) files.push_back({major(st.st_dev), minor(st.st_dev), qulonglong(st.st_ino)});
    }
    QFile table(QStringLiteral("/proc/locks"));
    if (files.empty() || !table.open(QIODevice::ReadOnly)) return QString();
    constexpr qulonglong kFirst = 0x40000000, kLast = kFirst + 511;
    const qint64 self = ::getpid();
    qint64 writer = 0, reader = 0;
    bool selfLocks = false;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741825 1073741825"; a waiter has "->"
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() < 8 || w[1] == "->") continue;
        const QList<QByteArray> dev = w[5].split(':');
        if (dev.size() != 3) continue;
        bool ok[3] = {};
        const File at{dev[0].toUInt(&ok[0], 16), dev[1].toUInt(&ok[1], 16), dev[2].toULongLong(&ok[2])};
        bool ours = false;
        for (const File &f : files) ours = ours || (f.maj == at.maj && f.min == at.min && f.ino == at.ino);
        const qulonglong start = w[6].toULongLong();
        if (!ok[0] || !ok[1] || !ok[2] || !ours || start < kFirst || start > kLast) continue;
        const qint64 pid = w[4].toLongLong();
        if (pid <= 0) continue;   // a lock of an open file description names no process
        if (pid == self) selfLocks = true;
        else if (w[3] == "WRITE" && !writer) writer = pid;
        else if (w[3] == "READ" && !reader) reader = pid;
    }
    if (writer) return QStringLiteral("; em gravação pelo processo %1").arg(describeProcess(writer));
    if (reader) return QStringLiteral("; em leitura pelo processo %1").arg(describeProcess(reader));
    if (selfLocks) return QStringLiteral("; em uso por outra sessão deste mesmo processo");
    return QString();
}

// A failed write for want of room: the system's error when SQLite kept it, else
// what the disk and the process's file size limit tell.
bool outOfSpace(sqlite3 *db, const QString &folder)
{
    const int sys = sqlite3_system_errno(db);
    if (sys == ENOSPC || sys == EFBIG || sys == EDQUOT) return true;
    if (folder.isEmpty()) return false;
    struct statvfs v {};
    if (::statvfs(QFile::encodeName(folder).constData(), &v) == 0 && qulonglong(v.f_bavail) * v.f_frsize < (1u << 20))
        return true;
    // the file that hit a size limit may be a journal already gone: a limit set on the
    // process is taken as the cause
    rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Failures of the disk or the folder, named with their cause; nullopt for others.
std::optional<DbError> storageError(sqlite3 *db, int rc)
{
    const int prim = rc & 0xff;
    const int sys = sqlite3_system_errno(db);
    const int ext = sqlite3_extended_errcode(db);
    const QString folder = folderOf(db);
    if (prim == SQLITE_FULL
        || ((ext == SQLITE_IOERR_WRITE || ext == SQLITE_IOERR_TRUNCATE) && outOfSpace(db, folder)))
        return DbError(1653, QStringLiteral("não há espaço para gravar a base de dados%1: disco cheio ou limite de "
                                            "tamanho de arquivo atingido")
                                 .arg(folder.isEmpty() ? QString() : QStringLiteral(" em ") + folder));
    if (prim == SQLITE_READONLY || (prim == SQLITE_CANTOPEN && (sys == EACCES || sys == EROFS))) {
        const QString where = folder.isEmpty() ? QStringLiteral("a base de dados") : QStringLiteral("a pasta ") + folder;
        if (sqlite3_extended_errcode(db) == SQLITE_READONLY_DIRECTORY || sys == EACCES || sys == EROFS)
            return DbError(16000, QStringLiteral("%1 está somente para leitura: sem permissão de gravação na pasta da "
                                                 "base de dados")
                                      .arg(where));
        return DbError(16000, QStringLiteral("%1 está somente para leitura: os arquivos da base de dados não permitem "
                                             "gravação")
                                  .arg(where));
    }
    return std::nullopt;
}

// Memory ran out for a statement: the work is undone, the process goes on.
DbError outOfMemory()
{
    return DbError(4030, QStringLiteral("out of process memory: não há memória suficiente para concluir a operação; "
                                        "restrinja a consulta e tente novamente"));
}

// A raw SQLite failure in the server's words.
DbError mapError(sqlite3 *db, int rc, const QString &verb = QString(), const QString &table = QString())
{
    const QString msg = errText(db);
    static const QRegularExpression ora(QStringLiteral("^ORA-(\\d{5}): (.*)$"), QRegularExpression::DotMatchesEverythingOption);
    if (auto m = ora.match(msg); m.hasMatch()) return DbError(m.captured(1).toInt(), m.captured(2));
    const int ext = sqlite3_extended_errcode(db);
    const int prim = rc & 0xff;
    if (prim == SQLITE_INTERRUPT) return DbError(1013, QStringLiteral("user requested cancel of current operation"));
    if (prim == SQLITE_NOMEM) return outOfMemory();
    if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED)
        return DbError(54, QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired") + lockHolder(db));
    if (auto e = storageError(db, rc)) return *e;
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        QString what = msg.section(QLatin1String(": "), 1).section(QLatin1Char(','), 0, 0).trimmed().toUpper();
        // the schema of the statement's table in front of "TABLE.COLUMN"
        if (table.count(u'.') == 1 && what.startsWith(table.section(u'.', 1) + u'.')) what = table.section(u'.', 0, 0) + u'.' + what;
        return DbError(1, QStringLiteral("unique constraint (%1) violated").arg(what.isEmpty() ? table : what));
    }
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
        const QStringList p = msg.section(QLatin1String(": "), 1).trimmed().toUpper().split(u'.');
        const QString col = p.size() == 2 ? QStringLiteral("\"%1\".\"%2\"").arg(p[0], p[1]) : p.join(u'.');
        if (verb == QLatin1String("UPDATE")) return DbError(1407, QStringLiteral("cannot update (%1) to NULL").arg(col));
        return DbError(1400, QStringLiteral("cannot insert NULL into (%1)").arg(col));
    }
    if (ext == SQLITE_CONSTRAINT_FOREIGNKEY) {
        if (verb == QLatin1String("DELETE"))
            return DbError(2292, QStringLiteral("integrity constraint (%1) violated - child record found").arg(table));
        return DbError(2291, QStringLiteral("integrity constraint (%1) violated - parent key not found").arg(table));
    }
    if (ext == SQLITE_CONSTRAINT_CHECK)
        return DbError(2290, QStringLiteral("check constraint (%1) violated").arg(msg.section(QLatin1String(": "), 1).trimmed()));
    if (msg.startsWith(QLatin1String("no such table")) || msg.startsWith(QLatin1String("no such view")))
        return DbError(942, QStringLiteral("table or view does not exist"));
    if (msg.startsWith(QLatin1String("no such column")))
        return DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(msg.section(QLatin1String(": "), 1).trimmed().toUpper()));
    if (msg.startsWith(QLatin1String("no such function")))
        return DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(msg.section(QLatin1String(": "), 1).trimmed().toUpper()));
    if (msg.startsWith(QLatin1String("ambiguous column name")))
        return DbError(918, QStringLiteral("column ambiguously defined"));
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")))
        return DbError(900, QStringLiteral("invalid SQL statement (%1)").arg(msg));
    return DbError(604, QStringLiteral("error occurred at recursive SQL level 1: %1").arg(msg));
}

// An UPDATE broke a foreign key, and SQLite does not say which side. It runs
// once more with the checks deferred, inside a savepoint that is then rolled
// back: when the updated table's own references hold, the broken ones are
// other tables' rows that pointed at the old key.
bool updateLeftChildren(sqlite3 *db, sqlite3_stmt *st, const QString &table)
{
    const QString schema = table.section(u'.', 0, 0), name = table.section(u'.', 1);
    if (schema.isEmpty() || name.isEmpty() || name.contains(u'.')) return false;
    if (sqlite3_exec(db, "SAVEPOINT kdb_fk_side", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool children = false;
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_reset(st);   // the bindings stay
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) {
        auto quoted = [](QString id) { return u'"' + id.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
        const QByteArray check = QStringLiteral("PRAGMA %1.foreign_key_check(%2)").arg(quoted(schema), quoted(name)).toUtf8();
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, check.constData(), -1, &q, nullptr) == SQLITE_OK) {
            const int qrc = sqlite3_step(q);
            children = qrc == SQLITE_DONE;   // no row of this table lost its parent
        }
        sqlite3_finalize(q);
    }
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "ROLLBACK TO kdb_fk_side; RELEASE kdb_fk_side", nullptr, nullptr, nullptr);
    return children;
}

// The failure of a DML statement st (verb and table as the translator saw them).
DbError dmlError(sqlite3 *db, int rc, sqlite3_stmt *st, const QString &verb, const QString &table, bool embedded = true)
{
    const DbError e = mapError(db, rc, verb, table);
    // the server tells the side of a broken reference itself
    if (embedded && e.code() == 2291 && verb == QLatin1String("UPDATE") && updateLeftChildren(db, st, table))
        return DbError(2292, QStringLiteral("integrity constraint (%1) violated - child record found").arg(table));
    return e;
}

void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        sqlite3_free(err);
        throw mapError(db, rc);
    }
}

QString colText(sqlite3_stmt *st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

// RAII for nested statements run by the routines.
struct Stmt {
    sqlite3_stmt *st = nullptr;
    sqlite3 *db;
    Stmt(sqlite3 *d, const QString &sql) : db(d)
    {
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr);
        if (rc != SQLITE_OK) throw mapError(db, rc);
    }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt &bind(int i, const QString &v)
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind(int i, qlonglong v)
    {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    bool step()
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw mapError(db, rc);
    }
    void run() { while (step()) {} }
};

QString hashPassword(const QByteArray &salt, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    QByteArray h = QCryptographicHash::hash(salt + pw, QCryptographicHash::Sha256);
    for (int i = 1; i < kHashRounds; ++i) h = QCryptographicHash::hash(h + salt + pw, QCryptographicHash::Sha256);
    return QStringLiteral("sha256$%1$").arg(kHashRounds) + QString::fromLatin1(h.toHex());
}

ColumnKind kindFromDecl(const char *decl, bool *known)
{
    *known = decl != nullptr;
    if (!decl) return ColumnKind::Text;
    const QString d = QString::fromLatin1(decl).trimmed().toUpper();
    if (d.startsWith(QLatin1String("DATE")) || d.startsWith(QLatin1String("TIMESTAMP"))) return ColumnKind::DateTime;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("RAW"))) return ColumnKind::Blob;
    if (d.startsWith(QLatin1String("NUMBER")) || d.startsWith(QLatin1String("NUMERIC")) || d.startsWith(QLatin1String("DECIMAL"))) {
        static const QRegularExpression re(QStringLiteral("^\\w+\\s*\\(\\s*\\d+\\s*(,\\s*0\\s*)?\\)$"));
        return re.match(d).hasMatch() ? ColumnKind::Integer : ColumnKind::Float;
    }
    if (d.contains(QLatin1String("INT"))) return ColumnKind::Integer;
    if (d.contains(QLatin1String("FLOAT")) || d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("DOUBLE")))
        return ColumnKind::Float;
    return ColumnKind::Text;
}

}  // namespace

// ---- session internals -------------------------------------------------------------------

struct Cached;
using Bucket = std::vector<std::unique_ptr<Cached>>;

struct Cached {
    std::shared_ptr<const sql::Translation> tr;
    QString key;                 // the text as given
    Bucket *home = nullptr;      // where it goes back to when idle
    int generation = 0;
    std::vector<sqlite3_stmt *> stmts;
    std::vector<std::vector<int>> bindPos;   // [part][param] -> 1-based slot or 0
    std::vector<signed char> kinds;          // per column: -1 unknown yet, -2 decided per row
    std::vector<QVariant> values;            // bound values of a block run by the interpreter
    ~Cached()
    {
        for (sqlite3_stmt *s : stmts) sqlite3_finalize(s);
    }
};

struct SessionState;

struct StatementState {
    SessionState *s = nullptr;
    std::unique_ptr<Cached> c;
    StatementState *prev = nullptr, *next = nullptr;   // the session's live statements
    virtual ~StatementState() = default;
    bool done = false;
    bool row = false;
    qint64 affected = 0;
};

// A user statement is prepared or run: the authorizer checks it.
struct UserScope {
    SessionState *s;
    int depth;
    bool call;
    UserScope(SessionState *state, bool blockCall);
    ~UserScope();
};

// The layer's own work inside a user statement (a routine it calls).
struct TrustedScope {
    SessionState *s;
    int depth;
    explicit TrustedScope(SessionState *state);
    ~TrustedScope();
};

// The session's state; Session::Impl is this under the name the header gives it.
struct SessionState {
    sqlite3 *db = nullptr;
    std::unique_ptr<pg::Server> server;   // the tables' home when they live on a server
    Session *self = nullptr;       // statements inside blocks are prepared through it
    QString folder;
    fn::Nls nls;
    std::optional<double> company;
    QString user;
    QString role;
    const qint64 sessionId = QRandomGenerator::system()->bounded(Q_INT64_C(1), Q_INT64_C(1) << 53);
    QHash<QString, qlonglong> currval;
    std::unordered_map<QString, Bucket> idle;
    QHash<QString, std::shared_ptr<const sql::Translation>> translations;
    int idleCount = 0;
    int generation = 0;
    QString lastKey;               // the text of the last prepare and its bucket: callers
    Bucket *lastBucket = nullptr;  // keep their statement text, so this skips the hash
    int lastGeneration = -1;
    StatementState *live = nullptr;
    std::vector<std::unique_ptr<StatementState>> spare;   // reused statement states
    int version = 0;
    // The steps of NEXTVAL on one schema's sequence table, prepared once for the
    // life of the session: imports take a number per row.
    struct SequenceSteps {
        sqlite3_stmt *byKey = nullptr, *byUpperName = nullptr, *update = nullptr;
    };
    std::unordered_map<QString, SequenceSteps> sequenceStepsBySchema;
    // The last value each sequence handed out in this session, kept over rollbacks.
    using SequenceKey = std::pair<QString, qlonglong>;   // schema, rowid in its KDB_SEQUENCE
    std::map<SequenceKey, qlonglong> handedOut;
    qint64 nextvalCount = 0;   // NEXTVALs taken so far: a failed statement restores only when it took one
    // NEXTVAL written k times in a statement: one value for the k references of a row
    struct RowShare {
        qlonglong value = 0;
        int remaining = 0;
    };
    QHash<QString, RowShare> rowShare;

    // The authorizer: statements given to prepare() are checked while they are
    // prepared and run (userDepth > 0); the layer's own steps, and the routines
    // called from user statements, run trusted.
    int userDepth = 0;
    bool blockCall = false;         // preparing or running a block's routine call
    std::optional<DbError> denied;  // why the authorizer refused, told to the caller

    // The bound of the statement or block running (steps nest inside blocks).
    std::atomic<bool> cancelled{false};
    int stepDepth = 0;
    QElapsedTimer stepClock;
    qint64 timeLimitMs = 5 * 60 * 1000;
    std::function<void()> onProgress;
    bool overdue()
    {
        if (stepDepth == 0) return false;
        if (onProgress) onProgress();
        return cancelled.load() || (timeLimitMs > 0 && stepClock.elapsed() > timeLimitMs);
    }
    void checkCancel()
    {
        if (overdue()) throw DbError(1013, QStringLiteral("user requested cancel of current operation"));
    }

    ~SessionState()
    {
        for (auto &[schema, steps] : sequenceStepsBySchema)
            for (sqlite3_stmt *st : {steps.byKey, steps.byUpperName, steps.update}) sqlite3_finalize(st);
        for (StatementState *st = live; st; st = st->next) {
            st->c.reset();
            st->s = nullptr;
        }
        idle.clear();
        if (db) sqlite3_close_v2(db);
    }

    QString findSequence(const QString &schema, const QString &name)
    {
        QStringList order;
        if (!schema.isEmpty()) order << schema;
        else order << QStringLiteral("KUVRA_FIN") << QStringLiteral("KUVRA_FIS") << QStringLiteral("KUVRA");
        for (const QString &s : order) {
            bool ours = false;
            for (const char *k : kSchemas) ours = ours || s == QLatin1String(k);
            if (!ours) return QString();
            try {
                Stmt q(db, QStringLiteral("SELECT 1 FROM %1.KDB_SEQUENCE WHERE upper(SEQUENCE_NAME) = ?1").arg(s));
                q.bind(1, name.toUpper());
                if (q.step()) return s;
            } catch (const DbError &) {
                // a schema without sequences
            }
        }
        return QString();
    }

    std::unique_ptr<Cached> make(const QString &sql)
    {
        std::shared_ptr<const sql::Translation> tr;
        if (auto it = translations.find(sql); it != translations.end()) {
            tr = it.value();
        } else {
            sql::Context ctx;
            ctx.findSequence = [this](const QString &schema, const QString &name) { return findSequence(schema, name); };
            ctx.columnsOf = [this](const QString &schema, const QString &table) {
                QStringList cols;
                bool ours = false;
                for (const char *k : kSchemas) ours = ours || schema == QLatin1String(k);
                if (!ours) return cols;
                Stmt q(db, QStringLiteral("SELECT upper(name) FROM pragma_table_info(?1, '%1')").arg(schema));
                q.bind(1, table);
                while (q.step()) cols << colText(q.st, 0);
                return cols;
            };
            tr = std::make_shared<const sql::Translation>(sql::translate(sql, ctx));
            if (tr->kind != sql::Kind::SetRole) {
                if (translations.size() > 2000) translations.clear();
                translations.insert(sql, tr);
            }
        }
        auto c = std::make_unique<Cached>();
        c->tr = tr;
        for (const sql::Part &p : tr->parts) {
            sqlite3_stmt *st = nullptr;
            const QByteArray u = p.sql.toUtf8();
            int rc;
            {
                UserScope user(this, p.isCall);
                rc = sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            }
            if (rc != SQLITE_OK) throw userError(rc, tr->verb, tr->table);
            c->stmts.push_back(st);
            std::vector<int> bindPos;
            for (const QString &name : tr->paramNames) bindPos.push_back(int(p.binds.indexOf(name)) + 1);
            c->bindPos.push_back(std::move(bindPos));
        }
        return c;
    }

    void giveBack(std::unique_ptr<Cached> c)
    {
        for (sqlite3_stmt *st : c->stmts) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        c->values.clear();
        if (c->tr->kind == sql::Kind::SetRole) return;
        if (idleCount > 1000) {
            idle.clear();
            idleCount = 0;
            ++generation;
        }
        if (c->generation != generation || !c->home) {
            c->home = &idle[c->key];
            c->generation = generation;
        }
        c->home->push_back(std::move(c));
        ++idleCount;
    }

    void link(StatementState *st)
    {
        st->prev = nullptr;
        st->next = live;
        if (live) live->prev = st;
        live = st;
    }

    void unlink(StatementState *st)
    {
        if (st->prev) st->prev->next = st->next;
        else live = st->next;
        if (st->next) st->next->prev = st->prev;
        st->prev = st->next = nullptr;
    }

    // ---- what user statements may do -------------------------------------------------------

    static bool suiteTable(const char *dbName, const char *table)
    {
        const QString db = QString::fromUtf8(dbName ? dbName : "").toUpper();
        const QString t = QString::fromUtf8(table ? table : "").toUpper();
        if (db == QLatin1String("TEMP")) return t == QLatin1String("DUAL") || t == QLatin1String("ALL_TAB_COLUMNS");
        // a read of no column names the schema as written: none when unqualified
        bool schema = !dbName;
        for (const char *k : kSchemas) schema = schema || db == QLatin1String(k);
        return schema && !t.isEmpty() && !t.startsWith(QLatin1String("KDB_")) && !t.startsWith(QLatin1String("SQLITE_"));
    }

    // The dictionary view reads names from the catalogue: only the names, only
    // there (a user CTE given the view's name is refused by the translator).
    static bool dictionaryRead(const char *table, const char *column, const char *dbName, const char *context)
    {
        if (!context || qstricmp(context, "ALL_TAB_COLUMNS") != 0 || !table) return false;
        if (qstricmp(table, "pragma_table_info") == 0) return dbName && qstricmp(dbName, "main") == 0;
        if (qstricmp(table, "sqlite_master") != 0 || !column) return false;
        if (qstricmp(column, "name") != 0 && qstricmp(column, "type") != 0) return false;
        const QString db = QString::fromUtf8(dbName ? dbName : "").toUpper();
        for (const char *k : kSchemas)
            if (db == QLatin1String(k)) return true;
        return false;
    }

    bool userMay(int action, const char *a, const char *b, const char *dbName, const char *context)
    {
        switch (action) {
        case SQLITE_SELECT:
            return true;
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // The table itself is checked whatever the context: SQLite names a CTE
            // or a FROM subquery as the context too, not only the suite's views.
            if (suiteTable(dbName, a)) return true;
            if (action == SQLITE_READ && dictionaryRead(a, b, dbName, context)) return true;
            denied = DbError(942, QStringLiteral("table or view does not exist"));
            return false;
        case SQLITE_FUNCTION:
            if (sql::callableFunction(QString::fromUtf8(b ? b : ""), blockCall)) return true;
            denied = DbError(904, QStringLiteral("\"%1\": invalid identifier").arg(QString::fromUtf8(b ? b : "").toUpper()));
            return false;
        case SQLITE_PRAGMA:
            // the dictionary view reads column lists through pragma_table_info
            if (a && qstricmp(a, "table_info") == 0) return true;
            break;
        default:
            break;
        }
        denied = DbError(1031, QStringLiteral("insufficient privileges"));
        return false;
    }

    // A failure of a user statement: the authorizer's reason when it refused.
    DbError userError(int rc, const QString &verb = QString(), const QString &table = QString())
    {
        if ((rc & 0xff) == SQLITE_AUTH && denied) return *denied;
        return mapError(db, rc, verb, table);
    }

    // SET ROLE: the stored salted hash against the given password.
    void enableRole(const QString &roleName, bool hasPassword, const QString &password)
    {
        Stmt q(db, QStringLiteral("SELECT SALT, PASSWORD_HASH FROM KUVRA.KDB_ROLE WHERE upper(ROLE_NAME) = ?1"));
        q.bind(1, roleName.toUpper());
        if (!q.step()) throw DbError(1919, QStringLiteral("role '%1' does not exist").arg(roleName));
        const QString stored = colText(q.st, 1);
        if (!stored.isEmpty()) {
            const QByteArray salt = QByteArray::fromHex(colText(q.st, 0).toLatin1());
            const QString given = hasPassword ? hashPassword(salt, password) : QString();
            // compare without an early exit
            int diff = int(given.size() ^ stored.size());
            for (int i = 0; i < std::min(given.size(), stored.size()); ++i) diff |= given[i].unicode() ^ stored[i].unicode();
            if (!hasPassword || diff != 0)
                throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(roleName));
        }
        role = roleName;
    }

    // ---- stored routines ----------------------------------------------------------------

    QVariant rights(const char *column)
    {
        Stmt q(db, QStringLiteral("SELECT %1 FROM KUVRA.USUARIO_DIREITO WHERE upper(USUARIO) = upper(?1)").arg(QLatin1String(column)));
        q.bind(1, user);
        if (!q.step()) return 0;
        if (sqlite3_column_type(q.st, 0) == SQLITE_NULL) return QVariant();
        return qlonglong(sqlite3_column_int64(q.st, 0));
    }

    sqlite3_stmt *prepareKept(const QString &sql)
    {
        const QByteArray u = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            throw mapError(db, rc);
        }
        return st;
    }

    const SequenceSteps &sequenceSteps(const QString &schema)
    {
        SequenceSteps &s = sequenceStepsBySchema[schema];
        if (!s.update) {
            const QString next = QStringLiteral("SELECT rowid, LAST_NUMBER + COALESCE(INCREMENT_BY, 1), COALESCE(INCREMENT_BY, 1) "
                                                "FROM %1.KDB_SEQUENCE WHERE ").arg(schema);
            if (!s.byKey) s.byKey = prepareKept(next + QLatin1String("SEQUENCE_NAME = ?1"));
            if (!s.byUpperName) s.byUpperName = prepareKept(next + QLatin1String("upper(SEQUENCE_NAME) = ?1"));
            s.update = prepareKept(QStringLiteral("UPDATE %1.KDB_SEQUENCE SET LAST_NUMBER = ?2 WHERE rowid = ?1").arg(schema));
        }
        return s;
    }

    qlonglong nextval(const QString &schema, const QString &name)
    {
        // The name is looked up by key (names are kept in capitals) before any
        // case-blind scan.
        struct Use {
            sqlite3_stmt *st;
            ~Use() { sqlite3_reset(st); sqlite3_clear_bindings(st); }
        };
        const QString upper = name.toUpper();
        if (server) {
            const qlonglong v = server->nextval(schema, upper);
            ++nextvalCount;
            currval.insert(schema + u'.' + upper, v);
            return v;
        }
        const SequenceSteps &steps = sequenceSteps(schema);
        const QByteArray key = upper.toUtf8();
        qlonglong rowid = 0, v = 0, step = 1;
        bool found = false;
        for (sqlite3_stmt *lookup : {steps.byKey, steps.byUpperName}) {
            Use q{lookup};
            sqlite3_bind_text(q.st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(q.st);
            if (rc == SQLITE_ROW) {
                rowid = sqlite3_column_int64(q.st, 0);
                v = sqlite3_column_int64(q.st, 1);
                step = sqlite3_column_int64(q.st, 2);
                found = true;
                break;
            }
            if (rc != SQLITE_DONE) throw mapError(db, rc);
        }
        if (!found) throw DbError(2289, QStringLiteral("sequence does not exist"));
        // a value handed out is never handed out again, even when its work was rolled back
        const SequenceKey handed{schema, rowid};
        if (auto it = handedOut.find(handed); it != handedOut.end() && (step > 0 ? v <= it->second : v >= it->second))
            v = it->second + step;
        handedOut[handed] = v;
        ++nextvalCount;
        Use u{steps.update};
        sqlite3_bind_int64(u.st, 1, rowid);
        sqlite3_bind_int64(u.st, 2, v);
        const int rc = sqlite3_step(u.st);
        if (rc != SQLITE_DONE) throw mapError(db, rc);
        currval.insert(schema + u'.' + upper, v);
        return v;
    }

    // After a rollback: the sequences' stored values go back up to what was handed out.
    void keepSequencesHandedOut()
    {
        if (server) return;   // the server's sequences never go back
        for (const auto &[key, v] : handedOut) {
            const QByteArray sql = QStringLiteral("UPDATE %1.KDB_SEQUENCE SET LAST_NUMBER = ?2 WHERE rowid = ?1 AND "
                                                  "(CASE WHEN INCREMENT_BY < 0 THEN LAST_NUMBER > ?2 ELSE LAST_NUMBER < ?2 END)")
                                       .arg(key.first).toUtf8();
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(st, 1, key.second);
                sqlite3_bind_int64(st, 2, v);
                sqlite3_step(st);
            }
            sqlite3_finalize(st);
        }
    }

    void copyInconsistencies()
    {
        QStringList target, source;
        {
            Stmt t(db, QStringLiteral("SELECT name FROM pragma_table_info('INCONSISTENCIA_CONTABILIZACAO', 'KUVRA_FIS')"));
            while (t.step()) target << colText(t.st, 0).toUpper();
            Stmt s(db, QStringLiteral("SELECT name FROM pragma_table_info('INCONSISTENCIA_PENDENTE', 'KUVRA_FIS')"));
            while (s.step()) source << colText(s.st, 0).toUpper();
        }
        QStringList cols;
        for (const QString &c : target)
            if (source.contains(c)) cols << c;
        if (cols.isEmpty()) throw DbError(942, QStringLiteral("table or view does not exist"));
        const QString list = cols.join(QLatin1String(", "));
        Stmt(db, QStringLiteral("INSERT INTO KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO (%1) SELECT %1 FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE").arg(list)).run();
    }
};

UserScope::UserScope(SessionState *state, bool blockCall) : s(state), depth(state->userDepth), call(state->blockCall)
{
    ++s->userDepth;
    s->blockCall = blockCall;
    s->denied.reset();
}

UserScope::~UserScope()
{
    s->userDepth = depth;
    s->blockCall = call;
}

TrustedScope::TrustedScope(SessionState *state) : s(state), depth(state->userDepth) { s->userDepth = 0; }
TrustedScope::~TrustedScope() { s->userDepth = depth; }

namespace {

int authorize(void *arg, int action, const char *a, const char *b, const char *dbName, const char *context)
{
    auto *s = static_cast<SessionState *>(arg);
    if (s->userDepth == 0) return SQLITE_OK;
    return s->userMay(action, a, b, dbName, context) ? SQLITE_OK : SQLITE_DENY;
}

SessionState *sessionOf(sqlite3_context *ctx) { return static_cast<SessionState *>(sqlite3_user_data(ctx)); }

void resultVariant(sqlite3_context *ctx, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) sqlite3_result_null(ctx);
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) sqlite3_result_int64(ctx, v.toLongLong());
    else if (v.typeId() == QMetaType::Double) sqlite3_result_double(ctx, v.toDouble());
    else {
        const QByteArray u = v.toString().toUtf8();
        if (u.isEmpty()) sqlite3_result_null(ctx);
        else sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

template <typename F>
void guarded(sqlite3_context *ctx, F &&f)
{
    TrustedScope trusted(sessionOf(ctx));
    try {
        f();
    } catch (const DbError &e) {
        const QByteArray u = e.message().toUtf8();
        sqlite3_result_error(ctx, u.constData(), int(u.size()));
    }
}

QString argText(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// The Portuguese text a user should read for a raw error.
QString userMessage(const QString &raw)
{
    static const QRegularExpression app(QStringLiteral("ORA-(20\\d\\d\\d): ([^\\n]*)"));
    if (auto m = app.match(raw); m.hasMatch()) return m.captured(2).trimmed();
    if (raw.contains(QLatin1String("ORA-00054")))
        return QStringLiteral("Este registro está em uso por outro usuário. Aguarde o outro usuário concluir o que está "
                              "fazendo e tente novamente.");
    if (raw.contains(QLatin1String("ORA-03113")) || raw.contains(QLatin1String("ORA-03114")))
        return QStringLiteral("A conexão com o banco de dados foi perdida e a operação em andamento foi desfeita. Entre "
                              "novamente no sistema e repita a operação.");
    if (raw.contains(QLatin1String("ORA-00001")))
        return QStringLiteral("Já existe um registro com esta chave. Verifique os dados informados.");
    if (raw.contains(QLatin1String("ORA-02292")))
        return QStringLiteral("Este registro não pode ser excluído ou alterado porque existem registros que dependem dele.");
    if (raw.contains(QLatin1String("ORA-02291")))
        return QStringLiteral("O registro relacionado informado não existe. Verifique os códigos informados.");
    if (raw.contains(QLatin1String("ORA-01400")) || raw.contains(QLatin1String("ORA-01407"))) {
        static const QRegularExpression col(QStringLiteral("\\.\"([^\"]+)\"\\)"));
        if (auto m = col.match(raw); m.hasMatch())
            return QStringLiteral("O campo %1 é obrigatório e não foi preenchido.").arg(m.captured(1));
        return QStringLiteral("Um campo obrigatório não foi preenchido.");
    }
    return raw;
}

void registerRoutines(sqlite3 *db, SessionState *s)
{
    auto add = [&](const char *name, int args, void (*f)(sqlite3_context *, int, sqlite3_value **)) {
        sqlite3_create_function_v2(db, name, args, SQLITE_UTF8, s, f, nullptr, nullptr, nullptr);
    };
    add("kdb_get_empresa", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        auto *s = sessionOf(ctx);
        if (!s->company) sqlite3_result_null(ctx);
        else if (*s->company == qlonglong(*s->company)) sqlite3_result_int64(ctx, qlonglong(*s->company));
        else sqlite3_result_double(ctx, *s->company);
    });
    add("kdb_set_empresa", 1, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        auto *s = sessionOf(ctx);
        if (sqlite3_value_type(a[0]) == SQLITE_NULL) s->company.reset();
        else if (sqlite3_value_numeric_type(a[0]) == SQLITE_TEXT) {
            sqlite3_result_error(ctx, "ORA-06502: PL/SQL: numeric or value error", -1);
            return;
        } else s->company = sqlite3_value_double(a[0]);
        sqlite3_result_null(ctx);
    });
    add("kdb_get_no_insert", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        guarded(ctx, [&] { resultVariant(ctx, sessionOf(ctx)->rights("NO_INSERT")); });
    });
    add("kdb_get_no_update", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        guarded(ctx, [&] { resultVariant(ctx, sessionOf(ctx)->rights("NO_UPDATE")); });
    });
    add("kdb_get_no_delete", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        guarded(ctx, [&] { resultVariant(ctx, sessionOf(ctx)->rights("NO_DELETE")); });
    });
    add("kdb_set_nls_parameters", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        auto *s = sessionOf(ctx);
        s->nls.decimal = u',';
        s->nls.group = u'.';
        s->nls.dateFormat = QStringLiteral("DD/MM/YYYY");
        sqlite3_result_null(ctx);
    });
    add("kdb_mensagem_erro", 1, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        const QString raw = argText(a[0]);
        if (raw.isNull()) sqlite3_result_null(ctx);
        else resultVariant(ctx, userMessage(raw));
    });
    add("kdb_grava_inconsistencia", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        guarded(ctx, [&] {
            sessionOf(ctx)->copyInconsistencies();
            sqlite3_result_null(ctx);
        });
    });
    add("kdb_zera_inconsistencia", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        guarded(ctx, [&] {
            Stmt(sessionOf(ctx)->db, QStringLiteral("DELETE FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE")).run();
            sqlite3_result_null(ctx);
        });
    });
    add("kdb_simula_falha", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        sqlite3_result_error(ctx,
                             "ORA-20001: CTB_ONLINE: a contabilização on-line encontrou inconsistências; "
                             "consulte o relatório de inconsistências contábeis.",
                             -1);
    });
    add("kdb_nextval", 2, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        guarded(ctx, [&] { sqlite3_result_int64(ctx, sessionOf(ctx)->nextval(argText(a[0]), argText(a[1]))); });
    });
    add("kdb_nextval", 3, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        guarded(ctx, [&] {
            auto *s = sessionOf(ctx);
            const QString schema = argText(a[0]), name = argText(a[1]);
            SessionState::RowShare &share = s->rowShare[schema + u'.' + name.toUpper()];
            if (share.remaining > 0) {
                --share.remaining;
            } else {
                share.value = s->nextval(schema, name);
                share.remaining = int(sqlite3_value_int64(a[2])) - 1;
            }
            sqlite3_result_int64(ctx, share.value);
        });
    });
    add("kdb_user", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        const QString user = sessionOf(ctx)->user.toUpper();
        resultVariant(ctx, user.isEmpty() ? QVariant() : QVariant(user));
    });
    add("kdb_currval", 2, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        auto *s = sessionOf(ctx);
        const QString key = argText(a[0]) + u'.' + argText(a[1]).toUpper();
        auto it = s->currval.find(key);
        if (it == s->currval.end()) {
            sqlite3_result_error(ctx, "ORA-08002: sequence CURRVAL is not yet defined in this session", -1);
            return;
        }
        sqlite3_result_int64(ctx, it.value());
    });
}

// Runs a schema file inside the database attached as schema: each created object gets the schema's name.
void runSchemaFile(sqlite3 *db, const QString &schema, const QString &text)
{
    const QByteArray all = text.toUtf8();
    QByteArray current;
    int start = 0;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] != ';') continue;
        current = all.mid(start, i - start + 1);
        if (!sqlite3_complete(current.constData())) continue;
        start = i + 1;
        const QString stmt = QString::fromUtf8(current);
        const std::vector<sql::Token> toks = sql::tokenize(stmt);
        std::vector<size_t> sig;
        for (size_t k = 0; k < toks.size(); ++k)
            if (toks[k].significant()) sig.push_back(k);
        if (sig.empty() || (sig.size() == 1 && toks[sig[0]].isOp(";"))) continue;
        // where the object name stands
        size_t at = 0;
        auto w = [&](size_t k, const char *word) { return k < sig.size() && toks[sig[k]].isWord(word); };
        if (w(0, "CREATE")) {
            size_t k = 1;
            if (w(k, "UNIQUE")) ++k;
            if (w(k, "TABLE") || w(k, "VIEW") || w(k, "INDEX") || w(k, "TRIGGER")) ++k;
            else throw DbError(900, QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(schema, stmt.left(60)));
            if (w(k, "IF")) k += 3;
            at = k;
        } else if (w(0, "INSERT")) {
            size_t k = 1;
            if (w(k, "OR")) k += 2;
            at = k + 1;   // past INTO
        } else if (w(0, "UPDATE")) {
            at = 1;
        } else if (w(0, "DELETE")) {
            at = 2;
        } else if (w(0, "ALTER")) {
            at = 2;
        } else if (w(0, "DROP")) {
            at = w(2, "IF") ? 4 : 2;
        } else {
            throw DbError(900, QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(schema, stmt.left(60)));
        }
        QString out;
        for (size_t k = 0; k < toks.size(); ++k) {
            if (sig.size() > at && k == sig[at] && !(at + 1 < sig.size() && toks[sig[at + 1]].isOp(".")))
                out += schema + u'.';
            out += stmt.mid(toks[k].pos, toks[k].len);
        }
        exec(db, out);
    }
    if (!QString::fromUtf8(all.mid(start)).trimmed().isEmpty()) {
        // text after the last statement: comments only
        for (const sql::Token &t : sql::tokenize(QString::fromUtf8(all.mid(start))))
            if (t.significant()) throw DbError(900, QStringLiteral("incomplete statement at the end of the %1 schema").arg(schema));
    }
}

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// Later steps of a schema: migrations/<version>_<file>.sql
std::vector<std::pair<int, QString>> migrations(const char *file)
{
    std::vector<std::pair<int, QString>> out;
    const QDir dir(QStringLiteral(":/kdb/schema/migrations"));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        static const QRegularExpression re(QStringLiteral("^(\\d+)_(\\w+)\\.sql$"));
        const auto m = re.match(name);
        if (!m.hasMatch() || m.captured(2) != QLatin1String(file)) continue;
        out.push_back({m.captured(1).toInt(), dir.filePath(name)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

void setupConnection(sqlite3 *db)
{
    sqlite3_extended_result_codes(db, 1);
    int off = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &off);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &off);
    sqlite3_busy_timeout(db, 5000);
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(db, QStringLiteral("PRAGMA case_sensitive_like = ON"));
}

}  // namespace

// ---- Session -----------------------------------------------------------------------------

struct Session::Impl : SessionState {};
struct Statement::Impl : StatementState {};

Session::Session() : d(std::make_unique<Impl>()) {}
Session::~Session() = default;

namespace {

QString schemaFilePath(const QString &dir, const char *schema) { return QDir(dir).filePath(QLatin1String(schema) + QStringLiteral(".db")); }
QString mainFilePath(const QString &dir) { return QDir(dir).filePath(QStringLiteral("KDB_MAIN.db")); }

// A file URI that opens an existing file only (SQLite never creates it).
QString existingFileUri(const QString &path)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/"))
        + QStringLiteral("?mode=rw");
}

// A new file readable by its owner only (SQLite gives its journals the same mode).
void createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path)) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) return;
        throw DbError(1157, QStringLiteral("não foi possível criar o arquivo de dados %1: %2").arg(path, QString::fromLocal8Bit(strerror(err))));
    }
    ::close(fd);
}

// Present while a folder is being created: a creation killed half way leaves it,
// and the folder may then be created again (it never held a database).
const char *const kCreating = "KDB_CRIANDO";

bool creationInterrupted(const QString &dir) { return QFileInfo(QDir(dir).filePath(QLatin1String(kCreating))).isFile(); }

// The files a creation makes (the schema files with their journals, the mark).
bool ourFile(const QString &name)
{
    return name == QLatin1String(kCreating) || name.startsWith(QLatin1String("KDB_MAIN.db")) || name.startsWith(QLatin1String("KUVRA"));
}

// Absent, a folder with nothing in it, or one whose creation was interrupted.
bool whollyNew(const QString &dir)
{
    const QFileInfo fi(dir);
    if (!fi.exists()) return true;
    if (!fi.isDir()) return false;
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty()) return true;
    if (!creationInterrupted(dir)) return false;
    for (const QString &n : names)
        if (!ourFile(n)) return false;
    return true;
}

void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An existing database folder must hold every schema file, none of them empty.
void checkExistingFolder(const QString &dir)
{
    const QFileInfo fi(dir);
    if (!fi.exists()) throw DbError(1157, QStringLiteral("a pasta da base de dados não existe: %1").arg(dir));
    if (!fi.isDir()) throw DbError(1157, QStringLiteral("o caminho da base de dados não é uma pasta: %1").arg(dir));
    if (creationInterrupted(dir))
        throw DbError(1157, QStringLiteral("a criação da base de dados na pasta %1 foi interrompida e a base não existe; "
                                           "crie-a de novo (kuvra-host --db %1 init)").arg(dir));
    bool any = QFile::exists(mainFilePath(dir));
    for (const char *schema : kSchemas) any = any || QFile::exists(schemaFilePath(dir, schema));
    if (!any) throw DbError(1157, QStringLiteral("a pasta %1 não contém uma base de dados").arg(dir));
    for (const char *schema : kSchemas) {
        const QString path = schemaFilePath(dir, schema);
        const QFileInfo f(path);
        if (!f.exists())
            throw DbError(1157, QStringLiteral("arquivo de dados ausente: %1; a base não foi aberta (restaure o arquivo de "
                                               "uma cópia de segurança)").arg(path));
        if (f.size() == 0)
            throw DbError(1157, QStringLiteral("arquivo de dados vazio: %1; a base não foi aberta (restaure o arquivo de "
                                               "uma cópia de segurança)").arg(path));
    }
}

// Opens the main file and attaches the three schemas (files that must exist).
void openFiles(SessionState *d, const QString &dir)
{
    const bool memory = dir.isEmpty();
    const QString mainPath = memory ? QStringLiteral(":memory:") : mainFilePath(dir);
    const QString mainName = memory ? mainPath : existingFileUri(mainPath);
    const int rc = sqlite3_open_v2(mainName.toUtf8().constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = d->db ? errText(d->db) : QStringLiteral("out of memory");
        throw DbError(1157, QStringLiteral("cannot identify/lock data file - %1: %2").arg(mainPath, msg));
    }
    setupConnection(d->db);
    for (const char *schema : kSchemas) {
        const QString path = memory ? QStringLiteral(":memory:") : schemaFilePath(dir, schema);
        Stmt a(d->db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(schema)));
        a.bind(1, memory ? path : existingFileUri(path));
        try {
            a.run();
        } catch (const DbError &e) {
            const int prim = sqlite3_errcode(d->db) & 0xff;
            if (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT)
                throw DbError(1157, QStringLiteral("o arquivo de dados %1 está danificado ou não é uma base de dados").arg(path));
            throw DbError(1157, QStringLiteral("cannot identify/lock data file - %1: %2").arg(path, e.message()));
        }
    }
    if (!memory) {
        // a rollback journal keeps a commit across the schema files atomic
        for (const char *schema : {"main", "KUVRA", "KUVRA_FIN", "KUVRA_FIS"}) {
            exec(d->db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(QLatin1String(schema)));
            exec(d->db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(QLatin1String(schema)));
        }
    }
    fn::registerAll(d->db, &d->nls);
    registerRoutines(d->db, d);
    sqlite3_set_authorizer(d->db, authorize, d);
    sqlite3_progress_handler(d->db, 20000, [](void *arg) { return static_cast<SessionState *>(arg)->overdue() ? 1 : 0; }, d);
}

int schemaVersionOf(sqlite3 *db, const QString &schema, const QString &dir)
{
    try {
        Stmt q(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = 'KDB_SCHEMA_VERSION'").arg(schema));
        q.step();
        if (sqlite3_column_int(q.st, 0) == 0) {
            Stmt c(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema));
            c.step();
            if (sqlite3_column_int(c.st, 0) > 0 || !dir.isEmpty())
                throw DbError(1157, QStringLiteral("o arquivo de dados %1 não tem a versão do esquema: não é uma base "
                                                   "desta aplicação ou está danificado")
                                        .arg(dir.isEmpty() ? schema : schemaFilePath(dir, schema.toLatin1().constData())));
            return 0;
        }
        Stmt v(db, QStringLiteral("SELECT max(VERSION) FROM %1.KDB_SCHEMA_VERSION").arg(schema));
        v.step();
        return sqlite3_column_int(v.st, 0);
    } catch (const DbError &e) {
        const int prim = sqlite3_errcode(db) & 0xff;
        if (e.code() != 1157 && (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT) && !dir.isEmpty())
            throw DbError(1157, QStringLiteral("o arquivo de dados %1 está danificado ou não é uma base de dados")
                                    .arg(schemaFilePath(dir, schema.toLatin1().constData())));
        throw;
    }
}

// The schema: installed into new databases (install), migrated step by step in an
// existing one. A folder that is up to date is only read, so opening it never waits
// for a writer. Inside a transaction it runs in that transaction.
void installOrMigrate(SessionState *d, const QString &dir, bool install)
{
    bool current = true;
    int lowestNow = -1;
    for (size_t i = 0; i < std::size(kSchemas) && current; ++i) {
        const int version = install ? 0 : schemaVersionOf(d->db, QLatin1String(kSchemas[i]), dir);
        const auto steps = migrations(kSchemaFiles[i]);
        if (version == 0 || (!steps.empty() && steps.back().first > version)) current = false;
        lowestNow = lowestNow < 0 ? version : std::min(lowestNow, version);
    }
    if (current) {
        d->version = lowestNow;
        return;
    }
    const bool own = sqlite3_get_autocommit(d->db) != 0;
    if (own) exec(d->db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        int lowest = -1;
        for (size_t i = 0; i < std::size(kSchemas); ++i) {
            const QString schema = QLatin1String(kSchemas[i]);
            int version = schemaVersionOf(d->db, schema, install ? QString() : dir);
            if (version == 0) {
                const QString text = readResource(QStringLiteral(":/kdb/schema/%1.sql").arg(QLatin1String(kSchemaFiles[i])));
                if (!text.isNull()) runSchemaFile(d->db, schema, text);
                exec(d->db, QStringLiteral("CREATE TABLE %1.KDB_SCHEMA_VERSION (VERSION NUMBER(9) NOT NULL, "
                                           "APPLIED DATE NOT NULL)").arg(schema));
                version = kBaseVersion;
                Stmt(d->db, QStringLiteral("INSERT INTO %1.KDB_SCHEMA_VERSION VALUES (%2, datetime('now', 'localtime'))")
                                .arg(schema).arg(version)).run();
            }
            for (const auto &[step, path] : migrations(kSchemaFiles[i])) {
                if (step <= version) continue;
                runSchemaFile(d->db, schema, readResource(path));
                Stmt(d->db, QStringLiteral("INSERT INTO %1.KDB_SCHEMA_VERSION VALUES (%2, datetime('now', 'localtime'))")
                                .arg(schema).arg(step)).run();
                version = step;
            }
            lowest = lowest < 0 ? version : std::min(lowest, version);
        }
        if (own) exec(d->db, QStringLiteral("COMMIT"));
        d->version = lowest;
    } catch (...) {
        if (own) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void createTempObjects(SessionState *d)
{
    // DUAL and the dictionary view live in this connection's temp schema
    exec(d->db, QStringLiteral(
        "CREATE TEMP TABLE DUAL (DUMMY VARCHAR2(1));"
        "INSERT INTO temp.DUAL VALUES ('X');"
        "CREATE TEMP TRIGGER KDB_DUAL_INSERT BEFORE INSERT ON DUAL BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;"
        "CREATE TEMP TRIGGER KDB_DUAL_DELETE BEFORE DELETE ON DUAL BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;"));
    QStringList parts;
    for (const char *schema : kSchemas) {
        parts << QStringLiteral(
                     "SELECT '%1' AS OWNER, upper(m.name) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME, "
                     "upper(CASE WHEN instr(p.type, '(') > 0 THEN rtrim(substr(p.type, 1, instr(p.type, '(') - 1)) ELSE p.type END) AS DATA_TYPE, "
                     "CASE WHEN instr(p.type, '(') > 0 THEN substr(p.type, instr(p.type, '(') + 1) END AS SIZES, "
                     "CASE WHEN p.\"notnull\" = 1 OR p.pk > 0 THEN 'N' ELSE 'Y' END AS NULLABLE, "
                     "p.cid + 1 AS COLUMN_ID "
                     "FROM %1.sqlite_master m JOIN pragma_table_info(m.name, '%1') p "
                     "WHERE m.type IN ('table', 'view') AND upper(m.name) NOT LIKE 'KDB\\_%' ESCAPE '\\' "
                     "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                     .arg(QLatin1String(schema));
    }
    // lengths as the server gives them: the declared size of texts, 22 for numbers, 7 for dates
    exec(d->db, QStringLiteral(
        "CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT OWNER, TABLE_NAME, COLUMN_NAME, DATA_TYPE, "
        "CASE WHEN DATA_TYPE IN ('NUMBER', 'NUMERIC', 'DECIMAL', 'INTEGER', 'FLOAT') THEN 22 WHEN DATA_TYPE = 'DATE' THEN 7 "
        "WHEN DATA_TYPE IN ('BLOB', 'CLOB') THEN 4000 WHEN SIZES IS NOT NULL THEN CAST(SIZES AS INTEGER) ELSE 0 END AS DATA_LENGTH, "
        "CASE WHEN DATA_TYPE = 'NUMBER' AND SIZES IS NOT NULL THEN CAST(SIZES AS INTEGER) END AS DATA_PRECISION, "
        "CASE WHEN DATA_TYPE = 'NUMBER' AND SIZES IS NOT NULL THEN CASE WHEN instr(SIZES, ',') > 0 "
        "THEN CAST(substr(SIZES, instr(SIZES, ',') + 1) AS INTEGER) ELSE 0 END END AS DATA_SCALE, "
        "NULLABLE, COLUMN_ID FROM (") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(")"));
}

}  // namespace

std::unique_ptr<Session> Session::openFolder(const QString &dir, FolderCreation creation)
{
    if (dir.isEmpty()) throw DbError(1157, QStringLiteral("cannot identify/lock data file - no folder given"));
    const QString abs = QDir(dir).absolutePath();
    if (whollyNew(abs) && creation == FolderCreation::IfNew) return createFolder(abs);
    checkExistingFolder(abs);
    createPrivateFile(mainFilePath(abs));   // holds no data: made again when missing
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    s->d->folder = abs;
    openFiles(s->d.get(), abs);
    installOrMigrate(s->d.get(), abs, false);
    createTempObjects(s->d.get());
    return s;
}

std::unique_ptr<Session> Session::createFolder(const QString &dir, const std::function<void(Session &)> &setUp)
{
    if (dir.isEmpty()) throw DbError(1157, QStringLiteral("cannot identify/lock data file - no folder given"));
    const QString abs = QDir(dir).absolutePath();
    if (!whollyNew(abs))
        throw DbError(1157, QStringLiteral("a pasta %1 já existe e não está vazia: a base de dados não foi criada").arg(abs));
    bool madeFolder = false;
    if (creationInterrupted(abs)) {
        // what an interrupted creation left: the schema files go, the mark stays
        QDir folder(abs);
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (ourFile(name) && name != QLatin1String(kCreating)) folder.remove(name);
    }
    if (!QFileInfo::exists(abs)) {
        QDir().mkpath(QFileInfo(abs).absolutePath());
        if (::mkdir(QFile::encodeName(abs).constData(), 0700) != 0)
            throw DbError(1157, QStringLiteral("não foi possível criar a pasta da base de dados %1: %2")
                                    .arg(abs, QString::fromLocal8Bit(strerror(errno))));
        madeFolder = true;
    }
    std::unique_ptr<Session> s;
    try {
        createPrivateFile(QDir(abs).filePath(QLatin1String(kCreating)));
        syncFolder(abs);
        createPrivateFile(mainFilePath(abs));
        for (const char *schema : kSchemas) createPrivateFile(schemaFilePath(abs, schema));
        s.reset(new Session());
        s->d->self = s.get();
        s->d->folder = abs;
        openFiles(s->d.get(), abs);
        exec(s->d->db, QStringLiteral("BEGIN IMMEDIATE"));
        installOrMigrate(s->d.get(), abs, true);
        createTempObjects(s->d.get());
        if (setUp) setUp(*s);
        exec(s->d->db, QStringLiteral("COMMIT"));
        if (!QFile::remove(QDir(abs).filePath(QLatin1String(kCreating))))
            throw DbError(1157, QStringLiteral("não foi possível concluir a criação da base de dados na pasta %1").arg(abs));
        syncFolder(abs);
        return s;
    } catch (...) {
        s.reset();   // closing rolls back
        // nothing half-made stays behind: the folder held nothing of ours before
        QDir folder(abs);
        if (madeFolder) {
            folder.removeRecursively();
        } else {
            for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (ourFile(name)) folder.remove(name);
        }
        throw;
    }
}

std::unique_ptr<Session> Session::openMemory()
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    openFiles(s->d.get(), QString());
    installOrMigrate(s->d.get(), QString(), true);
    createTempObjects(s->d.get());
    return s;
}

void Session::loadDemoData()
{
    {
        Stmt q(d->db, QStringLiteral("SELECT count(*) FROM KUVRA_FIN.BANCO"));
        q.step();
        if (sqlite3_column_int(q.st, 0) > 0)
            throw DbError(20000, QStringLiteral("a base já tem bancos cadastrados; dados de demonstração não carregados"));
    }
    const QString text = readResource(QStringLiteral(":/kdb/schema/demo.sql"));
    if (text.isNull()) throw DbError(20000, QStringLiteral("dados de demonstração indisponíveis"));
    const bool own = !inTransaction();
    if (own) begin();
    try {
        exec(d->db, text);
        if (own) commit();
    } catch (...) {
        if (own) rollback();
        throw;
    }
}

int Session::schemaVersion() const { return d->version; }
QString Session::folder() const { return d->folder; }

std::unique_ptr<Statement> Session::prepare(const QString &sql)
{
    std::unique_ptr<Cached> c;
    // the same text object as last time (its buffer is kept alive by lastKey)
    const bool same = d->lastBucket && d->lastGeneration == d->generation && sql.constData() == d->lastKey.constData()
        && sql.size() == d->lastKey.size();
    if (!same) {
        d->lastBucket = &d->idle[sql];
        d->lastKey = sql;
        d->lastGeneration = d->generation;
    }
    Bucket &bucket = *d->lastBucket;
    if (!bucket.empty()) {
        c = std::move(bucket.back());
        bucket.pop_back();
        --d->idleCount;
    } else {
        try {
            c = d->make(sql);
        } catch (...) {
            // nothing of a refused text stays behind (it may carry a password)
            d->idle.erase(sql);
            ++d->generation;   // statements out with this text find their bucket anew
            d->lastBucket = nullptr;
            d->lastKey.clear();
            throw;
        }
        if (c->tr->kind == sql::Kind::SetRole) {
            // the text carries a password: the session keeps no copy of it
            d->idle.erase(sql);
            ++d->generation;
            d->lastBucket = nullptr;
            d->lastKey.clear();
        } else {
            c->key = sql;
            c->home = &bucket;
            c->generation = d->generation;
        }
    }
    std::unique_ptr<Statement> st(new Statement());
    if (!d->spare.empty()) {
        st->d.reset(static_cast<Statement::Impl *>(d->spare.back().release()));
        d->spare.pop_back();
    } else {
        st->d = std::make_unique<Statement::Impl>();
    }
    st->d->s = d.get();
    st->d->c = std::move(c);
    st->d->done = st->d->row = false;
    st->d->affected = 0;
    d->link(st->d.get());
    return st;
}

qint64 Session::execute(const QString &sql, const QVariantMap &binds)
{
    auto st = prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) st->bind(it.key(), it.value());
    while (st->step()) {}
    return st->rowsAffected();
}

QVariant Session::scalar(const QString &sql, const QVariantMap &binds)
{
    auto st = prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) st->bind(it.key(), it.value());
    if (!st->step() || st->columnCount() == 0) return QVariant();
    return st->value(0);
}

void Session::begin()
{
    if (inTransaction()) return;
    if (d->server) d->server->begin();
    try {
        exec(d->db, QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        if (d->server) d->server->rollback();
        throw;
    }
}

void Session::beginRead()
{
    if (inTransaction()) return;
    // one view of the data: the server's snapshot for the whole transaction
    if (d->server) d->server->begin(true);
    try {
        exec(d->db, QStringLiteral("BEGIN DEFERRED"));
    } catch (...) {
        if (d->server) d->server->rollback();
        throw;
    }
}

void Session::enableRole(const QString &role, const QString &password)
{
    d->enableRole(role.trimmed().toUpper(), !password.isEmpty(), password);
}

void Session::commit()
{
    if (!inTransaction()) return;
    if (d->server) {
        try {
            d->server->commit();
        } catch (...) {
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    exec(d->db, QStringLiteral("COMMIT"));
}

void Session::rollback()
{
    if (!inTransaction()) return;
    if (d->server) d->server->rollback();
    exec(d->db, QStringLiteral("ROLLBACK"));
    if (!d->handedOut.empty()) d->keepSequencesHandedOut();
}

bool Session::inTransaction() const { return sqlite3_get_autocommit(d->db) == 0; }

QString Session::userName() const { return d->user; }
void Session::setUserName(const QString &user) { d->user = user; }
qint64 Session::sessionId() const { return d->sessionId; }
double Session::currentCompany() const { return d->company.value_or(0); }
QString Session::enabledRole() const { return d->role; }
void Session::setClockOffset(qint64 seconds) { d->nls.clockOffsetSecs = seconds; }

void Session::setRolePassword(const QString &role, const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QString hash = hashPassword(salt, password);
    const QString name = role.trimmed().toUpper();
    Stmt u(d->db, QStringLiteral("UPDATE KUVRA.KDB_ROLE SET SALT = ?2, PASSWORD_HASH = ?3 WHERE upper(ROLE_NAME) = ?1"));
    u.bind(1, name).bind(2, QString::fromLatin1(salt.toHex())).bind(3, hash).run();
    if (sqlite3_changes(d->db) == 0) {
        Stmt i(d->db, QStringLiteral("INSERT INTO KUVRA.KDB_ROLE (ROLE_NAME, SALT, PASSWORD_HASH) VALUES (?1, ?2, ?3)"));
        i.bind(1, name).bind(2, QString::fromLatin1(salt.toHex())).bind(3, hash).run();
    }
}

void Session::setRights(const QString &user, bool noInsert, bool noUpdate, bool noDelete)
{
    Stmt u(d->db, QStringLiteral("UPDATE KUVRA.USUARIO_DIREITO SET NO_INSERT = ?2, NO_UPDATE = ?3, NO_DELETE = ?4 "
                                 "WHERE upper(USUARIO) = upper(?1)"));
    u.bind(1, user).bind(2, qlonglong(noInsert)).bind(3, qlonglong(noUpdate)).bind(4, qlonglong(noDelete)).run();
    if (sqlite3_changes(d->db) == 0) {
        Stmt i(d->db, QStringLiteral("INSERT INTO KUVRA.USUARIO_DIREITO (USUARIO, NO_INSERT, NO_UPDATE, NO_DELETE) "
                                     "VALUES (?1, ?2, ?3, ?4)"));
        i.bind(1, user).bind(2, qlonglong(noInsert)).bind(3, qlonglong(noUpdate)).bind(4, qlonglong(noDelete)).run();
    }
}

void Session::setStatementTimeLimit(int ms) { d->timeLimitMs = ms; }
void Session::cancel() { d->cancelled = true; }
void Session::setProgressCallback(std::function<void()> callback) { d->onProgress = std::move(callback); }

void Session::setBusyTimeout(int ms)
{
    sqlite3_busy_timeout(d->db, ms);
    if (d->server) d->server->setLockTimeout(ms);
}

sqlite3 *Session::raw() { return d->db; }

// ---- Statement -----------------------------------------------------------------------------

namespace {

// The statements of an interpreted block run as statements of this session.
struct BlockHost : plsql::Host {
    BlockHost(Session *s, SessionState *state) : s(s), state(state) {}
    Session *s;
    SessionState *state;
    void check() override { state->checkCancel(); }
    Result run(const QString &sql, const std::function<QVariant(const QString &)> &bind, int maxRows) override
    {
        auto st = s->prepare(sql);
        const QStringList &names = st->paramNames();
        for (int i = 0; i < names.size(); ++i) st->bind(i, bind(names[i]));
        Result r;
        if (!st->returnsRows()) {
            st->step();
            r.affected = st->rowsAffected();
            return r;
        }
        const int n = st->columnCount();
        for (int c = 0; c < n; ++c) r.columns << st->columnName(c);
        // a cursor keeps its rows: a bounded number of values
        const size_t maxValues = 2000000;
        while ((maxRows < 0 || int(r.rows.size()) < maxRows) && st->step()) {
            if ((r.rows.size() + 1) * size_t(std::max(n, 1)) > maxValues)
                throw DbError(6500, QStringLiteral("PL/SQL: storage error: a cursor of more than %1 values").arg(maxValues));
            std::vector<QVariant> row;
            row.reserve(size_t(n));
            for (int c = 0; c < n; ++c) row.push_back(st->value(c));
            r.rows.push_back(std::move(row));
        }
        return r;
    }
};

}  // namespace

Statement::~Statement()
{
    if (d && d->s) {
        SessionState *s = d->s;
        s->unlink(d.get());
        if (d->c) s->giveBack(std::move(d->c));
        if (s->spare.size() < 16) s->spare.emplace_back(d.release());
    }
}

const QStringList &Statement::paramNames() const { return d->c->tr->paramNames; }

void Statement::bind(const QString &name, const QVariant &value)
{
    const QStringList &names = d->c->tr->paramNames;
    int i = -1;
    for (int k = 0; k < names.size() && i < 0; ++k)
        if (names[k].compare(name, Qt::CaseInsensitive) == 0) i = k;
    if (i < 0) throw DbError(1006, QStringLiteral("bind variable does not exist: %1").arg(name));
    bind(i, value);
}

void Statement::bind(int index, const QVariant &v)
{
    if (!d->s) throw DbError(3114, QStringLiteral("not connected to ORACLE"));
    if (index < 0 || index >= d->c->tr->paramNames.size())
        throw DbError(1006, QStringLiteral("bind variable does not exist: %1").arg(index));
    if (d->c->tr->kind == sql::Kind::Program) {
        std::vector<QVariant> &vals = d->c->values;
        if (vals.size() < size_t(d->c->tr->paramNames.size())) vals.resize(size_t(d->c->tr->paramNames.size()));
        vals[size_t(index)] = v;
        return;
    }
    for (size_t p = 0; p < d->c->stmts.size(); ++p) {
        const int slot = d->c->bindPos[p][size_t(index)];
        if (!slot) continue;
        sqlite3_stmt *st = d->c->stmts[p];
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, slot);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(st, slot, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, slot, v.toDouble());
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const QByteArray u = fn::dateToText(v.toDateTime()).toUtf8();
            sqlite3_bind_text(st, slot, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            if (b.isEmpty()) sqlite3_bind_null(st, slot);
            else sqlite3_bind_blob(st, slot, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            if (u.isEmpty()) sqlite3_bind_null(st, slot);   // an empty text is NULL
            else sqlite3_bind_text(st, slot, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

void Statement::clearBindings()
{
    if (!d->c) return;
    d->c->values.clear();
    for (sqlite3_stmt *st : d->c->stmts) sqlite3_clear_bindings(st);
}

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
        if (own) srv->commit();
        else srv->release();
    }
    ~ServerWork()
    {
        if (finished) return;
        if (own) srv->rollback();
        else srv->rollbackToSavepoint();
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
    LockTarget(SessionState *s, const QString &verb, const QString &table, const QString &sql = QString()) : srv(s->server.get())
    {
        if (!srv) return;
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
        if (!srv) return;
        srv->lockTarget = before;
        srv->insertColumns = beforeColumns;
    }
};

bool runStep(StatementState *d);

}  // namespace

bool Statement::step()
{
    if (!d->s) throw DbError(3114, QStringLiteral("not connected to ORACLE"));
    if (d->done) return false;
    SessionState *s = d->s;
    const sql::Kind kind = d->c->tr->kind;
    struct Bound {
        SessionState *s;
        explicit Bound(SessionState *state) : s(state)
        {
            if (s->stepDepth++ == 0) {
                s->cancelled = false;
                s->stepClock.start();
            }
        }
        ~Bound() { --s->stepDepth; }
    } bound(s);
    try {
        if (s->server && !d->row) s->server->newStatement();
        if (!s->server || !(kind == sql::Kind::Dml || kind == sql::Kind::Block || kind == sql::Kind::Program)) return runStep(d.get());
        try {
            ServerWork work(s->server.get());
            const bool row = runStep(d.get());
            work.finish();
            return row;
        } catch (const DbError &e) {
            if (e.code() == 54 && !s->server->lost()) throw DbError(54, e.message().mid(11) + s->server->lockHolders());
            throw;
        }
    } catch (const std::bad_alloc &) {
        throw outOfMemory();
    }
}

namespace {

bool runStep(StatementState *d)
{
    const sql::Translation &tr = *d->c->tr;
    sqlite3 *db = d->s->db;
    if (!d->s->rowShare.isEmpty()) d->s->rowShare.clear();
    const qint64 sequencesBefore = d->s->nextvalCount;
    switch (tr.kind) {
    case sql::Kind::Query: {
        sqlite3_stmt *st = d->c->stmts[0];
        int rc;
        {
            UserScope user(d->s, false);
            rc = sqlite3_step(st);
        }
        if (rc == SQLITE_ROW) {
            d->row = true;
            return true;
        }
        d->row = false;
        d->done = true;
        if (rc != SQLITE_DONE) {
            DbError e = d->s->userError(rc);
            sqlite3_reset(st);
            if (d->s->nextvalCount != sequencesBefore) d->s->keepSequencesHandedOut();
            throw e;
        }
        sqlite3_reset(st);
        return false;
    }
    case sql::Kind::Dml: {
        sqlite3_stmt *st = d->c->stmts[0];
        int rc;
        {
            UserScope user(d->s, false);
            LockTarget target(d->s, tr.verb, tr.table, tr.parts[0].sql);
            rc = sqlite3_step(st);
        }
        d->done = true;
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const DbError e = (rc & 0xff) == SQLITE_AUTH ? d->s->userError(rc) : dmlError(db, rc, st, tr.verb, tr.table, !d->s->server);
            sqlite3_reset(st);
            if (d->s->nextvalCount != sequencesBefore) d->s->keepSequencesHandedOut();
            throw e;
        }
        d->affected = sqlite3_changes64(db);
        sqlite3_reset(st);
        return false;
    }
    case sql::Kind::Block: {
        d->done = true;
        d->affected = 0;
        exec(db, QStringLiteral("SAVEPOINT kdb_block"));
        for (size_t p = 0; p < d->c->stmts.size(); ++p) {
            sqlite3_stmt *st = d->c->stmts[p];
            const sql::Part &part = tr.parts[p];
            int rc;
            {
                UserScope user(d->s, part.isCall);
                LockTarget target(d->s, part.verb, part.table, part.sql);
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
            }
            if (rc != SQLITE_DONE) {
                const DbError e = (rc & 0xff) == SQLITE_AUTH ? d->s->userError(rc) : dmlError(db, rc, st, part.verb, part.table, !d->s->server);
                sqlite3_reset(st);
                sqlite3_exec(db, "ROLLBACK TO kdb_block; RELEASE kdb_block", nullptr, nullptr, nullptr);
                if (d->s->nextvalCount != sequencesBefore) d->s->keepSequencesHandedOut();
                throw e;
            }
            if (!tr.parts[p].isCall) d->affected += sqlite3_changes64(db);
            sqlite3_reset(st);
        }
        try {
            exec(db, QStringLiteral("RELEASE kdb_block"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK TO kdb_block; RELEASE kdb_block", nullptr, nullptr, nullptr);
            throw;
        }
        return false;
    }
    case sql::Kind::Program: {
        d->done = true;
        d->affected = 0;
        exec(db, QStringLiteral("SAVEPOINT kdb_block"));
        try {
            BlockHost host(d->s->self, d->s);
            const QStringList &names = tr.paramNames;
            const std::vector<QVariant> &vals = d->c->values;
            d->affected = plsql::run(*tr.program, host, [&](const QString &name) {
                const qsizetype i = names.indexOf(name);
                return i >= 0 && size_t(i) < vals.size() ? vals[size_t(i)] : QVariant();
            });
            exec(db, QStringLiteral("RELEASE kdb_block"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK TO kdb_block; RELEASE kdb_block", nullptr, nullptr, nullptr);
            if (d->s->nextvalCount != sequencesBefore) d->s->keepSequencesHandedOut();
            throw;
        }
        return false;
    }
    case sql::Kind::SetRole: {
        d->done = true;
        d->s->enableRole(tr.role, tr.hasPassword, tr.password);
        return false;
    }
    }
    return false;
}

}  // namespace

void Statement::reset()
{
    if (d->c)
        for (sqlite3_stmt *st : d->c->stmts) sqlite3_reset(st);
    d->done = false;
    d->row = false;
}

bool Statement::returnsRows() const { return d->c->tr->kind == sql::Kind::Query; }
qint64 Statement::rowsAffected() const { return d->affected; }

int Statement::columnCount() const
{
    if (!d->c || d->c->tr->kind != sql::Kind::Query) return 0;
    return sqlite3_column_count(d->c->stmts[0]);
}

QString Statement::columnName(int i) const
{
    if (i < 0 || i >= columnCount()) return QString();
    const QString name = QString::fromUtf8(sqlite3_column_name(d->c->stmts[0], i));
    if (d->c->tr->quoted.contains(name)) return name;
    return name.toUpper();
}

ColumnKind Statement::columnKind(int i) const
{
    if (i < 0 || i >= columnCount()) return ColumnKind::Text;
    if (d->c->kinds.empty()) d->c->kinds.assign(size_t(columnCount()), -1);
    signed char &k = d->c->kinds[size_t(i)];
    sqlite3_stmt *st = d->c->stmts[0];
    if (k == -1) {
        bool known = false;
        const ColumnKind byDecl = kindFromDecl(sqlite3_column_decltype(st, i), &known);
        if (known) {
            k = static_cast<signed char>(byDecl);
        } else {
            const QString raw = QString::fromUtf8(sqlite3_column_name(st, i));
            auto it = d->c->tr->kinds.find(raw);
            if (it == d->c->tr->kinds.end()) it = d->c->tr->kinds.find(raw.toUpper());
            k = it != d->c->tr->kinds.end() ? static_cast<signed char>(it.value()) : -2;
        }
    }
    if (k >= 0) return static_cast<ColumnKind>(k);
    // an expression of unknown type: judged by the value at hand
    if (!d->row) return ColumnKind::Text;
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return ColumnKind::Integer;
    case SQLITE_FLOAT: return ColumnKind::Float;
    case SQLITE_BLOB: return ColumnKind::Blob;
    case SQLITE_TEXT: return fn::looksLikeDate(colText(st, i)) ? ColumnKind::DateTime : ColumnKind::Text;
    default: return ColumnKind::Text;
    }
}

QString Statement::declaredType(int i) const
{
    if (i < 0 || i >= columnCount()) return QString();
    return QString::fromLatin1(sqlite3_column_decltype(d->c->stmts[0], i));
}

bool Statement::isNull(int i) const
{
    if (!d->row || i < 0 || i >= columnCount()) return true;
    return sqlite3_column_type(d->c->stmts[0], i) == SQLITE_NULL;
}

QVariant Statement::value(int i) const
{
    if (!d->row || i < 0 || i >= columnCount()) return QVariant();
    sqlite3_stmt *st = d->c->stmts[0];
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) return QVariant();
    switch (columnKind(i)) {
    case ColumnKind::Integer:
        if (type == SQLITE_INTEGER) return qlonglong(sqlite3_column_int64(st, i));
        if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(st, i);
            if (v == double(qlonglong(v))) return qlonglong(v);
            return v;
        }
        break;
    case ColumnKind::Float:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_column_double(st, i);
        break;
    case ColumnKind::DateTime:
        if (type == SQLITE_TEXT) {
            const QDateTime dt = fn::textToDate(colText(st, i));
            if (dt.isValid()) return dt;
        }
        break;
    case ColumnKind::Blob:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case ColumnKind::Text:
        if (type == SQLITE_INTEGER) return QString::number(sqlite3_column_int64(st, i));
        if (type == SQLITE_FLOAT) return fn::numberText(sqlite3_column_double(st, i), u'.');
        break;
    }
    switch (type) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_BLOB: return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default: return colText(st, i);
    }
}

QString Statement::rawText(int i) const
{
    if (!d->row || i < 0 || i >= columnCount()) return QString();
    return colText(d->c->stmts[0], i);
}

QString Statement::sql() const
{
    if (d->c && d->c->tr->kind == sql::Kind::SetRole) return d->c->tr->display;   // never the password
    return d->c ? d->c->key : QString();
}

QString Statement::translatedSql() const { return d->c ? d->c->tr->display : QString(); }

}  // namespace kdb

namespace kdb {

bool Session::isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

constexpr qlonglong kSchemaLock = 0x4b44425343484d41;   // the advisory lock of installs and migrations

// The server's side of a schema file or step (its views belong to the engine).
void runOnServer(pg::Server &server, const QString &schema, const QString &text)
{
    for (const QString &stmt : pg::convertSchemaFile(schema, text).server) server.command(stmt.toUtf8());
}

int serverVersion(pg::Server &server, const QString &schema)
{
    pg::Result r = server.command(QStringLiteral("SELECT to_regclass('%1.kdb_schema_version') IS NOT NULL").arg(schema.toLower()).toUtf8());
    if (r.text(0, 0) != QLatin1String("t")) return 0;
    pg::Result v = server.command(QStringLiteral("SELECT coalesce(max(version), 0) FROM %1.kdb_schema_version").arg(schema.toLower()).toUtf8());
    return v.text(0, 0).toInt();
}

// Creates (install) or brings up to date the three schemas, inside the server's open
// transaction and under its advisory lock, so two hosts never migrate at once.
void installOrMigrateServer(SessionState *d, bool install)
{
    pg::Server &server = *d->server;
    server.command("SELECT pg_advisory_xact_lock(" + QByteArray::number(kSchemaLock) + ")");
    int lowest = -1;
    for (size_t i = 0; i < std::size(kSchemas); ++i) {
        const QString schema = QLatin1String(kSchemas[i]);
        int version = install ? 0 : serverVersion(server, schema);
        const QString text = readResource(QStringLiteral(":/kdb/schema/%1.sql").arg(QLatin1String(kSchemaFiles[i])));
        if (version == 0) {
            if (!install)
                throw DbError(1157, QStringLiteral("o esquema %1 da base %2 não tem a versão do esquema: não é uma base deste "
                                                   "sistema ou está incompleto; a base não foi aberta")
                                        .arg(schema, server.display));
            server.command(QStringLiteral("CREATE SCHEMA %1").arg(schema.toLower()).toUtf8());
            runOnServer(server, schema, text);
            server.command(QStringLiteral("CREATE TABLE %1.kdb_schema_version (version numeric(9) NOT NULL, "
                                          "applied timestamp(0) NOT NULL)").arg(schema.toLower()).toUtf8());
            server.command(QStringLiteral("INSERT INTO %1.kdb_schema_version VALUES (%2, localtimestamp(0))")
                               .arg(schema.toLower()).arg(kBaseVersion).toUtf8());
            version = kBaseVersion;
        }
        for (const auto &[step, path] : migrations(kSchemaFiles[i])) {
            if (step <= version) continue;
            runOnServer(server, schema, readResource(path));
            server.command(QStringLiteral("INSERT INTO %1.kdb_schema_version VALUES (%2, localtimestamp(0))")
                               .arg(schema.toLower()).arg(step).toUtf8());
            version = step;
        }
        lowest = lowest < 0 ? version : std::min(lowest, version);
    }
    d->version = lowest;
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

// The session's engine over the server's tables.
void buildEngine(SessionState *d)
{
    d->server->loadCatalogue();
    openFiles(d, QString());
    d->server->attachTables(d->db);
    for (const QString &stmt : engineStatements()) {
        const QString schema = stmt.section(QChar(0x1f), 0, 0), text = stmt.section(QChar(0x1f), 1).trimmed();
        runSchemaFile(d->db, schema, text.endsWith(u';') ? text : text + u';');
    }
    createTempObjects(d);
}

QString missingSchemas(const QStringList &present)
{
    QStringList missing;
    for (const char *k : kSchemas)
        if (!present.contains(QString::fromLatin1(k).toLower())) missing << QLatin1String(k);
    return missing.join(QLatin1String(", "));
}

}  // namespace

namespace {

// The '@' that ends the user and password of a URI (the last one before the
// query), or -1 when the URI has none.
qsizetype uriCredentialsEnd(const QString &uri)
{
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    if (scheme < 0) return -1;
    const qsizetype start = scheme + 3;
    const qsizetype query = uri.indexOf(u'?', start);
    const qsizetype at = uri.lastIndexOf(u'@', (query < 0 ? uri.size() : query) - 1);
    return at >= start ? at : -1;
}

// A password with an '@' not written as %40 would be cut by the driver at its
// first '@' and the rest taken for the host, shown in the driver's message.
void checkServerUri(const QString &uri)
{
    const qsizetype at = uriCredentialsEnd(uri);
    if (at < 0) return;
    const qsizetype start = uri.indexOf(QLatin1String("://")) + 3;
    if (uri.indexOf(u'@', start) == at) return;
    throw DbError(12154, QStringLiteral("TNS:could not resolve the connect identifier specified: a URI %1 tem um '@' na "
                                        "senha; escreva-o como %2")
                             .arg(Session::displayLocation(uri), QStringLiteral("%40")));
}

}  // namespace

std::unique_ptr<Session> Session::openServer(const QString &uri)
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    checkServerUri(uri);
    s->d->server = std::make_unique<pg::Server>(uri);
    pg::Server &server = *s->d->server;
    const QStringList present = server.schemasPresent();
    if (present.isEmpty())
        throw DbError(1157, QStringLiteral("a base %1 não tem os esquemas deste sistema: crie-os com \"kuvra-host --db "
                                           "<URI> init\"; nada foi criado").arg(server.display));
    if (present.size() < int(std::size(kSchemas)))
        throw DbError(1157, QStringLiteral("a base %1 está incompleta: falta o esquema %2; a base não foi aberta")
                                .arg(server.display, missingSchemas(present)));
    server.begin();
    try {
        installOrMigrateServer(s->d.get(), false);
        server.commit();
    } catch (...) {
        server.rollback();
        throw;
    }
    buildEngine(s->d.get());
    return s;
}

std::unique_ptr<Session> Session::createServer(const QString &uri, const std::function<void(Session &)> &setUp)
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    checkServerUri(uri);
    s->d->server = std::make_unique<pg::Server>(uri);
    pg::Server &server = *s->d->server;
    server.begin();
    try {
        server.command("SELECT pg_advisory_xact_lock(" + QByteArray::number(kSchemaLock) + ")");
        if (!server.schemasPresent().isEmpty())
            throw DbError(1157, QStringLiteral("a base %1 já tem os esquemas deste sistema: a base de dados não foi criada")
                                    .arg(server.display));
        installOrMigrateServer(s->d.get(), true);
        buildEngine(s->d.get());
        exec(s->d->db, QStringLiteral("BEGIN IMMEDIATE"));
        if (setUp) setUp(*s);
        s->commit();
        return s;
    } catch (...) {
        if (s->d->db && sqlite3_get_autocommit(s->d->db) == 0) sqlite3_exec(s->d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        server.rollback();   // the server forgets the schemas made here
        throw;
    }
}

bool Session::serverHasSchemas(const QString &uri)
{
    checkServerUri(uri);
    pg::Server server(uri);
    return !server.schemasPresent().isEmpty();
}

QString Session::displayLocation(const QString &uri)
{
    if (const qsizetype at = uriCredentialsEnd(uri); at >= 0 && uri.indexOf(u'@', uri.indexOf(QLatin1String("://")) + 3) != at) {
        // an '@' inside the password: the user only, never a piece of the password
        const qsizetype start = uri.indexOf(QLatin1String("://")) + 3;
        const QString user = uri.mid(start, at - start).section(u':', 0, 0);
        return uri.left(start) + user + uri.mid(at);
    }
    QUrl url(uri);
    if (!url.isValid()) return QStringLiteral("<URI inválida>");
    url.setPassword(QString());
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(q);
    return url.toString();
}

bool Session::isNewFolder(const QString &dir) { return whollyNew(QDir(dir).absolutePath()); }

bool Session::isServer() const { return d->server != nullptr; }
QString Session::location() const { return d->server ? d->server->display : d->folder; }

}  // namespace kdb
