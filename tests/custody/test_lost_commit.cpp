// A connection to the server lost at the COMMIT of a sending or an import: the
// clerk is told what the server recorded, and the remittance file stays exactly
// when the batch is recorded as sent. A relay between the session and the
// server loses the COMMIT before the server gets it, or only its answer.
#include "suite/custody_cli.h"
#include "suite/custody_windows.h"
#include "tests/custody/custody_fixture.h"
#include "tests/server/pg_raw.h"
#include "tests/support/pg_relay.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace custody_test;
using kdbtest::PgRelay;

namespace {

// One row of the test table. What the relay loses decides the outcome: with LoseAnswer the server
// has already committed, so recorded is true; with LoseRequest the COMMIT never arrives, so
// recorded is false.
struct Case {
    const char *name;
    bool sending;   // a remittance, or an import
    PgRelay::AtCommit lose;
    bool recorded;   // what the server holds afterwards
    const char *said;   // in what the clerk reads
};

class LostCommit : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test body is not run, so relay and db stay null
        // without harm.
        if (!kdbtest::onServer())
            GTEST_SKIP() << "a connection to a server";
        at = kdbtest::newLocation();
        kdbtest::createAt(at);
        relay = std::make_unique<PgRelay>(at);
        // The session talks to the relay's address, while at remains the direct way to the same
        // server for the checks at the end.
        db = std::make_unique<Db>(kdbtest::openAt(relay->uri(), kdb::FolderCreation::Never));
        db->exec(QStringLiteral("UPDATE KUVRA_FIN.CONTA_CORRENTE SET RETORNO_CUSTODIA_CHEQUE = "
                                "'ex_retorno_custodia_cheque_bradesco'"));
        lote = db->addBatch();
        for (int i = 0; i < 3; ++i) {
            cheques.push_back(cmc7For(40 + i));
            db->addItem(lote, db->addCheck(cheques.back(), 10 + i, QDate(2024, 1, 5), QDate(2024, 3, 20)));
        }
    }

    QString at;
    std::unique_ptr<PgRelay> relay;
    // Declared after relay, so it is destroyed first and the session closes while the relay still
    // exists.
    std::unique_ptr<Db> db;
    QTemporaryDir dir;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    suite::Plugin plugin = directPlugin();
};

TEST_P(LostCommit, TheClerkIsToldWhatTheServerRecorded)
{
    const Case &c = GetParam();
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    const QString retorno = dir.filePath(QStringLiteral("retorno.ret"));
    QByteArray file = retornoHeader() + "\r\n";
    // The item number is left blank, so a detail line carries the magnetic line as the link to its
    // check.
    for (const QString &cheque : cheques)
        file += retornoDetail(cheque, "") + "\r\n";
    writeFile(retorno, file + retornoTrailer() + "\r\n");

    // Armed only now, after SetUp has stored the batch, so that the COMMIT lost belongs to the
    // command under test and not to the fixture.
    relay->atNextCommit(c.lose);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exit = c.sending
        ? suite::runRemessa(
            {"--lote", QString::number(lote), "--arquivo", target, "--data-envio", "2024-01-15 13:45:09"}, db->host,
            plugin)
        : suite::runRetorno({"--conta", QString::number(kConta), "--arquivo", retorno}, db->host, plugin);
    // The two streams are joined because the expected text may come on either of them.
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Proves that a COMMIT really was lost, and only one; otherwise a run that stopped earlier
    // would look like a case where nothing was recorded.
    EXPECT_EQ(relay->lost(), 1);
    // The exit code follows what the server holds, not the state of the connection: a COMMIT that
    // went through still gives 0 when its answer is lost.
    EXPECT_EQ(exit, c.recorded ? 0 : 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;

    // A separate connection that bypasses the relay, so the result does not depend on what the
    // session under test believes.
    servertest::Raw server(at);
    if (c.sending) {
        EXPECT_EQ(
            server.must(QStringLiteral("SELECT situacao FROM kuvra_fin.custodia_cheque WHERE id_custodia_cheque = $1"),
                        {QString::number(lote)}),
            QLatin1String(c.recorded ? "E" : "P"));
        // The file and the status must agree: status E with a file, or status P, as addBatch left
        // it, without one.
        EXPECT_EQ(QFile::exists(target), c.recorded);
    } else {
        // The import is all or nothing, so the count is 3 or 0. It needs no filter because SetUp
        // made a new location.
        EXPECT_EQ(server.must(QStringLiteral("SELECT count(*) FROM kuvra_fin.custodia_cheque_retorno_item")),
                  QLatin1String(c.recorded ? "3" : "0"));
    }
    // the session goes on over its new connection
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM")).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(SendingAndImport, LostCommit,
                         ::testing::Values(Case{"SendingAnswerLost", true, PgRelay::AtCommit::LoseAnswer, true,
                                                "Arquivo de remessa gravado"},
                                           Case{"SendingCommitLost", true, PgRelay::AtCommit::LoseRequest, false,
                                                "não foi registrado e o lote continua pendente; o arquivo de remessa"},
                                           Case{"ImportAnswerLost", false, PgRelay::AtCommit::LoseAnswer, true,
                                                "Itens importados: 3"},
                                           Case{"ImportCommitLost", false, PgRelay::AtCommit::LoseRequest, false,
                                                "a importação do arquivo não foi registrada: nenhum item foi gravado"}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}   // namespace
