/*
 * Sets up a database's application role on a PostgreSQL server and checks role passwords there for
 * SET ROLE. The grant is one DO block run with the schema owner's rights, and a separate query
 * tells whether it still has to run. The block also installs two SECURITY DEFINER functions that
 * read the password table for callers without rights on it. The role check calls them in turn,
 * first for the salt and then for the verdict, so the block must have run before it can work.
 */
#include "platform/db/pgrole.h"

#include "platform/db/pgbackend.h"

namespace kdb::pg {

namespace {

// One statement: the role's name is the server's own (format %I), never text of ours.
const char *const kGrants = R"sql(DO $kdb$
DECLARE
    app text := left(current_database(), 59) || '_app';
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = app) THEN
        BEGIN
            EXECUTE format('CREATE ROLE %I NOLOGIN', app);
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;   -- made meanwhile by the owner of another database
        WHEN insufficient_privilege THEN
            NULL;   -- an owner without CREATEROLE: the administrator makes it, the next open grants
        END;
    END IF;

    CREATE OR REPLACE FUNCTION kuvra.kdb_role_salt(p_role text, OUT found boolean, OUT salt text,
                                                   OUT has_password boolean)
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
        SELECT count(*) > 0, max(r.salt), coalesce(bool_or(coalesce(r.password_hash, '') <> ''), false)
          FROM kuvra.kdb_role r WHERE upper(r.role_name) = upper(p_role)
    $f$;
    CREATE OR REPLACE FUNCTION kuvra.kdb_role_check(p_role text, p_hash text) RETURNS boolean
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
        SELECT coalesce(bool_or(r.password_hash = p_hash), false)
          FROM kuvra.kdb_role r WHERE upper(r.role_name) = upper(p_role)
    $f$;
    REVOKE ALL ON FUNCTION kuvra.kdb_role_salt(text), kuvra.kdb_role_check(text, text) FROM PUBLIC;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = app) THEN
        RETURN;
    END IF;

    EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), app);
    EXECUTE format('GRANT USAGE ON SCHEMA kuvra, kuvra_fin, kuvra_fis TO %I', app);
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA kuvra, kuvra_fin, kuvra_fis '
                   'TO %I', app);
    EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA kuvra, kuvra_fin, kuvra_fis TO %I', app);
    EXECUTE format('REVOKE ALL ON kuvra.kdb_role, kuvra.kdb_schema_version, kuvra_fin.kdb_schema_version, '
                   'kuvra_fis.kdb_schema_version FROM %I, PUBLIC', app);
    -- an open reads the versions to refuse a database it does not know
    EXECUTE format('GRANT SELECT ON kuvra.kdb_schema_version, kuvra_fin.kdb_schema_version, '
                   'kuvra_fis.kdb_schema_version TO %I', app);
    EXECUTE format('GRANT EXECUTE ON FUNCTION kuvra.kdb_role_salt(text), kuvra.kdb_role_check(text, text) TO %I', app);
END
$kdb$)sql";

// Makes a non-null parameter, so a role name or a hash travels beside the statement as UTF-8 bytes
// and is not pasted into the SQL.
Param text(const QString &v)
{
    Param p;
    p.null = false;
    p.data = v.toUtf8();
    return p;
}

}   // namespace

// Can be repeated on a database that has part of this: the role is made if missing, the functions
// are replaced and the grants given again. While the role is missing, the block stops after the
// functions.
void grantApplicationRole(Server &server) { server.command(kGrants); }

bool applicationRoleToMake(Server &server)
{
    // the functions missing, or the role (made since by the administrator) not granted them
    Result r = server.command(
        "SELECT pg_has_role(n.nspowner, 'USAGE') AND (to_regprocedure('kuvra.kdb_role_check(text, text)') IS NULL "
        "OR NOT EXISTS (SELECT 1 FROM pg_roles a WHERE a.rolname = left(current_database(), 59) || '_app' "
        "AND has_function_privilege(a.oid, to_regprocedure('kuvra.kdb_role_check(text, text)')::oid, 'EXECUTE'))) "
        "FROM pg_namespace n WHERE n.nspname = 'kuvra'");
    // No row comes back when schema kuvra does not exist, and that counts as nothing to make. The
    // boolean arrives as text, "t" for true.
    return r.rows() > 0 && r.text(0, 0) == QLatin1String("t");
}

void enableRoleOnServer(Server &server, const QString &role, bool hasPassword,
                        const std::function<QString(const QByteArray &salt)> &hash)
{
    Result r = server.command("SELECT found, salt, has_password FROM kuvra.kdb_role_salt($1)", {text(role)});
    if (r.rows() == 0 || r.text(0, 0) != QLatin1String("t"))
        throw DbError(1919, QStringLiteral("role '%1' does not exist").arg(role));
    // A role without a stored hash is accepted whether or not a password was given.
    if (r.text(0, 2) != QLatin1String("t")) return;
    if (hasPassword) {
        // The salt is stored as hex and the callback gets its raw bytes; what goes to the server
        // is the resulting hash, not the password.
        const QString given = hash(QByteArray::fromHex(r.text(0, 1).toLatin1()));
        Result ok = server.command("SELECT kuvra.kdb_role_check($1, $2)", {text(role), text(given)});
        if (ok.rows() > 0 && ok.text(0, 0) == QLatin1String("t")) return;
    }
    // A missing password and a wrong one both end here. A plain return is the acceptance: nothing
    // is switched on the server by this function.
    throw DbError(1979, QStringLiteral("missing or invalid password for role '%1'").arg(role));
}

}   // namespace kdb::pg
