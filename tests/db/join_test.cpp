// Joins and correlated lookups: many lookups of one table in one statement give the
// rows each lookup alone gives, also when the key comes as text or the table changed
// between statements.

#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<kdb::Session> banksAndAgencies(int n)
{
    auto s = kdbtest::openSession();
    s->begin();
    for (int i = 1; i <= n; ++i) {
        s->execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (:c, :n)",
                   {{"c", i * 10}, {"n", QStringLiteral("Banco %1").arg(i)}});
        s->execute("INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (:s, "
                   ":c, 1, 'A')",
                   {{"s", i}, {"c", i * 10}});
    }
    s->commit();
    return s;
}

TEST(Joins, ManyLookupsGiveWhatEachLookupGives)
{
    auto s = banksAndAgencies(40);
    struct Case {
        const char *sql;
        qlonglong expected;
    } cases[] = {
        {"SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A, KUVRA_FIN.BANCO B WHERE B.CODIGO_BANCO = A.CODIGO_BANCO", 40},
        // the key as text, and with decimals
        {"SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A WHERE (SELECT B.NOME FROM KUVRA_FIN.BANCO B "
         "WHERE B.CODIGO_BANCO = A.CODIGO_BANCO || '') IS NOT NULL",
         40},
        {"SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A WHERE (SELECT B.NOME FROM KUVRA_FIN.BANCO B "
         "WHERE B.CODIGO_BANCO = A.CODIGO_BANCO / 2 * 2.0) IS NOT NULL",
         40},
        // keys that are not there
        {"SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A WHERE (SELECT B.NOME FROM KUVRA_FIN.BANCO B "
         "WHERE B.CODIGO_BANCO = A.CODIGO_BANCO + 1) IS NOT NULL",
         0},
        // a second equality the lookup does not index
        {"SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A, KUVRA_FIN.BANCO B WHERE B.CODIGO_BANCO = A.CODIGO_BANCO "
         "AND B.NOME = 'Banco 7'",
         1},
    };
    for (const Case &c : cases) EXPECT_EQ(s->scalar(c.sql).toLongLong(), c.expected) << c.sql;

    // the next statement sees what changed since
    s->execute("UPDATE KUVRA_FIN.BANCO SET NOME = 'Mudado' WHERE CODIGO_BANCO = 70");
    EXPECT_EQ(s->scalar(cases[4].sql).toLongLong(), 0);
    EXPECT_EQ(
        s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A, KUVRA_FIN.BANCO B WHERE B.CODIGO_BANCO = A.CODIGO_BANCO "
                  "AND B.NOME = 'Mudado'")
            .toLongLong(),
        1);
}

// A statement that writes while it reads a table many times sees its own writes.
TEST(Joins, AnUpdateThatLooksUpAnotherTableRowByRow)
{
    auto s = banksAndAgencies(30);
    EXPECT_EQ(s->execute("UPDATE KUVRA_FIN.AGENCIA SET NOME = (SELECT B.NOME FROM KUVRA_FIN.BANCO B "
                         "WHERE B.CODIGO_BANCO = AGENCIA.CODIGO_BANCO)"),
              30);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA A, KUVRA_FIN.BANCO B "
                        "WHERE B.CODIGO_BANCO = A.CODIGO_BANCO AND A.NOME = B.NOME")
                  .toLongLong(),
              30);
}

}   // namespace
