/*
 * Turns failures of the SQLite library into the server's ORA-style errors and prepares connections
 * and schemas. Most statements here go through exec, which throws what mapError makes of the
 * connection's last error; mapError reads that error first, then asks lockHolder or storageError
 * for a cause in the operating system. Schema files are cut into statements by runSchemaFile,
 * which qualifies the object names and hands one ALTER form SQLite lacks to replaceColumnCheck.
 * All state lives in the sqlite3 handle, so mapError must run before another call on that handle
 * replaces the error.
 */
#include "platform/db/engine.h"

#include "platform/db/ora.h"
#include "platform/db/tokenizer.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kdb::engine {

namespace {

// The folder of the database files; empty in memory.
QString folderOf(sqlite3 *db)
{
    // The name is null for a schema that is not attached and empty for a database without a file;
    // both give an empty folder.
    const char *f = sqlite3_db_filename(db, "KUVRA");
    if (!f || !*f) return QString();
    return QFileInfo(QString::fromUtf8(f)).absolutePath();
}

// Gives for instance "1234 (sqlite3, usuário root)". Each part is optional, so a process that
// ended in the meantime still yields its bare number.
QString describeProcess(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    QString user;
    struct stat st {};
    if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) == 0) {
        // A user id without an account entry, common in containers, has no passwd record; the
        // number itself is shown then.
        const passwd *pw = ::getpwuid(st.st_uid);
        user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    }
    QStringList parts;
    if (!name.isEmpty()) parts << name;
    if (!user.isEmpty()) parts << QStringLiteral("usuário %1").arg(user);
    return parts.isEmpty() ? QString::number(pid)
                           : QStringLiteral("%1 (%2)").arg(pid).arg(parts.join(QLatin1String(", ")));
}

// Who holds the database files locked, as the system's lock table tells: SQLite
// locks the bytes from 0x40000000 on (pending, reserved, then the shared range).
// Empty when it cannot be told.
QString lockHolder(sqlite3 *db)
{
    // The lock table identifies files by device and inode, not by path, so the database files are
    // reduced to the same three numbers for comparison.
    struct File {
        unsigned maj, min;
        qulonglong ino;
    };
    std::vector<File> files;
    for (const char *name : {"main", "KUVRA", "KUVRA_FIN", "KUVRA_FIS"}) {
        // A schema that is not attached or has no file is skipped; with no file left there is
        // nothing to look up.
        const char *f = sqlite3_db_filename(db, name);
        struct stat st {};
        if (f && *f && ::stat(f, &st) == 0)
            files.push_back({major(st.st_dev), minor(st.st_dev), qulonglong(st.st_ino)});
    }
    QFile table(QStringLiteral("/proc/locks"));
    if (files.empty() || !table.open(QIODevice::ReadOnly)) return QString();
    // 512 bytes in all: the pending byte at 0x40000000, the reserved byte after it and the 510
    // bytes of the shared range, hence the + 511.
    constexpr qulonglong kFirst = 0x40000000, kLast = kFirst + 511;
    const qint64 self = ::getpid();
    qint64 writer = 0, reader = 0;
    bool selfLocks = false;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741825 1073741825"; a waiter has "->"
        const QList<QByteArray> w = line.simplified().split(' ');
        // With the spaces collapsed, the sample line gives w[3] = WRITE, w[4] = 1234, w[5] =
        // 08:01:5678 and w[6] = the first locked byte. A waiter's "->" stands in w[1] and shifts
        // the rest; it holds nothing, so it is passed over.
        if (w.size() < 8 || w[1] == "->") continue;
        const QList<QByteArray> dev = w[5].split(':');
        if (dev.size() != 3) continue;
        bool ok[3] = {};
        // Device numbers are hexadecimal in this table, the inode is decimal. A field that fails
        // to parse becomes 0, so the ok flags are tested below before a match counts.
        const File at{dev[0].toUInt(&ok[0], 16), dev[1].toUInt(&ok[1], 16), dev[2].toULongLong(&ok[2])};
        bool ours = false;
        for (const File &f : files) ours = ours || (f.maj == at.maj && f.min == at.min && f.ino == at.ino);
        const qulonglong start = w[6].toULongLong();
        if (!ok[0] || !ok[1] || !ok[2] || !ours || start < kFirst || start > kLast) continue;
        const qint64 pid = w[4].toLongLong();
        if (pid <= 0) continue;   // a lock of an open file description names no process
        // Locks of this very process are only noted: they are reported last, when no other process
        // is found to hold the files.
        if (pid == self)
            selfLocks = true;
        else if (w[3] == "WRITE" && !writer)
            writer = pid;
        else if (w[3] == "READ" && !reader)
            reader = pid;
    }
    // A writer goes before readers, since it is the likelier obstacle, and of several the first
    // one listed is named.
    if (writer) return QStringLiteral("; em gravação pelo processo %1").arg(describeProcess(writer));
    if (reader) return QStringLiteral("; em leitura pelo processo %1").arg(describeProcess(reader));
    if (selfLocks) return QStringLiteral("; em uso por outra sessão deste mesmo processo");
    return QString();
}

// A failed write for want of room: the system's error when SQLite kept it, else
// what the disk and the process's file size limit tell.
bool outOfSpace(sqlite3 *db, const QString &folder)
{
    // EFBIG is the process's file size limit and EDQUOT the user's disk quota; for the person
    // saving, both amount to a full disk.
    const int sys = sqlite3_system_errno(db);
    if (sys == ENOSPC || sys == EFBIG || sys == EDQUOT) return true;
    if (folder.isEmpty()) return false;
    struct statvfs v {};
    // Less than 1 MiB available to ordinary users counts as full: 200 blocks of 4096 bytes are
    // 819200, below 1048576, while 256 blocks are exactly at the limit and do not count.
    if (::statvfs(QFile::encodeName(folder).constData(), &v) == 0 && qulonglong(v.f_bavail) * v.f_frsize < (1u << 20))
        return true;
    // the file that hit a size limit may be a journal already gone: a limit set on the
    // process is taken as the cause
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Failures of the disk or the folder, named with their cause; nullopt for others.
std::optional<DbError> storageError(sqlite3 *db, int rc)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    const int prim = rc & 0xff;
    const int sys = sqlite3_system_errno(db);
    const int ext = sqlite3_extended_errcode(db);
    const QString folder = folderOf(db);
    // SQLITE_FULL speaks for itself. A failed write or truncate can have other causes, so it is
    // reported as lack of room only when outOfSpace confirms it.
    if (prim == SQLITE_FULL || ((ext == SQLITE_IOERR_WRITE || ext == SQLITE_IOERR_TRUNCATE) && outOfSpace(db, folder)))
        return DbError(1653,
                       QStringLiteral("não há espaço para gravar a base de dados%1: disco cheio ou limite de "
                                      "tamanho de arquivo atingido")
                           .arg(folder.isEmpty() ? QString() : QStringLiteral(" em ") + folder));
    // SQLITE_CANTOPEN also covers a missing path or too many open files; only a permission error
    // or a read-only file system belongs here, the rest returns nullopt.
    if (prim == SQLITE_READONLY || (prim == SQLITE_CANTOPEN && (sys == EACCES || sys == EROFS))) {
        const QString where =
            folder.isEmpty() ? QStringLiteral("a base de dados") : QStringLiteral("a pasta ") + folder;
        // Separates a folder where SQLite cannot create its journal from database files that are
        // themselves write-protected.
        if (sqlite3_extended_errcode(db) == SQLITE_READONLY_DIRECTORY || sys == EACCES || sys == EROFS)
            return DbError(16000,
                           QStringLiteral("%1 está somente para leitura: sem permissão de gravação na pasta da "
                                          "base de dados")
                               .arg(where));
        return DbError(16000,
                       QStringLiteral("%1 está somente para leitura: os arquivos da base de dados não permitem "
                                      "gravação")
                           .arg(where));
    }
    return std::nullopt;
}

}   // namespace

// Copied into a QString at once, because SQLite's own buffer is overwritten by later calls on the
// connection.
QString errText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Memory ran out for a statement: the work is undone, the process goes on.
DbError outOfMemory()
{
    return DbError(4030,
                   QStringLiteral("out of process memory: não há memória suficiente para concluir a operação; "
                                  "restrinja a consulta e tente novamente"));
}

// A raw SQLite failure in the server's words.
DbError mapError(sqlite3 *db, int rc, const QString &verb, const QString &table)
{
    // Taken before the helpers below run, and tested from the most specific source to the least: a
    // ready ORA text, the result codes, then the wording of the message.
    const QString msg = errText(db);
    // Triggers and functions can raise errors already in the server's form. "ORA-12899: value too
    // large" becomes number 12899 with the text after the colon; the dot option keeps texts of
    // several lines whole.
    static const QRegularExpression written(QStringLiteral("^ORA-(\\d{5}): (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    if (auto m = written.match(msg); m.hasMatch()) return DbError(m.captured(1).toInt(), m.captured(2));
    const int ext = sqlite3_extended_errcode(db);
    const int prim = rc & 0xff;
    if (prim == SQLITE_INTERRUPT) return DbError(1013, QStringLiteral("user requested cancel of current operation"));
    if (prim == SQLITE_NOMEM) return outOfMemory();
    // By the time this arrives the busy timeout set in setupConnection has run out; the holder is
    // looked up only now, so it may have let go and the detail be empty.
    if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED) return ora::resourceBusy(lockHolder(db));
    if (auto e = storageError(db, rc)) return *e;
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        // "UNIQUE constraint failed: T.A, T.B" is cut after the first ": " and before the first
        // comma, leaving "T.A": only the first column of a compound key is named.
        QString what = msg.section(QLatin1String(": "), 1).section(QLatin1Char(','), 0, 0).trimmed().toUpper();
        // the schema of the statement's table in front of "TABLE.COLUMN"
        if (table.count(u'.') == 1 && what.startsWith(table.section(u'.', 1) + u'.'))
            what = table.section(u'.', 0, 0) + u'.' + what;
        return ora::uniqueViolated(what.isEmpty() ? table : what);
    }
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
        // "NOT NULL constraint failed: T.A" gives "T"."A", each part quoted; a text that does not
        // split into two parts is passed on as it is.
        const QStringList p = msg.section(QLatin1String(": "), 1).trimmed().toUpper().split(u'.');
        const QString col = p.size() == 2 ? QStringLiteral("\"%1\".\"%2\"").arg(p[0], p[1]) : p.join(u'.');
        if (verb == QLatin1String("UPDATE")) return ora::cannotUpdateToNull(col);
        return ora::cannotInsertNull(col);
    }
    // SQLite's message names neither table nor key, so the verb decides: a DELETE is blocked by
    // child rows, and other verbs are reported as lacking a parent.
    if (ext == SQLITE_CONSTRAINT_FOREIGNKEY) {
        if (verb == QLatin1String("DELETE")) return ora::childRecordFound(table);
        return ora::parentKeyNotFound(table);
    }
    if (ext == SQLITE_CONSTRAINT_CHECK) return ora::checkViolated(msg.section(QLatin1String(": "), 1).trimmed());
    // From here on SQLite gives just the general SQLITE_ERROR, so these tests depend on the
    // English wording of its messages.
    if (msg.startsWith(QLatin1String("no such table")) || msg.startsWith(QLatin1String("no such view")))
        return ora::tableNotFound();
    if (msg.startsWith(QLatin1String("no such column")))
        return ora::invalidIdentifier(msg.section(QLatin1String(": "), 1).trimmed().toUpper());
    if (msg.startsWith(QLatin1String("no such function")))
        return ora::invalidIdentifier(msg.section(QLatin1String(": "), 1).trimmed().toUpper());
    if (msg.startsWith(QLatin1String("ambiguous column name"))) return ora::ambiguousColumn();
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")))
        return ora::invalidSql(msg);
    return ora::recursive(msg);
}

// Accepts several statements in one text and stops at the first that fails; those before it stay
// done unless a surrounding transaction is rolled back.
void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The text is not needed, as mapError reads it from the connection, but SQLite allocated
        // it and it must be freed before the throw.
        sqlite3_free(err);
        throw mapError(db, rc);
    }
}

QString colText(sqlite3_stmt *st, int i)
{
    // NULL is the only value without text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    if (!text) return QString();
    // The byte count is asked for after the text, since fetching the text may convert the value.
    // Using the count keeps characters after an embedded zero.
    return QString::fromUtf8(text, sqlite3_column_bytes(st, i));
}

// "ALTER TABLE t ALTER COLUMN c CHECK (expr)": the column's checks become this one.
// SQLite cannot change a check in place, and a rebuilt table could not be dropped
// under the rows that refer to it; a check leaves the stored rows as they are, so
// the table's definition is rewritten (SQLite's documented way for checks) once
// every row is known to pass.
static void replaceColumnCheck(sqlite3 *db, const QString &schema, const QString &stmt,
                               const std::vector<sql::Token> &toks, const std::vector<size_t> &sig)
{
    // k counts significant tokens only, so spaces and comments in the statement do not shift the
    // positions.
    auto text = [&](size_t k) { return stmt.mid(toks[sig[k]].pos, toks[sig[k]].len); };
    auto bare = [](QString n) { return n.startsWith(u'"') ? n.mid(1, n.size() - 2) : n; };
    // Index 5 exists even before the length test below: the caller has matched word 4, and the
    // statement ends in a semicolon.
    const QString table = bare(text(2)), column = bare(text(5));
    // CHECK ( ... ) ;
    if (sig.size() < 10 || !toks[sig[6]].isWord("CHECK") || !toks[sig[7]].isOp("(")
        || !toks[sig[sig.size() - 1]].isOp(";") || !toks[sig[sig.size() - 2]].isOp(")"))
        throw DbError(900, QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(schema, stmt.left(60)));
    // Runs to the last parenthesis of the statement, so nested ones stay inside: CHECK (X IN
    // ('A','B')) gives X IN ('A','B').
    const int exprFrom = toks[sig[7]].pos + 1, exprTo = toks[sig[sig.size() - 2]].pos;
    const QString expr = stmt.mid(exprFrom, exprTo - exprFrom).trimmed();

    Stmt def(db,
             QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'table' AND upper(name) = upper(?1)")
                 .arg(schema));
    def.bind(1, table);
    if (!def.step()) throw DbError(942, QStringLiteral("table or view does not exist: %1.%2").arg(schema, table));
    // The spelling as stored, which may differ in case from the statement's; the UPDATE below
    // compares it exactly.
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(def.st, 0)));
    const QString create = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(def.st, 1)));

    // The column's definition: from its name to the comma or parenthesis that ends it.
    const std::vector<sql::Token> ct = sql::tokenize(create);
    // Depth 1 is the table's own list, and atStart marks the first token of each entry, where a
    // column name stands. In T (A NUMBER(10,2), B TEXT) the comma inside NUMBER is at depth 2 and
    // ends nothing; A ends at the next comma, B at the closing parenthesis.
    int depth = 0;
    bool atStart = false;
    size_t colFrom = 0, colEnd = 0;
    bool found = false;
    for (size_t k = 0; k < ct.size() && !colEnd; ++k) {
        const sql::Token &t = ct[k];
        if (!t.significant()) continue;
        if (t.isOp("(")) {
            if (++depth == 1) atStart = true;
            continue;
        }
        if (t.isOp(")") || (t.isOp(",") && depth == 1)) {
            if (depth == 1 && found) colEnd = k;
            if (t.isOp(")"))
                --depth;
            else
                atStart = true;
            continue;
        }
        if (depth == 1 && atStart) {
            atStart = false;
            if (bare(create.mid(t.pos, t.len)).compare(column, Qt::CaseInsensitive) == 0) {
                found = true;
                colFrom = k;
            }
        }
    }
    if (!found || !colEnd)
        throw DbError(904, QStringLiteral("invalid identifier: %1.%2.%3").arg(schema, table, column));

    // Its checks (with their names) go; the new one ends the definition.
    QString rewritten = create.left(ct[colFrom].pos);
    // Other tokens are copied unchanged, spaces included. A TEXT CONSTRAINT C1 CHECK (A > 0) NOT
    // NULL keeps its type and NOT NULL and loses the named check.
    for (size_t k = colFrom; k < colEnd; ++k) {
        size_t skipTo = 0;
        if (ct[k].isWord("CONSTRAINT")) {
            // The name can be dropped only if a CHECK follows it. For a named NOT NULL or
            // REFERENCES just the word is copied here, and the loop goes on to copy the name and
            // the rest.
            size_t n = k + 1, c = 0;
            while (n < colEnd && !ct[n].significant()) ++n;   // the name
            c = n + 1;
            while (c < colEnd && !ct[c].significant()) ++c;
            if (c < colEnd && ct[c].isWord("CHECK"))
                k = c;
            else {
                rewritten += create.mid(ct[k].pos, ct[k].len);
                continue;
            }
        }
        if (ct[k].isWord("CHECK")) {
            size_t o = k + 1;
            while (o < colEnd && !ct[o].significant()) ++o;
            // Counts parentheses so that the skip ends at the one closing the check, not at an
            // inner one.
            int d = 0;
            for (skipTo = o; skipTo < colEnd; ++skipTo) {
                if (ct[skipTo].isOp("("))
                    ++d;
                else if (ct[skipTo].isOp(")") && --d == 0)
                    break;
            }
            k = skipTo;
            continue;
        }
        rewritten += create.mid(ct[k].pos, ct[k].len);
    }
    rewritten = rewritten.trimmed() + QStringLiteral(" CHECK (%1)").arg(expr) + create.mid(ct[colEnd].pos);

    // Rows where the expression is NULL are not counted, as NOT NULL is NULL too; a CHECK
    // constraint lets such rows pass as well. This runs before anything is written, so a refusal
    // leaves the definition untouched.
    Stmt bad(db, QStringLiteral("SELECT count(*) FROM %1.\"%2\" WHERE NOT (%3)").arg(schema, name, expr));
    bad.step();
    if (sqlite3_column_int64(bad.st, 0) > 0)
        throw DbError(2293, QStringLiteral("cannot validate (%1.%2) - check constraint violated").arg(schema, name));

    // Writing to sqlite_master directly does not raise the schema version. Raising it by one makes
    // connections discard the definition they have parsed and read the new one.
    Stmt version(db, QStringLiteral("PRAGMA %1.schema_version").arg(schema));
    version.step();
    const qlonglong v = sqlite3_column_int64(version.st, 0);
    exec(db, QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        Stmt up(db,
                QStringLiteral("UPDATE %1.sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2").arg(schema));
        up.bind(1, rewritten).bind(2, name).run();
        exec(db, QStringLiteral("PRAGMA %1.schema_version = %2").arg(schema).arg(v + 1));
    } catch (...) {
        // Called without exec, so that a failure here cannot throw and replace the error being
        // passed on. Either way the schema does not stay writable.
        sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, QStringLiteral("PRAGMA writable_schema = OFF"));
}

// Runs a schema file inside the database attached as schema: each created object gets the schema's name.
void runSchemaFile(sqlite3 *db, const QString &schema, const QString &text)
{
    // Offsets below count UTF-8 bytes; a ';' byte is never part of a longer character, so cutting
    // there is sound.
    const QByteArray all = text.toUtf8();
    QByteArray current;
    int start = 0;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] != ';') continue;
        current = all.mid(start, i - start + 1);
        // A semicolon inside a string, a comment or a trigger body does not end the statement:
        // start stays put and the piece grows to the next one, for a trigger up to the one after
        // END.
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
        // False past the last token, so short statements need no length checks of their own.
        auto w = [&](size_t k, const char *word) { return k < sig.size() && toks[sig[k]].isWord(word); };
        if (w(0, "CREATE")) {
            size_t k = 1;
            if (w(k, "UNIQUE")) ++k;
            if (w(k, "TABLE") || w(k, "VIEW") || w(k, "INDEX") || w(k, "TRIGGER"))
                ++k;
            else
                throw DbError(900,
                              QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(schema, stmt.left(60)));
            // Skips IF NOT EXISTS. In CREATE UNIQUE INDEX IF NOT EXISTS I ON T (A) the name is at
            // 6; T stays bare, because SQLite looks for it in the index's own schema.
            if (w(k, "IF")) k += 3;
            at = k;
        } else if (w(0, "INSERT")) {
            size_t k = 1;
            // INSERT INTO T has its name at 2, INSERT OR IGNORE INTO T at 4.
            if (w(k, "OR")) k += 2;
            at = k + 1;   // past INTO
        } else if (w(0, "UPDATE")) {
            at = 1;
        } else if (w(0, "DELETE")) {
            at = 2;
        } else if (w(0, "ALTER")) {
            if (w(3, "ALTER") && w(4, "COLUMN")) {
                replaceColumnCheck(db, schema, stmt, toks, sig);
                continue;
            }
            at = 2;
        } else if (w(0, "DROP")) {
            at = w(2, "IF") ? 4 : 2;
        } else {
            throw DbError(900, QStringLiteral("invalid SQL statement in the %1 schema: %2").arg(schema, stmt.left(60)));
        }
        QString out;
        for (size_t k = 0; k < toks.size(); ++k) {
            // Only this one name gets the schema, and not if a dot already follows it; other
            // tables mentioned in the statement keep their text.
            if (sig.size() > at && k == sig[at] && !(at + 1 < sig.size() && toks[sig[at + 1]].isOp(".")))
                out += schema + u'.';
            out += stmt.mid(toks[k].pos, toks[k].len);
        }
        exec(db, out);
    }
    if (!QString::fromUtf8(all.mid(start)).trimmed().isEmpty()) {
        // text after the last statement: comments only
        for (const sql::Token &t : sql::tokenize(QString::fromUtf8(all.mid(start))))
            if (t.significant())
                throw DbError(900, QStringLiteral("incomplete statement at the end of the %1 schema").arg(schema));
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
        // "0012_fin.sql" gives version 12 for the file "fin"; names of another form or for another
        // schema file are passed over.
        static const QRegularExpression re(QStringLiteral("^(\\d+)_(\\w+)\\.sql$"));
        const auto m = re.match(name);
        if (!m.hasMatch() || m.captured(2) != QLatin1String(file)) continue;
        out.push_back({m.captured(1).toInt(), dir.filePath(name)});
    }
    // The folder listing is in text order, where "10_" comes before "9_"; sorting the pairs puts
    // the steps in numeric order.
    std::sort(out.begin(), out.end());
    return out;
}

void setupConnection(sqlite3 *db)
{
    // Results then carry the detailed code, which is why mapError and storageError mask rc before
    // comparing it with primary codes.
    sqlite3_extended_result_codes(db, 1);
    int off = 0;
    // Otherwise SQLite takes an unknown name in double quotes as a text literal, and a misspelt
    // column would give wrong rows instead of an error.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &off);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &off);
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // This setting belongs to the connection, not the file, and has no effect inside an open
    // transaction, so it must be made before one begins.
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    // SQLite's LIKE ignores the case of ASCII letters by default; the server's tells them apart.
    exec(db, QStringLiteral("PRAGMA case_sensitive_like = ON"));
}

}   // namespace kdb::engine
