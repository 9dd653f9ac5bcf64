// An existing folder is migrated step by step and keeps its data. This test
// program carries one extra migration step for KUVRA (migration.qrc).
#include "platform/db/session.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

using namespace kdb;

namespace {

// The layer's own tables, read under it (statements given to the session may not).
int rawInt(Session &s, const char *sql)
{
    // The statement is read straight from SQLite on the session's own connection, so the session's
    // SQL layer has no part in it. One integer, the first column of the first row, is the whole
    // result.
    sqlite3_stmt *st = nullptr;
    // A prepare that fails and a query without a row both leave -1, which equals none of the
    // versions, counts and ids expected below, so a table that is not there shows as a failed
    // comparison.
    int v = -1;
    if (sqlite3_prepare_v2(s.raw(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    // st is still null when the prepare failed; sqlite3_finalize takes a null as a no-op.
    sqlite3_finalize(st);
    return v;
}

}   // namespace

TEST(Migration, OldFolderIsMigratedNotRecreated)
{
    // The directory outlives both sessions and is removed when the test ends. The inner block
    // drops the first session before the same path is opened again.
    QTemporaryDir dir;
    {
        auto s = Session::openFolder(dir.path());
        EXPECT_EQ(rawInt(*s, "SELECT MAX(VERSION) FROM KUVRA.KDB_SCHEMA_VERSION"), 3);
        EXPECT_EQ(rawInt(*s, "SELECT MAX(VERSION) FROM KUVRA_FIN.KDB_SCHEMA_VERSION"), 3);
        // The session's own number is 1 while both version tables read 3: it is not the highest
        // step applied to a schema.
        EXPECT_EQ(s->schemaVersion(), 1);
        EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'USUARIO_DIREITO' AND COLUMN_NAME "
                            "= 'OBSERVACAO'")
                      .toInt(),
                  1);
        // make it a folder written before the step (the session's temporary
        // triggers on the table name the column: they go first)
        for (int left = 50; left > 0
             && rawInt(*s,
                       "SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' "
                       "AND upper(tbl_name) = 'USUARIO_DIREITO'")
                 > 0;
             --left) {
            // One trigger goes per pass, and the count is taken anew before the next. The limit of
            // 50 passes stops the loop if the count never falls to 0.
            sqlite3_stmt *st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(s->raw(),
                                         "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' "
                                         "AND upper(tbl_name) = 'USUARIO_DIREITO'",
                                         -1, &st, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            // The name is copied into a string here because the pointer from sqlite3_column_text
            // is dead once the statement is finalized. The quotes keep the name usable whatever
            // characters it has.
            const std::string drop =
                "DROP TRIGGER temp.\"" + std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + "\"";
            sqlite3_finalize(st);
            ASSERT_EQ(sqlite3_exec(s->raw(), drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The version row goes together with the column and the table: while it said 3, the folder
        // would pass for one already migrated.
        ASSERT_EQ(sqlite3_exec(s->raw(),
                               "ALTER TABLE KUVRA.USUARIO_DIREITO DROP COLUMN OBSERVACAO;"
                               "DROP TABLE KUVRA.KDB_MIGRACAO_TESTE;"
                               "DELETE FROM KUVRA.KDB_SCHEMA_VERSION WHERE VERSION = 3;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Rows are written in the old shape, one in the table the step alters and one in another
        // schema, to be found again after the second open.
        s->setRights("ANA", true, true, false);
        s->execute("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um')");
    }
    auto s = Session::openFolder(dir.path());
    EXPECT_EQ(rawInt(*s, "SELECT MAX(VERSION) FROM KUVRA.KDB_SCHEMA_VERSION"), 3);
    EXPECT_EQ(s->scalar("SELECT NO_UPDATE FROM KUVRA.USUARIO_DIREITO WHERE USUARIO = 'ANA'").toInt(), 1);
    // ANA's row was written without the column, so a null here shows the column added around the
    // old row.
    EXPECT_TRUE(s->scalar("SELECT OBSERVACAO FROM KUVRA.USUARIO_DIREITO WHERE USUARIO = 'ANA'").isNull());
    EXPECT_EQ(s->scalar("SELECT RAZAO_SOCIAL FROM KUVRA_FIS.EMPRESA").toString(), "Um");
    // The table was dropped above, so reading 2 from it means the step ran again; without the
    // table rawInt would give -1.
    EXPECT_EQ(rawInt(*s, "SELECT ID FROM KUVRA.KDB_MIGRACAO_TESTE"), 2);
}

// A folder whose customers' tax numbers are digits only takes alphanumeric CNPJs
// once migrated; its rows stay, and the shape is still kept.
TEST(Migration, TaxNumbersTakeAlphanumericCnpjs)
{
    QTemporaryDir dir;
    // Fourteen characters: the first twelve, 12ABC34501DE, may be digits or capitals, and the last
    // two, 35, must be digits.
    const char *const alnum = "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) VALUES (2, "
                              "'Dois', 'J', '12ABC34501DE35')";
    {
        // The constraint is cut out of the stored CREATE TABLE text. Giving schema_version another
        // value makes SQLite read the schema again, so this connection too applies the shortened
        // check. With the version rows from 2 on removed, those steps are due at the next open.
        auto s = Session::openFolder(dir.path());
        // make it a folder written before the step
        ASSERT_EQ(
            sqlite3_exec(
                s->raw(),
                "PRAGMA writable_schema = ON;"
                "UPDATE KUVRA_FIN.sqlite_master SET sql = replace(sql, ' OR CGC GLOB ''[0-9A-Z][0-9A-Z]"
                "[0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9][0-9]''', '') "
                "WHERE name = 'CLIENTE';"
                "PRAGMA KUVRA_FIN.schema_version = 900;"
                "PRAGMA writable_schema = OFF;"
                "DROP INDEX KUVRA_FIN.IX_CLIENTE_NOME; DROP INDEX KUVRA_FIN.IX_BANCO_NOME;"
                "DROP INDEX KUVRA_FIN.IX_AGENCIA_NOME;"
                "DELETE FROM KUVRA_FIN.KDB_SCHEMA_VERSION WHERE VERSION >= 2;",
                nullptr, nullptr, nullptr),
            SQLITE_OK)
            << sqlite3_errmsg(s->raw());
        s->execute("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) VALUES (1, 'Um', 'J', "
                   "'12345678000195')");
        // The old check has to refuse the number first, or its acceptance after the second open
        // would prove nothing.
        EXPECT_THROW(s->execute(alnum), DbError);
    }
    auto s = Session::openFolder(dir.path());
    EXPECT_EQ(rawInt(*s, "SELECT MAX(VERSION) FROM KUVRA_FIN.KDB_SCHEMA_VERSION"), 3);
    EXPECT_EQ(s->scalar("SELECT CGC FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 1").toString(), "12345678000195");
    EXPECT_NO_THROW(s->execute(alnum));
    // Each number breaks the shape in one way: small letters, a letter in the last place, a point
    // among the first twelve characters.
    for (const char *cgc : {"12abc34501de35", "12ABC34501DE3A", "12ABC.4501DE35"}) {
        try {
            s->execute(
                "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) VALUES (3, 'Tres', 'J', :CGC)",
                {{"CGC", QString::fromLatin1(cgc)}});
            ADD_FAILURE() << cgc << " accepted";
        } catch (const DbError &e) {
            // Code 2290 is the failed check; a refusal for another reason, such as a duplicate
            // key, would carry another code and fail here.
            EXPECT_EQ(e.code(), 2290) << cgc;
        }
    }
    // The step ran once.
    EXPECT_EQ(rawInt(*s, "SELECT COUNT(*) FROM KUVRA_FIN.KDB_SCHEMA_VERSION WHERE VERSION = 2"), 1);
}
