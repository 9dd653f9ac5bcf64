/*
 * Keeps a database as a folder of SQLite files, one for each schema beside a main file. The folder
 * functions decide whether a path is free for a new database, holds an interrupted creation or
 * holds a complete one, and report each failing case as a DbError. The schemas are then installed
 * or migrated over the open connection, each keeping its version in a table of its own. Sequence
 * numbers rest on two maps kept for the session: prepared statements by schema, and the last
 * number handed out by sequence. After a rollback that second map has to be written back to the
 * tables.
 */
#include "platform/db/backend.h"

#include "platform/db/engine.h"
#include "platform/db/ora.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kdb {

using namespace engine;

namespace {

// An UPDATE broke a foreign key, and SQLite does not say which side. It runs
// once more with the checks deferred, inside a savepoint that is then rolled
// back: when the updated table's own references hold, the broken ones are
// other tables' rows that pointed at the old key.
bool updateLeftChildren(sqlite3 *db, sqlite3_stmt *st, const QString &table)
{
    // The table must come as SCHEMA.NAME. With no schema, or with a second dot, the answer is
    // false and the caller keeps the error it already has.
    const QString schema = table.section(u'.', 0, 0), name = table.section(u'.', 1);
    if (schema.isEmpty() || name.isEmpty() || name.contains(u'.')) return false;
    // Outside a transaction, SAVEPOINT opens one, so the rerun can be undone in either case.
    if (sqlite3_exec(db, "SAVEPOINT kdb_fk_side", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool children = false;
    // With its checks deferred, the UPDATE can run to its end and leave the broken references in
    // place, where foreign_key_check can find them.
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_reset(st);   // the bindings stay
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    // Any other result means the rerun failed for some further reason, and nothing can be said
    // about the children.
    if (rc == SQLITE_DONE) {
        auto quoted = [](QString id) { return u'"' + id.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
        // foreign_key_check with a table name lists that table's own rows whose parent is missing.
        // It does not list rows of other tables that point at it, which is why an empty result
        // puts the blame on those.
        const QByteArray check =
            QStringLiteral("PRAGMA %1.foreign_key_check(%2)").arg(quoted(schema), quoted(name)).toUtf8();
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, check.constData(), -1, &q, nullptr) == SQLITE_OK) {
            const int qrc = sqlite3_step(q);
            children = qrc == SQLITE_DONE;   // no row of this table lost its parent
        }
        sqlite3_finalize(q);
    }
    // The setting would otherwise last until the transaction ends, and an outer transaction would
    // go on with its checks deferred.
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE takes it off.
    sqlite3_exec(db, "ROLLBACK TO kdb_fk_side; RELEASE kdb_fk_side", nullptr, nullptr, nullptr);
    return children;
}

// The failure of a DML statement st (verb and table as the translator saw them).
DbError dmlError(sqlite3 *db, int rc, sqlite3_stmt *st, const QString &verb, const QString &table)
{
    // The error is mapped before the rerun, whose own calls replace the connection's last error.
    const DbError e = mapError(db, rc, verb, table);
    // 2291 is Oracle's "parent key not found". For an UPDATE the broken side may be the children
    // instead, so that verb alone pays for the rerun.
    if (e.code() == 2291 && verb == QLatin1String("UPDATE") && updateLeftChildren(db, st, table))
        return ora::childRecordFound(table);
    return e;
}

int schemaVersionOf(sqlite3 *db, const QString &schema, const QString &dir);

}   // namespace

FolderBackend::~FolderBackend()
{
    // sqlite3_finalize accepts null, so a schema with just some of its steps prepared needs no
    // special case.
    for (auto &[schema, steps] : steps_)
        for (sqlite3_stmt *st : {steps.byKey, steps.byUpperName, steps.update}) sqlite3_finalize(st);
}

QString FolderBackend::schemaFile(const QString &dir, const char *schema)
{
    return QDir(dir).filePath(QLatin1String(schema) + QStringLiteral(".db"));
}

QString FolderBackend::mainFile(const QString &dir) { return QDir(dir).filePath(QStringLiteral("KDB_MAIN.db")); }

// A file URI that opens an existing file only (SQLite never creates it).
QString FolderBackend::existingFileUri(const QString &path)
{
    // Everything but the slashes is percent-encoded, because a ? or # in the path would end the
    // file name within the URI: "/a b?.db" becomes "/a%20b%3F.db".
    return QStringLiteral("file:")
        + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/"))
        + QStringLiteral("?mode=rw");
}

// A new file readable by its owner only (SQLite gives its journals the same mode).
void FolderBackend::createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path)) return;
    // O_EXCL makes the check and the creation one step, and the mode is given at creation, so
    // there is no moment when others could open the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is copied first, since the calls that build the message may change it.
        const int err = errno;
        // Another process made the file after the check above; that counts as done.
        if (err == EEXIST) return;
        throw DbError(1157,
                      QStringLiteral("não foi possível criar o arquivo de dados %1: %2")
                          .arg(path, QString::fromLocal8Bit(strerror(err))));
    }
    ::close(fd);
}

bool FolderBackend::creationInterrupted(const QString &dir)
{
    // The mark file stands for an unfinished creation for as long as it lies in the folder. A
    // directory of that name does not count.
    return QFileInfo(QDir(dir).filePath(QLatin1String(kCreating))).isFile();
}

// The files a creation makes (the schema files with their journals, the mark).
bool FolderBackend::ourFile(const QString &name)
{
    // Matching by prefix takes in SQLite's side files too, such as KDB_MAIN.db-journal. Names
    // alone decide; no content is read.
    return name == QLatin1String(kCreating) || name.startsWith(QLatin1String("KDB_MAIN.db"))
        || name.startsWith(QLatin1String("KUVRA"));
}

// Absent, a folder with nothing in it, or one whose creation was interrupted.
bool FolderBackend::whollyNew(const QString &dir)
{
    const QFileInfo fi(dir);
    if (!fi.exists()) return true;
    if (!fi.isDir()) return false;
    // Hidden and system entries are listed as well, so a folder holding nothing but a dot file is
    // not empty.
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty()) return true;
    // Without the mark, a folder with files in it may be a finished database or someone's own
    // data, and is not taken as new.
    if (!creationInterrupted(dir)) return false;
    // A single foreign name is enough to refuse the folder, even when the mark is there.
    for (const QString &n : names)
        if (!ourFile(n)) return false;
    return true;
}

// Syncing a file does not make its entry in the folder durable; that takes an fsync of the folder
// itself. A folder that cannot be opened is passed over silently.
void FolderBackend::syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An existing database folder must hold every schema file, none of them empty.
void FolderBackend::checkExisting(const QString &dir)
{
    const QFileInfo fi(dir);
    if (!fi.exists()) throw DbError(1157, QStringLiteral("a pasta da base de dados não existe: %1").arg(dir));
    if (!fi.isDir()) throw DbError(1157, QStringLiteral("o caminho da base de dados não é uma pasta: %1").arg(dir));
    // This comes before the look at the files, so a half-made database is reported as interrupted
    // and not as one with a file missing.
    if (creationInterrupted(dir))
        throw DbError(1157,
                      QStringLiteral("a criação da base de dados na pasta %1 foi interrompida e a base não existe; "
                                     "crie-a de novo (kuvra-host --db %1 init)")
                          .arg(dir));
    // One known file is enough to treat the folder as a database. From there on, a missing file is
    // reported by its path, and not as "no database here".
    bool any = QFile::exists(mainFile(dir));
    for (const char *schema : kSchemas) any = any || QFile::exists(schemaFile(dir, schema));
    if (!any) {
        if (QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            throw DbError(1157, QStringLiteral("a pasta %1 não contém uma base de dados").arg(dir));
        throw DbError(1157,
                      QStringLiteral("a pasta %1 não está vazia e não contém uma base de dados: uma base nova só é "
                                     "criada numa pasta nova ou vazia")
                          .arg(dir));
    }
    for (const char *schema : kSchemas) {
        const QString path = schemaFile(dir, schema);
        const QFileInfo f(path);
        if (!f.exists())
            throw DbError(1157,
                          QStringLiteral("arquivo de dados ausente: %1; a base não foi aberta (restaure o arquivo de "
                                         "uma cópia de segurança)")
                              .arg(path));
        // To SQLite a file of zero bytes is a valid empty database, so it would open without an
        // error.
        if (f.size() == 0)
            throw DbError(1157,
                          QStringLiteral("arquivo de dados vazio: %1; a base não foi aberta (restaure o arquivo de "
                                         "uma cópia de segurança)")
                              .arg(path));
    }
}

// Call this right after the failed step, with the bindings still in place: an UPDATE may be run
// again to find the side of a broken key.
DbError FolderBackend::writeError(int rc, sqlite3_stmt *st, const QString &verb, const QString &table)
{
    return dmlError(db_, rc, st, verb, table);
}

// The steps of NEXTVAL on one schema's sequence table, prepared once for the life
// of the session: imports take a number per row.
sqlite3_stmt *FolderBackend::prepareKept(const QString &sql)
{
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long, so it spares the
    // small lookaside memory meant for short-lived ones.
    const int rc = sqlite3_prepare_v3(db_, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throw mapError(db_, rc);
    }
    return st;
}

const FolderBackend::SequenceSteps &FolderBackend::sequenceSteps(const QString &schema)
{
    // The update step is prepared last, so when it is there all three are. If a prepare throws,
    // the next call goes on with the steps still missing.
    SequenceSteps &s = steps_[schema];
    if (!s.update) {
        // Both lookups return the row, the next value and the step. With LAST_NUMBER 40 and
        // INCREMENT_BY 5 they give 45 and 5; a null INCREMENT_BY counts as 1.
        const QString next =
            QStringLiteral("SELECT rowid, LAST_NUMBER + COALESCE(INCREMENT_BY, 1), COALESCE(INCREMENT_BY, 1) "
                           "FROM %1.KDB_SEQUENCE WHERE ")
                .arg(schema);
        if (!s.byKey) s.byKey = prepareKept(next + QLatin1String("SEQUENCE_NAME = ?1"));
        if (!s.byUpperName) s.byUpperName = prepareKept(next + QLatin1String("upper(SEQUENCE_NAME) = ?1"));
        s.update =
            prepareKept(QStringLiteral("UPDATE %1.KDB_SEQUENCE SET LAST_NUMBER = ?2 WHERE rowid = ?1").arg(schema));
    }
    return s;
}

qlonglong FolderBackend::nextval(const QString &schema, const QString &upper)
{
    // The name is looked up by key (names are kept in capitals) before any
    // case-blind scan.
    struct Use {
        sqlite3_stmt *st;
        ~Use()
        {
            // Runs on every way out, exceptions included. A statement left on a row would keep its
            // read open.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    };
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
        if (rc != SQLITE_DONE) throw mapError(db_, rc);
    }
    if (!found) throw ora::sequenceMissing();
    // a value handed out is never handed out again, even when its work was rolled back
    const std::pair<QString, qlonglong> handed{schema, rowid};
    // A rollback can put the stored number back behind the map. With step 1 and 12 already handed
    // out, a stored 10 gives 11; since 11 <= 12, the result is 13. A descending sequence compares
    // the other way round.
    if (auto it = handedOut_.find(handed); it != handedOut_.end() && (step > 0 ? v <= it->second : v >= it->second))
        v = it->second + step;
    // Recorded before the write, so the number counts as used even if the UPDATE below fails.
    handedOut_[handed] = v;
    Use u{steps.update};
    sqlite3_bind_int64(u.st, 1, rowid);
    sqlite3_bind_int64(u.st, 2, v);
    const int rc = sqlite3_step(u.st);
    if (rc != SQLITE_DONE) throw mapError(db_, rc);
    return v;
}

// After a rollback: the sequences' stored values go back up to what was handed out.
void FolderBackend::keepSequencesHandedOut()
{
    for (const auto &[key, v] : handedOut_) {
        // The condition moves a sequence in its own direction only: with 12 handed out, a stored
        // 10 becomes 12 and a stored 15 stays. A null INCREMENT_BY falls to the ELSE and counts as
        // ascending.
        const QByteArray sql =
            QStringLiteral("UPDATE %1.KDB_SEQUENCE SET LAST_NUMBER = ?2 WHERE rowid = ?1 AND "
                           "(CASE WHEN INCREMENT_BY < 0 THEN LAST_NUMBER > ?2 ELSE LAST_NUMBER < ?2 END)")
                .arg(key.first)
                .toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, key.second);
            sqlite3_bind_int64(st, 2, v);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
}

namespace {

// An empty dir means that an installation is asking, and then a schema with no objects at all
// gives 0. With a folder given, a schema without its version table is an error.
int schemaVersionOf(sqlite3 *db, const QString &schema, const QString &dir)
{
    try {
        Stmt q(db,
               QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = 'KDB_SCHEMA_VERSION'").arg(schema));
        q.step();
        if (sqlite3_column_int(q.st, 0) == 0) {
            Stmt c(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema));
            c.step();
            if (sqlite3_column_int(c.st, 0) > 0 || !dir.isEmpty())
                throw DbError(
                    1157,
                    QStringLiteral("o arquivo de dados %1 não tem a versão do esquema: não é uma base "
                                   "desta aplicação ou está danificado")
                        .arg(dir.isEmpty() ? schema : FolderBackend::schemaFile(dir, schema.toLatin1().constData())));
            return 0;
        }
        Stmt v(db, QStringLiteral("SELECT max(VERSION) FROM %1.KDB_SCHEMA_VERSION").arg(schema));
        v.step();
        return sqlite3_column_int(v.st, 0);
    } catch (const DbError &e) {
        // The low byte is the primary result code, so extended codes of the same family match too:
        // 267 & 0xff is 11, SQLITE_CORRUPT.
        const int prim = sqlite3_errcode(db) & 0xff;
        // A 1157 raised above already carries its own message and passes through unchanged.
        if (e.code() != 1157 && (prim == SQLITE_NOTADB || prim == SQLITE_CORRUPT) && !dir.isEmpty())
            throw DbError(1157,
                          QStringLiteral("o arquivo de dados %1 está danificado ou não é uma base de dados")
                              .arg(FolderBackend::schemaFile(dir, schema.toLatin1().constData())));
        throw;
    }
}

}   // namespace

// The schema: installed into new databases (install), migrated step by step in an
// existing one. A folder that is up to date is only read, so opening it never waits
// for a writer. Inside a transaction it runs in that transaction.
int FolderBackend::installOrMigrate(bool install)
{
    // The first pass just reads the versions and stops at the first schema that needs work. An
    // installation counts as version 0 and so goes straight on to the writing part.
    bool current = true;
    int lowestNow = -1;
    for (size_t i = 0; i < std::size(kSchemas) && current; ++i) {
        const int version = install ? 0 : schemaVersionOf(db_, QLatin1String(kSchemas[i]), folder_);
        const auto steps = migrations(kSchemaFiles[i]);
        // Only the last step is compared, which relies on migrations() listing its steps in
        // ascending order.
        if (version == 0 || (!steps.empty() && steps.back().first > version)) current = false;
        lowestNow = lowestNow < 0 ? version : std::min(lowestNow, version);
    }
    if (current) return lowestNow;
    // Autocommit is off while a transaction is open. In that case the commit or rollback is left
    // to whoever opened it.
    const bool own = sqlite3_get_autocommit(db_) != 0;
    // IMMEDIATE takes the write lock at once, so no other writer can change the versions between
    // reading them and applying the steps.
    if (own) exec(db_, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        int lowest = -1;
        for (size_t i = 0; i < std::size(kSchemas); ++i) {
            const QString schema = QLatin1String(kSchemas[i]);
            // The version is read again under the lock, because another process may have migrated
            // the folder since the first pass.
            int version = schemaVersionOf(db_, schema, install ? QString() : folder_);
            if (version == 0) {
                const QString text =
                    readResource(QStringLiteral(":/kdb/schema/%1.sql").arg(QLatin1String(kSchemaFiles[i])));
                if (!text.isNull()) runSchemaFile(db_, schema, text);
                exec(db_,
                     QStringLiteral("CREATE TABLE %1.KDB_SCHEMA_VERSION (VERSION NUMBER(9) NOT NULL, "
                                    "APPLIED DATE NOT NULL)")
                         .arg(schema));
                version = kBaseVersion;
                Stmt(db_,
                     QStringLiteral("INSERT INTO %1.KDB_SCHEMA_VERSION VALUES (%2, datetime('now', 'localtime'))")
                         .arg(schema)
                         .arg(version))
                    .run();
            }
            for (const auto &[step, path] : migrations(kSchemaFiles[i])) {
                // With version 3 and steps 2, 3 and 4, only step 4 runs. Each step is recorded in
                // the same transaction as its changes, so the two stand or fall together.
                if (step <= version) continue;
                runSchemaFile(db_, schema, readResource(path));
                Stmt(db_,
                     QStringLiteral("INSERT INTO %1.KDB_SCHEMA_VERSION VALUES (%2, datetime('now', 'localtime'))")
                         .arg(schema)
                         .arg(step))
                    .run();
                version = step;
            }
            // -1 means that no schema has been counted yet. Schemas at 4 and 6 give 4.
            lowest = lowest < 0 ? version : std::min(lowest, version);
        }
        if (own) exec(db_, QStringLiteral("COMMIT"));
        return lowest;
    } catch (...) {
        // The plain call ignores its own result, so the first exception is the one that reaches
        // the caller.
        if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}
}   // namespace kdb
