#pragma once
// The embedded database's schema files on a PostgreSQL server, and the server's
// failures in the embedded database's words. Text work only: nothing here talks
// to a server.

#include "platform/db/session.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace kdb::pg {

// Every table on the server carries a column of the layer's own that names its row
// for the row's whole life: the dialect's ROWID. The session never shows it as a column.
inline constexpr char kRowidColumn[] = "kdb_rowid";
inline constexpr char kRowidDefinition[] = "kdb_rowid bigint GENERATED ALWAYS AS IDENTITY UNIQUE";
// Gives the column to the tables of the three schemas that lack it (databases made
// before it existed). Table names come from the catalogue as regclass values, quoted
// by the server.
inline constexpr char kAddMissingRowids[] =
    "DO $$DECLARE r record; BEGIN FOR r IN SELECT c.oid::regclass AS t FROM pg_class c "
    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname IN ('kuvra', 'kuvra_fin', 'kuvra_fis') "
    "AND c.relkind IN ('r', 'p') AND NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid "
    "AND a.attname = 'kdb_rowid' AND NOT a.attisdropped) "
    "LOOP EXECUTE format('ALTER TABLE %s ADD COLUMN kdb_rowid bigint GENERATED ALWAYS AS IDENTITY UNIQUE', r.t); "
    "END LOOP; END$$";
// "Contendo" searches of the names: trigram indexes, where the server offers pg_trgm
// (a database without it, or a role that may not add it, keeps the plain indexes).
inline constexpr char kNameTrigramIndexes[] =
    "DO $$BEGIN "
    "IF EXISTS (SELECT 1 FROM pg_available_extensions WHERE name = 'pg_trgm') THEN "
    "BEGIN "
    "CREATE EXTENSION IF NOT EXISTS pg_trgm; "
    "CREATE INDEX IF NOT EXISTS kdb_trgm_cliente_nome ON kuvra_fin.cliente USING gin (nome gin_trgm_ops); "
    "CREATE INDEX IF NOT EXISTS kdb_trgm_banco_nome ON kuvra_fin.banco USING gin (nome gin_trgm_ops); "
    "CREATE INDEX IF NOT EXISTS kdb_trgm_agencia_nome ON kuvra_fin.agencia USING gin (nome gin_trgm_ops); "
    "EXCEPTION WHEN insufficient_privilege OR undefined_file OR feature_not_supported THEN NULL; "
    "END; END IF; END$$";

// One schema file (or migration step) carried over to the server.
struct Script {
    QStringList server;   // statements for the server, in file order
    QStringList engine;   // statements that stay in the session's engine (views), as written, each ending in ';'
};

// Converts the text of a schema file of schema ("KUVRA_FIN") into statements on the
// server's schema lower(schema): tables with their keys, checks and indexes, a
// COMMENT ON COLUMN with the declared type ("NUMBER(3)") for every column, a
// COMMENT ON CONSTRAINT with the embedded database's name of every check, server
// sequences for the rows of KDB_SEQUENCE. A statement that cannot be carried over
// with the same meaning raises DbError 900, naming the schema and the statement.
Script convertSchemaFile(const QString &schema, const QString &text);

// A SQLite GLOB pattern as an anchored PostgreSQL regular expression (for "~");
// an empty string when the pattern is malformed (an unclosed or reversed class).
QString globToRegex(const QString &glob);

// A failure as the server reports it (libpq's PG_DIAG_* fields).
struct ServerError {
    QString sqlstate, message, detail, schema, table, column, constraint;
};

// The server's failure in the code and text the embedded database gives for the same
// failure. verb (INSERT/UPDATE/DELETE) and table ("KUVRA_FIN.BANCO") are those of the
// statement that failed; constraintTexts maps the lower-case name of each check to its
// comment (the embedded database's name of it).
DbError mapServerError(const ServerError &e, const QString &verb, const QString &table,
                       const QHash<QString, QString> &constraintTexts);

}   // namespace kdb::pg
