// Stand-in until the converter lands: enough of the schema files for the backend's own trials.
#include "platform/db/pgschema.h"
#include "platform/db/tokenizer.h"
#include <QRegularExpression>
namespace kdb::pg {
Script convertSchemaFile(const QString &schema, const QString &text)
{
    Script out;
    const QString s = schema.toLower();
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    for (QString st : t.split(u';')) {
        st = st.trimmed();
        if (st.isEmpty()) continue;
        if (st.startsWith(QLatin1String("CREATE VIEW"))) { out.engine << st; continue; }
        if (st.contains(QLatin1String("CREATE TABLE KDB_SEQUENCE"))) continue;
        static const QRegularExpression seq(QStringLiteral("INSERT INTO KDB_SEQUENCE \\(SEQUENCE_NAME\\) VALUES \\('(\\w+)'\\)"));
        if (auto m = seq.match(st); m.hasMatch()) { out.server << QStringLiteral("CREATE SEQUENCE %1.%2 START WITH 1").arg(s, m.captured(1).toLower()); continue; }
        st.replace(QRegularExpression(QStringLiteral("^CREATE TABLE (\\w+)")), QStringLiteral("CREATE TABLE %1.\\1").arg(s));
        st.replace(QRegularExpression(QStringLiteral("^CREATE (UNIQUE )?INDEX (\\w+) ON (\\w+)")), QStringLiteral("CREATE \\1INDEX \\2 ON %1.\\3").arg(s));
        st.replace(QRegularExpression(QStringLiteral("^ALTER TABLE (\\w+)")), QStringLiteral("ALTER TABLE %1.\\1").arg(s));
        st.replace(QRegularExpression(QStringLiteral("REFERENCES \\w+ \\(\\w+\\)")), QString());
        st.replace(QRegularExpression(QStringLiteral("VARCHAR2|\\bCHAR\\b")), QStringLiteral("varchar"));
        st.replace(QRegularExpression(QStringLiteral("\\bNUMBER\\b")), QStringLiteral("numeric"));
        st.replace(QRegularExpression(QStringLiteral("\\bDATE\\b")), QStringLiteral("timestamp(0)"));
        st.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("bytea"));
        st.replace(QStringLiteral("NOT GLOB '*[^0-9]*'"), QStringLiteral("!~ '[^0-9]'"));
        out.server << st;
    }
    return out;
}
DbError mapServerError(const ServerError &e, const QString &verb, const QString &table, const QHash<QString, QString> &)
{
    const QString st = e.sqlstate;
    if (st == QLatin1String("23505")) return DbError(1, QStringLiteral("unique constraint (%1) violated").arg(table));
    if (st == QLatin1String("23502"))
        return DbError(verb == QLatin1String("UPDATE") ? 1407 : 1400, QStringLiteral("cannot insert NULL into (\"%1\".\"%2\")").arg(e.table.toUpper(), e.column.toUpper()));
    if (st == QLatin1String("23503")) return DbError(e.detail.contains(QLatin1String("still referenced")) ? 2292 : 2291, QStringLiteral("integrity constraint (%1) violated").arg(table));
    if (st == QLatin1String("55P03")) return DbError(54, QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired"));
    if (st.isEmpty() || st.startsWith(QLatin1String("08")) || st.startsWith(QLatin1String("57P"))) return DbError(3113, QStringLiteral("end-of-file on communication channel"));
    return DbError(604, QStringLiteral("error occurred at recursive SQL level 1: %1").arg(e.message));
}
}  // namespace kdb::pg
