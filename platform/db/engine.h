#pragma once
// The session's engine (SQLite): what the session and both backends share.

#include "platform/db/session.h"

#include <sqlite3.h>

#include <QString>

#include <utility>
#include <vector>

namespace kdb::engine {

inline const char *const kSchemas[] = {"KUVRA", "KUVRA_FIN", "KUVRA_FIS"};
inline const char *const kSchemaFiles[] = {"kuvra", "kuvra_fin", "kuvra_fis"};
constexpr int kBaseVersion = 1;

QString errText(sqlite3 *db);
// A raw SQLite failure in the server's words.
DbError outOfMemory();
DbError mapError(sqlite3 *db, int rc, const QString &verb = QString(), const QString &table = QString());
void exec(sqlite3 *db, const QString &sql);
QString colText(sqlite3_stmt *st, int i);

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
    void run()
    {
        while (step()) {
        }
    }
};
// Runs a schema file inside the database attached as schema: each created object gets the schema's name.
void runSchemaFile(sqlite3 *db, const QString &schema, const QString &text);
QString readResource(const QString &path);
// Later steps of a schema: migrations/<version>_<file>.sql
std::vector<std::pair<int, QString>> migrations(const char *file);
void setupConnection(sqlite3 *db);

}   // namespace kdb::engine
