// Faults of many users on one database, on both backends: a ROWID names its row
// for the row's life; one statement sees one state of the data while another
// user moves values; an update that writes no row holds no row.
#include "platform/db/session.h"
#include "tests/server/pg_raw.h"
#include "tests/support/test_backend.h"

#include <QDate>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using servertest::Raw;

// Every test gets a database of its own with clients 1 to 200 already committed, and an open
// session on it. The location is kept so that a test can open a second session on the same data.
class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        at = kdbtest::newLocation();
        kdbtest::createAt(at);
        s = kdbtest::openAt(at, kdb::FolderCreation::Never);
        // One transaction covers all the inserts; the commit is what lets other sessions see the
        // clients.
        s->begin();
        for (int i = 1; i <= kClientes; ++i)
            s->execute(QStringLiteral(
                           "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA) VALUES (:C, :N, 'F')"),
                       {{QStringLiteral("C"), i}, {QStringLiteral("N"), QStringLiteral("CLIENTE %1").arg(i)}});
        s->commit();
    }
    // What a VACUUM does underneath the session.
    void vacuum()
    {
        // On the server the command goes over a connection of its own; otherwise it runs on the
        // session's own SQLite handle. SQLite refuses VACUUM inside a transaction, so call this
        // with none open on the session.
        if (kdbtest::onServer())
            Raw(at).must(QStringLiteral("VACUUM kuvra_fin.cliente"));
        else
            ASSERT_EQ(sqlite3_exec(s->raw(), "VACUUM KUVRA_FIN", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    static constexpr int kClientes = 200;
    QString at;
    std::unique_ptr<kdb::Session> s;
};

// A physical address would not pass this test. PostgreSQL writes an updated row as a new version
// in another place, and SQLite's VACUUM may renumber the rowids of a table that has no integer
// primary key.
TEST_F(Faults, ARowidNamesItsRowAfterAnUpdateAVacuumAndInserts)
{
    const QVariant rowid = s->scalar(QStringLiteral("SELECT ROWID FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 100"));
    ASSERT_TRUE(rowid.isValid());
    s->execute(QStringLiteral("UPDATE KUVRA_FIN.CLIENTE SET NOME = 'RENOMEADO' WHERE CODIGO_CLIENTE = 100"));
    // The order counts: the update leaves an old version behind, the vacuum frees its space, and
    // the inserts that follow may then fill it with other rows.
    vacuum();
    s->begin();
    // Adds codes 201 to 600, clear of the fixture's 1 to 200.
    for (int i = kClientes + 1; i <= kClientes + 400; ++i)
        s->execute(QStringLiteral(
                       "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA) VALUES (:C, 'NOVO', 'J')"),
                   {{QStringLiteral("C"), i}});
    s->commit();
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT ROWID FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 100")), rowid);
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT CODIGO_CLIENTE FROM KUVRA_FIN.CLIENTE WHERE ROWID = :R"),
                        {{QStringLiteral("R"), rowid}})
                  .toLongLong(),
              100);
    // A count of 1 shows that the ROWID matches a single row; the name read back by code then
    // shows that this row is client 100.
    EXPECT_EQ(s->execute(QStringLiteral("UPDATE KUVRA_FIN.CLIENTE SET NOME = 'PELO ROWID' WHERE ROWID = :R"),
                         {{QStringLiteral("R"), rowid}}),
              1);
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT NOME FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 100")).toString(),
              QStringLiteral("PELO ROWID"));
}

// Another user moves 0.01 between two checks of a batch, again and again; every
// total of the batch read meanwhile is the one total there ever was.
TEST_F(Faults, AStatementsSumSeesOneStateOfTheDataWhileAnotherUserMovesValues)
{
    constexpr int kCheques = 60;
    s->begin();
    // Company, bank, branch, account and batch go in first, since the rows after them refer to
    // their codes.
    s->execute(QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')"));
    s->execute(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')"));
    s->execute(QStringLiteral("INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
                              "VALUES (1, 237, 123, 'CENTRO')"));
    s->execute(
        QStringLiteral("INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, "
                       "CODIGO_EMPRESA, NUMERO_CONTA, DIGITO, NOME, ATIVA) VALUES (1, 1, 1, 1234, 'X', 'C', 'S')"));
    s->execute(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, DATA, "
                              "SEQUENCIAL_CONTA_CORRENTE, SITUACAO) VALUES (1, 1, SYSDATE, 1, 'P')"));
    for (int i = 1; i <= kCheques; ++i) {
        s->execute(
            QStringLiteral("INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, VALOR, DATA, "
                           "VENCIMENTO) VALUES (:I, 1, 100, SYSDATE, SYSDATE)"),
            {{QStringLiteral("I"), i}});
        // The one bound value fills both places of :I, so item 1 points to cheque 1, item 2 to
        // cheque 2, and so on.
        s->execute(
            QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                           "SEQUENCIAL_CHEQUE_PRE) VALUES (:I, 1, :I)"),
            {{QStringLiteral("I"), i}});
    }
    s->commit();
    const QString total =
        QStringLiteral("SELECT SUM(CP.VALOR) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP "
                       "WHERE CI.ID_CUSTODIA_CHEQUE = 1 AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE");
    // Comparing doubles exactly works here because 60 cheques of 100 add up to 6000 in whole
    // numbers. The mover has not started yet.
    ASSERT_EQ(s->scalar(total).toDouble(), 100.0 * kCheques);

    // Each thread keeps to its own session: the mover uses other, and the reading loop uses s.
    auto other = kdbtest::openAt(at, kdb::FolderCreation::Never);
    // Long waits on both sides, so that a short clash over a lock is waited out instead of ending
    // the test with an error.
    other->setBusyTimeout(20000);
    s->setBusyTimeout(20000);
    std::atomic<bool> done{false};
    std::string moverFailure;
    std::thread mover([&] {
        try {
            // Even rounds move 0.01 from cheque 1 to cheque 60 and odd rounds move it back, so
            // after each pair of rounds, and after all 300, the values are where they began.
            for (int i = 0; i < 300; ++i) {
                // from the first check to the last and back
                const int from = i % 2 ? kCheques : 1, to = i % 2 ? 1 : kCheques;
                // Both updates share one transaction, so each commit leaves the total at 6000.00.
                // The 5999.99 between them exists only as uncommitted work.
                other->begin();
                other->execute(
                    QStringLiteral(
                        "UPDATE KUVRA_FIN.CHEQUE_PRE SET VALOR = VALOR - 0.01 WHERE SEQUENCIAL_CHEQUE_PRE = :I"),
                    {{QStringLiteral("I"), from}});
                other->execute(
                    QStringLiteral(
                        "UPDATE KUVRA_FIN.CHEQUE_PRE SET VALOR = VALOR + 0.01 WHERE SEQUENCIAL_CHEQUE_PRE = :I"),
                    {{QStringLiteral("I"), to}});
                other->commit();
            }
        } catch (const std::exception &e) {
            // An exception that left the thread's function would end the whole program, so its
            // text is kept. The main thread reads it only after join, so the string needs no lock.
            moverFailure = e.what();
        }
        // Set after a failure too; otherwise the reading loop would never stop.
        done = true;
    });
    int reads = 0, wrong = 0;
    QStringList seen;
    // The second condition guarantees one read even if the mover finishes before the loop starts.
    while (!done || reads == 0) {
        const double sum = s->scalar(total).toDouble();
        ++reads;
        // Compares whole cents, so tiny floating-point errors from 0.01 do not count as wrong. The
        // right total gives 600000; a move seen halfway would give 599999 or 600001.
        if (std::llround(sum * 100) != 100LL * 100 * kCheques) {
            ++wrong;
            // Keeps the first five wrong totals for the failure message, while wrong goes on
            // counting them all.
            if (seen.size() < 5)
                seen << QString::number(sum, 'f', 2);
        }
    }
    mover.join();
    EXPECT_EQ(moverFailure, "");
    EXPECT_EQ(wrong, 0) << wrong << " of " << reads << " totals never existed: " << seen.join(u' ').toStdString();
}

// The first session's transaction stays open while the second one writes, so a row lock taken by
// the empty update would still be in force and make that write wait.
TEST_F(Faults, AnUpdateOfNoRowsByLikeHoldsNoRowOfAnotherUser)
{
    if (!kdbtest::onServer())
        GTEST_SKIP() << "the embedded database has one write lock for the whole database";
    s->begin();
    // The fixture's names all begin with "CLIENTE", so the pattern matches none of them and the
    // count is 0.
    EXPECT_EQ(s->execute(QStringLiteral("UPDATE KUVRA_FIN.CLIENTE SET NOME = NOME WHERE NOME LIKE 'ZZZ%'")), 0);
    auto other = kdbtest::openAt(at, kdb::FolderCreation::Never);
    // Short compared with the 20000 of the test above: if the row were held, the write would soon
    // give up with an error.
    other->setBusyTimeout(500);
    std::string failure;
    qint64 written = 0;
    try {
        // Client 7 is one of the fixture's rows that the pattern did not match. An error is kept
        // as text, so the rollback below runs either way and the checks can then show the cause.
        written =
            other->execute(QStringLiteral("UPDATE KUVRA_FIN.CLIENTE SET NOME = 'OUTRO' WHERE CODIGO_CLIENTE = 7"));
    } catch (const kdb::DbError &e) {
        failure = e.what();
    }
    s->rollback();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(written, 1);
}

}   // namespace
