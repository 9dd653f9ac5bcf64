// What statements given to the session may reach: the suite's tables and functions,
// never the layer's own tables, SQLite's catalogue or functions outside the dialect;
// the role password kept out of the statement parser; block errors naming their table.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kdb;

namespace {

// Runs the statement and returns the error text, or an empty string when it went through. The
// empty result is what the allowed statements below are compared with. An exception of another
// type is not caught and fails the test.
std::string failure(Session &s, const QString &sql)
{
    try {
        s.execute(sql);
    } catch (const DbError &e) {
        return e.what();
    }
    return {};
}

// With a start position of 0, rfind looks for the prefix at the front and nowhere else.
bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// A value of the layer's own tables, read under the session.
QString raw(Session &s, const char *sql)
{
    // Goes to the connection directly and not through execute(), which would refuse the very
    // tables that have to be read here.
    sqlite3_stmt *st = nullptr;
    // The marker remains when the statement cannot be prepared, so that case differs from a
    // missing row or a null, which both give an empty text.
    QString v = QStringLiteral("<erro>");
    if (sqlite3_prepare_v2(s.raw(), sql, -1, &st, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(st);
        // The text belongs to the statement and is gone once that is finalized, so it is copied
        // into a QString first.
        v = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                             : QString();
    }
    // Also reached when preparing failed; the pointer is then null, which SQLite accepts as
    // nothing to do.
    sqlite3_finalize(st);
    return v;
}

const char *const kSecret = "S3GREDO9ABCDEFGHIJKLMNOPQRSTU";

TEST(Access, UserStatementsReachOnlyTheSuitesTablesAndFunctions)
{
    auto s = kdbtest::openSession();
    s->loadDemoData();
    s->setRolePassword("KUVRA_USER", kSecret);
    // Gives the clearing function something to clear. If one of the refused calls to it got
    // through, the count taken next would no longer match.
    s->execute("INSERT INTO KUVRA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
               "DESCRICAO_ERRO) "
               "VALUES (1, SYSDATE, 10, 'NF', '123', 'Pendente')");
    const int pending = s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE").toInt();
    // This hash, the sequence number and the version count are noted before the refused statements
    // run, because several of those try to change them.
    const QString hash = raw(*s, "SELECT PASSWORD_HASH FROM KUVRA.KDB_ROLE");
    const QString sequence =
        raw(*s, "SELECT LAST_NUMBER FROM KUVRA_FIN.KDB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_AGENCIA'");
    const QString versions = raw(*s, "SELECT COUNT(*) FROM KUVRA.KDB_SCHEMA_VERSION");

    const std::vector<std::pair<const char *, const char *>> refused = {
        {"SELECT * FROM KUVRA.KDB_ROLE", "ORA-00942"},
        {"select salt, password_hash from kuvra.kdb_role", "ORA-00942"},
        {"SELECT \"SALT\" FROM \"KUVRA\".\"KDB_ROLE\"", "ORA-00942"},
        {"SELECT COUNT(*) FROM KUVRA.KDB_ROLE", "ORA-00942"},
        {"SELECT NOME FROM KUVRA_FIN.BANCO WHERE EXISTS (SELECT 1 FROM KUVRA.KDB_ROLE)", "ORA-00942"},
        {"UPDATE KUVRA.KDB_ROLE SET PASSWORD_HASH = NULL", "ORA-00942"},
        {"BEGIN UPDATE KUVRA.KDB_ROLE SET SALT = NULL; END;", "ORA-00942"},
        {"DELETE FROM KUVRA.KDB_SCHEMA_VERSION", "ORA-00942"},
        {"INSERT INTO KUVRA_FIN.KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_NOVA')", "ORA-00942"},
        {"UPDATE KUVRA_FIN.KDB_SEQUENCE SET LAST_NUMBER = 0", "ORA-00942"},
        {"SELECT NAME, SQL FROM KUVRA.sqlite_master", "ORA-00942"},
        {"SELECT * FROM pragma_table_info('KDB_ROLE', 'KUVRA')", "ORA-00904"},
        // quoted names are calls like any other
        {"SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE WHERE \"kdb_zera_inconsistencia\"() IS NULL",
         "ORA-00904"},
        {"SELECT \"kdb_nextval\"('KUVRA_FIN', 'SQ_AGENCIA') FROM DUAL", "ORA-00904"},
        {"SELECT \"fts3_tokenizer\"('simple') FROM DUAL", "ORA-00904"},
        {"SELECT LENGTH(\"randomblob\"(5e8)) FROM DUAL", "ORA-00904"},
        {"SELECT \"load_extension\"('x') FROM DUAL", "ORA-00904"},
        {"SELECT kdb_zera_inconsistencia() FROM DUAL", "ORA-00904"},
        {"SELECT randomblob(10) FROM DUAL", "ORA-00904"},
    };
    for (const auto &[sql, code] : refused) {
        // A statement that runs gives an empty text, which does not start with the code, so an
        // accepted statement fails the check as well.
        const std::string err = failure(*s, sql);
        EXPECT_TRUE(startsWith(err, code)) << sql << "\n -> " << err;
    }
    // nothing of the above ran
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE").toInt(), pending);
    EXPECT_EQ(raw(*s, "SELECT PASSWORD_HASH FROM KUVRA.KDB_ROLE"), hash);
    EXPECT_EQ(raw(*s, "SELECT LAST_NUMBER FROM KUVRA_FIN.KDB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_AGENCIA'"), sequence);
    EXPECT_EQ(raw(*s, "SELECT COUNT(*) FROM KUVRA.KDB_SCHEMA_VERSION"), versions);
    // The updates above tried to blank the stored hash and salt. A wrong password must still be
    // turned down.
    EXPECT_TRUE(startsWith(failure(*s, "SET ROLE KUVRA_USER IDENTIFIED BY QUALQUERUMA"), "ORA-01979"));

    // what the suite's statements need still runs
    const char *const allowed[] = {
        "SELECT NVL(MAX(CODIGO_BANCO), 0) + 1 FROM KUVRA_FIN.BANCO WHERE UPPER(NOME) LIKE '%BRA%'",
        "SELECT \"NVL\"(NULL, 1) FROM DUAL",
        "SELECT KUVRA_FIN.SQ_AGENCIA.NEXTVAL SEQUENCIAL FROM DUAL",
        "SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'BANCO'",
        "UPDATE DUAL SET DUMMY = DUMMY",
        "SELECT NVL(kuvra.pkg_kuvra.get_NO_INSERT, 0) NO_INSERT, KUVRA.PKG_KUVRA.GET_EMPRESA FROM DUAL",
        "select kuvra.pkg_erro.mensagem_erro('ORA-00001: x') mensagem from dual",
        "BEGIN KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; DELETE "
        "KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;",
    };
    // The order matters for the next check: the last statement empties the pending table through
    // its package name, which is allowed although calling the underlying function directly is
    // refused above.
    for (const char *sql : allowed) EXPECT_EQ(failure(*s, sql), "") << sql;
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE").toInt(), 0);
    // The dictionary view has to return the real columns of the table. Running without an error
    // would not be enough, as an empty answer passes that too.
    EXPECT_GT(
        s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'BANCO'").toInt(),
        5);
    // The right password still opens the role after everything above.
    EXPECT_EQ(failure(*s, QStringLiteral("SET ROLE KUVRA_USER IDENTIFIED BY ") + kSecret), "");
}

// The password is taken as written after IDENTIFIED BY: never bind names, strings or
// comments, and never part of a message.
// However a statement names a table (CTE, subquery, view, block, cursor), it reaches
// neither the layer's own tables and columns nor the server's catalogue and functions.
TEST(Access, NoNameReachesTheLayersTablesOrTheServersCatalogue)
{
    auto s = kdbtest::openSession();
    s->setRolePassword("KUVRA_USER", kSecret);
    // The names of the server's catalogue must be refused with the same codes as the layer's own,
    // whichever database the tests run on. KDB_ROWID is a case of its own: the table may be read,
    // but this column of it is reported as an unknown name.
    const std::vector<std::pair<const char *, const char *>> refused = {
        {"WITH X AS (SELECT SALT FROM KUVRA.KDB_ROLE) SELECT * FROM X", "ORA-00900"},   // the dialect has no WITH
        {"SELECT * FROM (SELECT SALT FROM KUVRA.KDB_ROLE) R", "ORA-00942"},
        {"SELECT SALT FROM KUVRA_FIN.BANCO, KUVRA.KDB_ROLE", "ORA-00942"},
        {"DECLARE CURSOR C IS SELECT SALT FROM KUVRA.KDB_ROLE; V VARCHAR2(64); BEGIN OPEN C; FETCH C INTO V; CLOSE C; "
         "END;",
         "ORA-00942"},
        {"SELECT * FROM pg_catalog.pg_authid", "ORA-00942"},
        {"SELECT * FROM pg_class", "ORA-00942"},
        {"SELECT * FROM information_schema.tables", "ORA-00942"},
        {"SELECT * FROM kuvra_fin.kdb_schema_version", "ORA-00942"},
        {"SELECT KDB_ROWID FROM KUVRA_FIN.BANCO", "ORA-00904"},
        {"SELECT pg_read_file('/etc/passwd') FROM DUAL", "ORA-00904"},
        {"SELECT current_setting('data_directory') FROM DUAL", "ORA-00904"},
        {"SELECT version() FROM DUAL", "ORA-00904"},
    };
    for (const auto &[sql, code] : refused) {
        const std::string err = failure(*s, sql);
        EXPECT_TRUE(startsWith(err, code)) << sql << "\n -> " << err;
    }
}

TEST(Access, RolePasswordNeverReachesTheParser)
{
    auto s = kdbtest::openSession();
    // Each password holds something that the parser would otherwise act on: a colon that looks
    // like a bind name, a quote that opens a string, the start of either comment, and digits with
    // colons.
    for (const QString pw : {"AB:WRONGPART", "X'Y:Z", "A--B", "P/*Q", "12:34:56"}) {
        s->setRolePassword("KUVRA_USER", pw);
        const QString sql = "SET ROLE KUVRA_USER IDENTIFIED BY " + pw;
        // Checked at two levels, in the free function that finds bind names and in the prepared
        // statement, since both see the text.
        EXPECT_TRUE(parseBindNames(sql).isEmpty()) << pw.toStdString();
        auto st = s->prepare(sql);
        EXPECT_TRUE(st->paramNames().isEmpty()) << pw.toStdString();
        EXPECT_NO_THROW(st->step()) << pw.toStdString();
        EXPECT_EQ(s->enabledRole(), "KUVRA_USER");

        // The marker follows a colon, where a parser would take it for a bind name. Finding it in
        // a message later proves that part of the password has leaked.
        const QString wrong = "ERR:WRONGPART" + pw;
        // The second form has a comment in front, lower case and a closing semicolon. It must
        // still be recognised as the role statement, or its text would go to the parser.
        for (const QString &text : {"SET ROLE KUVRA_USER IDENTIFIED BY " + wrong,
                                    "  /* o papel */ set role kuvra_user identified by " + wrong + ";"}) {
            try {
                s->execute(text);
                // Records the failure and carries on, so that the remaining forms and passwords
                // are still tried.
                ADD_FAILURE() << "accepted " << text.toStdString();
            } catch (const DbError &e) {
                EXPECT_EQ(e.code(), 1979) << e.what();
                EXPECT_FALSE(e.message().contains("WRONGPART")) << e.what();
            }
        }
        // The direct call takes the same password with the role name in lower case, and its
        // refusal below must keep the password out of the message too.
        EXPECT_NO_THROW(s->enableRole("kuvra_user", pw));
        try {
            s->enableRole("KUVRA_USER", wrong);
            ADD_FAILURE() << "accepted " << wrong.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), 1979);
            EXPECT_FALSE(e.message().contains("WRONGPART")) << e.what();
        }
    }
}

TEST(Access, FailingBlockStatementNamesItsTable)
{
    auto s = kdbtest::openSession();
    // The cases need bank 237 to exist with agencies under it, and bank 12345 to be missing.
    s->loadDemoData();
    // The table is named in upper case with its schema even when the statement writes it in lower
    // case. In the second case the failing insert comes after a null statement, so the name has to
    // come from the statement that failed and not from the start of the block. A missing parent
    // names the table being written, a remaining child the table deleted from, and a duplicate key
    // also names the column.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"BEGIN INSERT INTO KUVRA_FIN.AGENCIA(SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (99999, "
         "12345, 1, 'X'); END;",
         "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
        {"begin null; insert into kuvra_fin.agencia (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) values "
         "(99999, 12345, 1, 'X'); end;",
         "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
        {"BEGIN UPDATE KUVRA_FIN.AGENCIA SET CODIGO_BANCO=12345 WHERE CODIGO_BANCO = 237; END;",
         "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
        {"BEGIN DELETE KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237; END;",
         "ORA-02292: integrity constraint (KUVRA_FIN.BANCO) violated - child record found"},
        {"BEGIN INSERT INTO KUVRA_FIN.BANCO(CODIGO_BANCO, NOME) VALUES (237, 'Outro'); END;",
         "ORA-00001: unique constraint (KUVRA_FIN.BANCO.CODIGO_BANCO) violated"},
    };
    // Compares the complete message, since the table name in the middle is what matters. The cases
    // share one session, and bank 237 must still be there for the last one, so the failed delete
    // must not have removed it.
    for (const auto &[sql, text] : cases) EXPECT_EQ(failure(*s, sql), text) << sql;
}

}   // namespace
