/*
 * Makes SQLite keep to the declared sizes of columns, which it accepts in a table's definition but
 * does not enforce. Three SQL functions do the measuring and rounding, and temporary triggers
 * built for each table call them on every insert and update. Column types are read from the schema
 * and parsed, then turned into triggers that first refuse values too large and afterwards round
 * surplus decimals. Functions and triggers both belong to one connection, so each connection needs
 * its own, with the functions registered before a write sets off a trigger.
 */
#include "platform/db/column_checks.h"

#include "platform/db/decimal.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace kdb::checks {

namespace {

using fn::Dec;

// A column's declared size: a text of at most `size` characters, or a number of
// `size` digits with `scale` of them decimals.
struct Declared {
    QString name;
    bool text = false;
    int size = 0;
    int scale = 0;
};

// Gives nothing for a type without a usable size, such as DATE or a bare NUMBER, and such a column
// goes unchecked. VARCHAR2(30 CHAR) gives a text of 30, NUMBER(12,2) twelve digits with two of
// them decimals.
std::optional<Declared> declared(const QString &name, const QString &type)
{
    // A BYTE or CHAR after the size is accepted and dropped: both are then counted in characters.
    static const QRegularExpression re(QStringLiteral("^\\s*(VARCHAR2|NVARCHAR2|VARCHAR|CHAR|NCHAR|NUMBER)\\s*\\(\\s*("
                                                      "\\d+)\\s*(?:(?:BYTE|CHAR)\\s*)?(?:,\\s*(-?\\d+)\\s*)?\\)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(type);
    if (!m.hasMatch()) return std::nullopt;
    Declared d;
    d.name = name.toUpper();
    d.text = m.captured(1).compare(QLatin1String("NUMBER"), Qt::CaseInsensitive) != 0;
    d.size = m.captured(2).toInt();
    d.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // Refused here are a text with a scale, a negative scale, a scale larger than the size, and a
    // size of 0. toInt gives 0 on overflow, so a size too big for an int is refused as well.
    if (d.size <= 0 || (d.text && !m.captured(3).isEmpty()) || d.scale < 0 || d.scale > d.size) return std::nullopt;
    return d;
}

QString argText(sqlite3_value *v)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// A null or a blob has no number, and neither has a text that does not parse.
std::optional<Dec> numberOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Dec::of(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Dec::of(sqlite3_value_double(v));
    case SQLITE_TEXT: return Dec::parse(argText(v));
    default: return std::nullopt;
    }
}

int integerDigits(const Dec &d)
{
    // The division cuts off the decimals: 12345 with scale 2 is 123.45 and leaves 123, three
    // digits. A whole part of zero counts as no digits, so that 0.99 fits a NUMBER(2,2), which has
    // no room before the point.
    __int128 whole = d.m / Dec::pow10(d.scale);
    return whole == 0 ? 0 : Dec::digits(whole);
}

void fail(sqlite3_context *ctx, const QString &text)
{
    // SQLite copies the message, so the local buffer may go when this returns.
    const QByteArray u = text.toUtf8();
    sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

// kdb_col_check(value, 'T' | 'N', size, scale, '"SCHEMA"."TABLE"."COLUMN"')
void colCheck(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // A value that passes yields null. The triggers call this function for its error alone, which
    // replaces this result.
    sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(a[0]);
    // Nulls are left to the column's own NOT NULL, and blobs are not measured.
    if (type == SQLITE_NULL || type == SQLITE_BLOB) return;
    const bool text = sqlite3_value_text(a[1]) && *sqlite3_value_text(a[1]) == 'T';
    const int size = sqlite3_value_int(a[2]), scale = sqlite3_value_int(a[3]);
    if (text) {
        // characters, as the server counts them
        const unsigned char *s = sqlite3_value_text(a[0]);
        const int bytes = sqlite3_value_bytes(a[0]);
        int chars = 0;
        // Every byte is counted except UTF-8 continuation bytes, which have the form 10xxxxxx.
        // "ação" takes 6 bytes and counts as 4 characters.
        for (int i = 0; i < bytes; ++i) chars += (s[i] & 0xC0) != 0x80;
        if (chars > size)
            fail(ctx,
                 QStringLiteral("ORA-12899: value too large for column %1 (actual: %2, maximum: %3)")
                     .arg(argText(a[4]))
                     .arg(chars)
                     .arg(size));
        return;
    }
    const std::optional<Dec> d = numberOf(a[0]);
    // Text that does not look like a number, such as 'abc', gets ORA-01722; whatever else has no
    // decimal form is reported as too large.
    if (!d) {
        // a number too large for the decimal path has too many digits anyway
        if (type == SQLITE_TEXT
            && !QRegularExpression(QStringLiteral("^\\s*[+-]?\\d+(\\.\\d*)?([eE][+-]?\\d+)?\\s*$"))
                    .match(argText(a[0]))
                    .hasMatch())
            fail(ctx, QStringLiteral("ORA-01722: invalid number"));
        else
            fail(ctx, QStringLiteral("ORA-01438: value larger than specified precision allowed for this column"));
        return;
    }
    // Rounding comes first because it can add a digit. In a NUMBER(4,2), 99.996 becomes 100.00,
    // whose three whole digits exceed the two allowed, while 99.994 becomes 99.99 and passes.
    // Surplus decimals alone are no error.
    if (integerDigits(d->rounded(scale)) > size - scale)
        fail(ctx, QStringLiteral("ORA-01438: value larger than specified precision allowed for this column"));
}

// kdb_col_round(value, scale): the value rounded to its column's decimals.
void colRound(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // Integers and texts come back unchanged; only a floating-point value is rounded.
    const std::optional<Dec> d = sqlite3_value_type(a[0]) == SQLITE_FLOAT ? numberOf(a[0]) : std::nullopt;
    if (!d) {
        sqlite3_result_value(ctx, a[0]);
        return;
    }
    const Dec r = d->rounded(sqlite3_value_int(a[1]));
    // Any number of 18 digits fits a signed 64-bit integer, while one of 19 may not. Larger or
    // fractional results go back as a double.
    if (r.isInteger() && Dec::digits(r.m) <= 18)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(r.m));
    else
        sqlite3_result_double(ctx, r.toDouble());
}

// kdb_col_inexact(value, scale): 1 when the value has more decimals than its column keeps.
void colInexact(sqlite3_context *ctx, int, sqlite3_value **a)
{
    int out = 0;
    // A value of 12.345 needs three decimals, so it gives 1 for a column that keeps two. Values
    // that are not floating-point give 0, in step with the rounding function, which leaves them
    // alone.
    if (sqlite3_value_type(a[0]) == SQLITE_FLOAT)
        if (const std::optional<Dec> d = numberOf(a[0])) out = d->scale > sqlite3_value_int(a[1]);
    sqlite3_result_int(ctx, out);
}

// Quotes within the text are doubled, as SQL requires: a"b becomes "a""b" as an identifier, and
// a'b becomes 'a''b' as a literal.
QString ident(const QString &s) { return QLatin1Char('"') + QString(s).replace(u'"', QLatin1String("\"\"")) + u'"'; }
QString literal(const QString &s) { return QLatin1Char('\'') + QString(s).replace(u'\'', QLatin1String("''")) + u'\''; }

bool run(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}   // namespace

void registerFunctions(sqlite3 *db)
{
    // Deterministic holds because each result depends on the arguments alone. A function that came
    // to read anything else would have to lose the flag.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "kdb_col_check", 5, flags, nullptr, colCheck, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kdb_col_round", 2, flags, nullptr, colRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kdb_col_inexact", 2, flags, nullptr, colInexact, nullptr, nullptr, nullptr);
}

void ensureTable(sqlite3 *db, const QString &schemaIn, const QString &tableIn)
{
    const QString schema = schemaIn.toUpper(), table = tableIn.toUpper();
    // SQLite allows no triggers on its own system tables, and the layer's KDB_ tables are left out
    // as well.
    if (table.startsWith(QLatin1String("KDB_")) || table.startsWith(QLatin1String("SQLITE_"))) return;
    std::vector<Declared> cols;
    QString signature;
    bool isTable = false;
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray q =
            QStringLiteral("SELECT m.name, p.name, p.type FROM %1.sqlite_master m "
                           "JOIN pragma_table_info(m.name, %2) p WHERE m.type = 'table' AND upper(m.name) = ?1")
                .arg(ident(schema), literal(schema))
                .toUtf8();
        // A schema that cannot be read, for instance one not attached, ends the work here without
        // an error.
        if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return;
        }
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            isTable = true;
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            // Columns without a size go into the signature too, so adding, renaming or retyping
            // any column changes the tag.
            signature += name + u' ' + type + u',';
            if (auto d = declared(name, type)) cols.push_back(*d);
        }
        sqlite3_finalize(st);
    }
    if (!isTable) return;
    // the triggers' names carry what they were made for: a changed table gets new ones
    const QString base = QStringLiteral("KDB_CHK_%1_%2_").arg(schema, table);
    const QString tag = QString::number(qHash(signature), 16);
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray q = "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND substr(name, 1, ?2) = ?1";
        if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return;
        }
        const QByteArray b = base.toUtf8();
        sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, int(base.size()));
        QStringList old;
        bool current = false;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (name.endsWith(u'_' + tag))
                current = true;
            else
                old << name;
        }
        sqlite3_finalize(st);
        if (current && old.isEmpty()) return;
        for (const QString &name : old) run(db, QStringLiteral("DROP TRIGGER temp.%1").arg(ident(name)));
        if (current) return;
    }
    // WHEN 0 keeps the marker's body from ever running. What counts is its name, which carries the
    // tag.
    if (cols.empty()) {
        // nothing to check; a marker keeps the table from being looked at again
        run(db,
            QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE DELETE ON %2.%3 WHEN 0 BEGIN SELECT 1; END")
                .arg(ident(base + QStringLiteral("N_") + tag), ident(schema), ident(table)));
        return;
    }
    QStringList onInsert, onUpdate, inexactNew, rounds;
    for (const Declared &c : cols) {
        // The last argument is the quoted full name of the column, passed as a text literal for
        // use in the error message.
        const QString call =
            QStringLiteral("kdb_col_check(NEW.%1, '%2', %3, %4, %5)")
                .arg(ident(c.name), c.text ? QStringLiteral("T") : QStringLiteral("N"))
                .arg(c.size)
                .arg(c.scale)
                .arg(literal(QStringLiteral("%1.%2.%3").arg(ident(schema), ident(table), ident(c.name))));
        // In the update form, IS NOT treats null as an ordinary value, so a change from null to 5
        // is checked. With <> the comparison would be null and the check would be skipped.
        onInsert << call;
        // a value the update leaves as it was is not looked at again
        onUpdate << QStringLiteral("CASE WHEN NEW.%1 IS NOT OLD.%1 THEN %2 END").arg(ident(c.name), call);
        // Only numbers are rounded. A text that is too long is an error and is not cut.
        if (!c.text) {
            inexactNew << QStringLiteral("kdb_col_inexact(NEW.%1, %2)").arg(ident(c.name)).arg(c.scale);
            rounds << QStringLiteral("%1 = kdb_col_round(%1, %2)").arg(ident(c.name)).arg(c.scale);
        }
    }
    const QString on = ident(schema) + u'.' + ident(table);
    // The SELECT is there for the calls within it, and its result is dropped. An error raised in a
    // BEFORE trigger stops the statement before the row is written.
    run(db,
        QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON %2 BEGIN SELECT %3; END")
            .arg(ident(base + QStringLiteral("I_") + tag), on, onInsert.join(QLatin1String(", "))));
    run(db,
        QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE UPDATE ON %2 BEGIN SELECT %3; END")
            .arg(ident(base + QStringLiteral("U_") + tag), on, onUpdate.join(QLatin1String(", "))));
    if (rounds.isEmpty()) return;
    // The body of a trigger names its table unqualified: rounding only where the name
    // finds this schema's table (no table of that name in the temp, main or another schema).
    sqlite3_stmt *st = nullptr;
    int seen = 0;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_database_list", -1, &st, nullptr) == SQLITE_OK) {
        QStringList dbs;
        while (sqlite3_step(st) == SQLITE_ROW)
            dbs << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        st = nullptr;
        // Views are counted along with tables, since the unqualified name could find either.
        for (const QString &dbName : dbs) {
            const QByteArray q =
                QStringLiteral(
                    "SELECT count(*) FROM %1.sqlite_master WHERE type IN ('table', 'view') AND upper(name) = ?1")
                    .arg(ident(dbName))
                    .toUtf8();
            if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) == SQLITE_OK) {
                const QByteArray t = table.toUtf8();
                sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) seen += sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
            st = nullptr;
        }
    } else {
        sqlite3_finalize(st);
    }
    // The table itself accounts for one. With a second match no rounding triggers are made, while
    // the size checks above stay in force.
    if (seen != 1) return;
    // One column with surplus decimals is enough to set off the trigger. Its UPDATE then sets all
    // the numeric columns, and those that already fit keep their value.
    const QString when = inexactNew.join(QLatin1String(" OR "));
    // SQLite triggers cannot assign to NEW, so the row is first written as given and then
    // corrected by its rowid. The first letter of the event keeps the two names apart, as IR_ and
    // UR_.
    for (const char *event : {"INSERT", "UPDATE"})
        run(db,
            QStringLiteral(
                "CREATE TEMP TRIGGER %1 AFTER %2 ON %3 WHEN %4 BEGIN UPDATE %5 SET %6 WHERE rowid = NEW.rowid; END")
                .arg(ident(base + QLatin1Char(event[0]) + QStringLiteral("R_") + tag), QLatin1String(event), on, when,
                     ident(table), rounds.join(QLatin1String(", "))));
}

void ensureAll(sqlite3 *db, const QStringList &schemas)
{
    for (const QString &schema : schemas) {
        sqlite3_stmt *st = nullptr;
        const QByteArray q =
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table'").arg(ident(schema)).toUtf8();
        // The names are collected and the query finalized before any trigger is created, so no
        // read of the schema is still open while it changes. A schema that cannot be read gives an
        // empty list and is passed over.
        QStringList tables;
        if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QString &t : tables) ensureTable(db, schema, t);
    }
}

}   // namespace kdb::checks
