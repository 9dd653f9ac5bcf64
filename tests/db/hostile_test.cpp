// Statements a user or an attacker may type (the filter window passes any
// criterion): each gets an ORA error and leaves the session working, whatever
// the way a protected table is named and however deep or large the input.
#include "db_helpers.h"

#include <gtest/gtest.h>

using namespace kdb;

namespace {

bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

QString repeated(const QString &piece, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

struct Hostile {
    QString sql;
    const char *code;
};

void expectRefused(Session &s, const std::vector<Hostile> &cases)
{
    for (const Hostile &c : cases) {
        const std::string err = dbtest::failure(s, c.sql);
        EXPECT_TRUE(startsWith(err, c.code)) << c.sql.left(300).toStdString() << "\n -> " << err;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM DUAL").toInt(), 1) << c.sql.left(300).toStdString();
    }
}

const char *const kRole = "KUVRA.KDB_ROLE";

// Every way a statement can name a table: the layer's own tables and SQLite's
// catalogue stay out of reach through each of them.
TEST(Hostile, ProtectedTablesStayOutOfReachHoweverNamed)
{
    auto s = dbtest::demo();
    const QString role = QString::fromLatin1(kRole);
    const QString filterHead =
        QStringLiteral("SELECT * FROM ( SELECT CODIGO_BANCO, NOME FROM KUVRA_FIN.BANCO) X where ");
    const std::vector<Hostile> cases = {
        {"SELECT * FROM (WITH X AS (SELECT ROLE_NAME, SALT, PASSWORD_HASH FROM " + role + ") SELECT * FROM X)",
         "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT * FROM KUVRA_FIN.BANCO), Y AS (SELECT SALT FROM " + role
             + ") SELECT * FROM Y)",
         "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT * FROM (WITH Y AS (SELECT SALT FROM " + role
             + ") SELECT * FROM Y)) SELECT * FROM X)",
         "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT LAST_NUMBER FROM KUVRA_FIN.KDB_SEQUENCE) SELECT * FROM X)", "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT SQL FROM KUVRA.sqlite_master) SELECT * FROM X)", "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT * FROM pragma_table_info('KDB_ROLE', 'KUVRA')) SELECT * FROM X)",
         "ORA-00904"},
        {"SELECT * FROM (SELECT * FROM (SELECT SALT FROM " + role + ") A) B", "ORA-00942"},
        {"SELECT (SELECT MAX(SALT) FROM " + role + ") FROM DUAL", "ORA-00942"},
        {"SELECT * FROM (WITH X AS (SELECT upper(zeroblob(10)) Z FROM DUAL) SELECT * FROM X)", "ORA-00904"},
        // the dictionary view reads the catalogue; a query named as the view may not
        {"SELECT * FROM (WITH ALL_TAB_COLUMNS AS (SELECT name, type FROM KUVRA.sqlite_master) SELECT * FROM "
         "ALL_TAB_COLUMNS)",
         "ORA-00900"},
        {"SELECT * FROM (WITH all_tab_columns (a) AS (SELECT name FROM KUVRA.sqlite_master) SELECT * FROM "
         "all_tab_columns)",
         "ORA-00900"},
        // INSERT ... SELECT, blocks, cursors
        {"INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) SELECT 901, X.SALT FROM (WITH X AS (SELECT SALT FROM " + role
             + ") SELECT * FROM X) X",
         "ORA-00942"},
        {"BEGIN INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) SELECT 902, SALT FROM (WITH X AS (SELECT SALT FROM "
             + role + ") SELECT * FROM X); END;",
         "ORA-00942"},
        {"DECLARE v VARCHAR2(100); BEGIN SELECT SALT INTO v FROM (WITH X AS (SELECT SALT FROM " + role
             + ") SELECT * FROM X); END;",
         "ORA-00942"},
        {"DECLARE CURSOR c IS SELECT * FROM (WITH X AS (SELECT SALT FROM " + role
             + ") SELECT * FROM X); v VARCHAR2(100); BEGIN OPEN c; FETCH c INTO v; CLOSE c; END;",
         "ORA-00942"},
        {"BEGIN FOR r IN (SELECT * FROM (WITH X AS (SELECT SALT FROM " + role
             + ") SELECT * FROM X)) LOOP NULL; END LOOP; END;",
         "ORA-00942"},
        {"BEGIN UPDATE KUVRA_FIN.BANCO SET NOME = (SELECT * FROM (WITH X AS (SELECT MAX(SALT) FROM " + role
             + ") SELECT * FROM X)); END;",
         "ORA-00942"},
        // the filter window's criterion, a yes/no test
        {filterHead + "((SELECT COUNT(*) FROM (WITH X AS (SELECT SALT FROM " + role
             + ") SELECT * FROM X WHERE SALT LIKE 'a%')) > 0) and 1 = 0",
         "ORA-00942"},
        {filterHead
             + "(EXISTS (SELECT 1 FROM (WITH X AS (SELECT * FROM KUVRA_FIN.KDB_SEQUENCE) SELECT * FROM X))) and 1 = 0",
         "ORA-00942"},
    };
    expectRefused(*s, cases);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO IN (901, 902)").toInt(), 0);

    // what the suite writes still runs: its views, the dictionary, WITH over its tables
    for (const char *sql :
         {"SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'BANCO'",
          "SELECT COUNT(*) FROM (SELECT * FROM ALL_TAB_COLUMNS) A WHERE A.TABLE_NAME = 'BANCO'",
          "SELECT COUNT(*) FROM (WITH X AS (SELECT * FROM ALL_TAB_COLUMNS) SELECT * FROM X WHERE TABLE_NAME = 'BANCO')",
          "SELECT COUNT(*) FROM KUVRA_FIN.V_CONFIG_BOLETO"})
        EXPECT_EQ(dbtest::failure(*s, sql), "") << sql;
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM (WITH X AS (SELECT * FROM ALL_TAB_COLUMNS) SELECT * FROM X WHERE "
                        "TABLE_NAME = 'BANCO')")
                  .toInt(),
              5);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME LIKE 'KDB%'").toInt(), 0);
}

// Input that once ended the process: deep nesting, statements the block compiler
// read again and again, extreme arguments.
TEST(Hostile, DeepOrExtremeInputGetsAnErrorNotACrash)
{
    auto s = dbtest::demo();
    const std::vector<Hostile> cases = {
        {"BEGIN FOO RAISE; END;", "ORA-06550"},
        {"BEGIN NULL RAISE_APPLICATION_ERROR(-20001, 'x'); END;", "ORA-06550"},
        {"DECLARE v NUMBER; BEGIN v := 1; KUVRA.PKG_KUVRA.SET_EMPRESA(1) RAISE_APPLICATION_ERROR(-20001, 'x'); END;",
         "ORA-06550"},
        {"SELECT " + repeated("(", 20000) + "1" + repeated(")", 20000) + " FROM DUAL", "ORA-03001"},
        {"SELECT * FROM KUVRA_FIN.BANCO WHERE " + repeated("(", 20000) + "1 = 1" + repeated(")", 20000), "ORA-03001"},
        {repeated("BEGIN ", 7000) + "NULL;" + repeated(" END;", 7000), "ORA-06550"},
        {"DECLARE v NUMBER := 0; BEGIN " + repeated("IF v = 0 THEN ", 5000) + "NULL;" + repeated(" END IF;", 5000)
             + " END;",
         "ORA-06550"},
    };
    expectRefused(*s, cases);
    // nesting a person writes still runs
    EXPECT_EQ(s->scalar("SELECT " + repeated("(", 50) + "1" + repeated(")", 50) + " FROM DUAL").toInt(), 1);
    EXPECT_EQ(dbtest::failure(*s, repeated("BEGIN ", 30) + "NULL;" + repeated(" END;", 30)), "");
}

}   // namespace

// Numbers and dates at the edges: the right value or the server's error, never a
// wrong value nor a text of unbounded size.
TEST(Hostile, EdgeValuesAreRightOrAnError)
{
    auto s = dbtest::demo();
    const std::vector<std::pair<QString, QVariant>> values = {
        {"SELECT 2/3e33 FROM DUAL", 2.0 / 3e33},
        {"SELECT 1/3 FROM DUAL", 1.0 / 3},
        {"SELECT 1e20/7e19 FROM DUAL", 1e20 / 7e19},
        {"SELECT AVG(X) FROM (SELECT 1e20 X FROM DUAL UNION ALL SELECT 1/3 FROM DUAL)", 5e19},
        {"SELECT TO_CHAR(1.5, 'FM9999999999999999999999999999999999999999.0000000000000000000000000000000000000000') "
         "FROM DUAL",
         "1." + QString(40, u'0').replace(0, 1, u'5')},
        {"SELECT TO_CHAR(123, 'FM9999999999999999999999999999999999999999999999') FROM DUAL", "123"},
        {"SELECT ROUND(1.5, 1e10) FROM DUAL", 1.5},
        {"SELECT ROUND(15, -1e10) FROM DUAL", 0},
        {"SELECT TRUNC(1.25, 1e300) FROM DUAL", 1.25},
        {"SELECT ROUND(1.25, -1e300) FROM DUAL", 0},
        {"SELECT SUBSTR('abc', 1e300) FROM DUAL", QVariant()},
        {"SELECT INSTR('abcb', 'b', -1e300) FROM DUAL", 0},
        {"SELECT LENGTH(RPAD('x', 1000, 'y')) FROM DUAL", 1000},
        {"SELECT TO_CHAR(ADD_MONTHS(TO_DATE('2024-01-31', 'YYYY-MM-DD'), 1), 'YYYY-MM-DD') FROM DUAL", "2024-02-29"},
    };
    for (const auto &[sql, want] : values) {
        QVariant got;
        try {
            got = s->scalar(sql);
        } catch (const DbError &e) {
            ADD_FAILURE() << sql.toStdString() << " -> " << e.what();
            continue;
        }
        if (want.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << sql.toStdString();
        else if (want.isNull())
            EXPECT_TRUE(got.isNull()) << sql.toStdString() << " -> " << got.toString().toStdString();
        else
            EXPECT_EQ(got.toString(), want.toString()) << sql.toStdString();
    }
    const std::vector<Hostile> refused = {
        {"BEGIN FOR i IN 1 .. 1e19 LOOP NULL; END LOOP; END;", "ORA-01426"},
        {"BEGIN FOR i IN REVERSE -1e10 .. 1 LOOP NULL; END LOOP; END;", "ORA-01426"},
        {"SELECT ADD_MONTHS(SYSDATE, 1e10) FROM DUAL", "ORA-01841"},
        {"SELECT ADD_MONTHS(SYSDATE, -1e10) FROM DUAL", "ORA-01841"},
        {"SELECT SYSDATE + 1e10 FROM DUAL", "ORA-01841"},
        {"SELECT SYSDATE - 9e6 FROM DUAL", "ORA-01841"},
        {"SELECT TO_NUMBER('inf') FROM DUAL", "ORA-01722"},
        {"SELECT TO_NUMBER('-Infinity') FROM DUAL", "ORA-01722"},
        {"SELECT TO_NUMBER('nan') FROM DUAL", "ORA-01722"},
        {"SELECT 'inf' + 1 FROM DUAL", "ORA-01722"},
        {"SELECT 1e125 * 1e125 FROM DUAL", "ORA-01426"},
        {"SELECT 1e300 * 1e300 FROM DUAL", "ORA-01426"},
        {"SELECT RPAD('x', 200000000) FROM DUAL", "ORA-06502"},
        {"SELECT LPAD('x', 2000000000) FROM DUAL", "ORA-06502"},
        {"SELECT LPAD('x', 1e300, 'y') FROM DUAL", "ORA-06502"},
        {"SELECT LENGTH(REPLACE(RPAD('x', 100000, 'x'), 'x', RPAD('y', 100, 'y'))) FROM DUAL", "ORA-06502"},
        {"SELECT LENGTH(RPAD('x', 600000, 'x') || RPAD('x', 600000, 'x')) FROM DUAL", "ORA-06502"},
        {"SELECT TO_CHAR(1, RPAD('9', 2000000, '9')) FROM DUAL", "ORA-06502"},
    };
    expectRefused(*s, refused);
}

// Work without end stops at the session's bound or at a cancel, with ORA-01013,
// and the session goes on.
TEST(Hostile, EndlessWorkStopsAtItsBoundOrACancel)
{
    auto s = dbtest::demo();
    s->setStatementTimeLimit(300);
    const QString cross = QStringLiteral(
        "SELECT COUNT(*) FROM ALL_TAB_COLUMNS A, ALL_TAB_COLUMNS B, ALL_TAB_COLUMNS C, ALL_TAB_COLUMNS D");
    const std::vector<Hostile> endless = {
        {"BEGIN LOOP NULL; END LOOP; END;", "ORA-01013"},
        {"DECLARE n NUMBER := 0; BEGIN WHILE n >= 0 LOOP n := n + 1; END LOOP; END;", "ORA-01013"},
        {cross, "ORA-01013"},
        {"BEGIN UPDATE KUVRA_FIN.BANCO SET NOME = NOME WHERE 0 < (" + cross + "); END;", "ORA-01013"},
    };
    expectRefused(*s, endless);

    // a cancel asked while the work runs (as a window's button does)
    s->setStatementTimeLimit(0);
    int turns = 0;
    s->setProgressCallback([&] {
        if (++turns % 50 == 0) s->cancel();
    });
    expectRefused(*s, {{"BEGIN LOOP NULL; END LOOP; END;", "ORA-01013"}, {cross, "ORA-01013"}});
    s->setProgressCallback({});
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt() > 0, true);

    // while the callback runs (a window processing its events) nothing new starts on
    // the session; a failing callback cancels the work instead of unwinding the engine
    QString refused;
    s->setProgressCallback([&] {
        try {
            s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO");
        } catch (const DbError &e) {
            refused = e.message();
        }
        throw std::runtime_error("callback failed");
    });
    expectRefused(*s, {{"BEGIN LOOP NULL; END LOOP; END;", "ORA-01013"}, {cross, "ORA-01013"}});
    s->setProgressCallback({});
    EXPECT_TRUE(refused.startsWith("ORA-03127")) << refused.toStdString();
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt() > 0, true);

    // a cursor keeps its rows: a bounded number of them
    expectRefused(*s,
                  {{"DECLARE CURSOR c IS SELECT A.*, B.* FROM ALL_TAB_COLUMNS A, ALL_TAB_COLUMNS B, ALL_TAB_COLUMNS C; "
                    "BEGIN OPEN c; CLOSE c; END;",
                    "ORA-06500"}});
}

// A password with an '@' not written as %40: no piece of it in any message.
TEST(Hostile, PasswordWithAtSignNeverShows)
{
    for (const QString uri :
         {"postgresql://kuvra:S3GR@EDO@localhost:1/kuvra", "postgres://kuvra:S3GR@EDO@/kuvra?host=/tmp",
          "postgresql://kuvra:PA@SS:WO@RD@127.0.0.1/kuvra"}) {
        const QString shown = Session::displayLocation(uri);
        EXPECT_FALSE(shown.contains("S3GR") || shown.contains("EDO") || shown.contains("PA") || shown.contains("WO"))
            << shown.toStdString();
        try {
            Session::openServer(uri);
            ADD_FAILURE() << "opened " << uri.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), 12154) << e.what();
            for (const char *piece : {"S3GR", "EDO", "PA", "SS:", "WO", "RD"})
                EXPECT_FALSE(e.message().contains(piece)) << e.what();
        }
    }
    EXPECT_EQ(Session::displayLocation("postgresql://kuvra:segredo@localhost/kuvra"),
              "postgresql://kuvra@localhost/kuvra");
}
