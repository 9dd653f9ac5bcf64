/*
 * Runs statements written in an ORA-style dialect on a SQLite engine and hands their rows back as
 * Qt values, over data kept in a folder, in memory or on a PostgreSQL server. A text given to
 * prepare is translated, compiled while an authorizer watches, and kept by text for reuse;
 * stepping it goes through the backend, which calls back to run the compiled parts, an interpreted
 * block or a role change. Live statements are linked to their session, so either may be destroyed
 * first. A depth counter tells the authorizer whether a user statement or the layer's own SQL is
 * at work. Opening follows a fixed order, since temp objects need both the registered functions
 * and the backend.
 */
#include "platform/db/session.h"

#include "platform/db/backend.h"
#include "platform/db/engine.h"
#include "platform/db/column_checks.h"
#include "platform/db/functions.h"
#include "platform/db/ora.h"
#include "platform/db/pgbackend.h"
#include "platform/db/pgnative.h"
#include "platform/db/pgrole.h"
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
    // Code 942 becomes ORA-00942. The text is put in last, so a percent mark inside it is not
    // taken for a placeholder. toStdString writes UTF-8, which message() relies on when it reads
    // what() back.
    return QStringLiteral("ORA-%1: %2").arg(code, 5, 10, QLatin1Char('0')).arg(text).toStdString();
}

DbError::DbError(int oraCode, const QString &text) : std::runtime_error(oraText(oraCode, text)), code_(oraCode) {}

QString DbError::message() const { return QString::fromUtf8(what()); }

using namespace engine;

namespace {

// The count is also written into the stored text, and enableRole compares whole texts without
// parsing it. Changing the number makes the hashes already stored in a folder stop matching, so
// the passwords would have to be set again.
constexpr int kHashRounds = 20000;

// Repeats SHA-256 over the previous digest, the salt and the password. The result reads
// sha256$20000$ followed by 64 hex digits, and the same salt bytes and password must give the same
// text again for a role to open.
QString hashPassword(const QByteArray &salt, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    QByteArray h = QCryptographicHash::hash(salt + pw, QCryptographicHash::Sha256);
    // Starts at 1 because the hash above is the first round: 19999 more follow, which makes 20000.
    for (int i = 1; i < kHashRounds; ++i) h = QCryptographicHash::hash(h + salt + pw, QCryptographicHash::Sha256);
    return QStringLiteral("sha256$%1$").arg(kHashRounds) + QString::fromLatin1(h.toHex());
}

// Maps a declared column type to a kind by testing names in order, ignoring case. NUMBER(10) and
// NUMBER(10,0) give Integer, while NUMBER(15,2) and a bare NUMBER give Float. The known flag tells
// a real Text answer from the Text returned for lack of a declaration.
ColumnKind kindFromDecl(const char *decl, bool *known)
{
    *known = decl != nullptr;
    // SQLite gives no declared type for an expression, such as a sum; callers then look for the
    // kind elsewhere.
    if (!decl) return ColumnKind::Text;
    const QString d = QString::fromLatin1(decl).trimmed().toUpper();
    if (d.startsWith(QLatin1String("DATE")) || d.startsWith(QLatin1String("TIMESTAMP"))) return ColumnKind::DateTime;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("RAW"))) return ColumnKind::Blob;
    if (d.startsWith(QLatin1String("NUMBER")) || d.startsWith(QLatin1String("NUMERIC"))
        || d.startsWith(QLatin1String("DECIMAL"))) {
        // Accepts one size, or a size with a scale of exactly 0. Any other scale, or no size at
        // all, may hold fractions and so falls to Float.
        static const QRegularExpression re(QStringLiteral("^\\w+\\s*\\(\\s*\\d+\\s*(,\\s*0\\s*)?\\)$"));
        return re.match(d).hasMatch() ? ColumnKind::Integer : ColumnKind::Float;
    }
    // Matches anywhere in the name, so BIGINT and SMALLINT count as well as INTEGER.
    if (d.contains(QLatin1String("INT"))) return ColumnKind::Integer;
    if (d.contains(QLatin1String("FLOAT")) || d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("DOUBLE")))
        return ColumnKind::Float;
    return ColumnKind::Text;
}

}   // namespace

// ---- session internals -------------------------------------------------------------------

struct Cached;
using Bucket = std::vector<std::unique_ptr<Cached>>;

// One compiled copy of a text. It is owned either by a bucket while idle or by one live statement,
// not both, so two statements open on the same text hold separate copies and can be read at the
// same time. The translation is shared between them because it is constant.
struct Cached {
    std::shared_ptr<const sql::Translation> tr;
    QString key;   // the text as given
    // Points into the idle map, whose elements stay put when it grows. It dangles once the bucket
    // is erased or the map cleared, so it may be followed only while generation equals the
    // session's.
    Bucket *home = nullptr;   // where it goes back to when idle
    int generation = 0;
    std::vector<sqlite3_stmt *> stmts;
    // A parameter that a part does not mention has slot 0. With parameters A and B and a part that
    // uses only B, the row is 0, 1.
    std::vector<std::vector<int>> bindPos;   // [part][param] -> 1-based slot or 0
    // Values from 0 up are a ColumnKind. The list is filled on first request by columnKind and
    // stays with the compiled copy when it is reused.
    std::vector<signed char> kinds;   // per column: -1 unknown yet, -2 decided per row
    // Emptied by giveBack and clearBindings, so the next user of this copy does not inherit
    // values.
    std::vector<QVariant> values;   // bound values of a block run by the interpreter, or of a native query
    std::shared_ptr<const pg::NativePlan> native;   // a query the server runs itself
    ~Cached()
    {
        for (sqlite3_stmt *s : stmts) sqlite3_finalize(s);
    }
};

struct SessionState;

// What a Statement needs between calls. When the session is destroyed first, its destructor sets s
// to null, which bind and step report as not connected and which tells ~Statement to leave the
// session alone.
struct StatementState {
    SessionState *s = nullptr;
    std::unique_ptr<Cached> c;
    StatementState *prev = nullptr, *next = nullptr;   // the session's live statements
    // Spare states are held and deleted through this base although they were created as
    // Statement::Impl, so the destructor has to be virtual.
    virtual ~StatementState() = default;
    // Set when a statement has ended or failed; step then returns false until reset is called.
    bool done = false;
    // True while a fetched row can be read. The value accessors check it first and answer null
    // without it.
    bool row = false;
    qint64 affected = 0;
    std::unique_ptr<pg::NativeCursor> rows;   // the server's rows of a native query being read
    // Stays set after the cursor has been released at the last row, so ranOnServer can still
    // answer then.
    bool ranNatively = false;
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
    std::unique_ptr<Backend> backend;   // where the tables live
    Session *self = nullptr;   // statements inside blocks are prepared through it
    QString folder;
    fn::Nls nls;
    // Empty means not set: kdb_get_empresa then gives NULL, while currentCompany gives 0.
    std::optional<double> company;
    QString user;
    QString role;
    // The upper bound is exclusive, so ids run from 1 to 2^53 - 1, a range in which a double still
    // holds each whole number exactly.
    const qint64 sessionId = QRandomGenerator::system()->bounded(Q_INT64_C(1), Q_INT64_C(1) << 53);
    QHash<QString, qlonglong> currval;
    std::unordered_map<QString, Bucket> idle;
    // Kept apart from the compiled copies, so a text whose copies were dropped or are all in use
    // is compiled again without being translated again. SET ROLE texts are left out because they
    // hold a password.
    QHash<QString, std::shared_ptr<const sql::Translation>> translations;
    // Counts compiled copies in the buckets, not texts: one text may have several.
    int idleCount = 0;
    // Raised whenever buckets are removed. It makes every remembered bucket pointer, in
    // Cached::home and in lastBucket, count as stale.
    int generation = 0;
    QString lastKey;   // the text of the last prepare and its bucket: callers
    Bucket *lastBucket = nullptr;   // keep their statement text, so this skips the hash
    int lastGeneration = -1;
    StatementState *live = nullptr;
    std::vector<std::unique_ptr<StatementState>> spare;   // reused statement states
    int version = 0;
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
    bool blockCall = false;   // preparing or running a block's routine call
    std::optional<DbError> denied;   // why the authorizer refused, told to the caller

    // The bound of the statement or block running (steps nest inside blocks).
    std::atomic<bool> cancelled{false};
    // Above zero while a step runs. A block's inner statements raise it further, and only the
    // outermost step starts the clock and clears the cancel flag.
    int stepDepth = 0;
    QElapsedTimer stepClock;
    // Five minutes, that is 300000 ms. Zero or a negative value turns the time limit off; cancel()
    // still works.
    qint64 timeLimitMs = 5 * 60 * 1000;
    std::function<void()> onProgress;
    bool inProgress = false;   // the callback runs (and may process window events)
    // Asked by the engine's progress handler and by interpreted blocks whether to stop. Outside a
    // step it answers no, so work such as a COMMIT issued by Session itself is not cut off by an
    // old clock or a late cancel.
    bool overdue()
    {
        if (stepDepth == 0) return false;
        if (onProgress && !inProgress) {
            // Set before the call so that refuseWhileBusy turns down work started from inside the
            // callback, and so that the callback is not entered a second time from within itself.
            inProgress = true;
            try {
                onProgress();
            } catch (...) {
                cancelled = true;   // nothing may unwind through the engine
            }
            inProgress = false;
        }
        return cancelled.load() || (timeLimitMs > 0 && stepClock.elapsed() > timeLimitMs);
    }
    void checkCancel()
    {
        if (overdue()) throw DbError(1013, QStringLiteral("user requested cancel of current operation"));
    }

    // Detaches the statements that are still alive, then closes the engine. Compiled statements go
    // first, because sqlite3_close_v2 keeps the connection open in the background while any
    // remain. A server backend is not reset here; it goes with the other members, after this body.
    ~SessionState()
    {
        for (StatementState *st = live; st; st = st->next) {
            st->c.reset();
            st->s = nullptr;
        }
        idle.clear();
        if (backend && !backend->isServer()) backend.reset();   // its statements go before the files
        if (db) sqlite3_close_v2(db);
    }

    // Returns the schema that holds the sequence, or an empty string. An unqualified name is tried
    // in KUVRA_FIN, then KUVRA_FIS, then KUVRA, and the first hit wins when several have the same
    // name.
    QString findSequence(const QString &schema, const QString &name)
    {
        QStringList order;
        if (!schema.isEmpty())
            order << schema;
        else
            order << QStringLiteral("KUVRA_FIN") << QStringLiteral("KUVRA_FIS") << QStringLiteral("KUVRA");
        for (const QString &s : order) {
            bool ours = false;
            for (const char *k : kSchemas) ours = ours || s == QLatin1String(k);
            // The schema is pasted into the SQL below, since a bind cannot stand for a name; only
            // the fixed schema names may get that far. The comparison is exact, including case.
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

    // Turns a text into a fresh compiled copy: translation, size checks, one prepare per part,
    // then the attempt to let the server run it. On failure it throws, and the parts compiled so
    // far are finalized with the Cached object.
    std::unique_ptr<Cached> make(const QString &sql)
    {
        std::shared_ptr<const sql::Translation> tr;
        if (auto it = translations.find(sql); it != translations.end()) {
            tr = it.value();
        } else {
            sql::Context ctx;
            ctx.findSequence = [this](const QString &schema, const QString &name) {
                return findSequence(schema, name);
            };
            // Gives the translator a table's columns in upper case, or none for a foreign schema.
            // The schema has to be checked because it becomes part of the SQL; the table name is
            // bound.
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
                // The map is emptied as a whole beyond 2000 texts. Translations in use survive,
                // because each compiled copy shares ownership of its own.
                if (translations.size() > 2000) translations.clear();
                translations.insert(sql, tr);
            }
        }
        // a table made after the session opened gets its size checks before its first write
        if (!backend->isServer() && tr->kind == sql::Kind::Dml && tr->verb != QLatin1String("DELETE")
            && tr->table.count(u'.') == 1)
            checks::ensureTable(db, tr->table.section(u'.', 0, 0), tr->table.section(u'.', 1));
        auto c = std::make_unique<Cached>();
        c->tr = tr;
        for (const sql::Part &p : tr->parts) {
            sqlite3_stmt *st = nullptr;
            const QByteArray u = p.sql.toUtf8();
            int rc;
            {
                // The scope covers just the prepare, during which SQLite asks the authorizer. It
                // ends before userError runs, and the refusal reason must outlive it, which is why
                // the scope's destructor leaves denied alone.
                UserScope user(this, p.isCall);
                rc = sqlite3_prepare_v3(db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            }
            if (rc != SQLITE_OK) throw userError(rc, tr->verb, tr->table);
            c->stmts.push_back(st);
            std::vector<int> bindPos;
            // indexOf gives -1 for a parameter this part lacks, and adding 1 turns that into the 0
            // that bind skips. Names found at position 0 get slot 1, as SQLite counts slots from
            // 1.
            for (const QString &name : tr->paramNames) bindPos.push_back(int(p.binds.indexOf(name)) + 1);
            c->bindPos.push_back(std::move(bindPos));
        }
        planNative(*c, sql);
        return c;
    }
    void planNative(Cached &c, const QString &sql);

    // Takes back the compiled copy of a destroyed statement and files it under its text for the
    // next prepare.
    void giveBack(std::unique_ptr<Cached> c)
    {
        for (sqlite3_stmt *st : c->stmts) {
            // Ends a query that was left half-read, so that an idle copy keeps no read open in the
            // engine.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        c->values.clear();
        // Returning here destroys the copy: it is finalized instead of being kept with a password
        // in its translation.
        if (c->tr->kind == sql::Kind::SetRole) return;
        // Past 1000 idle copies all buckets are dropped at once rather than the oldest. Raising
        // generation then tells the copies still in use that their home pointers are gone.
        if (idleCount > 1000) {
            idle.clear();
            idleCount = 0;
            ++generation;
        }
        // A stale home is looked up again by text, which recreates the bucket if needed. Following
        // the old pointer would write into freed memory.
        if (c->generation != generation || !c->home) {
            c->home = &idle[c->key];
            c->generation = generation;
        }
        c->home->push_back(std::move(c));
        ++idleCount;
    }

    // Adds at the head of the list, so the most recent statement comes first; no search is needed
    // here or in unlink.
    void link(StatementState *st)
    {
        st->prev = nullptr;
        st->next = live;
        if (live) live->prev = st;
        live = st;
    }

    // The first element has no predecessor, so the head itself must move on in that case.
    void unlink(StatementState *st)
    {
        if (st->prev)
            st->prev->next = st->next;
        else
            live = st->next;
        if (st->next) st->next->prev = st->prev;
        st->prev = st->next = nullptr;
    }

    // ---- what user statements may do -------------------------------------------------------

    static bool suiteTable(const char *dbName, const char *table)
    {
        // True for the tables a user statement may touch. In TEMP these are DUAL and
        // ALL_TAB_COLUMNS; in the suite's schemas, all but names that begin with KDB_ or SQLITE_.
        // So KUVRA.USUARIO_DIREITO passes and KUVRA.KDB_ROLE does not.
        const QString db = QString::fromUtf8(dbName ? dbName : "").toUpper();
        const QString t = QString::fromUtf8(table ? table : "").toUpper();
        if (db == QLatin1String("TEMP")) return t == QLatin1String("DUAL") || t == QLatin1String("ALL_TAB_COLUMNS");
        // a read of no column names the schema as written: none when unqualified
        bool schema = !dbName;
        // A null schema counts as one of ours, but the table name must still pass the tests below.
        for (const char *k : kSchemas) schema = schema || db == QLatin1String(k);
        return schema && !t.isEmpty() && !t.startsWith(QLatin1String("KDB_"))
            && !t.startsWith(QLatin1String("SQLITE_"));
    }

    // The dictionary view reads names from the catalogue: only the names, only
    // there (a user CTE given the view's name is refused by the translator).
    static bool dictionaryRead(const char *table, const char *column, const char *dbName, const char *context)
    {
        // SQLite passes the innermost view as context. Because the view has to read sqlite_master,
        // that read is let through only from within the view and only for the name and type
        // columns; the column with the SQL text of the tables stays refused.
        if (!context || qstricmp(context, "ALL_TAB_COLUMNS") != 0 || !table) return false;
        if (qstricmp(table, "pragma_table_info") == 0) return dbName && qstricmp(dbName, "main") == 0;
        if (qstricmp(table, "sqlite_master") != 0 || !column) return false;
        if (qstricmp(column, "name") != 0 && qstricmp(column, "type") != 0) return false;
        const QString db = QString::fromUtf8(dbName ? dbName : "").toUpper();
        for (const char *k : kSchemas)
            if (db == QLatin1String(k)) return true;
        return false;
    }

    // Decides one access of a user statement. What is not listed here is refused, which covers
    // creating or dropping tables, attaching files and transaction commands. Each refusal records
    // its reason in denied first, because SQLite itself would report only that authorization
    // failed.
    bool userMay(int action, const char *a, const char *b, const char *dbName, const char *context)
    {
        switch (action) {
        case SQLITE_SELECT: return true;
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            // The table itself is checked whatever the context: SQLite names a CTE
            // or a FROM subquery as the context too, not only the suite's views.
            if (suiteTable(dbName, a)) return true;
            // The exception for the dictionary view is for reads only; a write to the catalogue
            // falls through to the refusal.
            if (action == SQLITE_READ && dictionaryRead(a, b, dbName, context)) return true;
            // A refused table is reported as not found, not as forbidden, so the message does not
            // tell whether it exists.
            denied = ora::tableNotFound();
            return false;
        case SQLITE_FUNCTION:
            // For this action SQLite passes the function's name in the second argument. blockCall
            // goes along because what may be called depends on whether a block's routine call is
            // at work.
            if (sql::callableFunction(QString::fromUtf8(b ? b : ""), blockCall)) return true;
            denied = ora::invalidIdentifier(QString::fromUtf8(b ? b : "").toUpper());
            return false;
        case SQLITE_PRAGMA:
            // the dictionary view reads column lists through pragma_table_info
            if (a && qstricmp(a, "table_info") == 0) return true;
            break;
        default: break;
        }
        denied = ora::insufficientPrivileges();
        return false;
    }

    // A failure of a user statement: the authorizer's reason when it refused.
    DbError userError(int rc, const QString &verb = QString(), const QString &table = QString())
    {
        // The mask strips SQLite's extended error bits. In the other case the message is taken
        // from the connection, so this has to be called before another engine call replaces the
        // last error.
        if ((rc & 0xff) == SQLITE_AUTH && denied) return *denied;
        return mapError(db, rc, verb, table);
    }

    // SET ROLE: the stored salted hash against the given password.
    void enableRole(const QString &roleName, bool hasPassword, const QString &password)
    {
        // The server road hands over a function that hashes the password with whatever salt it is
        // given, so the password itself is not an argument of the call.
        if (backend->isServer()) {
            // the application role cannot read the hashes: the server checks the one given
            pg::enableRoleOnServer(static_cast<ServerBackend &>(*backend).server(), roleName.toUpper(), hasPassword,
                                   [&](const QByteArray &salt) { return hashPassword(salt, password); });
            role = roleName;
            return;
        }
        Stmt q(db, QStringLiteral("SELECT SALT, PASSWORD_HASH FROM KUVRA.KDB_ROLE WHERE upper(ROLE_NAME) = ?1"));
        q.bind(1, roleName.toUpper());
        if (!q.step()) throw DbError(1919, QStringLiteral("role '%1' does not exist").arg(roleName));
        const QString stored = colText(q.st, 1);
        // A role stored without a hash needs no password and goes straight to being enabled.
        if (!stored.isEmpty()) {
            const QByteArray salt = QByteArray::fromHex(colText(q.st, 0).toLatin1());
            const QString given = hasPassword ? hashPassword(salt, password) : QString();
            // compare without an early exit
            int diff = int(given.size() ^ stored.size());
            // diff starts with the difference in length and gathers the differing bits of each
            // pair of characters, so it is 0 only for equal texts. When no password was given, the
            // empty text already differs from the stored one in length.
            for (int i = 0; i < std::min(given.size(), stored.size()); ++i)
                diff |= given[i].unicode() ^ stored[i].unicode();
            if (!hasPassword || diff != 0)
                throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(roleName));
        }
        // Reached only after the checks above have passed, so a failed attempt leaves the role
        // that was enabled before.
        role = roleName;
    }

    // ---- stored routines ----------------------------------------------------------------

    QVariant rights(const char *column)
    {
        // The column name is pasted into the SQL, so callers must pass a constant; the three
        // callers pass literals.
        Stmt q(db,
               QStringLiteral("SELECT %1 FROM KUVRA.USUARIO_DIREITO WHERE upper(USUARIO) = upper(?1)")
                   .arg(QLatin1String(column)));
        q.bind(1, user);
        // A user without a row gets 0, whereas a row holding NULL gives NULL. The two are kept
        // apart on purpose of the return type: an invalid QVariant becomes NULL in resultVariant.
        if (!q.step()) return 0;
        if (sqlite3_column_type(q.st, 0) == SQLITE_NULL) return QVariant();
        return qlonglong(sqlite3_column_int64(q.st, 0));
    }

    // Takes the number from the backend, then records it for CURRVAL under the schema and the
    // upper-case name. kdb_currval builds its key in the same way, so both must change together.
    qlonglong nextval(const QString &schema, const QString &name)
    {
        const QString upper = name.toUpper();
        const qlonglong v = backend->nextval(schema, upper);
        // Counted only after the backend has delivered, so a NEXTVAL that threw does not make the
        // statement look as if it had taken one.
        ++nextvalCount;
        currval.insert(schema + u'.' + upper, v);
        return v;
    }

    void keepSequencesHandedOut() { backend->keepSequencesHandedOut(); }

    // Needs db to be open already. The reference returned stays valid as long as the session keeps
    // this backend.
    FolderBackend &folderBackend(const QString &dir)
    {
        auto b = std::make_unique<FolderBackend>(db, dir);
        FolderBackend &f = *b;
        backend = std::move(b);
        return f;
    }

    // Copies the pending rows using the columns both tables have, matched by name. With target
    // columns A, B, C and source columns C, A the list is A, C, used on both sides of the INSERT,
    // so differing column order does no harm and B takes its default.
    void copyInconsistencies()
    {
        QStringList target, source;
        {
            Stmt t(db,
                   QStringLiteral("SELECT name FROM pragma_table_info('INCONSISTENCIA_CONTABILIZACAO', 'KUVRA_FIS')"));
            while (t.step()) target << colText(t.st, 0).toUpper();
            Stmt s(db, QStringLiteral("SELECT name FROM pragma_table_info('INCONSISTENCIA_PENDENTE', 'KUVRA_FIS')"));
            while (s.step()) source << colText(s.st, 0).toUpper();
        }
        QStringList cols;
        for (const QString &c : target)
            if (source.contains(c)) cols << c;
        // No shared column covers a missing table as well, since its list is then empty.
        if (cols.isEmpty()) throw ora::tableNotFound();
        const QString list = cols.join(QLatin1String(", "));
        Stmt(db,
             QStringLiteral("INSERT INTO KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO (%1) SELECT %1 FROM "
                            "KUVRA_FIS.INCONSISTENCIA_PENDENTE")
                 .arg(list))
            .run();
    }
};

// Saves the old state, so scopes can nest, and raises the depth that turns the authorizer's checks
// on. Clearing denied keeps an earlier refusal from being reported for a later failure.
UserScope::UserScope(SessionState *state, bool blockCall) : s(state), depth(state->userDepth), call(state->blockCall)
{
    ++s->userDepth;
    s->blockCall = blockCall;
    s->denied.reset();
}

// Puts the saved values back but keeps denied, which userError reads after the scope has closed.
UserScope::~UserScope()
{
    s->userDepth = depth;
    s->blockCall = call;
}

// Sets the depth to 0 instead of lowering it by one: a routine may be called from a statement
// nested inside a block, where the depth is above 1, and its own SQL must still go unchecked. The
// saved depth returns at the end.
TrustedScope::TrustedScope(SessionState *state) : s(state), depth(state->userDepth) { s->userDepth = 0; }
TrustedScope::~TrustedScope() { s->userDepth = depth; }

namespace {

// SQLite calls this while compiling, and again when a step has to recompile because the schema
// changed. That is why UserScope is opened around steps as well as around prepares.
int authorize(void *arg, int action, const char *a, const char *b, const char *dbName, const char *context)
{
    auto *s = static_cast<SessionState *>(arg);
    if (s->userDepth == 0) return SQLITE_OK;
    return s->userMay(action, a, b, dbName, context) ? SQLITE_OK : SQLITE_DENY;
}

SessionState *sessionOf(sqlite3_context *ctx) { return static_cast<SessionState *>(sqlite3_user_data(ctx)); }

void resultVariant(sqlite3_context *ctx, const QVariant &v)
{
    // The dialect has no empty text, so both an invalid value and, further down, a text of length
    // 0 come out as NULL.
    if (!v.isValid() || v.isNull())
        sqlite3_result_null(ctx);
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        sqlite3_result_int64(ctx, v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
        sqlite3_result_double(ctx, v.toDouble());
    else {
        // The buffer dies with this block, hence SQLITE_TRANSIENT, which makes SQLite take its own
        // copy.
        const QByteArray u = v.toString().toUtf8();
        if (u.isEmpty())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

// Wraps a routine that runs SQL of its own: the authorizer is switched off for its duration, and a
// DbError becomes an SQL error, because a C++ exception must not travel through SQLite's C code.
template <typename F> void guarded(sqlite3_context *ctx, F &&f)
{
    TrustedScope trusted(sessionOf(ctx));
    try {
        f();
    } catch (const DbError &e) {
        const QByteArray u = e.message().toUtf8();
        sqlite3_result_error(ctx, u.constData(), int(u.size()));
    }
}

// NULL gives a null string, which kdb_mensagem_erro tells apart from an empty one.
QString argText(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL) return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// Registers the routines that translated statements call, with the session as user data. They are
// not marked deterministic, so SQLite does not treat repeated calls as interchangeable;
// kdb_nextval depends on that.
void registerRoutines(sqlite3 *db, SessionState *s)
{
    auto add = [&](const char *name, int args, void (*f)(sqlite3_context *, int, sqlite3_value **)) {
        sqlite3_create_function_v2(db, name, args, SQLITE_UTF8, s, f, nullptr, nullptr, nullptr);
    };
    add("kdb_get_empresa", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        auto *s = sessionOf(ctx);
        // A whole number is returned as an integer, so 3.0 comes out as 3, while 3.5 stays a
        // double.
        if (!s->company)
            sqlite3_result_null(ctx);
        else if (*s->company == qlonglong(*s->company))
            sqlite3_result_int64(ctx, qlonglong(*s->company));
        else
            sqlite3_result_double(ctx, *s->company);
    });
    add("kdb_set_empresa", 1, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        auto *s = sessionOf(ctx);
        // NULL unsets the company. sqlite3_value_numeric_type turns a text such as '12' into a
        // number, so only a text that is not a number, such as 'abc', is still TEXT and fails.
        if (sqlite3_value_type(a[0]) == SQLITE_NULL)
            s->company.reset();
        else if (sqlite3_value_numeric_type(a[0]) == SQLITE_TEXT) {
            sqlite3_result_error(ctx, "ORA-06502: PL/SQL: numeric or value error", -1);
            return;
        } else
            s->company = sqlite3_value_double(a[0]);
        sqlite3_result_null(ctx);
    });
    // This routine and the next two query the rights table at each call for the current user name,
    // so a new setUserName or setRights shows at once.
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
        // Changes the nls object whose address openFiles gave to fn::registerAll; with these
        // settings a number is written like 1.234,56.
        auto *s = sessionOf(ctx);
        s->nls.decimal = u',';
        s->nls.group = u'.';
        s->nls.dateFormat = QStringLiteral("DD/MM/YYYY");
        sqlite3_result_null(ctx);
    });
    add("kdb_mensagem_erro", 1, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        const QString raw = argText(a[0]);
        if (raw.isNull())
            sqlite3_result_null(ctx);
        else
            resultVariant(ctx, ora::userMessage(raw));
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
    // The form for a NEXTVAL written several times in one statement; the third argument is how
    // many times. With 3 and a next number of 41, the first call takes 41 and leaves 2 to go, the
    // second and third return 41 again, and the first call of the next row takes 42.
    add("kdb_nextval", 3, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        guarded(ctx, [&] {
            auto *s = sessionOf(ctx);
            const QString schema = argText(a[0]), name = argText(a[1]);
            // A reference into the hash, held across s->nextval. It stays valid because nextval
            // adds to currval and not to rowShare.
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
    // In upper case, and NULL while no user name has been set.
    add("kdb_user", 0, [](sqlite3_context *ctx, int, sqlite3_value **) {
        const QString user = sessionOf(ctx)->user.toUpper();
        resultVariant(ctx, user.isEmpty() ? QVariant() : QVariant(user));
    });
    add("kdb_currval", 2, [](sqlite3_context *ctx, int, sqlite3_value **a) {
        auto *s = sessionOf(ctx);
        const QString key = argText(a[0]) + u'.' + argText(a[1]).toUpper();
        auto it = s->currval.find(key);
        // Only numbers this session has taken count, so CURRVAL before the first NEXTVAL fails
        // even if the sequence has been used elsewhere.
        if (it == s->currval.end()) {
            sqlite3_result_error(ctx, "ORA-08002: sequence CURRVAL is not yet defined in this session", -1);
            return;
        }
        sqlite3_result_int64(ctx, it.value());
    });
}

}   // namespace

// ---- Session -----------------------------------------------------------------------------

struct Session::Impl : SessionState {};
// Adds no members. Objects in the spare list all started as this type, which is what makes the
// cast in prepare valid.
struct Statement::Impl : StatementState {};

Session::Session() : d(std::make_unique<Impl>()) {}
Session::~Session() = default;

namespace {

// Opens the main file and attaches the three schemas (files that must exist).
void openFiles(SessionState *d, const QString &dir)
{
    // An empty folder name means that each schema is its own in-memory database. Server sessions
    // use this as well: the engine starts empty and attachEngine links it to the server
    // afterwards.
    const bool memory = dir.isEmpty();
    const QString mainPath = memory ? QStringLiteral(":memory:") : FolderBackend::mainFile(dir);
    const QString mainName = memory ? mainPath : FolderBackend::existingFileUri(mainPath);
    // Without SQLite's own lock the connection must not be used by two threads at once. The URI
    // flag also applies to the ATTACH commands below, which pass URIs for files.
    const int rc = sqlite3_open_v2(mainName.toUtf8().constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when opening fails, and the message comes from it; the
    // session's destructor closes it. No handle at all means memory ran out.
    if (rc != SQLITE_OK) {
        const QString msg = d->db ? errText(d->db) : QStringLiteral("out of memory");
        throw DbError(1157, QStringLiteral("cannot identify/lock data file - %1: %2").arg(mainPath, msg));
    }
    setupConnection(d->db);
    for (const char *schema : kSchemas) {
        const QString path = memory ? QStringLiteral(":memory:") : FolderBackend::schemaFile(dir, schema);
        Stmt a(d->db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(schema)));
        a.bind(1, memory ? path : FolderBackend::existingFileUri(path));
        try {
            a.run();
        } catch (const DbError &e) {
            // Damaged files and files that are not databases get their own message; for other
            // causes the engine's text is passed on.
            const int prim = sqlite3_errcode(d->db) & 0xff;
            if (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT)
                throw DbError(
                    1157, QStringLiteral("o arquivo de dados %1 está danificado ou não é uma base de dados").arg(path));
            throw DbError(1157, QStringLiteral("cannot identify/lock data file - %1: %2").arg(path, e.message()));
        }
    }
    if (!memory) {
        // a rollback journal keeps a commit across the schema files atomic
        for (const char *schema : {"main", "KUVRA", "KUVRA_FIN", "KUVRA_FIS"}) {
            // The main file takes part although it holds no data: SQLite ties a commit over
            // several files together with a journal next to the main database, and with an
            // in-memory main the commit is atomic only within each file.
            exec(d->db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(QLatin1String(schema)));
            exec(d->db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(QLatin1String(schema)));
        }
    }
    fn::registerAll(d->db, &d->nls);
    registerRoutines(d->db, d);
    checks::registerFunctions(d->db);
    // From here on, compiling asks authorize. The layer's own statements run at depth 0 and pass,
    // so the setup that follows is unaffected.
    sqlite3_set_authorizer(d->db, authorize, d);
    // The engine calls back after about every 20000 of its instructions. A nonzero answer
    // interrupts the running statement.
    sqlite3_progress_handler(
        d->db, 20000, [](void *arg) { return static_cast<SessionState *>(arg)->overdue() ? 1 : 0; }, d);
}

// Must run after the backend is set, since it asks whether there is a server, and after the
// schemas exist, so that size checks find their tables. The single row of DUAL goes in before the
// triggers are made, because they refuse inserts.
void createTempObjects(SessionState *d)
{
    // DUAL and the dictionary view live in this connection's temp schema
    exec(d->db,
         QStringLiteral("CREATE TEMP TABLE DUAL (DUMMY VARCHAR2(1));"
                        "INSERT INTO temp.DUAL VALUES ('X');"
                        "CREATE TEMP TRIGGER KDB_DUAL_INSERT BEFORE INSERT ON DUAL BEGIN SELECT RAISE(ABORT, "
                        "'ORA-01031: insufficient privileges'); END;"
                        "CREATE TEMP TRIGGER KDB_DUAL_DELETE BEFORE DELETE ON DUAL BEGIN SELECT RAISE(ABORT, "
                        "'ORA-01031: insufficient privileges'); END;"));
    QStringList parts;
    // Builds one SELECT per schema and splits the declared type at its parenthesis. NUMBER(15,2)
    // gives NUMBER and '15,2)'; the casts read leading digits only, so precision is 15 and scale,
    // taken after the comma, is 2. VARCHAR2(60) gives '60)' and a length of 60. cid counts from 0,
    // hence the 1 added for COLUMN_ID.
    for (const char *schema : kSchemas) {
        parts << QStringLiteral(
                     "SELECT '%1' AS OWNER, upper(m.name) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME, "
                     "upper(CASE WHEN instr(p.type, '(') > 0 THEN rtrim(substr(p.type, 1, instr(p.type, '(') - 1)) "
                     "ELSE p.type END) AS DATA_TYPE, "
                     "CASE WHEN instr(p.type, '(') > 0 THEN substr(p.type, instr(p.type, '(') + 1) END AS SIZES, "
                     "CASE WHEN p.\"notnull\" = 1 OR p.pk > 0 THEN 'N' ELSE 'Y' END AS NULLABLE, "
                     "p.cid + 1 AS COLUMN_ID "
                     "FROM %1.sqlite_master m JOIN pragma_table_info(m.name, '%1') p "
                     "WHERE m.type IN ('table', 'view') AND upper(m.name) NOT LIKE 'KDB\\_%' ESCAPE '\\' "
                     "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                     .arg(QLatin1String(schema));
    }
    // lengths as the server gives them: the declared size of texts, 22 for numbers, 7 for dates
    exec(d->db,
         QStringLiteral(
             "CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT OWNER, TABLE_NAME, COLUMN_NAME, DATA_TYPE, "
             "CASE WHEN DATA_TYPE IN ('NUMBER', 'NUMERIC', 'DECIMAL', 'INTEGER', 'FLOAT') THEN 22 WHEN DATA_TYPE = "
             "'DATE' THEN 7 "
             "WHEN DATA_TYPE IN ('BLOB', 'CLOB') THEN 4000 WHEN SIZES IS NOT NULL THEN CAST(SIZES AS INTEGER) ELSE 0 "
             "END AS DATA_LENGTH, "
             "CASE WHEN DATA_TYPE = 'NUMBER' AND SIZES IS NOT NULL THEN CAST(SIZES AS INTEGER) END AS DATA_PRECISION, "
             "CASE WHEN DATA_TYPE = 'NUMBER' AND SIZES IS NOT NULL THEN CASE WHEN instr(SIZES, ',') > 0 "
             "THEN CAST(substr(SIZES, instr(SIZES, ',') + 1) AS INTEGER) ELSE 0 END END AS DATA_SCALE, "
             "NULLABLE, COLUMN_ID FROM (")
             + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(")"));
    // the server checks declared sizes itself
    if (!d->backend->isServer()) {
        QStringList schemas;
        for (const char *schema : kSchemas) schemas << QLatin1String(schema);
        checks::ensureAll(d->db, schemas);
    }
}

}   // namespace

// Opens the data in a folder, or passes on to createFolder when the folder is new and the caller
// allows it. The path is made absolute first, so a later change of the working directory does not
// matter.
std::unique_ptr<Session> Session::openFolder(const QString &dir, FolderCreation creation)
{
    if (dir.isEmpty()) throw DbError(1157, QStringLiteral("cannot identify/lock data file - no folder given"));
    const QString abs = QDir(dir).absolutePath();
    if (FolderBackend::whollyNew(abs) && creation == FolderCreation::IfNew) return createFolder(abs);
    FolderBackend::checkExisting(abs);
    FolderBackend::createPrivateFile(FolderBackend::mainFile(abs));   // holds no data: made again when missing
    std::unique_ptr<Session> s(new Session());
    // Interpreted blocks prepare their statements through self, so it must be set before any block
    // can run.
    s->d->self = s.get();
    s->d->folder = abs;
    openFiles(s->d.get(), abs);
    // False because the schema files are already there; the creating paths pass true. The result
    // is the schema version reported by schemaVersion.
    s->d->version = s->d->folderBackend(abs).installOrMigrate(false);
    createTempObjects(s->d.get());
    return s;
}

// Builds a new database so that it is either complete or gone. A mark file is made before any data
// file and removed after the commit, so a folder left behind by a crash can be recognised by the
// mark, and the next call clears it and starts over.
std::unique_ptr<Session> Session::createFolder(const QString &dir, const std::function<void(Session &)> &setUp)
{
    if (dir.isEmpty()) throw DbError(1157, QStringLiteral("cannot identify/lock data file - no folder given"));
    const QString abs = QDir(dir).absolutePath();
    if (!FolderBackend::whollyNew(abs))
        throw DbError(1157,
                      QStringLiteral("a pasta %1 já existe e não está vazia: a base de dados não foi criada").arg(abs));
    bool madeFolder = false;
    // whollyNew has let such a folder pass, or this point would not be reached. Only files
    // recognised as ours are removed; the mark stays, so a second interruption is still
    // recognised.
    if (FolderBackend::creationInterrupted(abs)) {
        // what an interrupted creation left: the schema files go, the mark stays
        QDir folder(abs);
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (FolderBackend::ourFile(name) && name != QLatin1String(FolderBackend::kCreating)) folder.remove(name);
    }
    if (!QFileInfo::exists(abs)) {
        QDir().mkpath(QFileInfo(abs).absolutePath());
        // Parents are made with the usual permissions, but the database folder itself is open to
        // its owner only. errno is read straight away, before another call can change it.
        if (::mkdir(QFile::encodeName(abs).constData(), 0700) != 0)
            throw DbError(1157,
                          QStringLiteral("não foi possível criar a pasta da base de dados %1: %2")
                              .arg(abs, QString::fromLocal8Bit(strerror(errno))));
        // Remembers who made the folder: on failure a folder made here is removed whole, while one
        // that existed loses only our files.
        madeFolder = true;
    }
    std::unique_ptr<Session> s;
    try {
        FolderBackend::createPrivateFile(QDir(abs).filePath(QLatin1String(FolderBackend::kCreating)));
        // Comes between the mark and the data files, so that the mark is on disk before there is
        // anything for it to describe.
        FolderBackend::syncFolder(abs);
        FolderBackend::createPrivateFile(FolderBackend::mainFile(abs));
        for (const char *schema : kSchemas) FolderBackend::createPrivateFile(FolderBackend::schemaFile(abs, schema));
        s.reset(new Session());
        s->d->self = s.get();
        s->d->folder = abs;
        openFiles(s->d.get(), abs);
        // One transaction covers the schema, the temp objects and the caller's setUp.
        exec(s->d->db, QStringLiteral("BEGIN IMMEDIATE"));
        s->d->version = s->d->folderBackend(abs).installOrMigrate(true);
        createTempObjects(s->d.get());
        // Runs inside the open transaction, where begin() does nothing. It must not commit: the
        // COMMIT below would then find no transaction, throw, and have the new files removed.
        // loadDemoData can be called here, because it leaves a transaction it did not start alone.
        if (setUp) setUp(*s);
        exec(s->d->db, QStringLiteral("COMMIT"));
        // If the mark cannot be removed, creation counts as failed, since a mark left behind would
        // make a finished database look interrupted.
        if (!QFile::remove(QDir(abs).filePath(QLatin1String(FolderBackend::kCreating))))
            throw DbError(1157,
                          QStringLiteral("não foi possível concluir a criação da base de dados na pasta %1").arg(abs));
        FolderBackend::syncFolder(abs);
        return s;
    } catch (...) {
        s.reset();   // closing rolls back
        // nothing half-made stays behind: the folder held nothing of ours before
        QDir folder(abs);
        if (madeFolder) {
            folder.removeRecursively();
        } else {
            for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
                if (FolderBackend::ourFile(name)) folder.remove(name);
        }
        throw;
    }
}

// Installs the schema into empty in-memory databases. Nothing has to be undone on failure, as
// closing the session discards it all.
std::unique_ptr<Session> Session::openMemory()
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    openFiles(s->d.get(), QString());
    s->d->version = s->d->folderBackend(QString()).installOrMigrate(true);
    createTempObjects(s->d.get());
    return s;
}

void Session::loadDemoData()
{
    {
        // The block closes this read before the transaction starts.
        Stmt q(d->db, QStringLiteral("SELECT count(*) FROM KUVRA_FIN.BANCO"));
        q.step();
        if (sqlite3_column_int(q.st, 0) > 0)
            throw DbError(20000,
                          QStringLiteral("a base já tem bancos cadastrados; dados de demonstração não carregados"));
    }
    const QString text = readResource(QStringLiteral(":/kdb/schema/demo.sql"));
    if (text.isNull()) throw DbError(20000, QStringLiteral("dados de demonstração indisponíveis"));
    // Inside a caller's transaction the data becomes part of it, and the decision to commit or
    // roll back stays with the caller.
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

namespace {
// Events processed by the progress callback must not start work on the session
// whose statement is half-way.
void refuseWhileBusy(const SessionState *s)
{
    if (s->inProgress) throw DbError(3127, QStringLiteral("no new operations allowed until the active operation ends"));
}
}   // namespace

// Hands out an idle compiled copy of the text, or makes one when the bucket is empty, and links
// the new statement to the session. The statement must be destroyed or reset before it can run
// again from the start.
std::unique_ptr<Statement> Session::prepare(const QString &sql)
{
    refuseWhileBusy(d.get());
    std::unique_ptr<Cached> c;
    // the same text object as last time (its buffer is kept alive by lastKey)
    const bool same = d->lastBucket && d->lastGeneration == d->generation && sql.constData() == d->lastKey.constData()
        && sql.size() == d->lastKey.size();
    if (!same) {
        // The index operator creates an empty bucket for a new text. The paths that refuse or do
        // not keep the text erase it again.
        d->lastBucket = &d->idle[sql];
        d->lastKey = sql;
        d->lastGeneration = d->generation;
    }
    Bucket &bucket = *d->lastBucket;
    if (!bucket.empty()) {
        c = std::move(bucket.back());
        bucket.pop_back();
        // The count covers idle copies only, so it falls when one is lent out and rises again in
        // giveBack.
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
        // Reuses the state of a destroyed statement to save an allocation. The fields that could
        // still hold its results are set afresh below; the cursor was released by ~Statement.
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

// Runs a text to its end and discards any rows. For a query the result is 0, as only writes and
// blocks set the count.
qint64 Session::execute(const QString &sql, const QVariantMap &binds)
{
    auto st = prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) st->bind(it.key(), it.value());
    while (st->step()) {
    }
    return st->rowsAffected();
}

// Reads the first column of the first row and abandons the rest. No row and a NULL value both give
// an invalid QVariant.
QVariant Session::scalar(const QString &sql, const QVariantMap &binds)
{
    auto st = prepare(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it) st->bind(it.key(), it.value());
    if (!st->step() || st->columnCount() == 0) return QVariant();
    return st->value(0);
}

// Starts the backend's transaction, then the engine's, and undoes the first if the second fails,
// so the two agree. Calls do not nest: a second begin does nothing, and the first commit ends it
// all. IMMEDIATE takes the engine's write lock now rather than at the first write.
void Session::begin()
{
    refuseWhileBusy(d.get());
    if (inTransaction()) return;
    d->backend->begin(false);
    try {
        exec(d->db, QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        d->backend->rollback();
        throw;
    }
}

// Like begin, but for reading: DEFERRED takes no lock until the first statement runs.
void Session::beginRead()
{
    refuseWhileBusy(d.get());
    if (inTransaction()) return;
    d->backend->begin(true);
    try {
        exec(d->db, QStringLiteral("BEGIN DEFERRED"));
    } catch (...) {
        d->backend->rollback();
        throw;
    }
}

void Session::enableRole(const QString &role, const QString &password)
{
    // An empty password counts as none given, which suffices only for a role stored without a
    // hash.
    d->enableRole(role.trimmed().toUpper(), !password.isEmpty(), password);
}

// The backend commits first. If it refuses, the engine is rolled back too, so it does not keep
// changes the backend has turned down.
void Session::commit()
{
    refuseWhileBusy(d.get());
    if (!inTransaction()) return;
    try {
        d->backend->commit();
    } catch (...) {
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(d->db, QStringLiteral("COMMIT"));
}

void Session::rollback()
{
    refuseWhileBusy(d.get());
    if (!inTransaction()) return;
    d->backend->rollback();
    exec(d->db, QStringLiteral("ROLLBACK"));
    // Comes after the ROLLBACK, so that what it does is not part of the transaction being undone.
    d->keepSequencesHandedOut();
}

// SQLite leaves autocommit mode on BEGIN and also on an outermost SAVEPOINT, so this can be true
// while a block runs without a begin().
bool Session::inTransaction() const { return sqlite3_get_autocommit(d->db) == 0; }

// Returns true when there is nothing to repair. The engine's transaction is dropped before
// reconnecting, because the server's half of it ended with the lost connection.
bool Session::reconnect()
{
    if (!d->backend->isServer()) return true;
    pg::Server &server = static_cast<ServerBackend &>(*d->backend).server();
    if (!server.lost()) return true;
    if (inTransaction()) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return server.reconnect();
}

QString Session::userName() const { return d->user; }
void Session::setUserName(const QString &user) { d->user = user; }
qint64 Session::sessionId() const { return d->sessionId; }
double Session::currentCompany() const { return d->company.value_or(0); }
QString Session::enabledRole() const { return d->role; }
void Session::setClockOffset(qint64 seconds) { d->nls.clockOffsetSecs = seconds; }

// Draws a new salt at each call, so setting the same password twice stores different hashes. The
// hash uses the 16 raw bytes while the table keeps them as 32 hex digits, which enableRole turns
// back with fromHex.
void Session::setRolePassword(const QString &role, const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // The generator fills 32-bit words, so 16 bytes are 4 words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QString hash = hashPassword(salt, password);
    const QString name = role.trimmed().toUpper();
    Stmt u(d->db,
           QStringLiteral("UPDATE KUVRA.KDB_ROLE SET SALT = ?2, PASSWORD_HASH = ?3 WHERE upper(ROLE_NAME) = ?1"));
    u.bind(1, name).bind(2, QString::fromLatin1(salt.toHex())).bind(3, hash).run();
    // No row changed means the role is new and has to be inserted.
    if (sqlite3_changes(d->db) == 0) {
        Stmt i(d->db,
               QStringLiteral("INSERT INTO KUVRA.KDB_ROLE (ROLE_NAME, SALT, PASSWORD_HASH) VALUES (?1, ?2, ?3)"));
        i.bind(1, name).bind(2, QString::fromLatin1(salt.toHex())).bind(3, hash).run();
    }
}

void Session::setRights(const QString &user, bool noInsert, bool noUpdate, bool noDelete)
{
    // Updates the user's row, found without regard to case, and inserts one if there was none. The
    // flags are stored as 0 or 1, which the rights routines read back.
    Stmt u(d->db,
           QStringLiteral("UPDATE KUVRA.USUARIO_DIREITO SET NO_INSERT = ?2, NO_UPDATE = ?3, NO_DELETE = ?4 "
                          "WHERE upper(USUARIO) = upper(?1)"));
    u.bind(1, user).bind(2, qlonglong(noInsert)).bind(3, qlonglong(noUpdate)).bind(4, qlonglong(noDelete)).run();
    if (sqlite3_changes(d->db) == 0) {
        Stmt i(d->db,
               QStringLiteral("INSERT INTO KUVRA.USUARIO_DIREITO (USUARIO, NO_INSERT, NO_UPDATE, NO_DELETE) "
                              "VALUES (?1, ?2, ?3, ?4)"));
        i.bind(1, user).bind(2, qlonglong(noInsert)).bind(3, qlonglong(noUpdate)).bind(4, qlonglong(noDelete)).run();
    }
}

void Session::setStatementTimeLimit(int ms) { d->timeLimitMs = ms; }
// Sets an atomic flag that the running statement sees at its next check. A cancel that arrives
// between statements has no effect, because the next outermost step clears the flag.
void Session::cancel() { d->cancelled = true; }
void Session::setProgressCallback(std::function<void()> callback) { d->onProgress = std::move(callback); }

void Session::setBusyTimeout(int ms)
{
    // Sets the same wait on both sides, as either the engine or the backend may meet a lock.
    sqlite3_busy_timeout(d->db, ms);
    d->backend->setBusyTimeout(ms);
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
    // Runs one statement of a block through Session::prepare, so it is translated, cached and
    // checked like one from outside. The block supplies values by name through bind. A negative
    // maxRows means no limit; otherwise the limit is tested before stepping, so no surplus row is
    // fetched.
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
            // Tested before the row is stored. With 4 columns, 500000 rows make 2000000 values and
            // are accepted; the next row throws.
            if ((r.rows.size() + 1) * size_t(std::max(n, 1)) > maxValues)
                throw DbError(6500,
                              QStringLiteral("PL/SQL: storage error: a cursor of more than %1 values").arg(maxValues));
            std::vector<QVariant> row;
            row.reserve(size_t(n));
            for (int c = 0; c < n; ++c) row.push_back(st->value(c));
            r.rows.push_back(std::move(row));
        }
        return r;
    }
};

}   // namespace

// ---- queries the server runs itself ------------------------------------------------------

// A query the server can run with the dialect's meaning, whose columns have kinds the
// engine knows without a row (the server's values are converted by them).
void SessionState::planNative(Cached &c, const QString &sql)
{
    // Only single-part queries on a server session qualify. Each early return in this method
    // leaves native empty, which is no error: the engine then runs the query in the usual way.
    if (!backend->isServer() || c.tr->kind != sql::Kind::Query || c.stmts.size() != 1) return;
    auto plan = backend->nativePlan(sql, c.tr->paramNames);
    if (!plan) return;
    sqlite3_stmt *st = c.stmts[0];
    const int n = sqlite3_column_count(st);
    // Kinds are paired with the server's columns by position below, so the counts must agree.
    if (n != int(plan->columns.size())) return;
    for (int i = 0; i < n; ++i) {
        bool known = false;
        ColumnKind k = kindFromDecl(sqlite3_column_decltype(st, i), &known);
        if (!known) {
            const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
            // An expression has no declared type, so the kind the translation gave its name is
            // used, tried as written and then in upper case. If that is missing too the engine
            // must run the query, since its remaining method is to look at the value in an engine
            // row.
            auto it = c.tr->kinds.find(name);
            if (it == c.tr->kinds.end()) it = c.tr->kinds.find(name.toUpper());
            if (it == c.tr->kinds.end()) return;
            k = it.value();
        }
        const pg::Kind server = plan->columns[size_t(i)];
        // The server's kind must suit the engine's: numbers go with Integer or Float, dates with
        // DateTime, texts with Text. Any other pair, a Blob for instance, keeps the query in the
        // engine.
        const bool fits = server == pg::Kind::Number ? (k == ColumnKind::Integer || k == ColumnKind::Float)
            : server == pg::Kind::Date               ? k == ColumnKind::DateTime
            : server == pg::Kind::Text               ? k == ColumnKind::Text
                                                     : false;
        if (!fits) return;
    }
    c.native = std::move(plan);
}

namespace {

// One step of a native query; nothing when its bound values keep it in the engine.
std::optional<bool> stepNative(StatementState *d)
{
    // The cursor is opened on the first step, once the values are bound. When the backend
    // declines, nothing is lost: bind has given the same values to the engine's statement as well.
    if (!d->rows) {
        d->rows = d->s->backend->openNative(*d->c->native, d->c->values, d);
        if (!d->rows) return std::nullopt;
        d->ranNatively = true;
    }
    bool row = false;
    try {
        row = d->rows->next();
    } catch (...) {
        // A failed read ends the statement, and the cursor is released before the backend is told
        // that it is finished.
        d->row = false;
        d->done = true;
        d->rows.reset();
        d->s->backend->finished(d);
        throw;
    }
    d->row = row;
    if (!row) {
        d->done = true;
        d->rows.reset();
        d->s->backend->finished(d);
    }
    return row;
}

// A number of the server as the engine holds it: whole numbers as integers.
QVariant serverNumber(const char *v, int n)
{
    // Reads a decimal text: 12.00 becomes the integer 12, 12.50 the double 12.5. A number with an
    // exponent is taken as a double, and so is a whole number too long for 64 bits, where
    // toLongLong reports failure.
    const char *dot = static_cast<const char *>(std::memchr(v, '.', size_t(n)));
    bool whole = !std::memchr(v, 'e', size_t(n)) && !std::memchr(v, 'E', size_t(n));
    if (dot)
        for (const char *p = dot + 1; p < v + n; ++p) whole = whole && *p == '0';
    if (whole) {
        bool ok = false;
        const qlonglong i = QByteArray::fromRawData(v, dot ? int(dot - v) : n).toLongLong(&ok);
        if (ok) return i;
    }
    return QByteArray::fromRawData(v, n).toDouble();
}

// The value of a native query's column as Statement::value gives the engine's.
QVariant nativeValue(const pg::NativeCursor &r, int i, ColumnKind kind)
{
    // Converts by the column's kind so that the caller gets the same type as from the engine. For
    // example, 1e3 in an Integer column is read as a double and returned as the integer 1000,
    // while 2.5 there stays a double.
    if (r.isNull(i)) return QVariant();
    const char *v = r.raw(i);
    const int n = r.length(i);
    if (r.kind(i) == pg::Kind::Number) {
        const QVariant x = serverNumber(v, n);
        const bool integer = x.typeId() == QMetaType::LongLong;
        switch (kind) {
        case ColumnKind::Integer:
            if (!integer && x.toDouble() == double(qlonglong(x.toDouble()))) return qlonglong(x.toDouble());
            return x;
        case ColumnKind::Float: return x.toDouble();
        case ColumnKind::Text: return integer ? QString::number(x.toLongLong()) : fn::numberText(x.toDouble(), u'.');
        default: return x;
        }
    }
    const QString text = QString::fromUtf8(v, n);
    if (kind == ColumnKind::DateTime) {
        // A text that cannot be read as a date is returned as it is, not as null.
        const QDateTime dt = fn::textToDate(text);
        if (dt.isValid()) return dt;
    }
    return text;
}

QString nativeText(const pg::NativeCursor &r, int i)
{
    if (r.isNull(i)) return QString();
    if (r.kind(i) == pg::Kind::Number) {
        const QVariant x = serverNumber(r.raw(i), r.length(i));
        if (x.typeId() == QMetaType::LongLong) return QString::number(x.toLongLong());
        // The exclamation mark in SQLite's format keeps a digit after the point, so 1e5 is written
        // 100000.0, as the engine writes a real number as text. The buffer belongs to SQLite and
        // must go back through sqlite3_free.
        char *t = sqlite3_mprintf("%!.15g", x.toDouble());
        const QString out = QString::fromUtf8(t);
        sqlite3_free(t);
        return out;
    }
    return QString::fromUtf8(r.raw(i), r.length(i));
}

}   // namespace

// Returns everything to a session that still exists: the cursor goes first, then the backend is
// told, the state is unlinked and the compiled copy goes back to its bucket. If the session went
// first, s is null and only the state itself is freed.
Statement::~Statement()
{
    if (d && d->s) {
        SessionState *s = d->s;
        d->rows.reset();
        d->ranNatively = false;
        s->backend->finished(d.get());
        s->unlink(d.get());
        if (d->c) s->giveBack(std::move(d->c));
        // Up to 16 states are kept for prepare; beyond that the state is freed with the Statement.
        if (s->spare.size() < 16) s->spare.emplace_back(d.release());
    }
}

const QStringList &Statement::paramNames() const { return d->c->tr->paramNames; }

namespace {

// Bind names compared without regard to case; ASCII ones, as they nearly always
// are, without the general folding a lookup per bind would pay for.
bool sameBindName(const QString &a, const QString &b)
{
    // Texts of different length can still match under general case folding, so that comparison
    // decides.
    if (a.size() != b.size()) return a.compare(b, Qt::CaseInsensitive) == 0;
    const QChar *p = a.constData(), *q = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = p[i].unicode(), y = q[i].unicode();
        if (x == y) continue;
        // Only the characters that differ matter here. If one of them is outside ASCII, the
        // general comparison settles the whole name; otherwise lower case is moved up by 32, as
        // from p (112) to P (80).
        if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

}   // namespace

// Finds the parameter's position and binds by it. An unknown name throws instead of being ignored,
// so callers must pass only names the text uses.
void Statement::bind(const QString &name, const QVariant &value)
{
    const QStringList &names = d->c->tr->paramNames;
    int i = -1;
    for (int k = 0; k < names.size() && i < 0; ++k)
        if (sameBindName(names[k], name)) i = k;
    if (i < 0) throw ora::bindMissing(name);
    bind(i, value);
}

// index counts from 0 in paramNames. One value may go to several parts, each with its own slot,
// and an empty text or byte array is bound as NULL.
void Statement::bind(int index, const QVariant &v)
{
    if (!d->s) throw ora::notConnected();
    Cached &c = *d->c;
    const sql::Translation &tr = *c.tr;
    if (index < 0 || index >= tr.paramNames.size()) throw ora::bindMissing(QString::number(index));
    // The interpreter and the server take their values from this list. Entries that were never
    // bound are invalid QVariants, which read as NULL.
    if (tr.kind == sql::Kind::Program || c.native) {
        std::vector<QVariant> &vals = c.values;
        if (vals.size() < size_t(tr.paramNames.size())) vals.resize(size_t(tr.paramNames.size()));
        vals[size_t(index)] = v;
        // A program has no engine statement to bind. A native query goes on, because only the
        // first step decides whether the server or the engine runs it.
        if (!d->c->native) return;
    }
    for (size_t p = 0; p < c.stmts.size(); ++p) {
        const int slot = c.bindPos[p][size_t(index)];
        if (!slot) continue;
        sqlite3_stmt *st = c.stmts[p];
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, slot);
            continue;
        }
        const int type = v.typeId();
        // the common keys and amounts, read in place rather than converted
        if (type == QMetaType::LongLong) {
            // Reading the variant's storage directly is valid only because its type was just
            // checked to be exactly this one.
            sqlite3_bind_int64(st, slot, *static_cast<const qlonglong *>(v.constData()));
            continue;
        }
        if (type == QMetaType::Double) {
            sqlite3_bind_double(st, slot, *static_cast<const double *>(v.constData()));
            continue;
        }
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong: sqlite3_bind_int64(st, slot, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: sqlite3_bind_double(st, slot, v.toDouble()); break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            // Dates are stored as text in the one form dateToText writes, and a plain date is
            // first turned into a date with a time.
            const QByteArray u = fn::dateToText(v.toDateTime()).toUtf8();
            sqlite3_bind_text(st, slot, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            if (b.isEmpty())
                sqlite3_bind_null(st, slot);
            else
                sqlite3_bind_blob(st, slot, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            if (u.isEmpty())
                sqlite3_bind_null(st, slot);   // an empty text is NULL
            else
                sqlite3_bind_text(st, slot, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

// Forgets the values for the engine and for the interpreter or server alike; parameters not bound
// again are then NULL.
void Statement::clearBindings()
{
    if (!d->c) return;
    d->c->values.clear();
    for (sqlite3_stmt *st : d->c->stmts) sqlite3_clear_bindings(st);
}

namespace {

bool runStep(StatementState *d);

}   // namespace

// Advances to the next row, or runs a statement that has none; true means a row can be read. After
// the end it returns false until reset, so a write is not repeated by stepping again.
bool Statement::step()
{
    if (!d->s) throw ora::notConnected();
    refuseWhileBusy(d->s);
    if (d->done) return false;
    SessionState *s = d->s;
    const sql::Kind kind = d->c->tr->kind;
    // Counts the nesting for as long as the step lasts, also when it throws. The statements inside
    // a block share the block's clock, so the time limit applies to the block as a whole and a
    // cancel is not cleared by its next statement.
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
    sqlite3_stmt *engine = kind == sql::Kind::Query ? d->c->stmts[0] : nullptr;
    try {
        // The server is tried when no row has been read yet or its cursor is open. Once the engine
        // has delivered a row, row is true with no cursor, so the query stays in the engine and is
        // not started again on the server.
        if (d->c->native && (d->rows || !d->row)) {
            if (std::optional<bool> row = stepNative(d.get())) return *row;
        }
        // The backend gets the call wrapped around runStep, together with whether this is the
        // first step.
        return s->backend->step(kind, !d->row, d.get(), engine, [this] { return runStep(d.get()); });
    } catch (const std::bad_alloc &) {
        throw outOfMemory();
    }
}

namespace {

// Does the engine's part of a step. A query advances one row per call; the other kinds do all
// their work in one call and set done, so a failed one is not run again by accident.
bool runStep(StatementState *d)
{
    const sql::Translation &tr = *d->c->tr;
    sqlite3 *db = d->s->db;
    // Drops shares left over when an earlier statement stopped before all its references were
    // evaluated; otherwise this one would be given that old number.
    if (!d->s->rowShare.isEmpty()) d->s->rowShare.clear();
    // Compared after a failure, to see whether this statement took any numbers.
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
            // The error is built before the reset, while the connection still holds its details.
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
            // Held in a variable so that it lives until the step has finished; as a bare call its
            // result would be destroyed before the step.
            const auto target = d->s->backend->writing(tr.verb, tr.table, tr.parts[0].sql);
            rc = sqlite3_step(st);
        }
        d->done = true;
        // A row is accepted as success too: SQLite makes all changes of a write that returns rows
        // before it gives the first one.
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            // A refusal by the authorizer has its own reason; other failures go to the backend,
            // which is told the verb and the table.
            const DbError e =
                (rc & 0xff) == SQLITE_AUTH ? d->s->userError(rc) : d->s->backend->writeError(rc, st, tr.verb, tr.table);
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
        // The savepoint makes the parts of a block take effect together or not at all, without
        // ending a transaction the caller may have open.
        exec(db, QStringLiteral("SAVEPOINT kdb_block"));
        for (size_t p = 0; p < d->c->stmts.size(); ++p) {
            sqlite3_stmt *st = d->c->stmts[p];
            const sql::Part &part = tr.parts[p];
            int rc;
            {
                UserScope user(d->s, part.isCall);
                const auto target = d->s->backend->writing(part.verb, part.table, part.sql);
                // A part may give rows, which nobody reads; it must still be stepped to its end.
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                }
            }
            if (rc != SQLITE_DONE) {
                const DbError e = (rc & 0xff) == SQLITE_AUTH ? d->s->userError(rc)
                                                             : d->s->backend->writeError(rc, st, part.verb, part.table);
                sqlite3_reset(st);
                // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has
                // to follow.
                sqlite3_exec(db, "ROLLBACK TO kdb_block; RELEASE kdb_block", nullptr, nullptr, nullptr);
                if (d->s->nextvalCount != sequencesBefore) d->s->keepSequencesHandedOut();
                throw e;
            }
            // Calls are left out because the engine's counter still shows the last write: an
            // UPDATE of 3 rows followed by a call would otherwise count as 6.
            if (!tr.parts[p].isCall) d->affected += sqlite3_changes64(db);
            sqlite3_reset(st);
        }
        try {
            // With no transaction around it, releasing the savepoint is the commit, so it can fail
            // like one.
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
        // The name may already be in use by an enclosing block. SQLite takes the most recent
        // savepoint of a name, so the inner block ends its own.
        exec(db, QStringLiteral("SAVEPOINT kdb_block"));
        try {
            BlockHost host(d->s->self, d->s);
            const QStringList &names = tr.paramNames;
            const std::vector<QVariant> &vals = d->c->values;
            d->affected = plsql::run(*tr.program, host, [&](const QString &name) {
                // Values lie in the order of paramNames, as bind stored them. An unknown or
                // unbound name gives an invalid value, which is NULL.
                const qsizetype i = names.indexOf(name);
                return i >= 0 && size_t(i) < vals.size() ? vals[size_t(i)] : QVariant();
            });
            exec(db, QStringLiteral("RELEASE kdb_block"));
        } catch (...) {
            // Catches everything, including the cancel error thrown by checkCancel, so a stopped
            // block leaves no changes.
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

}   // namespace

// Makes the statement ready to run again from the start. Bound values are kept; clearBindings
// drops those. The cursor is released before the backend is told.
void Statement::reset()
{
    d->rows.reset();
    d->ranNatively = false;
    if (d->s) d->s->backend->finished(d.get());
    if (d->c)
        for (sqlite3_stmt *st : d->c->stmts) sqlite3_reset(st);
    d->done = false;
    d->row = false;
}

bool Statement::returnsRows() const { return d->c->tr->kind == sql::Kind::Query; }
qint64 Statement::rowsAffected() const { return d->affected; }

// Gives 0 for anything but a query. The accessors below use this as their range check, which also
// keeps them from touching the list of statements of a program.
int Statement::columnCount() const
{
    if (!d->c || d->c->tr->kind != sql::Kind::Query) return 0;
    return sqlite3_column_count(d->c->stmts[0]);
}

// Upper case as the dialect reports names, except for a name that was quoted in the text, which
// keeps its spelling.
QString Statement::columnName(int i) const
{
    if (i < 0 || i >= columnCount()) return QString();
    const QString name = QString::fromUtf8(sqlite3_column_name(d->c->stmts[0], i));
    if (d->c->tr->quoted.contains(name)) return name;
    return name.toUpper();
}

// Decides a column's kind from its declared type, then from what the translator worked out for its
// name, and last from the value in the current row. The first two are remembered; the last is
// judged anew for each row, so it may change from row to row and is Text before the first one.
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
    // A native query's columns end here, since planNative accepts only columns whose kind is known
    // without a row.
    if (k >= 0) return static_cast<ColumnKind>(k);
    // an expression of unknown type: judged by the value at hand
    if (!d->row) return ColumnKind::Text;
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return ColumnKind::Integer;
    case SQLITE_FLOAT: return ColumnKind::Float;
    case SQLITE_BLOB: return ColumnKind::Blob;
    // Dates are stored as text, so an expression that yields one can be told only by its form.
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
    if (d->rows) return d->rows->isNull(i);
    return sqlite3_column_type(d->c->stmts[0], i) == SQLITE_NULL;
}

// Converts by the column's kind where the stored type allows it, and otherwise falls through to
// the stored type. A text found in an Integer column is thus returned as text, not lost or turned
// into 0.
QVariant Statement::value(int i) const
{
    if (!d->row || i < 0 || i >= columnCount()) return QVariant();
    if (d->rows) return nativeValue(*d->rows, i, columnKind(i));
    sqlite3_stmt *st = d->c->stmts[0];
    // Read before any conversion, because SQLite leaves a column's type undefined once its value
    // has been converted.
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) return QVariant();
    switch (columnKind(i)) {
    case ColumnKind::Integer:
        if (type == SQLITE_INTEGER) return qlonglong(sqlite3_column_int64(st, i));
        if (type == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(st, i);
            // 7.0 comes back as the integer 7, while 7.5 is returned as a double although the
            // column says Integer.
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
            // A text that is not a valid date leaves the switch and is returned as text below.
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
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default: return colText(st, i);
    }
}

// The value as text without regard to the column's kind, so a date appears as it is stored.
QString Statement::rawText(int i) const
{
    if (!d->row || i < 0 || i >= columnCount()) return QString();
    if (d->rows) return nativeText(*d->rows, i);
    return colText(d->c->stmts[0], i);
}

QString Statement::sql() const
{
    if (d->c && d->c->tr->kind == sql::Kind::SetRole) return d->c->tr->display;   // never the password
    return d->c ? d->c->key : QString();
}

QString Statement::translatedSql() const { return d->c ? d->c->tr->display : QString(); }

bool Statement::ranOnServer() const { return d->ranNatively; }

}   // namespace kdb

namespace kdb {

// Accepts both URI schemes in any case; any other text is not taken for a server.
bool Session::isServerLocation(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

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
    // The message shows the URI through displayLocation, which leaves the password out. %40 is
    // passed as an argument because inside the pattern it would be read as placeholder 40.
    throw DbError(12154,
                  QStringLiteral("TNS:could not resolve the connect identifier specified: a URI %1 tem um '@' na "
                                 "senha; escreva-o como %2")
                      .arg(Session::displayLocation(uri), QStringLiteral("%40")));
}

}   // namespace

// The URI is checked before anything connects. The backend comes first, then an engine of empty
// in-memory schemas, which attachEngine links to the server; the temp objects come last because
// they read those schemas.
std::unique_ptr<Session> Session::openServer(const QString &uri)
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    checkServerUri(uri);
    auto backend = ServerBackend::open(uri);
    ServerBackend &server = *backend;
    s->d->backend = std::move(backend);
    s->d->version = server.version();
    openFiles(s->d.get(), QString());
    server.attachEngine(s->d->db);
    createTempObjects(s->d.get());
    return s;
}

std::unique_ptr<Session> Session::createServer(const QString &uri, const std::function<void(Session &)> &setUp)
{
    std::unique_ptr<Session> s(new Session());
    s->d->self = s.get();
    checkServerUri(uri);
    auto backend = ServerBackend::create(uri);   // its transaction stays open until the commit below
    ServerBackend &server = *backend;
    s->d->backend = std::move(backend);
    // From here a failure has to be undone on both sides.
    try {
        s->d->version = server.version();
        openFiles(s->d.get(), QString());
        server.attachEngine(s->d->db);
        createTempObjects(s->d.get());
        // Session::commit returns at once when the engine has no transaction, so without this
        // BEGIN the server's open transaction would not be committed.
        exec(s->d->db, QStringLiteral("BEGIN IMMEDIATE"));
        if (setUp) setUp(*s);
        s->commit();
        return s;
    } catch (...) {
        // The engine may not have been opened yet, or may hold no transaction, depending on where
        // the failure came.
        if (s->d->db && sqlite3_get_autocommit(s->d->db) == 0)
            sqlite3_exec(s->d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        server.rollback();   // the server forgets the schemas made here
        throw;
    }
}

bool Session::serverHasSchemas(const QString &uri)
{
    checkServerUri(uri);
    return ServerBackend::hasSchemas(uri);
}

QString Session::displayLocation(const QString &uri)
{
    if (const qsizetype at = uriCredentialsEnd(uri);
        at >= 0 && uri.indexOf(u'@', uri.indexOf(QLatin1String("://")) + 3) != at) {
        // an '@' inside the password: the user only, never a piece of the password
        const qsizetype start = uri.indexOf(QLatin1String("://")) + 3;
        // The user name ends at the first colon; what follows it up to the last '@' is password
        // and is dropped.
        const QString user = uri.mid(start, at - start).section(u':', 0, 0);
        return uri.left(start) + user + uri.mid(at);
    }
    QUrl url(uri);
    // A fixed text instead of the input, since a URI that cannot be parsed could still contain a
    // password.
    if (!url.isValid()) return QStringLiteral("<URI inválida>");
    url.setPassword(QString());
    QUrlQuery q(url);
    // The password can also be given as a query item, so it is removed there as well.
    q.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(q);
    return url.toString();
}

bool Session::isNewFolder(const QString &dir) { return FolderBackend::whollyNew(QDir(dir).absolutePath()); }

bool Session::isServer() const { return d->backend->isServer(); }
QString Session::location() const { return d->backend->location(); }

}   // namespace kdb
