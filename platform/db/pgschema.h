#pragma once
// The schema files as PostgreSQL statements, and the server's errors in the embedded database's words.
#include "platform/db/session.h"
#include <QHash>
#include <QString>
#include <QStringList>
namespace kdb::pg {
struct Script {
    QStringList server;
    QStringList engine;
};
Script convertSchemaFile(const QString &schema, const QString &text);
struct ServerError {
    QString sqlstate, message, detail, schema, table, column, constraint;
};
DbError mapServerError(const ServerError &e, const QString &verb, const QString &table, const QHash<QString, QString> &constraintTexts);
}  // namespace kdb::pg
