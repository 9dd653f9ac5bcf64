/*
 * Lets an embedded SQLite engine work on the tables and sequences of a PostgreSQL server by
 * presenting them as virtual tables. The catalogue is read first, then one virtual table is
 * attached for each server table. After that the engine's planner callback writes a small plan
 * text, the filter callback turns it into a WHERE clause, and the column callbacks convert the
 * answer. Writes go out as prepared statements keyed by a stable row id. Everything shares one
 * libpq connection with its transaction depth, prepared names and remembered rows, so a late
 * ROLLBACK answer is read before the connection is used again.
 */
#include "platform/db/pgbackend.h"
#include "platform/db/pgnative.h"

#include "platform/db/ora.h"
#include "platform/db/pgschema.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <charconv>
#include <optional>
#include <cmath>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace kdb::pg {

// ---- results ---------------------------------------------------------------------------------

Result::~Result() { PQclear(r_); }
// Takes over the other object's PGresult. The own one is cleared first and the source is set to
// null, so each PGresult has one owner and is cleared once.
Result &Result::operator=(Result &&o) noexcept
{
    // Without this test a self-assignment would clear the result and then go on using the freed
    // pointer.
    if (this != &o) {
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}
// An object without a result counts as zero rows, so loops over rows() do nothing on it.
int Result::rows() const { return r_ ? PQntuples(r_) : 0; }
bool Result::isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
QString Result::text(int row, int col) const
{
    // A NULL field becomes a null QString. For other fields the length comes from libpq, so the
    // text is not measured by a search for its end.
    if (isNull(row, col)) return QString();
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}
const char *Result::raw(int row, int col) const { return PQgetvalue(r_, row, col); }
int Result::length(int row, int col) const { return PQgetlength(r_, row, col); }

namespace {

// PQescapeIdentifier adds the surrounding double quotes itself and allocates the text, which has
// to go back through PQfreemem. If the escaping fails, an empty array is returned.
QByteArray quoteId(PGconn *c, const QByteArray &id)
{
    char *q = PQescapeIdentifier(c, id.constData(), size_t(id.size()));
    QByteArray out(q ? q : "");
    PQfreemem(q);
    return out;
}

// A lower-case name needs no quotes when it is a plain identifier.
QByteArray serverName(PGconn *c, const QString &lower)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    if (plain.match(lower).hasMatch()) return lower.toUtf8();
    return quoteId(c, lower.toUtf8());
}

// Names read from the server's catalogue end up in statements (the engine's table
// declarations, the server's own statements): only plain names of the kind the
// schema files make are taken, whatever quoting would make of the others.
bool plainName(const QString &name)
{
    // One first character plus up to 62 more gives 63, the longest identifier PostgreSQL keeps by
    // default.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]{0,62}$"));
    return plain.match(name).hasMatch();
}

// A refused name as a message shows it: printable, short.
QString shownName(const QString &name)
{
    // Control characters become "?" and only the first 64 characters are kept: a name of 70
    // characters shows 64 and then "...".
    QString out;
    for (const QChar ch : name.left(64)) out += ch.isPrint() ? ch : u'?';
    return name.size() > 64 ? out + QStringLiteral("...") : out;
}

// Returns the name unchanged when it is plain, else throws, so a caller can use the result
// directly inside a statement. Code 903 selects the wording for a table name; any other code gets
// the wording for an identifier.
QString checkedName(const QString &name, const QString &schema, const char *what, int code, const QString &server)
{
    if (plainName(name)) return name;
    // The arg() call with several strings fills all places in one pass, so a "%1" inside a name
    // from the server is not taken for a place to fill.
    throw DbError(code,
                  QStringLiteral("%1: o servidor %2 tem no esquema %3 %4 \"%5\" cujo nome não é um identificador "
                                 "simples (letras minúsculas, dígitos e _); a base não foi aberta")
                      .arg(code == 903 ? QStringLiteral("invalid table name") : QStringLiteral("invalid identifier"),
                           server, schema, QLatin1String(what), shownName(name)));
}

// A column's comment names the type declared in the schema file ("NUMBER(3)"); one
// that is not such a type, or not of the server's kind of column, is not taken.
bool declaredFits(const QString &declared, Kind kind)
{
    static const QRegularExpression type(QStringLiteral("^(NUMBER|VARCHAR2|VARCHAR|NVARCHAR2|CHAR|NCHAR|DATE|BLOB|CLOB|"
                                                        "RAW)(\\(\\s*\\d{1,5}(\\s*,\\s*\\d{1,3})?\\s*\\))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // "NUMBER(3)" on a numeric column is taken, since both are Kind::Number. "DATE" on a text
    // column has a valid form but the wrong kind and is refused, and the caller then derives the
    // type from the server's own.
    const auto m = type.match(declared);
    if (!m.hasMatch()) return false;
    const QString word = m.captured(1).toUpper();
    // RAW counts as binary like BLOB, while CLOB and the character types all fall through to Text.
    const Kind declaredKind = word == QLatin1String("NUMBER")           ? Kind::Number
        : word == QLatin1String("DATE")                                 ? Kind::Date
        : word == QLatin1String("BLOB") || word == QLatin1String("RAW") ? Kind::Blob
                                                                        : Kind::Text;
    return declaredKind == kind;
}

// Collects the error fields of a result. With a null result every field is empty, and the message
// then comes from the connection, which is how failures without any answer still get a text.
ServerError fieldsOf(const PGresult *r, const PGconn *c)
{
    ServerError e;
    auto f = [&](int code) {
        const char *v = r ? PQresultErrorField(r, code) : nullptr;
        return QString::fromUtf8(v ? v : "");
    };
    e.sqlstate = f(PG_DIAG_SQLSTATE);
    e.message = f(PG_DIAG_MESSAGE_PRIMARY);
    e.detail = f(PG_DIAG_MESSAGE_DETAIL);
    e.schema = f(PG_DIAG_SCHEMA_NAME);
    e.table = f(PG_DIAG_TABLE_NAME);
    e.column = f(PG_DIAG_COLUMN_NAME);
    e.constraint = f(PG_DIAG_CONSTRAINT_NAME);
    if (e.message.isEmpty()) e.message = QString::fromUtf8(c ? PQerrorMessage(c) : "").trimmed();
    return e;
}

// The declared type as the embedded database writes it, from the server's type.
QString declaredFrom(const QString &pgType)
{
    // numeric(10,0) becomes NUMBER(10) and numeric(10,2) becomes NUMBER(10,2): a scale of zero is
    // dropped.
    static const QRegularExpression num(QStringLiteral("^numeric\\((\\d+),(\\d+)\\)$"));
    static const QRegularExpression var(QStringLiteral("^character varying\\((\\d+)\\)$"));
    if (auto m = num.match(pgType); m.hasMatch())
        return m.captured(2) == QLatin1String("0") ? QStringLiteral("NUMBER(%1)").arg(m.captured(1))
                                                   : QStringLiteral("NUMBER(%1,%2)").arg(m.captured(1), m.captured(2));
    if (auto m = var.match(pgType); m.hasMatch()) return QStringLiteral("VARCHAR2(%1)").arg(m.captured(1));
    // Integer types give a bare NUMBER without precision. rangeColumn does not accept that form,
    // so ranges on such a column stay with the engine unless the column's comment declares
    // something like NUMBER(9).
    if (pgType == QLatin1String("numeric") || pgType == QLatin1String("integer") || pgType == QLatin1String("bigint")
        || pgType == QLatin1String("smallint"))
        return QStringLiteral("NUMBER");
    // The prefix test also takes the longer spellings, such as "timestamp without time zone" or
    // "timestamp(0) without time zone".
    if (pgType.startsWith(QLatin1String("timestamp")) || pgType == QLatin1String("date")) return QStringLiteral("DATE");
    if (pgType == QLatin1String("bytea")) return QStringLiteral("BLOB");
    if (pgType == QLatin1String("text")) return QStringLiteral("CLOB");
    return pgType.toUpper();
}

// The kind decides how a value is cast on the server and how it is handed back to the engine. A
// type not listed here, such as boolean, is treated as text.
Kind kindFrom(const QString &pgType)
{
    if (pgType.startsWith(QLatin1String("numeric")) || pgType == QLatin1String("integer")
        || pgType == QLatin1String("bigint") || pgType == QLatin1String("smallint")
        || pgType.startsWith(QLatin1String("double")) || pgType == QLatin1String("real"))
        return Kind::Number;
    if (pgType.startsWith(QLatin1String("timestamp")) || pgType == QLatin1String("date")) return Kind::Date;
    if (pgType == QLatin1String("bytea")) return Kind::Blob;
    return Kind::Text;
}

// Names the cast put behind a parameter, as in "$1::numeric", so the server reads the text as the
// type of the column it is compared with.
const char *castOf(Kind k)
{
    switch (k) {
    case Kind::Number: return "numeric";
    case Kind::Date: return "timestamp";
    case Kind::Blob: return "bytea";
    case Kind::Text: return "text";
    }
    return "text";
}

// The engine's rowid is the row's kdb_rowid: it names the row for the row's whole
// life, where the physical address (ctid) changes with every update and VACUUM.
sqlite3_int64 rowidOf(const char *id) { return std::strtoll(id, nullptr, 10); }
// The counterpart of rowidOf: parameters travel as text, so the 64-bit id is written in decimal.
QByteArray rowidText(sqlite3_int64 rowid) { return QByteArray::number(qlonglong(rowid)); }

// Accepts "12", "-3.", ".5" and "1e3", but not an empty text, " 12x" or "0x1F". vFilter asks this
// first because a text the server cannot cast to numeric would make the whole statement fail
// instead of matching no row.
bool plainNumber(const char *s, int n)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re.match(QString::fromLatin1(s, n)).hasMatch();
}

// Accepts a date alone or a date with its time to the second, for instance "2024-01-31" or
// "2024-01-31 08:30:00". Other texts are not sent to the server as a timestamp.
bool storedDate(const char *s, int n)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?$"));
    return re.match(QString::fromLatin1(s, n)).hasMatch();
}

// A number of the server as the embedded database keeps it: whole numbers as integers.
void resultNumber(sqlite3_context *ctx, const char *v, int n)
{
    // For "12.00" the digits after the point are all zero, so only "12" is parsed and the engine
    // gets the integer 12. "12.50" is not whole and becomes the double 12.5.
    const char *dot = static_cast<const char *>(std::memchr(v, '.', size_t(n)));
    bool whole = true;
    if (dot)
        for (const char *p = dot + 1; p < v + n; ++p) whole = whole && *p == '0';
    if (whole && !std::memchr(v, 'e', size_t(n)) && !std::memchr(v, 'E', size_t(n))) {
        long long i = 0;
        const auto [end, ec] = std::from_chars(v, dot ? dot : v + n, i);
        // A whole number beyond 64 bits fails here with a range error and falls through to the
        // double below.
        if (ec == std::errc() && end == (dot ? dot : v + n)) {
            sqlite3_result_int64(ctx, i);
            return;
        }
    }
    double d = 0;
    // from_chars reads the point as the decimal sign whatever the locale is.
    std::from_chars(v, v + n, d);
    sqlite3_result_double(ctx, d);
}

// to_chars writes the shortest text that reads back as the same double, so 0.1 goes out as "0.1".
// The buffer is larger than any such text.
QByteArray doubleText(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QByteArray(buf, int(r.ptr - buf));
}

// The engine's value as the server's parameter.
Param paramOf(sqlite3_value *v, const Column &c, const Table &t, QString *error)
{
    // A fresh Param stands for NULL, so the NULL case can return it as it is. All other cases
    // clear the null flag after the switch.
    Param p;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return p;
    case SQLITE_INTEGER: p.data = QByteArray::number(qlonglong(sqlite3_value_int64(v))); break;
    case SQLITE_FLOAT: p.data = doubleText(sqlite3_value_double(v)); break;
    case SQLITE_BLOB:
        p.data = QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        // Only a bytea column gets the raw binary format. A blob value meant for another kind of
        // column is sent as text bytes.
        p.binary = c.kind == Kind::Blob;
        break;
    default: p.data = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)); break;
    }
    p.null = false;
    // maxChars stays 0 for columns without a limit; loadCatalogue sets it for character varying(n)
    // only.
    if (c.maxChars > 0 && !p.binary) {
        // The length is counted in code points, as the server counts characters: "ação" is 4
        // although its UTF-8 form has 6 bytes, and a character outside the basic plane counts
        // once, not as two QChars.
        const qsizetype chars = QString::fromUtf8(p.data).toUcs4().size();
        // The error goes out through the pointer and the parameter is still returned, so the
        // caller has to look at the text before it sends anything. Six characters for a
        // VARCHAR2(5) report actual 6, maximum 5.
        if (chars > c.maxChars)
            *error =
                QStringLiteral("ORA-12899: value too large for column \"%1\".\"%2\".\"%3\" (actual: %4, maximum: %5)")
                    .arg(t.schema, t.name, c.name)
                    .arg(chars)
                    .arg(c.maxChars);
    }
    return p;
}

// ---- the virtual tables --------------------------------------------------------------------------

struct VTable {
    // This has to stay the first member: SQLite knows only the sqlite3_vtab pointer, and the
    // callbacks cast it back to the whole object.
    sqlite3_vtab base{};
    Server *server = nullptr;
    // Points into the server's catalogue list. Reading the catalogue again while virtual tables
    // are connected would leave this pointer dangling.
    const Table *table = nullptr;
};

// The cursor of both modules. "at" is a position among the chosen rows, not necessarily a row
// number of the result, because several cursors may share one result and each pick different rows
// from it.
struct Cursor {
    sqlite3_vtab_cursor base{};
    Rows rows;
    int at = 0;
    int count = 0;
};

void setError(sqlite3_vtab *vt, const QString &text)
{
    // SQLite releases this message with sqlite3_free, so it has to be allocated by SQLite, and an
    // earlier one is freed first. The "%s" keeps a percent sign in a server message from being
    // read as a format.
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", text.toUtf8().constData());
}

// Called by SQLite for CREATE VIRTUAL TABLE. The first three arguments are the module, the
// database and the table name; the module's own arguments start at index 3, here the schema and
// the server table. "aux" is the Server given at registration.
int vConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    auto *server = static_cast<Server *>(aux);
    if (argc < 4) {
        *err = sqlite3_mprintf("kdb_pg: schema and table expected");
        return SQLITE_ERROR;
    }
    // The catalogue holds names in upper case, so the arguments are raised to match. With one
    // argument only, it serves as both schema and table name.
    const QString schema = QString::fromUtf8(argv[3]).toUpper(),
                  name = QString::fromUtf8(argv[4 < argc ? 4 : 3]).toUpper();
    const Table *table = nullptr;
    for (const Table &t : server->tables())
        if (t.schema == schema && t.name == name) table = &t;
    if (!table) {
        *err = sqlite3_mprintf("kdb_pg: no table %s.%s on the server", argv[3], argc > 4 ? argv[4] : "");
        return SQLITE_ERROR;
    }
    // The columns are declared in catalogue order, so the column index SQLite passes to every
    // later callback is also the index into table->columns. The row id is not declared, as the
    // engine sees it as the rowid.
    QStringList cols;
    for (const Column &c : table->columns)
        cols << QStringLiteral("\"%1\" %2%3")
                    .arg(c.name, c.declared, c.notNull ? QStringLiteral(" NOT NULL") : QString());
    const QByteArray decl = QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QLatin1String(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, decl.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("kdb_pg: %s", sqlite3_errmsg(db));
        return rc;
    }
    // From here the object belongs to SQLite, which gives it back to vDisconnect.
    auto *vt = new VTable();
    vt->server = server;
    vt->table = table;
    *out = &vt->base;
    return SQLITE_OK;
}

// Serves both disconnecting and dropping. Only the local object goes away; the table on the server
// is left as it is.
int vDisconnect(sqlite3_vtab *vt)
{
    sqlite3_free(vt->zErrMsg);
    delete reinterpret_cast<VTable *>(vt);
    return SQLITE_OK;
}

// Whole numbers (NUMBER(p), NUMBER(p,0)) and dates compare on the server exactly as
// in the engine, so their ranges may go there.
bool rangeColumn(const Column &c)
{
    // NUMBER(5) and NUMBER(5,0) match. NUMBER(5,2) and a bare NUMBER may hold fractions, which the
    // engine keeps as doubles, and so they do not.
    static const QRegularExpression whole(QStringLiteral("^NUMBER\\s*\\(\\s*\\d+\\s*(,\\s*0\\s*)?\\)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return c.kind == Kind::Date || (c.kind == Kind::Number && whole.match(c.declared).hasMatch());
}

// Chooses which conditions the server shall test and writes them to idxStr, one entry per argument
// in argument order. Column 0 equal to a value and column 3 greater than another give "0,R4:3,",
// where 4 is SQLite's code for "greater than"; a rowid equality is "-1,". vFilter reads this text
// back, so both have to change together.
int vBestIndex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    auto *vt = reinterpret_cast<VTable *>(base);
    QByteArray plan;
    int arg = 0;
    bool unique = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        // LIKE of a text column: the server finds the rows with its indexes, an UPDATE
        // or DELETE locks only those (case-sensitive on both, no escape character)
        const bool like = c.op == SQLITE_INDEX_CONSTRAINT_LIKE && c.iColumn >= 0
            && vt->table->columns[size_t(c.iColumn)].kind == Kind::Text;
        // a range of a whole-number or date column: the server compares as the engine does
        const bool range = (c.op == SQLITE_INDEX_CONSTRAINT_GT || c.op == SQLITE_INDEX_CONSTRAINT_GE
                            || c.op == SQLITE_INDEX_CONSTRAINT_LT || c.op == SQLITE_INDEX_CONSTRAINT_LE)
            && c.iColumn >= 0 && rangeColumn(vt->table->columns[size_t(c.iColumn)]);
        if (c.usable && range) {
            // argvIndex counts from 1 and decides the place of the value in vFilter's argv. It has
            // to grow in step with the plan entries, since entry i is paired with argv[i].
            info->aConstraintUsage[i].argvIndex = ++arg;
            // With omit at 0 the engine tests the condition again on each row. This is what allows
            // vFilter to leave a condition out when its value does not suit the server: more rows
            // come back, but the answer stays right.
            info->aConstraintUsage[i].omit = 0;
            plan += 'R' + QByteArray::number(c.op) + ':' + QByteArray::number(c.iColumn) + ',';
            continue;
        }
        if (!c.usable || (c.op != SQLITE_INDEX_CONSTRAINT_EQ && !like)) continue;
        // Equality on a binary column is left to the engine.
        if (c.iColumn >= 0 && vt->table->columns[size_t(c.iColumn)].kind == Kind::Blob) continue;
        if (like) {
            info->aConstraintUsage[i].argvIndex = ++arg;
            info->aConstraintUsage[i].omit = 0;
            plan += 'L' + QByteArray::number(c.iColumn) + ',';
            continue;
        }
        info->aConstraintUsage[i].argvIndex = ++arg;
        // the engine checks again, with its own comparison; a rowid is a whole number the
        // server compares exactly (a ROWID the dialect hands out is its text)
        info->aConstraintUsage[i].omit = c.iColumn < 0;
        plan += QByteArray::number(c.iColumn) + ',';
        // An equality on the rowid or on a column with a unique index of its own can match one row
        // at most, which the cost estimate below uses.
        if (c.iColumn < 0 || vt->table->columns[size_t(c.iColumn)].unique) unique = true;
    }
    info->idxStr = sqlite3_mprintf("%s", plan.constData());
    // Tells SQLite to free the plan text itself, which is why it was made with sqlite3_mprintf.
    info->needToFreeIdxStr = 1;
    if (unique) {
        info->estimatedCost = 10;
        info->estimatedRows = 1;
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    } else if (arg > 0) {
        // More conditions make the plan cheaper, 100 for one and 50 for two, so the planner
        // prefers a join order that gives this table more values to search by.
        info->estimatedCost = 100.0 / arg;
        info->estimatedRows = 10;
    } else {
        // The high cost of a whole read pushes such a table to the outer side of a join, where it
        // is read once.
        info->estimatedCost = 100000;
        info->estimatedRows = 10000;
    }
    return SQLITE_OK;
}

// A new cursor is empty; the rows arrive with vFilter.
int vOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *c = new Cursor();
    *out = &c->base;
    return SQLITE_OK;
}

int vClose(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<Cursor *>(c);
    return SQLITE_OK;
}

// Tells whether a table is the one whose rows shall be locked. "KUVRA.BANCO" has to match schema
// and name, a bare "BANCO" matches that name in every schema, and an empty target locks nothing.
bool targets(const QString &target, const Table &t)
{
    if (target.isEmpty()) return false;
    if (target.contains(u'.')) return target.compare(t.schema + u'.' + t.name, Qt::CaseInsensitive) == 0;
    return target.compare(t.name, Qt::CaseInsensitive) == 0;
}

// Turns the plan and the values into a SELECT and stores its rows in the cursor. Values the server
// can take become numbered parameters; the others only clear "exact" and are left to the engine.
int vFilter(sqlite3_vtab_cursor *base, int, const char *idxStr, int argc, sqlite3_value **argv)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    auto *vt = reinterpret_cast<VTable *>(base->pVtab);
    const Table &t = *vt->table;
    Server &server = *vt->server;
    // The engine may filter the same cursor many times, for instance once per outer row of a join,
    // so what the last call left is dropped first.
    cur->rows = Rows();
    cur->at = cur->count = 0;
    // The row id is selected first. Table column i is therefore result column i + 1, which
    // vColumn, vRowid and the lookup below rely on.
    QByteArray sql = "SELECT " + QByteArray(kRowidColumn);
    for (const Column &c : t.columns) sql += ", " + c.pgName;
    sql += " FROM " + t.pgName;
    const QList<QByteArray> plan = QByteArray(idxStr ? idxStr : "").split(',');
    std::vector<Param> params;
    QByteArrayList where;
    bool exact = true;   // every equality went to the server (the text can be prepared)
    Lookup lookup;
    for (int i = 0; i < argc && i < plan.size(); ++i) {
        sqlite3_value *v = argv[i];
        // Returning with a count of 0 gives an empty result without asking the server.
        if (sqlite3_value_type(v) == SQLITE_NULL) return SQLITE_OK;   // "= NULL" and "LIKE NULL" are never true
        if (plan[i].startsWith('R')) {
            // "R4:3" without its first letter splits into operator 4 and column 3.
            const QList<QByteArray> opCol = plan[i].mid(1).split(':');
            const Column &c = t.columns[size_t(opCol.value(1).toInt())];
            const int op = opCol.value(0).toInt();
            const int type = sqlite3_value_type(v);
            Param p;
            p.null = false;
            p.data = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            bool usable;
            if (c.kind == Kind::Date) {
                // A range needs the full 19 characters. The engine compares dates as text, so
                // "2024-01-31 00:00:00" is greater than "2024-01-31", while the server would read
                // both as the same midnight and leave that row out of a "greater than".
                usable =
                    type == SQLITE_TEXT && p.data.size() == 19 && storedDate(p.data.constData(), int(p.data.size()));
            } else if (type == SQLITE_FLOAT) {
                const double d = sqlite3_value_double(v);
                usable = std::isfinite(d);
                p.data = doubleText(d);
            } else {
                usable = type == SQLITE_INTEGER
                    || (type == SQLITE_TEXT && plainNumber(p.data.constData(), int(p.data.size())));
            }
            // The condition is dropped, not failed: the server returns rows without it and the
            // engine's own test, kept by omit = 0, sorts them out.
            if (!usable) {
                exact = false;
                continue;
            }
            params.push_back(p);
            const char *cmp = op == SQLITE_INDEX_CONSTRAINT_GT ? " > "
                : op == SQLITE_INDEX_CONSTRAINT_GE             ? " >= "
                : op == SQLITE_INDEX_CONSTRAINT_LT             ? " < "
                                                               : " <= ";
            where << c.pgName + cmp + "$" + QByteArray::number(params.size()) + "::" + castOf(c.kind);
            continue;
        }
        if (plan[i].startsWith('L')) {
            // The empty ESCAPE matters: by default the server takes a backslash in a pattern as an
            // escape, whereas the engine's LIKE has none. With it "a\%" means a backslash followed
            // by anything on both sides.
            Param p;
            p.null = false;
            p.data = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
            params.push_back(p);
            where << t.columns[size_t(plan[i].mid(1).toInt())].pgName + "::text LIKE $"
                    + QByteArray::number(params.size()) + "::text ESCAPE ''";
            continue;
        }
        const int col = plan[i].toInt();
        Param p;
        p.null = false;
        p.data = QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_FLOAT) p.data = doubleText(sqlite3_value_double(v));
        bool usable = true;
        QByteArray lhs, cast;
        if (col < 0) {
            bool whole = type == SQLITE_INTEGER;
            // A text rowid has to be a whole number in full: "42" is looked up, "4x" matches no
            // row.
            if (type == SQLITE_TEXT) p.data.toLongLong(&whole);
            // 42.0 is accepted as 42, while 42.5 changes when cut to an integer and so matches no
            // row.
            if (type == SQLITE_FLOAT) whole = sqlite3_value_double(v) == double(sqlite3_value_int64(v));
            if (!whole) return SQLITE_OK;   // no row has it
            p.data = rowidText(sqlite3_value_int64(v));
            lhs = kRowidColumn;
            cast = "bigint";
        } else {
            const Column &c = t.columns[size_t(col)];
            lhs = c.pgName;
            cast = castOf(c.kind);
            // A blob, a text that is no number against a number column, and anything but a stored
            // date against a date column are kept from the server, where the cast would raise an
            // error.
            if (type == SQLITE_BLOB)
                usable = false;
            else if (c.kind == Kind::Number && type == SQLITE_TEXT)
                usable = plainNumber(p.data.constData(), int(p.data.size()));
            else if (c.kind == Kind::Date)
                usable = type == SQLITE_TEXT && storedDate(p.data.constData(), int(p.data.size()));
            // Types without a kind of their own were mapped to Text, so the column is cast as well
            // and both sides are compared as text.
            if (c.kind == Kind::Text) lhs += "::text";
        }
        if (!usable) {
            exact = false;
            continue;
        }
        params.push_back(p);
        where << lhs + " = $" + QByteArray::number(params.size()) + "::" + cast;
        // Only the first parameter can serve as lookup key, because scan takes the key from
        // params[0]. When a range, a LIKE or a rowid came first, the size is already larger here
        // and the lookup stays unset.
        if (params.size() == 1 && col >= 0) {
            lookup.column = col + 1;
            lookup.kind = t.columns[size_t(col)].kind;
        }
    }
    // A C++ exception must not pass through SQLite's C code, so each callback that talks to the
    // server turns it into an error text and SQLITE_ERROR.
    try {
        cur->rows = server.scan(sql, where.isEmpty() ? QByteArray() : " WHERE " + where.join(" AND "), params, exact,
                                targets(server.lockTarget, t), lookup);
    } catch (const DbError &e) {
        setError(base->pVtab, e.message());
        return SQLITE_ERROR;
    }
    cur->count = cur->rows.count();
    return SQLITE_OK;
}

int vNext(sqlite3_vtab_cursor *base)
{
    ++reinterpret_cast<Cursor *>(base)->at;
    return SQLITE_OK;
}

int vEof(sqlite3_vtab_cursor *base)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    return cur->at >= cur->count;
}

int vColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    const Column &c = reinterpret_cast<VTable *>(base->pVtab)->table->columns[size_t(i)];
    const int col = i + 1;
    // Rows may be picked out of a shared result; row() translates the cursor's position into the
    // row number there.
    const int row = cur->rows.row(cur->at);
    if (cur->rows.all->isNull(row, col)) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const char *v = cur->rows.all->raw(row, col);
    const int n = cur->rows.all->length(row, col);
    switch (c.kind) {
    case Kind::Number: resultNumber(ctx, v, n); break;
    case Kind::Blob: {
        size_t len = 0;
        // The value arrives in the server's text form of bytea. The decoded buffer belongs to
        // libpq and is freed below, which works because SQLITE_TRANSIENT makes SQLite take its own
        // copy.
        unsigned char *b = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &len);
        if (!b) {
            sqlite3_result_error_nomem(ctx);
            break;
        }
        // An empty binary value is handed out as NULL, just as an empty text is.
        if (len == 0)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_blob(ctx, b, int(len), SQLITE_TRANSIENT);
        PQfreemem(b);
        break;
    }
    default:
        if (n == 0)
            sqlite3_result_null(ctx);   // an empty text is NULL
        else
            sqlite3_result_text(ctx, v, n, SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
}

int vRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    *rowid = rowidOf(cur->rows.all->raw(cur->rows.row(cur->at), 0));
    return SQLITE_OK;
}

// One entry for all three writes, told apart by the arguments: one argument is a DELETE, a NULL in
// argv[0] is an INSERT, anything else an UPDATE of the row argv[0]. The new value of column i is
// in argv[i + 2].
int vUpdate(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *vt = reinterpret_cast<VTable *>(base);
    const Table &t = *vt->table;
    Server &server = *vt->server;
    try {
        if (argc == 1) {
            Param id;
            id.null = false;
            id.data = rowidText(sqlite3_value_int64(argv[0]));
            Result r = server.prepared("DELETE FROM " + t.pgName + " WHERE " + kRowidColumn + " = $1::bigint", {id},
                                       QStringLiteral("DELETE"), t.schema + u'.' + t.name);
            // The server reports how many rows it changed. "0" means that the row has gone since
            // it was read, which has to be an error and not a silent success.
            if (QByteArray(PQcmdTuples(r.get())) != "1") {
                setError(base, QStringLiteral("ORA-08006: specified row no longer exists"));
                return SQLITE_ERROR;
            }
            return SQLITE_OK;
        }
        std::vector<Param> params;
        std::vector<bool> byServer(t.columns.size(), false);
        QString tooLong;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            const Column &col = t.columns[i];
            // When the columns named by the INSERT are known, a column that is not among them was
            // left out, and "*" stands for all of them. So a NULL written on purpose stays NULL.
            // Without that list, a NULL value is itself taken as left out.
            const bool left = server.insertColumns
                ? !server.insertColumns->contains(col.name) && !server.insertColumns->contains(QStringLiteral("*"))
                : sqlite3_value_type(argv[i + 2]) == SQLITE_NULL;
            // Only an INSERT leaves columns to the server's default; in an UPDATE a NULL is a
            // value to store.
            if (sqlite3_value_type(argv[0]) == SQLITE_NULL && col.hasDefault && left) {
                byServer[i] = true;
                // The empty entry keeps params[i] in step with column i. It is taken out again
                // when the INSERT is put together.
                params.emplace_back();
                continue;
            }
            params.push_back(paramOf(argv[i + 2], t.columns[i], t, &tooLong));
            // Checked after each column, so a value that is too long stops the write before
            // anything is sent.
            if (!tooLong.isEmpty()) {
                setError(base, tooLong);
                return SQLITE_ERROR;
            }
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // Columns left to the server are skipped and the places renumbered. With columns A, B,
            // C and B left out, the text lists a and c with $1 and $2. If all are left out,
            // DEFAULT VALUES is used, since an empty column list is not valid SQL.
            QByteArrayList cols, places;
            std::vector<Param> given;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                if (byServer[i]) continue;
                cols << t.columns[i].pgName;
                given.push_back(params[i]);
                places << "$" + QByteArray::number(qulonglong(given.size()));
            }
            params = std::move(given);
            Result r =
                server.prepared("INSERT INTO " + t.pgName
                                    + (cols.isEmpty() ? QByteArray(" DEFAULT VALUES")
                                                      : " (" + cols.join(", ") + ") VALUES (" + places.join(", ") + ")")
                                    + " RETURNING " + kRowidColumn,
                                params, QStringLiteral("INSERT"), t.schema + u'.' + t.name);
            *rowid = r.rows() > 0 ? rowidOf(r.raw(0, 0)) : 0;
            return SQLITE_OK;
        }
        // The row id names a row for its whole life, so an UPDATE that tries to change the rowid
        // is refused.
        if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1])) {
            setError(base, QStringLiteral("ORA-01031: insufficient privileges"));
            return SQLITE_ERROR;
        }
        // Every column is set, changed or not, so all updates of a table share one statement text
        // and one prepared statement. The row id follows as the last parameter: with 3 columns it
        // is $4.
        QByteArrayList sets;
        for (size_t i = 0; i < t.columns.size(); ++i)
            sets << t.columns[i].pgName + " = $" + QByteArray::number(qulonglong(i + 1));
        Param id;
        id.null = false;
        id.data = rowidText(sqlite3_value_int64(argv[0]));
        params.push_back(id);
        Result r = server.prepared("UPDATE " + t.pgName + " SET " + sets.join(", ") + " WHERE " + kRowidColumn + " = $"
                                       + QByteArray::number(qulonglong(params.size())) + "::bigint",
                                   params, QStringLiteral("UPDATE"), t.schema + u'.' + t.name);
        if (QByteArray(PQcmdTuples(r.get())) != "1") {
            setError(base, QStringLiteral("ORA-08006: specified row no longer exists"));
            return SQLITE_ERROR;
        }
        return SQLITE_OK;
    } catch (const DbError &e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    }
}

// ---- KDB_SEQUENCE: the server's sequences of one schema ------------------------------------------

struct SeqTable {
    // First member for the same reason as in VTable: SQLite's pointer is cast back to the whole
    // object.
    sqlite3_vtab base{};
    Server *server = nullptr;
    QString schema;
};

int sConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("kdb_pg_sequence: schema expected");
        return SQLITE_ERROR;
    }
    const int rc =
        sqlite3_declare_vtab(db,
                             "CREATE TABLE x(SEQUENCE_NAME VARCHAR2(30) NOT NULL, LAST_NUMBER NUMBER NOT NULL, "
                             "INCREMENT_BY NUMBER NOT NULL)");
    if (rc != SQLITE_OK) return rc;
    auto *vt = new SeqTable();
    vt->server = static_cast<Server *>(aux);
    // Kept in lower case because it is compared with the server's schema names as they are stored.
    vt->schema = QString::fromUtf8(argv[3]).toLower();
    *out = &vt->base;
    return SQLITE_OK;
}

int sDisconnect(sqlite3_vtab *vt)
{
    sqlite3_free(vt->zErrMsg);
    delete reinterpret_cast<SeqTable *>(vt);
    return SQLITE_OK;
}

// No condition is taken over, so sFilter reads all sequences of the schema and the engine does the
// filtering. The numbers are fixed guesses.
int sBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    info->estimatedCost = 100;
    info->estimatedRows = 20;
    return SQLITE_OK;
}

// rows: oid, name (upper case), last number handed out, increment
int sFilter(sqlite3_vtab_cursor *base, int, const char *, int, sqlite3_value **)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    auto *vt = reinterpret_cast<SeqTable *>(base->pVtab);
    Server &server = *vt->server;
    cur->rows = Rows();
    cur->at = cur->count = 0;
    try {
        Param schema;
        schema.null = false;
        schema.data = vt->schema.toUtf8();
        // The list is read on each call, so a sequence created or dropped in the meantime is seen.
        Result list =
            server.prepared("SELECT c.oid, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE c.relkind = 'S' AND n.nspname = $1 ORDER BY c.relname",
                            {schema});
        // Without this the joined statement below would be an empty text.
        if (list.rows() == 0) return SQLITE_OK;
        QByteArrayList parts;
        for (int i = 0; i < list.rows(); ++i) {
            checkedName(list.text(i, 1), vt->schema, "a sequência", 904, server.display);
            const QByteArray name = QByteArray(list.raw(i, 1));
            // The same name is needed in two forms: quoted as an identifier to read from the
            // sequence, and as a literal to show its name.
            const QByteArray rel = serverName(server.raw(), vt->schema) + "." + quoteId(server.raw(), name);
            char *lit = PQescapeLiteral(server.raw(), name.constData(), size_t(name.size()));
            const QByteArray literal(lit ? lit : "''");
            PQfreemem(lit);
            // A comment on the sequence gives the name as it was written; without one the name is
            // shown in upper case. While is_called is false, last_value is the number still to be
            // handed out, so one increment is taken off: a new sequence starting at 1 with step 1
            // shows 0.
            parts << "SELECT " + QByteArray(list.raw(i, 0)) + "::bigint, coalesce(obj_description("
                    + QByteArray(list.raw(i, 0)) + "::oid, 'pg_class'), upper(" + literal
                    + ")), CASE WHEN s.is_called THEN s.last_value ELSE s.last_value - q.seqincrement END, "
                      "q.seqincrement FROM "
                    + rel + " s, pg_sequence q WHERE q.seqrelid = " + QByteArray(list.raw(i, 0));
        }
        // All sequences are read by one statement, one SELECT each joined by UNION ALL, to need a
        // single round trip.
        cur->rows.all = std::make_shared<Result>(server.command(parts.join(" UNION ALL ")));
    } catch (const DbError &e) {
        setError(base->pVtab, e.message());
        return SQLITE_ERROR;
    }
    cur->count = cur->rows.count();
    return SQLITE_OK;
}

int sColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    // sFilter picks no rows, so the position is the row number itself. Result column 0 is the oid,
    // hence i + 1.
    const char *v = cur->rows.all->raw(cur->at, i + 1);
    const int n = cur->rows.all->length(cur->at, i + 1);
    if (i == 0)
        sqlite3_result_text(ctx, v, n, SQLITE_TRANSIENT);
    else
        resultNumber(ctx, v, n);
    return SQLITE_OK;
}

// The oid serves as the rowid, and sUpdate gets it back as argv[0] to find the sequence.
int sRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    auto *cur = reinterpret_cast<Cursor *>(base);
    *rowid = std::strtoll(cur->rows.all->raw(cur->at, 0), nullptr, 10);
    return SQLITE_OK;
}

// Turns writes to the sequence table into CREATE, ALTER and DROP SEQUENCE. The arguments are laid
// out as in vUpdate: name in argv[2], last number in argv[3], increment in argv[4].
int sUpdate(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *vt = reinterpret_cast<SeqTable *>(base);
    Server &server = *vt->server;
    PGconn *c = server.raw();
    const QByteArray schema = serverName(c, vt->schema);
    // Finds the quoted, schema-qualified name for an oid. The name is asked for anew and checked
    // before it enters a statement; an oid that no longer exists raises the error of a missing
    // sequence.
    auto relOf = [&](sqlite3_int64 oid) -> QByteArray {
        Param p;
        p.null = false;
        p.data = QByteArray::number(qlonglong(oid));
        Result r = server.prepared("SELECT relname FROM pg_class WHERE oid = $1::bigint::oid", {p});
        if (r.rows() == 0) throw ora::sequenceMissing();
        return schema + "."
            + quoteId(c, checkedName(r.text(0, 0), vt->schema, "a sequência", 904, server.display).toUtf8());
    };
    try {
        if (argc == 1) {
            server.command("DROP SEQUENCE " + relOf(sqlite3_value_int64(argv[0])));
            return SQLITE_OK;
        }
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[2])));
        if (name.isEmpty()) throw ora::cannotInsertNull(QStringLiteral("\"KDB_SEQUENCE\".\"SEQUENCE_NAME\""));
        // A missing last number counts as 0 and a missing increment as 1, so a row with a name
        // only gives a sequence that starts at 1.
        const qlonglong last = sqlite3_value_type(argv[3]) == SQLITE_NULL ? 0 : sqlite3_value_int64(argv[3]);
        const qlonglong inc = sqlite3_value_type(argv[4]) == SQLITE_NULL ? 1 : sqlite3_value_int64(argv[4]);
        if (inc == 0) throw DbError(4002, QStringLiteral("INCREMENT must be a nonzero integer"));
        QByteArray rel;
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // The table stores the last number handed out, the server wants the first one to hand
            // out. Last 100 with increment 5 therefore starts at 105.
            rel = schema + "." + quoteId(c, name.toLower().toUtf8());
            server.command("CREATE SEQUENCE " + rel + " INCREMENT BY " + QByteArray::number(inc)
                           + " MINVALUE -9223372036854775807 MAXVALUE 9223372036854775806 START WITH "
                           + QByteArray::number(last + inc));
            // An upper-case name needs no comment, because sFilter shows that form by default. Any
            // other spelling would be lost without one.
            if (name != name.toUpper()) {
                // the server keeps names in small letters: the name as given is told by a comment
                const QByteArray given = name.toUtf8();
                char *lit = PQescapeLiteral(c, given.constData(), size_t(given.size()));
                server.command("COMMENT ON SEQUENCE " + rel + " IS " + QByteArray(lit ? lit : "''"));
                PQfreemem(lit);
            }
            Param p;
            p.null = false;
            // The regclass cast resolves the quoted name to its oid, which becomes the rowid of
            // the new row.
            p.data = rel;
            Result r = server.prepared("SELECT $1::regclass::oid", {p});
            *rowid = std::strtoll(r.raw(0, 0), nullptr, 10);
            return SQLITE_OK;
        }
        rel = relOf(sqlite3_value_int64(argv[0]));
        server.command("ALTER SEQUENCE " + rel + " INCREMENT BY " + QByteArray::number(inc));
        // With false as third argument the next nextval returns exactly the number set: last 100
        // and increment 5 give 105. Quotes in the name are doubled because it stands inside a
        // literal here.
        server.command("SELECT setval('" + rel.replace('\'', "''") + "', " + QByteArray::number(last + inc)
                       + ", false)");
        return SQLITE_OK;
    } catch (const DbError &e) {
        setError(base, e.message());
        return SQLITE_ERROR;
    }
}

// Both modules: a table's rows, read and written on the server.
sqlite3_module module(decltype(sqlite3_module::xConnect) connect, decltype(sqlite3_module::xBestIndex) bestIndex,
                      int (*disconnect)(sqlite3_vtab *), decltype(sqlite3_module::xFilter) filter,
                      decltype(sqlite3_module::xColumn) column, decltype(sqlite3_module::xRowid) rowid,
                      decltype(sqlite3_module::xUpdate) update)
{
    // Callbacks left null are unsupported ones. Among them are the transaction callbacks, so
    // SQLite does not pass its own BEGIN or COMMIT on: the server's transaction is driven through
    // Server::begin, commit and the savepoint methods.
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = vOpen;
    m.xClose = vClose;
    m.xFilter = filter;
    m.xNext = vNext;
    m.xEof = vEof;
    m.xColumn = column;
    m.xRowid = rowid;
    m.xUpdate = update;
    return m;
}

// SQLite keeps the pointer to a module and does not copy it, so both have to live as long as any
// connection that uses them.
const sqlite3_module kTableModule = module(vConnect, vBestIndex, vDisconnect, vFilter, vColumn, vRowid, vUpdate);
const sqlite3_module kSequenceModule = module(sConnect, sBestIndex, sDisconnect, sFilter, sColumn, sRowid, sUpdate);

// Reads the process name from Linux's proc file system, trimming the newline at its end. If it
// cannot be read, a fixed name is used.
QString programName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("kuvra") : name;
}

}   // namespace

// ---- the connection --------------------------------------------------------------------------------

Server::Server(const QString &uri) : display(Session::displayLocation(uri))
{
    // Blocks until the connection stands or has failed.
    conn_ = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Copied out before PQfinish, which frees the connection together with its error text.
        const QString why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        // A refused login is told from an unreachable server by what libpq reports, so that the
        // user sees 1017 for wrong credentials and 12541 for the rest.
        const bool login = PQconnectionNeedsPassword(conn_) || why.contains(QLatin1String("authentication"))
            || why.contains(QLatin1String("password"));
        // The destructor does not run when a constructor throws, so the connection is closed here.
        PQfinish(conn_);
        conn_ = nullptr;
        if (login)
            throw DbError(1017,
                          QStringLiteral("invalid username/password; logon denied: o servidor %1 recusou o acesso (%2)")
                              .arg(display, why));
        throw DbError(
            12541, QStringLiteral("não foi possível conectar ao servidor de base de dados %1: %2").arg(display, why));
    }
    configure();
}

// The connection's settings, again after a reconnection.
void Server::configure()
{
    // All texts from the server are decoded as UTF-8, whatever encoding the database uses.
    PQsetClientEncoding(conn_, "UTF8");
    // Program and process id are shown to other sessions: lockHolders reads this name to say who
    // holds a row. The ISO date style set below gives the date texts that the engine stores and
    // storedDate expects.
    const QByteArray app = QStringLiteral("%1 (pid %2)").arg(programName()).arg(::getpid()).toUtf8();
    char *lit = PQescapeLiteral(conn_, app.constData(), size_t(app.size()));
    // custom plans: a statement prepared while a table was small must not keep scanning it whole
    command("SELECT set_config('DateStyle', 'ISO, YMD', false), set_config('IntervalStyle', 'postgres', false), "
            "set_config('lock_timeout', '5000', false), set_config('plan_cache_mode', 'force_custom_plan', false), "
            "set_config('application_name', "
            + QByteArray(lit ? lit : "'kuvra'") + ", false)");
    PQfreemem(lit);
    // A new server session knows nothing of a timeout set earlier, so it is applied again. A
    // negative value means that none was set.
    if (lockTimeout_ >= 0) setLockTimeout(lockTimeout_);
}

bool Server::reconnect()
{
    if (!conn_) return false;
    // The answer still owed will not come over the new connection, and waiting for it in settle()
    // would be wrong.
    unanswered_ = false;
    PQreset(conn_);
    // what the lost connection had prepared and begun is gone with it
    for (NativeCursor *c : open_) c->detach();
    open_.clear();
    depth_ = 0;
    // Prepared statements belong to one server session. Keeping the names would make prepared()
    // run statements the new session does not know.
    preparedNames_.clear();
    forget();
    lockWait_.clear();
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    try {
        configure();
    } catch (const DbError &) {
        return false;
    }
    return true;
}

Server::~Server()
{
    if (conn_) PQfinish(conn_);
}

// Reports what libpq has noticed so far. A connection cut by the network shows here only after a
// call on it has failed.
bool Server::lost() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

// Builds the exception for a failed call. Besides mapping the error it may record the context of a
// lock timeout, which lockHolders uses afterwards.
DbError Server::errorOf(pg_result *r, const QString &verb, const QString &table) const
{
    ServerError e = fieldsOf(r, conn_);
    // "while locking tuple (0,5) in relation "banco"": the row a lock wait gave up on
    if (e.sqlstate == QLatin1String("55P03")) {
        const char *context = r ? PQresultErrorField(r, PG_DIAG_CONTEXT) : nullptr;
        lockWait_ = QString::fromUtf8(context ? context : "");
    }
    // Tested before the mapping, because on a dead connection the fields of the result are empty
    // and the cause is the connection itself.
    if (lost() || e.sqlstate.startsWith(QLatin1String("08")))
        return ora::lostConnection(
            QStringLiteral("a conexão com o servidor %1 foi perdida; o que não foi confirmado foi "
                           "desfeito pelo servidor")
                .arg(display));
    return mapServerError(e, verb, table, constraintTexts_);
}

namespace {

// Lays the parameters out as the parallel arrays libpq wants. It holds pointers into the given
// vector and copies nothing, so the vector has to live until the call has returned. A null pointer
// stands for SQL NULL.
struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    explicit Params(const std::vector<Param> &ps)
    {
        for (const Param &p : ps) {
            values.push_back(p.null ? nullptr : p.data.constData());
            lengths.push_back(int(p.data.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
    }
};

}   // namespace

Result Server::command(const QByteArray &sql, const std::vector<Param> &params, const QString &verb,
                       const QString &table)
{
    // A ROLLBACK may still await its answer in pipeline mode, where the calls below would not
    // work. What was read before is forgotten too, since the statement may change any of it.
    settle();
    forget();
    if (lost()) {
        throw ora::notConnected(QStringLiteral("a conexão com o servidor %1 foi perdida").arg(display));
    }
    // one statement per call, never a script (the extended protocol takes one only)
    Params p(params);
    // The last 0 asks for results in text form, which all the conversions here expect.
    Result r(PQexecParams(conn_, sql.constData(), int(params.size()), nullptr, p.values.data(), p.lengths.data(),
                          p.formats.data(), 0));
    // libpq returns null when it could not even send or had no memory. That counts as a fatal
    // error, with the text taken from the connection.
    const ExecStatusType st = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw errorOf(r.get(), verb, table);
    return r;
}

namespace {

// The key a value is looked up by: equal values on the server give equal keys
// (numbers by their value, dates with their time).
QByteArray lookupKey(Kind kind, const char *v, int n)
{
    switch (kind) {
    case Kind::Number: {
        double d = 0;
        // from_chars does not accept a leading plus sign.
        if (n > 0 && *v == '+') ++v, --n;
        std::from_chars(v, v + n, d);
        // 0 and -0 are equal but differ in their bits, and the key is made of the bits. "1.50" and
        // "1.5" give the same key, as both are the double 1.5.
        if (d == 0) d = 0;   // -0
        return QByteArray(reinterpret_cast<const char *>(&d), sizeof d);
    }
    // A date alone means midnight, so "2024-01-31" gets the same key as "2024-01-31 00:00:00".
    case Kind::Date: return n == 10 ? QByteArray(v, n) + " 00:00:00" : QByteArray(v, n);
    default: return QByteArray(v, n);
    }
}

// A statement that looks up single values reads the whole table at its 16th run, provided the
// table has 50000 rows at most.
constexpr int kLookupsBeforeWhole = 16;
constexpr int kLargestWhole = 50000;

}   // namespace

// Answers a read in one of four ways: directly for values that were not exact, freshly for a
// locking read, from a whole table held in memory for repeated lookups, or from the answers
// remembered by statement and values.
Rows Server::scan(const QByteArray &from, const QByteArray &where, const std::vector<Param> &params, bool exact,
                  bool lock, const Lookup &lookup)
{
    const QByteArray sql = from + where + (lock ? QByteArray(" FOR UPDATE") : QByteArray());
    Rows out;
    // a scan that locks is never answered from what was read before; one with values
    // the server could not take as given is not prepared
    if (!exact) {
        out.all = std::make_shared<Result>(command(sql, params));
        return out;
    }
    // Waiting for a lock can bring newer rows than those read before, so the remembered ones are
    // dropped and the locking read goes to the server.
    if (lock) {
        forget();
        out.all = std::make_shared<Result>(prepared(sql, params));
        return out;
    }
    if (lookup.column >= 0 && !params.empty() && !params[0].null) {
        auto w = whole_.value(sql);
        if (!w && ++lookups_[sql] >= kLookupsBeforeWhole) {
            // The entry is stored even if the table proves too large. Its empty rows then mark the
            // statement as one to answer singly, without trying the whole read again.
            w = std::make_shared<Whole>();
            // One row more than the limit is asked for: 50001 rows tell that the table is too
            // large without reading all of it.
            auto all = std::make_shared<Result>(prepared(from + " LIMIT " + QByteArray::number(kLargestWhole + 1), {}));
            if (all->rows() <= kLargestWhole) {
                w->rows = all;
                w->column = lookup.column;
                // Maps each key to its row numbers. Rows with NULL in the column are left out, as
                // no equality can match them.
                for (int r = 0; r < all->rows(); ++r)
                    if (!all->isNull(r, lookup.column))
                        w->index[lookupKey(lookup.kind, all->raw(r, lookup.column), all->length(r, lookup.column))]
                            .push_back(r);
            }
            whole_.insert(sql, w);
        }
        if (w && w->rows) {
            // Static, so the pointer to it stays valid in a cursor after this call.
            static const std::vector<int> none;
            out.all = w->rows;
            const auto it =
                w->index.constFind(lookupKey(lookup.kind, params[0].data.constData(), int(params[0].data.size())));
            // This pointer shares ownership of the whole entry while pointing at one vector inside
            // it, so the rows stay alive for a cursor that is still reading when the entry is
            // dropped.
            out.pick = std::shared_ptr<const std::vector<int>>(w, it == w->index.constEnd() ? &none : &it.value());
            return out;   // the engine checks the other equalities on every row
        }
    }
    QByteArray key = sql;
    // The zero byte sets the values apart: without it "ab","c" and "a","bc" would make the same
    // key. NULL gets a mark of its own so that it differs from an empty text.
    for (const Param &p : params) key += '\0' + (p.null ? QByteArray("\1") : p.data);
    if (auto it = memo_.find(key); it != memo_.end()) {
        out.all = it.value();
        return out;
    }
    // Past 512 entries the memory is emptied as a whole. Cursors still reading keep their results
    // through the shared pointer.
    if (memo_.size() > 512) memo_.clear();
    out.all = std::make_shared<Result>(prepared(sql, params));
    memo_.insert(key, out.all);
    return out;
}

// Runs a statement by a name prepared once per distinct text, so values belong in the parameters:
// building them into the text would prepare a new statement for each value.
Result Server::prepared(const QByteArray &sql, const std::vector<Param> &params, const QString &verb,
                        const QString &table)
{
    settle();
    if (lost()) {
        throw ora::notConnected(QStringLiteral("a conexão com o servidor %1 foi perdida").arg(display));
    }
    // Anything but a SELECT may change rows, so what was read before no longer holds.
    if (!sql.startsWith("SELECT")) forget();
    auto it = preparedNames_.find(sql);
    if (it == preparedNames_.end()) {
        // The count gives unused names because single entries are not removed; the map is emptied
        // only when a new session starts.
        const QByteArray name = "kdb_" + QByteArray::number(preparedNames_.size() + 1);
        Result r(PQprepare(conn_, name.constData(), sql.constData(), int(params.size()), nullptr));
        if (!r.get() || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw errorOf(r.get(), verb, table);
        // Recorded only after the server accepted the statement, so a failed preparation is tried
        // again next time.
        it = preparedNames_.insert(sql, name);
    }
    Params p(params);
    Result r(PQexecPrepared(conn_, it.value().constData(), int(params.size()), p.values.data(), p.lengths.data(),
                            p.formats.data(), 0));
    const ExecStatusType st = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw errorOf(r.get(), verb, table);
    return r;
}

QStringList Server::schemasPresent()
{
    Result r =
        command("SELECT nspname FROM pg_namespace WHERE nspname IN ('kuvra', 'kuvra_fin', 'kuvra_fis') ORDER BY 1");
    QStringList out;
    for (int i = 0; i < r.rows(); ++i) out << r.text(i, 0);
    return out;
}

// Reads tables, columns and constraint texts of the three schemas. It has to run before
// attachTables and not while tables are attached, because the virtual tables point into tables_.
void Server::loadCatalogue()
{
    tables_.clear();
    constraintTexts_.clear();
    // One row per column, ordered by schema, table and position. The row id column is left out,
    // since the engine gets it as the rowid, and the EXISTS tells whether a unique index covers
    // this column alone.
    Result cols = command(
        "SELECT n.nspname, c.relname, a.attname, format_type(a.atttypid, a.atttypmod), col_description(c.oid, "
        "a.attnum), "
        "a.attnotnull, a.atthasdef, EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND (i.indisunique OR "
        "i.indisprimary) "
        "AND i.indnkeyatts = 1 AND i.indkey[0] = a.attnum) "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid "
        "WHERE n.nspname IN ('kuvra', 'kuvra_fin', 'kuvra_fis') AND c.relkind IN ('r', 'p') AND a.attnum > 0 "
        "AND NOT a.attisdropped AND a.attname <> '"
        + QByteArray(kRowidColumn) + "' ORDER BY n.nspname, c.relname, a.attnum");
    for (int i = 0; i < cols.rows(); ++i) {
        checkedName(cols.text(i, 1), cols.text(i, 0), "a tabela", 903, display);
        checkedName(cols.text(i, 2), cols.text(i, 0), "uma coluna de nome", 904, display);
        const QString schema = cols.text(i, 0).toUpper(), table = cols.text(i, 1).toUpper();
        // A new table begins when schema or name differs from the row before, which works only
        // because of the query's ORDER BY.
        if (tables_.empty() || tables_.back().schema != schema || tables_.back().name != table) {
            Table t;
            t.schema = schema;
            t.name = table;
            t.pgName = serverName(conn_, cols.text(i, 0)) + "." + serverName(conn_, cols.text(i, 1));
            tables_.push_back(std::move(t));
        }
        Column c;
        const QString pgType = cols.text(i, 3);
        c.name = cols.text(i, 2).toUpper();
        c.pgName = serverName(conn_, cols.text(i, 2));
        c.kind = kindFrom(pgType);
        const QString comment = cols.text(i, 4).trimmed();
        // The column's comment wins when it fits the server's type, as it can tell more: an
        // integer column with the comment NUMBER(3) is declared so, not as a bare NUMBER.
        c.declared = declaredFits(comment, c.kind) ? comment : declaredFrom(pgType);
        static const QRegularExpression var(QStringLiteral("^character varying\\((\\d+)\\)$"));
        if (auto m = var.match(pgType); m.hasMatch()) c.maxChars = m.captured(1).toInt();
        c.notNull = cols.text(i, 5) == QLatin1String("t");
        c.hasDefault = cols.text(i, 6) == QLatin1String("t");
        c.unique = cols.text(i, 7) == QLatin1String("t");
        tables_.back().columns.push_back(std::move(c));
    }
    // Constraints that carry a comment are kept by lower-case name, for errorOf to hand to the
    // error mapping.
    Result checks =
        command("SELECT c.conname, obj_description(c.oid, 'pg_constraint') FROM pg_constraint c "
                "JOIN pg_namespace n ON n.oid = c.connamespace WHERE n.nspname IN ('kuvra', 'kuvra_fin', 'kuvra_fis') "
                "AND obj_description(c.oid, 'pg_constraint') IS NOT NULL");
    for (int i = 0; i < checks.rows(); ++i) constraintTexts_.insert(checks.text(i, 0).toLower(), checks.text(i, 1));
}

// Registers both modules and creates the virtual tables. The modules keep a pointer to this
// Server, so it has to outlive their use by the database, which must already have databases
// attached under the three schema names.
void Server::attachTables(sqlite3 *db)
{
    sqlite3_create_module_v2(db, "kdb_pg", &kTableModule, this, nullptr);
    sqlite3_create_module_v2(db, "kdb_pg_sequence", &kSequenceModule, this, nullptr);
    // one statement each, never a script: the names were checked when the catalogue was read
    auto run = [&](const QString &sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail);
        // SQLite compiles the first statement only and points tail at the rest; any rest is
        // refused.
        if (rc == SQLITE_OK && tail && *tail) rc = SQLITE_MISUSE;
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        sqlite3_finalize(st);
        // A CREATE that worked ends with SQLITE_DONE. Finalizing above also accepts the null
        // statement left by a failed prepare.
        if (rc != SQLITE_DONE) {
            const QString msg =
                rc == SQLITE_MISUSE ? QStringLiteral("more than one statement") : QString::fromUtf8(sqlite3_errmsg(db));
            throw ora::recursive(msg);
        }
    };
    for (const Table &t : tables_)
        run(QStringLiteral("CREATE VIRTUAL TABLE %1.\"%2\" USING kdb_pg(%1, %2)").arg(t.schema, t.name));
    // All three schemas get a sequence table, even one the server does not have; sFilter then
    // finds no sequences and returns no rows.
    for (const char *schema : {"KUVRA", "KUVRA_FIN", "KUVRA_FIS"})
        run(QStringLiteral("CREATE VIRTUAL TABLE %1.KDB_SEQUENCE USING kdb_pg_sequence(%1)")
                .arg(QLatin1String(schema)));
}

void Server::begin(bool repeatableRead)
{
    // depth_ is 0 outside a transaction, 1 inside one, and one more for each savepoint. A second
    // begin changes nothing, not even the isolation level.
    if (depth_ > 0) return;
    command(repeatableRead ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
    depth_ = 1;
}

// Opens a server cursor and fetches its first rows in one round trip by sending BEGIN, DECLARE and
// FETCH as a pipeline. Returns that first page.
Result Server::openCursor(const QByteArray &name, const QByteArray &sql, const std::vector<Param> &params, int rows,
                          bool begin)
{
    settle();
    forget();
    if (lost()) throw ora::notConnected(QStringLiteral("a conexão com o servidor %1 foi perdida").arg(display));
    // A cursor lives inside a transaction, but a BEGIN is sent only if none is open.
    begin = begin && depth_ == 0;
    const QByteArray start = "BEGIN ISOLATION LEVEL REPEATABLE READ";
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR FOR " + sql;
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(rows) + " FROM " + name;
    // one statement per message, all sent before the first answer is awaited
    if (PQenterPipelineMode(conn_) != 1) {
        // Without pipeline mode the same three steps run one after the other. The parameter hides
        // the method's name, hence this->.
        if (begin) this->begin(true);
        command(declare, params);
        return command(fetch);
    }
    Params p(params);
    bool sent = !begin || PQsendQueryParams(conn_, start.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent
        && PQsendQueryParams(conn_, declare.constData(), int(params.size()), nullptr, p.values.data(), p.lengths.data(),
                             p.formats.data(), 0)
            == 1;
    sent = sent && PQsendQueryParams(conn_, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQpipelineSync(conn_) == 1;
    if (begin) depth_ = 1;   // whatever failed, a rollback follows
    std::optional<DbError> error;
    Result page;
    if (sent) {
        // q numbers the statements: 0 BEGIN, 1 DECLARE, 2 FETCH, starting at 1 when no BEGIN was
        // sent. Each one's results end with a null. After a failure the server skips the rest, so
        // the first fatal error is the cause and the one kept.
        for (int q = begin ? 0 : 1; q < 3; ++q) {
            while (PGresult *r = PQgetResult(conn_)) {
                Result res(r);
                const ExecStatusType st = PQresultStatus(r);
                if (st == PGRES_FATAL_ERROR && !error)
                    error = errorOf(r, QString(), QString());
                else if (st == PGRES_TUPLES_OK && q == 2)
                    page = std::move(res);
            }
        }
        // Reads up to the sync mark, because pipeline mode cannot be left while results are
        // waiting.
        while (PGresult *r = PQgetResult(conn_)) {
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync) break;
        }
    }
    PQexitPipelineMode(conn_);
    if (error) throw *error;
    // Covers a send that failed and an answer without rows from FETCH or an error of its own.
    if (!sent || !page.get()) {
        if (lost()) throw ora::notConnected(QStringLiteral("a conexão com o servidor %1 foi perdida").arg(display));
        throw errorOf(nullptr, QString(), QString());
    }
    return page;
}

void Server::drainCursors()
{
    // Works on a copy, since removeCursor changes the list while it is being walked. Each cursor
    // takes its remaining rows first, because the server closes them at the end of the
    // transaction.
    const std::vector<NativeCursor *> open = open_;
    for (NativeCursor *c : open) {
        c->drain();
        removeCursor(c);
    }
}

// Finds out once, at the first call, how the server sorts and changes case, and keeps the answer.
const NativeAbilities &Server::abilities()
{
    if (!abilities_) {
        abilities_ = std::make_shared<NativeAbilities>();
        // the server's case mapping must be the session's, letter by letter
        const QString probe = QStringLiteral("açãoéíóúâêôàüñçÿ AÇÃOÉÍÓÚÂÊÔÀÜÑÇ ß ǅ ı");
        QString up = probe, low = probe;
        for (QChar &c : up) c = c.toUpper();
        for (QChar &c : low) c = c.toLower();
        // With collation C or POSIX the database already orders texts by their bytes.
        Result own = command("SELECT datcollate FROM pg_database WHERE datname = current_database()");
        if (own.rows() == 1 && (own.text(0, 0) == QLatin1String("C") || own.text(0, 0) == QLatin1String("POSIX")))
            abilities_->binaryOrder.clear();
        // the database's own character type may be C: a UTF-8 one of the system's
        Result names =
            command("SELECT collname FROM pg_collation WHERE collprovider = 'c' AND collctype IN ('C.UTF-8', "
                    "'C.utf8') AND collencoding IN (-1, pg_char_to_encoding('UTF8')) ORDER BY collname LIMIT 1");
        // A collation cannot be a parameter and has to be written into the statement, so only
        // names of these plain characters are used.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
        if (names.rows() == 1 && plain.match(names.text(0, 0)).hasMatch()) {
            const QByteArray collation = '"' + names.text(0, 0).toUtf8() + '"';
            Result r = command("SELECT upper($1 COLLATE " + collation + "), lower($1 COLLATE " + collation + ")",
                               {Param{probe.toUtf8(), false, false}});
            // The collation is taken only if it turns the whole probe into the same upper and
            // lower case texts as Qt does.
            if (r.text(0, 0) == up && r.text(0, 1) == low) abilities_->caseCollation = collation;
        }
    }
    return *abilities_;
}

void Server::commit()
{
    if (depth_ == 0) return;
    drainCursors();
    settle();
    // Set before the answer is known: whether the COMMIT works, fails or gets lost, no transaction
    // is open afterwards.
    depth_ = 0;
    Result r(PQexec(conn_, "COMMIT"));
    const ExecStatusType st = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    // the COMMIT went out and no answer came back: the server may well have committed
    if (st != PGRES_COMMAND_OK && lost())
        throw DbError(3113,
                      QStringLiteral("end-of-file on communication channel: a conexão com o servidor %1 foi perdida "
                                     "durante a confirmação; não se sabe se a transação foi confirmada")
                          .arg(display));
    if (st != PGRES_COMMAND_OK) throw errorOf(r.get(), QString(), QString());
    // COMMIT of a failed transaction is a ROLLBACK, and says so only in its tag
    if (QByteArray(PQcmdStatus(r.get())) == "ROLLBACK") throw ora::transactionRolledBack();
}

void Server::rollback()
{
    if (depth_ == 0) return;
    try {
        // Rows still wanted are fetched before the transaction ends. In a failed transaction that
        // is not possible, and the cursors are cut loose instead, so that the ROLLBACK still goes
        // out.
        drainCursors();
    } catch (...) {
        for (NativeCursor *c : open_) c->detach();
        open_.clear();
    }
    depth_ = 0;
    settle();
    // The answer is not examined. On a lost connection nothing needs sending, as the server undoes
    // an unfinished transaction itself.
    if (!lost()) PQclear(PQexec(conn_, "ROLLBACK"));
}

// Does the work of rollback() without waiting for the server's answer, which settle() collects
// before the connection is used again.
void Server::rollbackUnanswered()
{
    if (depth_ == 0) return;
    try {
        drainCursors();
    } catch (...) {
        for (NativeCursor *c : open_) c->detach();
        open_.clear();
    }
    depth_ = 0;
    settle();
    if (lost()) return;
    // sent now (the server ends the transaction at once), answered later
    if (PQenterPipelineMode(conn_) == 1
        && PQsendQueryParams(conn_, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1
        && PQpipelineSync(conn_) == 1) {
        unanswered_ = true;
        return;
    }
    // Pipeline mode was entered but sending failed. settle() leaves that mode, since the plain
    // PQexec below is not allowed in it.
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) {
        unanswered_ = true;
        settle();
    }
    PQclear(PQexec(conn_, "ROLLBACK"));
}

// Collects the answer left by rollbackUnanswered and leaves pipeline mode. Without anything owed
// it returns at once, so each method can call it first.
void Server::settle()
{
    if (!unanswered_) return;
    unanswered_ = false;
    if (!conn_) return;
    // the ROLLBACK's result, its end (null), then the sync; a lost connection ends it early
    for (int ends = 0; ends < 2 && !lost();) {
        PGresult *r = PQgetResult(conn_);
        if (!r) {
            // Null ends a result, so two of them without a sync mark mean that nothing more will
            // come; the count keeps the loop from running on.
            ++ends;
            continue;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    PQexitPipelineMode(conn_);
}

// One name is enough for nested savepoints: the server keeps older ones of the same name, and the
// newest is the one released or rolled back to. The depth grows only once the server has accepted
// it.
void Server::savepoint()
{
    command("SAVEPOINT kdb_statement");
    ++depth_;
}

void Server::release()
{
    // At depth 1 only the transaction itself is open and there is no savepoint to release.
    if (depth_ <= 1) return;
    --depth_;
    command("RELEASE SAVEPOINT kdb_statement");
}

void Server::rollbackToSavepoint()
{
    if (depth_ <= 1) return;
    --depth_;
    settle();
    // Rolling back to a savepoint leaves it in place, so it is released as well and the next older
    // one of that name counts again. PQexec takes both statements in one call.
    if (!lost()) PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT kdb_statement; RELEASE SAVEPOINT kdb_statement"));
}

void Server::setLockTimeout(int ms)
{
    // Remembered so that configure() can set it again after a reconnection. A value of 0 would
    // mean waiting without limit on the server, so at least 1 ms is sent.
    lockTimeout_ = ms;
    command("SET lock_timeout = " + QByteArray::number(std::max(ms, 1)));
}

// Names the sessions holding the row that the last lock timeout gave up on, as an addition to the
// error text. Returns an empty text when there is nothing to tell.
QString Server::lockHolders()
{
    // Taken out and cleared, so a later error does not name the holder of an earlier one.
    const QString context = std::exchange(lockWait_, QString());
    static const QRegularExpression tuple(QStringLiteral("tuple (\\(\\d+,\\d+\\)) in relation \"([^\"]+)\""));
    const auto m = tuple.match(context);
    if (lost() || !m.hasMatch()) return QString();
    // The row's xmax is the transaction that holds it; that transaction's lock on its
    // own id, with a lock on the table beside it, names the session. Other sessions
    // with open work are not the ones in the way.
    QStringList who;
    try {
        for (const Table &t : tables_) {
            // The server's message gives the table without its schema, so each table of that name
            // is tried until a holder is found.
            if (t.name.toLower() != m.captured(2) || !who.isEmpty()) continue;
            Param ctid, rel;
            ctid.null = rel.null = false;
            ctid.data = m.captured(1).toUtf8();
            rel.data = t.pgName;
            Result r = command(
                "SELECT a.pid, a.application_name, a.usename, coalesce(a.client_hostname, host(a.client_addr), '') "
                "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                "WHERE l.locktype = 'transactionid' AND l.granted AND l.pid <> pg_backend_pid() "
                "AND l.transactionid = (SELECT xmax FROM "
                    + t.pgName
                    + " WHERE ctid = $1::tid) "
                      "AND EXISTS (SELECT 1 FROM pg_locks h WHERE h.pid = l.pid AND h.locktype = 'relation' "
                      "AND h.relation = $2::regclass AND h.granted) ORDER BY a.pid",
                {ctid, rel});
            for (int i = 0; i < r.rows(); ++i) {
                QStringList parts;
                if (!r.text(i, 1).isEmpty()) parts << r.text(i, 1);
                if (!r.text(i, 2).isEmpty()) parts << QStringLiteral("usuário %1").arg(r.text(i, 2));
                if (!r.text(i, 3).isEmpty()) parts << QStringLiteral("máquina %1").arg(r.text(i, 3));
                who << QStringLiteral("sessão %1 do servidor (%2)").arg(r.text(i, 0), parts.join(QLatin1String(", ")));
            }
        }
    } catch (const DbError &) {
        // This only adds to a message, so a failure here must not replace the error being
        // reported.
        return QString();
    }
    if (who.isEmpty()) return QString();
    // Two holders read "; em uso pela sessão 12 do servidor (...), pela sessão 15 do servidor
    // (...)".
    return QStringLiteral("; em uso pela %1").arg(who.join(QLatin1String(", pela ")));
}

// Draws the next number, which the server does not take back on a rollback, so gaps are normal.
// The sequence name is a parameter, so one prepared statement serves all sequences.
qlonglong Server::nextval(const QString &schema, const QString &name)
{
    Param p;
    p.null = false;
    // Sequences are created with lower-case names by sUpdate, so the name is lowered before it is
    // quoted.
    p.data = serverName(conn_, schema.toLower()) + "." + quoteId(conn_, name.toLower().toUtf8());
    Result r = prepared("SELECT nextval($1::regclass)", {p});
    return std::strtoll(r.raw(0, 0), nullptr, 10);
}

}   // namespace kdb::pg
