// The schema files carried over to a PostgreSQL server: the server's catalogue holds
// what the embedded database holds, and a write the server refuses fails with the
// code and text the embedded database gives for it. Runs against the throw-away
// cluster named by KUVRA_TEST_PG (a database of its own, dropped at the end).
#include "platform/db/pgschema.h"
#include "platform/db/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

using namespace kdb;
using kdb::pg::ServerError;

namespace {

// Names as the embedded database has them; the server side uses them in lower case. Files are
// converted and applied in this order.
const char *const kSchemas[] = {"KUVRA", "KUVRA_FIN", "KUVRA_FIS"};

std::string str(const QString &s) { return s.toStdString(); }

// ---- the server, through libpq ------------------------------------------------------------

struct PgResult {
    bool ok = false;
    ServerError error;
    // Values are kept as the server's text. An SQL null is a null QString, which looks like empty
    // text once a row is joined into one line.
    std::vector<QStringList> rows;
    // A row or column past the end gives a null string, so a comparison on a failed or empty
    // result fails in the test instead of reading out of bounds.
    QString value(int row = 0, int col = 0) const
    {
        return row < int(rows.size()) && col < rows[row].size() ? rows[row][col] : QString();
    }
};

// One libpq connection, closed by the destructor. run() hands a failure back in the result, for
// tests that look at the error; must() turns it into an exception, for steps that have to work.
class Pg {
public:
    // uri with, when given, another database in place of its own
    explicit Pg(const QString &uri, const QString &database = {})
    {
        // Both byte arrays must stay alive through the connect call, because values[] holds bare
        // pointers into them.
        const QByteArray u = uri.toUtf8(), db = database.toUtf8();
        // The key dbname may appear twice: with the last argument of PQconnectdbParams at 1, the
        // first is expanded as a whole URI and a later one replaces just the database name.
        // Without a database the second key is null, which ends the list early.
        const char *keys[] = {"dbname", database.isEmpty() ? nullptr : "dbname", nullptr};
        const char *values[] = {u.constData(), db.constData(), nullptr};
        c_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(c_) != CONNECTION_OK)
            throw std::runtime_error("no connection to " + uri.toStdString() + ": " + PQerrorMessage(c_));
        // Notices, such as the one DROP DATABASE IF EXISTS gives for a name that is not there,
        // would otherwise fill the test's output.
        must(QStringLiteral("SET client_min_messages = warning"));
    }
    ~Pg() { PQfinish(c_); }
    // A copy would close the same connection a second time.
    Pg(const Pg &) = delete;
    Pg &operator=(const Pg &) = delete;

    PgResult run(const QString &sql, const QStringList &params = {})
    {
        // bytes owns the UTF-8 text that ptrs points into, and both live until PQexecParams
        // returns. Parameters go as text with no types given, so the server infers them from the
        // statement; a null QString arrives as empty text, not as SQL null.
        std::vector<QByteArray> bytes;
        std::vector<const char *> ptrs;
        for (const QString &p : params) bytes.push_back(p.toUtf8());
        for (const QByteArray &b : bytes) ptrs.push_back(b.constData());
        // PQexecParams takes a single statement per call, so a script has to be sent statement by
        // statement, as apply() does.
        return collect(
            PQexecParams(c_, sql.toUtf8().constData(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0));
    }
    // The exception carries the first 200 characters of the statement with the server's SQLSTATE
    // and message, enough to find the failing line of a long converted script.
    PgResult must(const QString &sql, const QStringList &params = {})
    {
        PgResult r = run(sql, params);
        if (!r.ok)
            throw std::runtime_error(
                str(sql.left(200) + QStringLiteral(" -> ") + r.error.sqlstate + u' ' + r.error.message));
        return r;
    }
    // sent without waiting for the answer (a statement that will block)
    void send(const QString &sql)
    {
        // Zero means the statement was not even sent. After a successful send the connection stays
        // busy until wait() has read the answer, so no run() may come in between.
        if (!PQsendQuery(c_, sql.toUtf8().constData())) throw std::runtime_error(PQerrorMessage(c_));
    }
    PgResult wait()
    {
        // PQgetResult has to be called until it gives null, or libpq takes the connection as still
        // busy. The last result is the one returned; earlier ones are read and freed.
        PgResult last;
        bool any = false;
        while (PGresult *r = PQgetResult(c_)) {
            last = collect(r);
            any = true;
        }
        // No result at all means nothing was pending, as when wait() is called without a send().
        if (!any) throw std::runtime_error("no answer");
        return last;
    }

private:
    // Takes over r and frees it, so callers must not touch it afterwards. r may be null, which
    // libpq gives when it could not make a result; that counts as a fatal error.
    PgResult collect(PGresult *r)
    {
        PgResult out;
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        // Just these two states are a success. Anything else, an empty query for example, goes
        // down the error path.
        out.ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
        if (!out.ok) {
            // PQresultErrorField gives null for a field the server did not send, and
            // QString::fromUtf8 turns that into a null string.
            auto field = [&](int code) { return r ? QString::fromUtf8(PQresultErrorField(r, code)) : QString(); };
            // The members are filled by position, so this order must stay in step with the
            // declaration of ServerError.
            out.error = {field(PG_DIAG_SQLSTATE),       field(PG_DIAG_MESSAGE_PRIMARY), field(PG_DIAG_MESSAGE_DETAIL),
                         field(PG_DIAG_SCHEMA_NAME),    field(PG_DIAG_TABLE_NAME),      field(PG_DIAG_COLUMN_NAME),
                         field(PG_DIAG_CONSTRAINT_NAME)};
            // A failure raised by libpq itself, such as a lost connection, may have no fields from
            // the server; the connection's message then stands in.
            if (out.error.message.isEmpty()) out.error.message = QString::fromUtf8(PQerrorMessage(c_)).trimmed();
        } else if (st == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); ++i) {
                QStringList row;
                // PQgetvalue gives empty text for a null, so PQgetisnull has to be asked to tell
                // the two apart.
                for (int j = 0; j < PQnfields(r); ++j)
                    row << (PQgetisnull(r, i, j) ? QString() : QString::fromUtf8(PQgetvalue(r, i, j)));
                out.rows.push_back(row);
            }
        }
        PQclear(r);
        return out;
    }
    PGconn *c_ = nullptr;
};

// ---- the schema files ---------------------------------------------------------------------

QString readFile(const QString &path)
{
    QFile f(path);
    // Throwing keeps a resource that was not built into the program from passing as an empty
    // schema.
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

// Each schema's file and then its later steps, as the session installs them.
std::vector<std::pair<QString, QString>> schemaTexts()
{
    std::vector<std::pair<QString, QString>> out;
    for (const char *schema : kSchemas) {
        const QString file = QString::fromLatin1(schema).toLower();
        out.push_back({QLatin1String(schema), readFile(QStringLiteral(":/kdb/schema/%1.sql").arg(file))});
        // Keyed by number so that step 10 follows step 2; by file name "10_" would sort before
        // "2_".
        std::map<int, QString> steps;
        const QDir dir(QStringLiteral(":/kdb/schema/migrations"));
        for (const QString &name : dir.entryList(QDir::Files)) {
            // For "2_kuvra_fin.sql" the captures are 2 and kuvra_fin. The second one takes the
            // whole rest of the name, so a step of KUVRA_FIN is not mistaken for one of KUVRA.
            static const QRegularExpression re(QStringLiteral("^(\\d+)_(\\w+)\\.sql$"));
            const auto m = re.match(name);
            if (m.hasMatch() && m.captured(2) == file) steps[m.captured(1).toInt()] = dir.filePath(name);
        }
        // Each step stays a text of its own, converted by itself after the file it builds on.
        for (const auto &[step, path] : steps) out.push_back({QLatin1String(schema), readFile(path)});
    }
    return out;
}

// Runs the statements in the script's order and throws at the first failure. Callers open a
// transaction first, so a script that fails halfway leaves no tables behind.
void apply(Pg &pg, const pg::Script &script)
{
    for (const QString &sql : script.server) pg.must(sql);
}

// Maps a constraint's lower-case name to the comment stored with it, which holds the declared
// text. mapServerError needs it to word a failed check, since the server reports just the
// constraint's name.
QHash<QString, QString> constraintTexts(Pg &pg)
{
    QHash<QString, QString> out;
    // The join also compares classoid because an oid is unique within one catalogue table, not
    // across them: a comment on another kind of object could carry the same number.
    const PgResult r =
        pg.must(QStringLiteral("SELECT lower(c.conname), d.description FROM pg_constraint c "
                               "JOIN pg_description d ON d.objoid = c.oid AND d.classoid = 'pg_constraint'::regclass"));
    for (const QStringList &row : r.rows) out.insert(row[0], row[1]);
    return out;
}

// ---- the embedded database, under the session ---------------------------------------------

std::vector<QStringList> rawRows(sqlite3 *db, const QString &sql, const QStringList &params = {})
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(db));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray b = params[i].toUtf8();
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy, needed because
        // b dies at the end of this round and the statement runs later.
        sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    std::vector<QStringList> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        // The type is asked before the text is fetched, since sqlite3_column_text gives a null
        // pointer for a null and may convert the value in place.
        for (int j = 0; j < sqlite3_column_count(st); ++j)
            row << (sqlite3_column_type(st, j) == SQLITE_NULL
                        ? QString()
                        : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, j))));
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

// What a statement does on the embedded database: "" or "ORA-nnnnn: text".
std::string embeddedOutcome(Session &s, const QString &sql)
{
    // Only DbError counts as an outcome; any other exception leaves the function and fails the
    // test.
    try {
        s.execute(sql);
    } catch (const DbError &e) {
        return e.what();
    }
    return {};
}

// The server's failure as the session tells it.
std::string serverOutcome(const PgResult &r, const QString &verb, const QString &table,
                          const QHash<QString, QString> &texts)
{
    // The error sent by the server does not say which kind of statement failed. The verb is passed
    // in for that: one and the same not-null failure reads ORA-01400 for an INSERT and ORA-01407
    // for an UPDATE.
    if (r.ok) return {};
    return pg::mapServerError(r.error, verb, table, texts).what();
}

// ---- the database on the server -----------------------------------------------------------

class PgSchema : public ::testing::Test {
protected:
    static QString uri() { return qEnvironmentVariable("KUVRA_TEST_PG"); }

    // gtest calls this once per suite, and PgFailure inherits it, so in a full run the database is
    // made for the PgSchema tests, dropped, and made again for the parameterised ones.
    static void SetUpTestSuite()
    {
        // db_ stays null here, and SetUp then fails the tests with the advice on how to set the
        // variable.
        if (uri().isEmpty()) return;
        try {
            // The process id keeps two test programs on one cluster apart. The DROP below clears a
            // database that an earlier process with the same id left behind.
            name_ = QStringLiteral("kuvra_pgschema_%1").arg(::getpid());
            // A database cannot be created from inside itself, nor within a transaction, so this
            // goes through a connection to the database the URI names, outside any BEGIN.
            Pg admin(uri());
            admin.must(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
            admin.must(QStringLiteral("CREATE DATABASE %1").arg(name_));
            // Held by a local pointer until the COMMIT has gone through, so that a db_ that is not
            // null means the schemas are complete.
            auto db = std::make_unique<Pg>(uri(), name_);
            db->must(QStringLiteral("BEGIN"));
            for (const char *schema : kSchemas)
                db->must(QStringLiteral("CREATE SCHEMA %1").arg(QString::fromLatin1(schema).toLower()));
            for (const auto &[schema, text] : schemaTexts()) {
                const pg::Script script = pg::convertSchemaFile(schema, text);
                apply(*db, script);
                // Statements the converter does not send to the server but leaves to the session's
                // engine; the catalogue test looks at them.
                engine_ << script.engine;
            }
            db->must(QStringLiteral("COMMIT"));
            db_ = db.release();
        } catch (const std::exception &e) {
            // Kept for SetUp, which prints it with every test that fails for want of the database.
            setUpError_ = e.what();
        }
    }

    static void TearDownTestSuite()
    {
        // Our own connection goes first. FORCE below ends others still open, which would otherwise
        // make the server refuse the drop.
        delete db_;
        db_ = nullptr;
        if (uri().isEmpty() || name_.isEmpty()) return;
        Pg admin(uri());
        // run(), not must(): a database that cannot be dropped does not raise an exception after
        // the tests have finished.
        admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }

    void SetUp() override
    {
        // An unset variable is a failure, not a skip, so a run without a server cannot look like
        // one that passed.
        if (uri().isEmpty())
            GTEST_FAIL() << "KUVRA_TEST_PG is not set: these tests need a PostgreSQL server "
                            "(bash scripts/pg-cluster.sh start DIR prints the URI to export)";
        ASSERT_NE(db_, nullptr) << "the schemas could not be made on the server: " << setUpError_;
    }

    static Pg &db() { return *db_; }
    // A further connection to the test database, for cases that need a second session or change a
    // setting. Its settings and any open transaction end with it.
    static std::unique_ptr<Pg> another() { return std::make_unique<Pg>(uri(), name_); }

    static inline Pg *db_ = nullptr;
    static inline QString name_;
    static inline QStringList engine_;
    static inline std::string setUpError_;
};

// ---- the catalogue ----------------------------------------------------------------------

// The server's type for each type the schema files declare.
QString serverType(const QString &declared)
{
    // The right-hand texts are spelled as format_type prints them. CHAR becomes a varying type, so
    // values are not padded with blanks, and DATE becomes a timestamp to whole seconds because it
    // holds a time of day as well.
    static const std::vector<std::pair<QRegularExpression, QString>> rules = {
        {QRegularExpression(QStringLiteral("^VARCHAR2\\((\\d+)\\)$")), QStringLiteral("character varying(\\1)")},
        {QRegularExpression(QStringLiteral("^CHAR\\((\\d+)\\)$")), QStringLiteral("character varying(\\1)")},
        {QRegularExpression(QStringLiteral("^NUMBER$")), QStringLiteral("numeric")},
        {QRegularExpression(QStringLiteral("^NUMBER\\((\\d+)\\)$")), QStringLiteral("numeric(\\1,0)")},
        {QRegularExpression(QStringLiteral("^NUMBER\\((\\d+),(\\d+)\\)$")), QStringLiteral("numeric(\\1,\\2)")},
        {QRegularExpression(QStringLiteral("^DATE$")), QStringLiteral("timestamp(0) without time zone")},
        {QRegularExpression(QStringLiteral("^BLOB$")), QStringLiteral("bytea")},
    };
    for (const auto &[re, type] : rules) {
        const auto m = re.match(declared);
        if (!m.hasMatch()) continue;
        QString t = type;
        // NUMBER(15,2) captures 15 and 2, and numeric(\1,\2) becomes numeric(15,2). For DATE
        // nothing is captured, lastCapturedIndex is 0 and the loop does not run.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i) t.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
        return t;
    }
    // This text equals no type of the server, so a declared type without a rule fails the column
    // comparison and is named in its output.
    return QStringLiteral("<no rule for %1>").arg(declared);
}

// For lists whose order means nothing, as the catalogue queries give them. Repeats are kept, so
// two equal indexes on one side and one on the other still differ.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Reads both catalogues table by table and turns each column, index, key and sequence into one
// line of text joined by '|'. Both sides must build that line in the same form; comparing whole
// lists then shows what is extra or absent on either side.
TEST_F(PgSchema, CatalogueHoldsWhatTheEmbeddedSchemaHolds)
{
    auto s = Session::openMemory();
    sqlite3 *lite = s->raw();
    for (const char *schemaName : kSchemas) {
        const QString S = QLatin1String(schemaName), lower = S.toLower();
        SCOPED_TRACE(schemaName);
        // The layer's two tables are left out of the embedded list: the server has real sequences
        // in place of KDB_SEQUENCE, and neither table is among those compared.
        std::vector<std::string> liteTables, pgTables;
        for (const QStringList &t :
             rawRows(lite,
                     QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'table' "
                                    "AND name NOT IN ('KDB_SEQUENCE', 'KDB_SCHEMA_VERSION') "
                                    "AND name NOT LIKE 'sqlite%%'")
                         .arg(S)))
            liteTables.push_back(str(t[0].toLower()));
        for (const QStringList &t :
             db().must(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = $1"), {lower}).rows)
            pgTables.push_back(str(t[0]));
        // An assertion, because the loop below takes its names from the embedded list and would
        // ask the server about tables it does not have.
        ASSERT_EQ(sorted(liteTables), sorted(pgTables));

        for (const std::string &tableName : liteTables) {
            // The embedded names are in upper case, while the server folds unquoted names to lower
            // case; each query below needs its own form.
            const QString table = QString::fromStdString(tableName).toUpper(), t = table.toLower();
            SCOPED_TRACE(tableName);
            // columns: name, type, nullability, default, and the declared type kept as a comment
            std::vector<std::string> liteCols, pgCols;
            // A primary key column is counted as not null even where the file does not say so: the
            // server makes it so, while SQLite's notnull flag stays 0 for it.
            for (const QStringList &c : rawRows(lite,
                                                QStringLiteral("SELECT name, type, \"notnull\" OR pk > 0, dflt_value "
                                                               "FROM pragma_table_info(?1, ?2) ORDER BY cid"),
                                                {table, S}))
                liteCols.push_back(
                    str(QStringList{c[0].toLower(), serverType(c[1]), c[2] == u'1' ? "not null" : "", c[3], c[1]}.join(
                        u'|')));
            // Numbers above 0 leave out the system columns. kdb_rowid is left out because the
            // embedded table has no such column; it is checked by itself further down.
            for (const QStringList &c :
                 db().must(QStringLiteral(
                               "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                               "pg_get_expr(d.adbin, d.adrelid), "
                               "col_description(a.attrelid, a.attnum) FROM pg_attribute a "
                               "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                               "WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0 AND NOT a.attisdropped AND "
                               "a.attname <> 'kdb_rowid' "
                               "ORDER BY a.attnum"),
                           {lower, t})
                     .rows) {
                QString def = c[3];
                // The server prints a text default with its cast, 'S'::character varying, where
                // the file has just 'S'. Cutting the cast off the end makes the two comparable.
                def.remove(QRegularExpression(QStringLiteral("::[a-z ]+$")));
                pgCols.push_back(str(QStringList{c[0], c[1], c[2] == u't' ? "not null" : "", def, c[4]}.join(u'|')));
            }
            // Compared unsorted, so the order of the columns has to agree as well.
            EXPECT_EQ(liteCols, pgCols);
            // and the row's lasting name, unique, the layer's own
            EXPECT_EQ(
                db().must(QStringLiteral(
                              "SELECT count(*) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                              "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_index x ON x.indrelid = c.oid "
                              "AND x.indisunique AND x.indnatts = 1 AND x.indkey[0] = a.attnum WHERE n.nspname = $1 "
                              "AND c.relname = $2 AND a.attname = 'kdb_rowid' AND a.attidentity = 'a'"),
                          {lower, t})
                    .value(),
                "1");

            // indexes: uniqueness, columns, partial; the name of those the files create
            std::vector<std::string> liteIdx, pgIdx;
            // Origin c marks an index made by CREATE INDEX. Those SQLite makes for a primary key
            // or UNIQUE have generated names the server cannot share, so their name is left blank
            // and they are compared by columns alone.
            for (const QStringList &i : rawRows(
                     lite, QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1, ?2)"),
                     {table, S})) {
                // The order of columns is part of an index, so they are joined by seqno here and
                // by ordinality on the server.
                QStringList cols;
                for (const QStringList &c : rawRows(
                         lite, QStringLiteral("SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno"), {i[0], S}))
                    cols << c[0].toLower();
                liteIdx.push_back(str(
                    QStringList{i[2] == QLatin1String("c") ? i[0].toLower() : QString(), i[1], cols.join(u','), i[3]}
                        .join(u'|')));
            }
            // An index that backs a constraint gets a blank name, matching SQLite's generated
            // ones. The index on kdb_rowid is left out, having no counterpart on the embedded
            // side.
            for (const QStringList &i :
                 db().must(
                         QStringLiteral(
                             "SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = x.indexrelid) "
                             "THEN '' ELSE ic.relname END, "
                             "CASE WHEN x.indisunique THEN '1' ELSE '0' END, "
                             "(SELECT string_agg(a.attname, ',' ORDER BY k.o) FROM unnest(x.indkey::int2[]) WITH "
                             "ORDINALITY k(n, o) "
                             " JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.n), "
                             "CASE WHEN x.indpred IS NULL THEN '0' ELSE '1' END "
                             "FROM pg_index x JOIN pg_class ic ON ic.oid = x.indexrelid JOIN pg_class tc ON tc.oid = "
                             "x.indrelid "
                             "JOIN pg_namespace n ON n.oid = tc.relnamespace WHERE n.nspname = $1 AND tc.relname = $2 "
                             "AND NOT (x.indnatts = 1 AND x.indkey[0] = (SELECT attnum FROM pg_attribute WHERE "
                             "attrelid = x.indrelid "
                             "AND attname = 'kdb_rowid'))"),
                         {lower, t})
                     .rows)
                pgIdx.push_back(str(i.join(u'|')));
            EXPECT_EQ(sorted(liteIdx), sorted(pgIdx));

            // foreign keys: child columns, parent table and its columns
            std::map<int, QStringList> liteFk;
            // A key over several columns comes as several rows with one id, ordered by seq; the
            // map gathers them into one entry.
            for (const QStringList &f :
                 rawRows(lite,
                         QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1, ?2) "
                                        "ORDER BY id, seq"),
                         {table, S})) {
                QString to = f[3];
                // SQLite gives a null when REFERENCES names just the table, which means the
                // parent's primary key. The server has that column filled in, so it is looked up
                // here.
                if (to.isEmpty())
                    to = rawRows(lite, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk > 0"),
                                 {f[1], S})
                             .at(0)
                             .at(0);
                QStringList &k = liteFk[f[0].toInt()];
                // The three parts are child columns, parent table and parent columns: a key over a
                // and b to x and y of table p ends as "a,b|p|x,y".
                if (k.isEmpty()) k = QStringList{QString(), f[1].toLower(), QString()};
                k[0] += (k[0].isEmpty() ? QString() : QStringLiteral(",")) + f[2].toLower();
                k[2] += (k[2].isEmpty() ? QString() : QStringLiteral(",")) + to.toLower();
            }
            std::vector<std::string> liteFks, pgFks;
            // The id served to group the rows and is not compared; the two databases number their
            // keys differently.
            for (const auto &[id, k] : liteFk) liteFks.push_back(str(k.join(u'|')));
            // Filled in twice, once with conkey and the child table, once with confkey and the
            // parent. The ordinality keeps the columns of both lists in the order in which they
            // pair up.
            const QString keyCols = QStringLiteral(
                "(SELECT string_agg(a.attname, ',' ORDER BY k.o) FROM unnest(c.%1) WITH ORDINALITY k(n, o) "
                "JOIN pg_attribute a ON a.attrelid = c.%2 AND a.attnum = k.n)");
            for (const QStringList &f :
                 db().must(QStringLiteral(
                               "SELECT %1, p.relname, %2 FROM pg_constraint c JOIN pg_class tc ON tc.oid = c.conrelid "
                               "JOIN pg_namespace n ON n.oid = tc.relnamespace JOIN pg_class p ON p.oid = c.confrelid "
                               "WHERE c.contype = 'f' AND n.nspname = $1 AND tc.relname = $2")
                               .arg(keyCols.arg(QStringLiteral("conkey"), QStringLiteral("conrelid")),
                                    keyCols.arg(QStringLiteral("confkey"), QStringLiteral("confrelid"))),
                           {lower, t})
                     .rows)
                pgFks.push_back(str(f.join(u'|')));
            EXPECT_EQ(sorted(liteFks), sorted(pgFks));

            // checks: as many as the table declares, each comment the text it declares
            const QString liteSql =
                rawRows(lite, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE name = ?1").arg(S), {table})
                    .at(0)
                    .at(0);
            const auto declared = liteSql.count(QRegularExpression(QStringLiteral("\\bCHECK\\s*\\(")));
            const PgResult checks = db().must(QStringLiteral("SELECT obj_description(c.oid, 'pg_constraint') FROM "
                                                             "pg_constraint c JOIN pg_class tc ON tc.oid = c.conrelid "
                                                             "JOIN pg_namespace n ON n.oid = tc.relnamespace WHERE "
                                                             "c.contype = 'c' AND n.nspname = $1 AND tc.relname = $2"),
                                              {lower, t});
            EXPECT_EQ(qsizetype(checks.rows.size()), declared);
            // The comment has to appear letter for letter as a CHECK (...) in the embedded table.
            // A constraint without a comment would look for "CHECK ()" and fail too.
            for (const QStringList &c : checks.rows)
                EXPECT_TRUE(liteSql.contains(QStringLiteral("CHECK (") + c[0] + u')')) << str(c[0]);
        }

        // sequences: the same names, and the first number each hands out
        std::vector<std::string> liteSeq, pgSeq;
        for (const QStringList &q : rawRows(lite, QStringLiteral("SELECT SEQUENCE_NAME FROM %1.KDB_SEQUENCE").arg(S))) {
            // The first number is drawn, not worked out from LAST_NUMBER, so the session's own
            // arithmetic is what the server is held to.
            const QVariant first = s->scalar(QStringLiteral("SELECT %1.%2.NEXTVAL FROM DUAL").arg(S, q[0]));
            liteSeq.push_back(str(q[0].toLower() + u'=' + first.toString()));
        }
        // The sequences behind kdb_rowid belong to the identity columns and have no row in
        // KDB_SEQUENCE.
        for (const QStringList &q :
             db().must(QStringLiteral("SELECT sequencename FROM pg_sequences WHERE schemaname = $1 "
                                      "AND sequencename NOT LIKE '%kdb_rowid_seq'"),
                       {lower})
                 .rows) {
            // This uses the number up on the server, even if a transaction were rolled back, so
            // the comparison holds for a database on which nobody has drawn from the sequences
            // yet.
            const QString first = db().must(QStringLiteral("SELECT nextval($1)"), {lower + u'.' + q[0]}).value();
            pgSeq.push_back(str(q[0] + u'=' + first));
        }
        EXPECT_EQ(sorted(liteSeq), sorted(pgSeq));
    }
    // the view stays in the session's engine
    ASSERT_EQ(engine_.size(), 1);
    EXPECT_TRUE(engine_[0].startsWith(QLatin1String("CREATE VIEW V_CONFIG_BOLETO AS"))) << str(engine_[0]);
    EXPECT_TRUE(engine_[0].endsWith(u';'));
}

// ---- failures in the embedded database's words --------------------------------------------

// Rows each failing write leans on, written on both sides first.
const char *const kBaseRows[] = {
    "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, 'Banco Um')",
    "INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (10, 1, 100, "
    "'Centro')",
    "INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, NUMERO_CONTA, NOME) "
    "VALUES (20, 10, 555, 'Movimento')",
    "INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, NUMERO_CONTA, NOME, "
    "SEQ_CONTA_CORRESPONDENTE) VALUES (21, 10, 556, 'Cobrança', 20)",
    "INSERT INTO KUVRA_FIN.TIPO_CODBAR (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO, CODIGO_BARRA_PADRAO) VALUES (30, 1, "
    "'Padrão', 1)",
    "INSERT INTO KUVRA.USUARIO_DIREITO (USUARIO) VALUES ('ANA')",
    "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Empresa Um')",
};

// One write tried on both databases. expected is the wording for the server's failure; embedded
// stays null while the other side says the same.
struct Failure {
    // Becomes part of the gtest name, so it must be unique in the list and made of letters, digits
    // or underscores.
    const char *name;
    const char *sql;
    // The verb and table are handed to the error mapping as written here; they have to agree with
    // sql, from which nothing is parsed.
    const char *verb;
    const char *table;
    const char *expected;   // the server's failure, in the embedded database's words
    // what the embedded database says where it differs: "" when it takes the write
    const char *embedded = nullptr;
};

// The writes lean on the base rows, not on one another. DuplicateTwoColumnKey, for instance, takes
// a free id, 11, but repeats bank 1 and number 100 of agency 10; the text then names just the
// first column of the key, CODIGO_BANCO.
const Failure kFailures[] = {
    {"DuplicatePrimaryKey", "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, 'Outro')", "INSERT",
     "KUVRA_FIN.BANCO", "ORA-00001: unique constraint (KUVRA_FIN.BANCO.CODIGO_BANCO) violated"},
    {"DuplicateTwoColumnKey",
     "INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (11, 1, 100, "
     "'Cópia')",
     "INSERT", "KUVRA_FIN.AGENCIA", "ORA-00001: unique constraint (KUVRA_FIN.AGENCIA.CODIGO_BANCO) violated"},
    {"DuplicateByUpdate", "UPDATE KUVRA_FIN.CONTA_CORRENTE SET NUMERO_CONTA = 555 WHERE SEQUENCIAL_CONTA_CORRENTE = 21",
     "UPDATE", "KUVRA_FIN.CONTA_CORRENTE",
     "ORA-00001: unique constraint (KUVRA_FIN.CONTA_CORRENTE.SEQUENCIAL_AGENCIA) violated"},
    {"DuplicateInPartialUniqueIndex",
     "INSERT INTO KUVRA_FIN.TIPO_CODBAR (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO, CODIGO_BARRA_PADRAO) VALUES (31, 1, "
     "'Outro', 1)",
     "INSERT", "KUVRA_FIN.TIPO_CODBAR", "ORA-00001: unique constraint (KUVRA_FIN.TIPO_CODBAR.CODIGO_BANCO) violated"},
    {"NullByInsert", "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO) VALUES (2)", "INSERT", "KUVRA_FIN.BANCO",
     "ORA-01400: cannot insert NULL into (\"BANCO\".\"NOME\")"},
    {"NullByUpdate", "UPDATE KUVRA_FIN.BANCO SET NOME = NULL WHERE CODIGO_BANCO = 1", "UPDATE", "KUVRA_FIN.BANCO",
     "ORA-01407: cannot update (\"BANCO\".\"NOME\") to NULL"},
    {"ChildWithoutParent",
     "INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (12, 999, 1, "
     "'Órfã')",
     "INSERT", "KUVRA_FIN.AGENCIA",
     "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
    {"ChildMovedToMissingParent", "UPDATE KUVRA_FIN.AGENCIA SET CODIGO_BANCO = 999 WHERE SEQUENCIAL_AGENCIA = 10",
     "UPDATE", "KUVRA_FIN.AGENCIA",
     "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
    {"ParentDeletedWithChildren", "DELETE FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 1", "DELETE", "KUVRA_FIN.BANCO",
     "ORA-02292: integrity constraint (KUVRA_FIN.BANCO) violated - child record found"},
    {"ParentKeyChangedWithChildren", "UPDATE KUVRA_FIN.BANCO SET CODIGO_BANCO = 2 WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO", "ORA-02292: integrity constraint (KUVRA_FIN.BANCO) violated - child record found"},
    {"SelfReferenceParentKeyChanged",
     "UPDATE KUVRA_FIN.CONTA_CORRENTE SET SEQUENCIAL_CONTA_CORRENTE = 29 WHERE SEQUENCIAL_CONTA_CORRENTE = 20",
     "UPDATE", "KUVRA_FIN.CONTA_CORRENTE",
     "ORA-02292: integrity constraint (KUVRA_FIN.CONTA_CORRENTE) violated - child record found",
     // the embedded database looks for the broken rows in other tables only
     "ORA-02291: integrity constraint (KUVRA_FIN.CONTA_CORRENTE) violated - parent key not found"},
    {"SelfReferenceToMissingRow",
     "UPDATE KUVRA_FIN.CONTA_CORRENTE SET SEQ_CONTA_CORRESPONDENTE = 999 WHERE SEQUENCIAL_CONTA_CORRENTE = 21",
     "UPDATE", "KUVRA_FIN.CONTA_CORRENTE",
     "ORA-02291: integrity constraint (KUVRA_FIN.CONTA_CORRENTE) violated - parent key not found"},
    {"CheckNumberList", "INSERT INTO KUVRA.USUARIO_DIREITO (USUARIO, NO_INSERT) VALUES ('BIA', 2)", "INSERT",
     "KUVRA.USUARIO_DIREITO", "ORA-02290: check constraint (NO_INSERT IN (0, 1)) violated"},
    {"CheckTextListBesideDefaultAndNotNull",
     "UPDATE KUVRA_FIN.CONTA_CORRENTE SET ATIVA = 'X' WHERE SEQUENCIAL_CONTA_CORRENTE = 20", "UPDATE",
     "KUVRA_FIN.CONTA_CORRENTE", "ORA-02290: check constraint (ATIVA IN ('S', 'N')) violated"},
    {"CheckLongTextList", "UPDATE KUVRA_FIN.BANCO SET LEIAUTE_PAGFOR = 'CNAB 999' WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO",
     "ORA-02290: check constraint (LEIAUTE_PAGFOR IN ('CNAB 240', 'CNAB 320', 'CNAB 400', 'CNAB 500', 'CNAB 600')) "
     "violated"},
    {"CheckComparison", "UPDATE KUVRA_FIN.BANCO SET NUMERO_INICIAL_REMESSA_PAGFOR = 0 WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO", "ORA-02290: check constraint (NUMERO_INICIAL_REMESSA_PAGFOR >= 1) violated"},
    {"CheckGlob", "UPDATE KUVRA_FIS.EMPRESA SET CNPJ = '12.345' WHERE CODIGO_EMPRESA = 1", "UPDATE",
     "KUVRA_FIS.EMPRESA", "ORA-02290: check constraint (CNPJ NOT GLOB '*[^0-9]*') violated"},
    {"CheckGlobAndLength", "UPDATE KUVRA_FIN.BANCO SET CODIGO_ISPB = '1234567A' WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO",
     "ORA-02290: check constraint (CODIGO_ISPB NOT GLOB '*[^0-9]*' AND LENGTH(CODIGO_ISPB) <= 8) violated"},
    // declared sizes hold on both; the embedded database's text names the column itself
    {"TextTooLong",
     "UPDATE KUVRA_FIN.BANCO SET NOME = 'Banco com um nome de mais de sessenta letras, que não cabe na coluna' "
     "WHERE CODIGO_BANCO = 1",
     "UPDATE", "KUVRA_FIN.BANCO", "ORA-12899: value too large for column",
     "ORA-12899: value too large for column \"KUVRA_FIN\".\"BANCO\".\"NOME\" (actual: 68, maximum: 60)"},
    {"NumberTooLarge", "UPDATE KUVRA_FIN.BANCO SET QUANTIDADE_LINHAS = 12345 WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO", "ORA-01438: value larger than specified precision allowed for this column"},
    {"NumberTooLargeWithDecimals", "UPDATE KUVRA_FIN.BANCO SET TAXA = 123456.5 WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO", "ORA-01438: value larger than specified precision allowed for this column"},
    {"TextInNumberColumn", "UPDATE KUVRA_FIN.BANCO SET LARGURA = 'larga' WHERE CODIGO_BANCO = 1", "UPDATE",
     "KUVRA_FIN.BANCO", "ORA-01722: invalid number"},
    // both measure the text before they run the check
    {"TextTooLongForItsCheckToo", "UPDATE KUVRA_FIN.BANCO SET CODIGO_ISPB = '123456789' WHERE CODIGO_BANCO = 1",
     "UPDATE", "KUVRA_FIN.BANCO", "ORA-12899: value too large for column",
     "ORA-12899: value too large for column \"KUVRA_FIN\".\"BANCO\".\"CODIGO_ISPB\" (actual: 9, maximum: 8)"},
    // a primary key column of the embedded database takes a null
    {"NullPrimaryKey", "INSERT INTO KUVRA_FIN.BANCO (NOME) VALUES ('Sem código')", "INSERT", "KUVRA_FIN.BANCO",
     "ORA-01400: cannot insert NULL into (\"BANCO\".\"CODIGO_BANCO\")", ""},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Failure.
// Without it a failing case would print the bytes of the struct.
void PrintTo(const Failure &f, std::ostream *os) { *os << f.name; }

// Takes the database handling from PgSchema and adds the parameter, so that each entry of
// kFailures is a test of its own.
class PgFailure : public PgSchema, public ::testing::WithParamInterface<Failure> {};

TEST_P(PgFailure, SameCodeAndTextOnBothDatabases)
{
    const Failure &f = GetParam();
    // the embedded database
    auto s = Session::openMemory();
    s->begin();
    // A base row that is refused stops the test here; otherwise the write under test might fail
    // for lack of its parent row.
    for (const char *row : kBaseRows) ASSERT_EQ(embeddedOutcome(*s, QString::fromUtf8(row)), "") << row;
    const std::string embedded = embeddedOutcome(*s, QString::fromUtf8(f.sql));
    s->rollback();
    // the server
    db().must(QStringLiteral("BEGIN"));
    for (const char *row : kBaseRows) db().must(QString::fromUtf8(row));
    // run(), because the failure is the result wanted.
    const PgResult r = db().run(QString::fromUtf8(f.sql));
    // Clears the failed transaction and takes the base rows away, so the next case can insert the
    // same keys in the shared database.
    db().must(QStringLiteral("ROLLBACK"));
    // The constraint texts are read after the ROLLBACK: within a failed transaction the server
    // refuses every further query.
    const std::string server = serverOutcome(r, QLatin1String(f.verb), QLatin1String(f.table), constraintTexts(db()));

    EXPECT_EQ(server, f.expected) << str(r.error.sqlstate + u' ' + r.error.message + u' ' + r.error.detail);
    // An embedded of "" is not the same as null: it says that this database takes the write, as
    // with NullPrimaryKey.
    EXPECT_EQ(embedded, f.embedded ? f.embedded : f.expected);
}

// The last argument names each case after its entry, as in
// Writes/PgFailure.SameCodeAndTextOnBothDatabases/NullByInsert, instead of by its position.
INSTANTIATE_TEST_SUITE_P(Writes, PgFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// Failures of the server itself, brought about on it; where the embedded database has
// the same statement, its text too.
TEST_F(PgSchema, ServerFailuresInTheEmbeddedDatabasesWords)
{
    // Left empty because no check constraint fails in this test; verb and table are empty as well,
    // so the wording has to come from the server's error alone.
    const QHash<QString, QString> texts;
    auto words = [&](const PgResult &r) { return serverOutcome(r, QString(), QString(), texts); };
    auto s = Session::openMemory();
    struct Plain {
        // embedded is null where the statement is tried on the server alone.
        const char *server, *embedded, *expected;
        const char *embeddedSays = nullptr;   // where the embedded database words it otherwise
    };
    // The server reports names in lower case, and the expected texts have them in upper case:
    // b.nada has to come out as "B.NADA".
    const Plain plain[] = {
        {"SELECT 1 / 0", "SELECT 1 / 0 FROM DUAL", "ORA-01476: divisor is equal to zero"},
        {"SELECT CAST('doze' AS numeric)", "SELECT TO_NUMBER('doze') FROM DUAL", "ORA-01722: invalid number"},
        {"SELECT * FROM kuvra_fin.nada", "SELECT * FROM KUVRA_FIN.NADA", "ORA-00942: table or view does not exist"},
        {"SELECT nada FROM kuvra_fin.banco", "SELECT NADA FROM KUVRA_FIN.BANCO",
         "ORA-00904: \"NADA\": invalid identifier"},
        {"SELECT b.nada FROM kuvra_fin.banco b", "SELECT B.NADA FROM KUVRA_FIN.BANCO B",
         "ORA-00904: \"B.NADA\": invalid identifier"},
        {"INSERT INTO kuvra_fin.banco (nada) VALUES (1)", "INSERT INTO KUVRA_FIN.BANCO (NADA) VALUES (1)",
         "ORA-00904: \"NADA\": invalid identifier",
         "ORA-00604: error occurred at recursive SQL level 1: table KUVRA_FIN.BANCO has no column named NADA"},
        {"SELECT nada()", nullptr,
         "ORA-00604: error occurred at recursive SQL level 1: function nada() does not exist"},
    };
    for (const Plain &p : plain) {
        SCOPED_TRACE(p.server);
        // No transaction is open on db() here, so one failing statement does not spoil the next.
        EXPECT_EQ(words(db().run(QString::fromUtf8(p.server))), p.expected);
        if (p.embedded) {
            EXPECT_EQ(embeddedOutcome(*s, QString::fromUtf8(p.embedded)), p.embeddedSays ? p.embeddedSays : p.expected);
        }
    }

    // Committed at once, outside any transaction, because the other connections below have to see
    // and lock these rows.
    db().must(QStringLiteral("INSERT INTO kuvra_fin.banco (codigo_banco, nome) VALUES (901, 'A'), (902, 'B')"));
    {   // cancelled by the statement's time limit
        auto a = another();
        // The sleep of 2 seconds is far beyond the limit of 50 ms. The setting belongs to this
        // connection and goes with it.
        a->must(QStringLiteral("SET statement_timeout = '50ms'"));
        EXPECT_EQ(words(a->run(QStringLiteral("SELECT pg_sleep(2)"))),
                  "ORA-01013: user requested cancel of current operation");
    }
    {   // a statement after a failed one in the same transaction
        auto a = another();
        a->must(QStringLiteral("BEGIN"));
        // The result is dropped on purpose: the division just puts the transaction into its failed
        // state, and the harmless SELECT after it is what gets refused.
        a->run(QStringLiteral("SELECT 1 / 0"));
        EXPECT_EQ(words(a->run(QStringLiteral("SELECT 1"))),
                  "ORA-00604: error occurred at recursive SQL level 1: current transaction is aborted, commands "
                  "ignored until end "
                  "of transaction block");
    }
    {   // a row locked by another session's open transaction
        auto a = another(), b = another();
        a->must(QStringLiteral("BEGIN"));
        // FOR UPDATE holds the row until the ROLLBACK. Without a lock_timeout b would wait for it
        // forever, as both connections are driven by this one thread.
        a->must(QStringLiteral("SELECT * FROM kuvra_fin.banco WHERE codigo_banco = 901 FOR UPDATE"));
        b->must(QStringLiteral("SET lock_timeout = '50ms'"));
        EXPECT_EQ(words(b->run(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'b' WHERE codigo_banco = 901"))),
                  "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
        a->must(QStringLiteral("ROLLBACK"));
    }
    {   // a row changed by another session after this transaction's snapshot
        auto a = another(), b = another();
        a->must(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        // Under REPEATABLE READ the snapshot is taken by the first query, not by BEGIN. Without
        // this SELECT, a would start from b's change and its update would go through.
        a->must(QStringLiteral("SELECT nome FROM kuvra_fin.banco WHERE codigo_banco = 901"));
        // b has no transaction open, so its update is committed as soon as it returns; that is
        // what makes a's older snapshot fail.
        b->must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'b' WHERE codigo_banco = 901"));
        EXPECT_EQ(words(a->run(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'a' WHERE codigo_banco = 901"))),
                  "ORA-08177: can't serialize access for this transaction");
    }
    {   // two sessions waiting for each other: b is the one the server picks
        auto a = another(), b = another();
        // A waiting session looks for a deadlock once its own deadlock_timeout has passed, and the
        // one that finds it is cancelled. With 10 s against 50 ms that is b. PostgreSQL reserves
        // this setting for superusers or roles granted it, so the URI's role has to be one.
        a->must(QStringLiteral("SET deadlock_timeout = '10s'"));
        b->must(QStringLiteral("SET deadlock_timeout = '50ms'"));
        a->must(QStringLiteral("BEGIN"));
        b->must(QStringLiteral("BEGIN"));
        // Each session first locks a different row, a 901 and b 902, and then asks for the
        // other's, which closes the circle.
        a->must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'a' WHERE codigo_banco = 901"));
        b->must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'b' WHERE codigo_banco = 902"));
        // Sent without waiting, since this update blocks on b's row and a blocking call would keep
        // the thread from ever reaching b's statement.
        a->send(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'a' WHERE codigo_banco = 902"));
        EXPECT_EQ(words(b->run(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'b' WHERE codigo_banco = 901"))),
                  "ORA-00060: deadlock detected while waiting for resource");
        // Gives up b's lock on 902, which lets a's pending update finish; wait() before this would
        // hang.
        b->must(QStringLiteral("ROLLBACK"));
        EXPECT_TRUE(a->wait().ok);
        a->must(QStringLiteral("ROLLBACK"));
    }
    {   // the connection ended by the server
        auto a = another();
        const QString pid = a->must(QStringLiteral("SELECT pg_backend_pid()")).value();
        // The second argument makes the server wait up to 5000 ms for the backend to be gone, so
        // the next statement on a meets a connection that has really ended. The cast is there
        // because parameters go as text.
        db().must(QStringLiteral("SELECT pg_terminate_backend($1::int, 5000)"), {pid});
        EXPECT_EQ(words(a->run(QStringLiteral("SELECT 1"))), "ORA-03113: end-of-file on communication channel");
    }
    // The rows were committed, so no rollback removes them, and the PgSchema tests share one
    // database.
    db().must(QStringLiteral("DELETE FROM kuvra_fin.banco WHERE codigo_banco IN (901, 902)"));
}

// ---- forms the schema files may take --------------------------------------------------------

// Statements of other forms, each carried over into a schema of its own and the file run
// as is on a bare embedded connection: both refuse the same writes in the same words.
TEST_F(PgSchema, OtherFormsRefuseTheSameWrites)
{
    // FILHO refers to PAI before PAI is created. SQLite looks for the parent when rows are
    // written, but PostgreSQL refuses a key to a table that does not exist, so the converted
    // script has to see to it that PAI comes first.
    const QString file = QStringLiteral(
        "CREATE TABLE FILHO (\n"
        "    ID NUMBER(5) PRIMARY KEY,\n"
        "    PAI NUMBER(5) REFERENCES PAI ON DELETE CASCADE,\n"
        "    QUANDO DATE DEFAULT CURRENT_TIMESTAMP,\n"
        "    SITUACAO CHAR(1) DEFAULT 'A' CONSTRAINT CK_SITUACAO CHECK (SITUACAO IN ('A', 'B')),\n"
        "    CODIGO VARCHAR2(10) CHECK (CODIGO GLOB '[A-Z][A-Z]-[0-9]*') CHECK (upper(CODIGO) <> 'ZZ-0'),\n"
        "    NOTA VARCHAR2(10) CHECK ('x' <> NOTA) CONSTRAINT CK_NOTA NOT NULL DEFAULT '-' CHECK (NOTA <> '?') CHECK "
        "(NOTA <> '!'),\n"
        "    VALOR NUMBER(15,2) DEFAULT -1,\n"
        "    CHECK (ID > 0 OR PAI IS NULL),\n"
        "    CONSTRAINT CK_VALOR CHECK (VALOR <> 0)\n"
        ");\n"
        "CREATE TABLE PAI (ID NUMBER(5) PRIMARY KEY, CHAVE VARCHAR2(4) UNIQUE);\n"
        "INSERT INTO PAI (ID, CHAVE) VALUES (1, 'um'), (2, 'dois');\n"
        "INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME, LAST_NUMBER, INCREMENT_BY) VALUES ('SQ_DESCE', 10, -5);\n"
        "ALTER TABLE PAI ADD COLUMN NOME VARCHAR2(20) CHECK (LENGTH(NOME) > 1);\n"
        "CREATE UNIQUE INDEX IF NOT EXISTS UK_FILHO_CODIGO ON FILHO (CODIGO) WHERE CODIGO IS NOT NULL;\n");
    const pg::Script script = pg::convertSchemaFile(QStringLiteral("KUVRA_T"), file);
    // One transaction for the schema and its tables: a statement that fails leaves no half-made
    // kuvra_t for the other tests to meet.
    db().must(QStringLiteral("BEGIN"));
    db().must(QStringLiteral("CREATE SCHEMA kuvra_t"));
    apply(db(), script);
    db().must(QStringLiteral("COMMIT"));
    // These come from the catalogue, so they have to be read after the script has created the
    // constraints and their comments.
    const QHash<QString, QString> texts = constraintTexts(db());

    sqlite3 *lite = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    // Closes the connection also when an assertion below leaves the test early.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(lite, sqlite3_close);
    // SQLite does not enforce foreign keys unless told to on each connection. KDB_SEQUENCE has to
    // exist because the file inserts into it, and this bare connection has none of the layer's
    // tables.
    sqlite3_exec(lite, "PRAGMA foreign_keys = ON; CREATE TABLE KDB_SEQUENCE (SEQUENCE_NAME, LAST_NUMBER, INCREMENT_BY)",
                 nullptr, nullptr, nullptr);
    // The file runs unchanged: SQLite accepts type names such as VARCHAR2(10) as they are, and
    // stores the checks with their text.
    ASSERT_EQ(sqlite3_exec(lite, file.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(lite);

    struct Write {
        const char *sql;
        const char *sqliteSays;   // SQLite's own message
        const char *serverSays;   // the server's, in the embedded database's words
    };
    // Run in this order on both sides. A refused write leaves nothing behind, so ID 1 is free each
    // time; the two-row INSERT is undone as a whole. The last pair puts child 1 under parent 2 and
    // deletes that parent, so the cascade leaves FILHO empty.
    const Write writes[] = {
        {"INSERT INTO FILHO (ID, PAI, SITUACAO) VALUES (1, 1, 'C')", "CHECK constraint failed: CK_SITUACAO",
         "ORA-02290: check constraint (CK_SITUACAO) violated"},
        {"INSERT INTO FILHO (ID, CODIGO) VALUES (1, 'A1-2')",
         "CHECK constraint failed: CODIGO GLOB '[A-Z][A-Z]-[0-9]*'",
         "ORA-02290: check constraint (CODIGO GLOB '[A-Z][A-Z]-[0-9]*') violated"},
        {"INSERT INTO FILHO (ID, CODIGO) VALUES (1, 'ZZ-0')", "CHECK constraint failed: upper(CODIGO) <> 'ZZ-0'",
         "ORA-02290: check constraint (upper(CODIGO) <> 'ZZ-0') violated"},
        {"INSERT INTO FILHO (ID, PAI) VALUES (-1, 1)", "CHECK constraint failed: ID > 0 OR PAI IS NULL",
         "ORA-02290: check constraint (ID > 0 OR PAI IS NULL) violated"},
        // SQLite's own names: the text dequoted, a column's constraint name kept for its later checks
        {"INSERT INTO FILHO (ID, NOTA) VALUES (1, 'x')", "CHECK constraint failed: x",
         "ORA-02290: check constraint (x) violated"},
        {"INSERT INTO FILHO (ID, NOTA) VALUES (1, '?')", "CHECK constraint failed: CK_NOTA",
         "ORA-02290: check constraint (CK_NOTA) violated"},
        {"INSERT INTO FILHO (ID, NOTA) VALUES (1, '!')", "CHECK constraint failed: CK_NOTA",
         "ORA-02290: check constraint (CK_NOTA) violated"},
        {"INSERT INTO FILHO (ID, VALOR) VALUES (1, 0)", "CHECK constraint failed: CK_VALOR",
         "ORA-02290: check constraint (CK_VALOR) violated"},
        {"UPDATE PAI SET NOME = 'x' WHERE ID = 1", "CHECK constraint failed: LENGTH(NOME) > 1",
         "ORA-02290: check constraint (LENGTH(NOME) > 1) violated"},
        {"INSERT INTO FILHO (ID, PAI) VALUES (1, 3)", "FOREIGN KEY constraint failed",
         "ORA-02291: integrity constraint (KUVRA_T.FILHO) violated - parent key not found"},
        {"INSERT INTO PAI (ID, CHAVE) VALUES (3, 'um')", "UNIQUE constraint failed: PAI.CHAVE",
         "ORA-00001: unique constraint (KUVRA_T.PAI.CHAVE) violated"},
        {"INSERT INTO FILHO (ID, CODIGO) VALUES (1, 'AB-1'), (2, 'AB-1')", "UNIQUE constraint failed: FILHO.CODIGO",
         "ORA-00001: unique constraint (KUVRA_T.FILHO.CODIGO) violated"},
        // accepted by both: the defaults, the cascade and a code the checks let through
        {"INSERT INTO FILHO (ID, PAI, CODIGO) VALUES (1, 2, 'AB-12')", "", ""},
        {"DELETE FROM PAI WHERE ID = 2", "", ""},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.sql);
        const QString sql = QString::fromUtf8(w.sql);
        const int rc = sqlite3_exec(lite, w.sql, nullptr, nullptr, nullptr);
        // The message is read right after the statement, because sqlite3_errmsg speaks of the
        // latest call on the connection.
        EXPECT_EQ(rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(lite)), w.sqliteSays);
        QString onServer = sql;
        // Adds the schema after INTO, UPDATE or FROM: "UPDATE PAI SET" becomes "UPDATE kuvra_t.PAI
        // SET", which the server folds to lower case.
        onServer.replace(QRegularExpression(QStringLiteral("\\b(INTO|UPDATE|FROM) (FILHO|PAI)\\b")),
                         QStringLiteral("\\1 kuvra_t.\\2"));
        // The first table named is the one written to, so "DELETE FROM PAI WHERE ID = 2" gives
        // KUVRA_T.PAI. The verb below is the statement's first word.
        const QString table = QStringLiteral("KUVRA_T.")
            + QRegularExpression(QStringLiteral("\\b(?:INTO|UPDATE|FROM) (\\w+)")).match(sql).captured(1);
        EXPECT_EQ(serverOutcome(db().run(onServer), sql.section(u' ', 0, 0), table, texts), w.serverSays);
    }
    // what the two hold afterwards
    EXPECT_EQ(db().must(QStringLiteral("SELECT count(*) FROM kuvra_t.filho")).value(),
              QStringLiteral("0"));   // deleted with its parent
    EXPECT_EQ(rawRows(lite, QStringLiteral("SELECT count(*) FROM FILHO")).at(0).at(0), QStringLiteral("0"));
    // Just the id is given, so the other columns take their defaults or null. The row passes ID >
    // 0 OR PAI IS NULL on both counts.
    db().must(QStringLiteral("INSERT INTO kuvra_t.filho (id) VALUES (7)"));
    // SQLite's CURRENT_TIMESTAMP is in UTC, so the server's default has to be as well. The range
    // of one minute would show a default in local time wherever the server's zone is not UTC.
    const PgResult row = db().must(
        QStringLiteral("SELECT situacao, valor, quando BETWEEN (now() AT TIME ZONE 'UTC') - interval '1 minute' "
                       "AND now() AT TIME ZONE 'UTC' FROM kuvra_t.filho WHERE id = 7"));
    // The default of -1 reads -1.00 because the column keeps two decimals.
    EXPECT_EQ(row.rows.at(0), (QStringList{"A", "-1.00", "t"}));
    EXPECT_EQ(db().must(QStringLiteral("SELECT nota FROM kuvra_t.filho WHERE id = 7")).value(), QStringLiteral("-"));

    // the sequence hands out what the embedded one does: 5, 0, -5
    auto s = Session::openMemory();
    // The session has no KUVRA_T schema, so the same row goes into KUVRA_FIN's sequence table; the
    // name of the schema does not affect the numbers.
    sqlite3_exec(
        s->raw(),
        "INSERT INTO KUVRA_FIN.KDB_SEQUENCE (SEQUENCE_NAME, LAST_NUMBER, INCREMENT_BY) VALUES ('SQ_DESCE', 10, -5)",
        nullptr, nullptr, nullptr);
    // Three draws take the sequence from 10 down past zero. PostgreSQL's default upper bound for a
    // descending sequence is -1, so the converted one needs a bound of its own to start at 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db().must(QStringLiteral("SELECT nextval('kuvra_t.sq_desce')")).value(),
                  s->scalar(QStringLiteral("SELECT KUVRA_FIN.SQ_DESCE.NEXTVAL FROM DUAL")).toString());
    // Takes the extra schema out of the shared database again, with its tables and sequence.
    db().must(QStringLiteral("DROP SCHEMA kuvra_t CASCADE"));
}

TEST_F(PgSchema, StatementsWithoutTheSameMeaningOnTheServerAreRefused)
{
    // Many of these are valid SQL on both sides but differ in result. N / 2 > 1 with N = 3 is 1 >
    // 1, false, in SQLite's integer division and 1.5 > 1, true, with the server's numeric; LIKE
    // ignores the case of ASCII letters in SQLite and minds it in PostgreSQL.
    const char *const refused[] = {
        "CREATE TRIGGER T_BANCO AFTER INSERT ON BANCO BEGIN SELECT 1; END;",
        "UPDATE KDB_SEQUENCE SET LAST_NUMBER = 10;",
        "DELETE FROM BANCO;",
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT);",
        "CREATE TABLE T (ID NUMBER(5), VALOR FLOAT);",
        "CREATE TABLE T (ID NUMBER(5), NOME VARCHAR2);",
        "CREATE TABLE T (NOME VARCHAR2(10) COLLATE NOCASE);",
        "CREATE TABLE T (NOME VARCHAR2(10) CHECK (NOME LIKE 'A%'));",
        "CREATE TABLE T (N NUMBER(5) CHECK (N / 2 > 1));",
        "CREATE TABLE T (N NUMBER(5) CHECK (N IN (SELECT 1)));",
        "CREATE TABLE T (N VARCHAR2(5) CHECK (N GLOB '[abc'));",
        "CREATE TABLE T (N VARCHAR2(5) CHECK (N || 'x' GLOB 'a*'));",
        "CREATE TABLE T (N VARCHAR2(5) CHECK (N GLOB 'a' || '*'));",
        "CREATE TABLE T (N VARCHAR2(5) CHECK (N IS 'a'));",
        "CREATE TABLE T (N VARCHAR2(5) CONSTRAINT CK_N);",
        "CREATE TABLE T (QUANDO DATE DEFAULT (random()));",
        "CREATE TABLE T (ID NUMBER(5)) WITHOUT ROWID;",
        "CREATE TABLE T AS SELECT 1 AS ID;",
        "INSERT INTO BANCO (CODIGO_BANCO, NOME) SELECT 1, 'x';",
        "INSERT OR REPLACE INTO BANCO (CODIGO_BANCO, NOME) VALUES (1, 'x');",
        "INSERT INTO BANCO (CODIGO_BANCO, NOME) VALUES (1, upper('x'));",
        "INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME, INCREMENT_BY) VALUES ('SQ_PARADA', 0);",
        "INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME, LAST_NUMBER) VALUES ('SQ_MEIA', 1.5);",
        "ALTER TABLE BANCO RENAME COLUMN NOME TO NOME_BANCO;",
        "PRAGMA foreign_keys = OFF;",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        try {
            // A comment and a valid CREATE INDEX go in front, so the error has to point at the
            // statement refused and not at the start of the file.
            pg::convertSchemaFile(QStringLiteral("KUVRA"),
                                  QStringLiteral("-- a step\nCREATE INDEX IX_A ON A (B);\n") + QString::fromUtf8(text));
            // Reached when the conversion did not throw, which would mean the statement was taken
            // over with another meaning.
            ADD_FAILURE() << "carried over";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), 900);
            // The message quotes the first 60 characters of the statement. A shorter one appears
            // whole, with its semicolon, as in "DELETE FROM BANCO;".
            EXPECT_EQ(e.message().toStdString(),
                      "ORA-00900: invalid SQL statement in the KUVRA schema: "
                          + QString::fromUtf8(text).left(60).toStdString());
        }
    }
    // The same CREATE INDEX is accepted above with a semicolon; a last statement without one is
    // refused, so a file cut short does not pass.
    EXPECT_THROW(pg::convertSchemaFile(QStringLiteral("KUVRA"), QStringLiteral("CREATE INDEX IX_A ON A (B)")), DbError);
}

// ---- GLOB as a regular expression ----------------------------------------------------------

// Each pattern against every subject: the server's regular expression matches exactly
// what SQLite's GLOB matches.
TEST_F(PgSchema, GlobPatternsMatchAsOnTheEmbeddedDatabase)
{
    // Chosen where GLOB and regular expressions part ways. In GLOB a backslash is an ordinary
    // character, so \* matches "\" and "\x"; just ^ negates a class, so [!a] matches "!" and "a";
    // and a ] right after the opening bracket is a member, so []x] matches "]" and "x".
    const QStringList patterns = {
        "*[^0-9]*", "a?c", "[abc]*", "[]x]",  "[a-]", "[-a]",  "*.txt",    "a+b(c)", "[^]]*", "\\*",    "ção*",
        "[!a]",     "*'*", "a$b",    "x|y",   "{1}",  "[!-/]", "[[]",      "a\\.b",  "^a",    "[a-c]?", "[^a-c]",
        "",         "*",   "?",      "[ç-ú]", "[.]",  "[\\]",  "*[0-9]*9", "a]b",    "[^-]",
    };
    // The subject with a line break tests that * and negated classes reach across lines, and the
    // accented letters that ? takes a whole character and not a byte.
    const QStringList subjects = {
        "",     "abc", "a1c",  "123", "12a", "]",   "-",  "x",   "a.txt", "atxt", "a+b(c)",
        "ção!", "!",   "it's", "a$b", "x|y", "{1}", "\\", "\\x", "a\nb",  "[",    "a",
        "b",    "^a",  "ç",    "é",   "ü",   ".",   "*",  "a]b", "z",     "919",  "1234567A",
    };
    sqlite3 *lite = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(lite, sqlite3_close);
    for (const QString &pattern : patterns) {
        const QString re = pg::globToRegex(pattern);
        SCOPED_TRACE(str(pattern + QStringLiteral(" -> ") + re));
        // An empty result stands for a pattern that cannot be carried over, so even the empty
        // pattern has to give an expression that is not empty.
        ASSERT_FALSE(re.isEmpty());
        for (const QString &subject : subjects) {
            // GLOB compares the whole subject, while ~ on the server is content with a match
            // anywhere in it. The expression therefore has to be anchored at both ends, or a?c
            // would also match inside a longer text.
            const QString lite1 = rawRows(lite, QStringLiteral("SELECT ?1 GLOB ?2"), {subject, pattern}).at(0).at(0);
            const PgResult r =
                db().run(QStringLiteral("SELECT CASE WHEN $1 ~ $2 THEN '1' ELSE '0' END"), {subject, re});
            // An expression the server cannot parse ends the test with its message, apart from one
            // that parses and gives the wrong answer.
            ASSERT_TRUE(r.ok) << str(r.error.message);
            EXPECT_EQ(r.value(), lite1) << str(subject);
        }
    }
    // malformed classes match nothing on the embedded database and are not carried over
    for (const char *bad : {"[abc", "[z-a]", "[]", "a[^"})
        EXPECT_EQ(pg::globToRegex(QString::fromUtf8(bad)), QString()) << bad;
}

}   // namespace
