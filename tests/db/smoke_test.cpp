/*
 * Runs a chain of Oracle-style statements through one in-memory session; later checks rely on
 * state left by earlier ones, such as the sequence position and the company held by the package.
 */
#include "platform/db/session.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kdb;

TEST(DbSmoke, OpensAndQueriesDual)
{
    auto s = Session::openMemory();
    EXPECT_EQ(s->scalar("SELECT DUMMY FROM DUAL").toString(), "X");
    auto st = s->prepare("SELECT SYSDATE \"Data\" FROM DUAL");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnName(0), "Data");
    EXPECT_EQ(st->columnKind(0), ColumnKind::DateTime);
    EXPECT_TRUE(st->value(0).toDateTime().isValid());
    EXPECT_EQ(s->execute("UPDATE DUAL SET DUMMY = DUMMY"), 1);
    // The first NEXTVAL on the fresh session gives 1, and the unqualified name below must reach
    // the same sequence to give 2.
    EXPECT_EQ(s->scalar("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL SEQUENCIAL FROM DUAL").toLongLong(), 1);
    EXPECT_EQ(s->scalar("SELECT SQ_TIPO_CODBAR.NEXTVAL SEQUENCIAL FROM DUAL").toLongLong(), 2);
    s->execute("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;", {{"empresa", 7.0}});
    EXPECT_EQ(s->scalar("select KUVRA.PKG_KUVRA.Get_Empresa EMPRESA from dual").toLongLong(), 7);
    s->loadDemoData();
    // The rows come from loadDemoData(); (+) keeps banks without an account in the count.
    auto b = s->prepare("SELECT * FROM (/*PRG# 3466*/ SELECT B.CODIGO_BANCO, B.NOME, C.NUMERO_CONTA, C.NOME NOME_CONTA_CORRENTE "
                        "FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C "
                        "WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE ORDER BY B.CODIGO_BANCO)");
    int n = 0;
    while (b->step()) ++n;
    EXPECT_GT(n, 3);
    std::printf("%s\n", qPrintable(b->translatedSql()));
}
