// Row locks of many users on the server: the session a wait gave up on is the
// one that holds the row, and a deadlock reaches the user as a held record.
#include "iface/erro_sessao.h"
#include "platform/db/session.h"
#include "tests/server/pg_raw.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using servertest::Raw;

class ServerLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kdbtest::onServer())
            GTEST_SKIP() << "row locks of the server";
        at = kdbtest::newLocation();
        kdbtest::createAt(at);
        Raw(at).must(QStringLiteral(
            "INSERT INTO kuvra_fin.banco (codigo_banco, nome) VALUES (1, 'UM'), (2, 'DOIS'), (3, 'TRES')"));
        s = kdbtest::openAt(at, kdb::FolderCreation::Never);
    }
    QString at;
    std::unique_ptr<kdb::Session> s;
};

TEST_F(ServerLocks, AWaitGivenUpNamesTheSessionHoldingTheRowOnly)
{
    Raw other(at), holder(at);
    // another user's open work on another row, begun first
    other.must(QStringLiteral("BEGIN"));
    other.must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'OUTRO' WHERE codigo_banco = 1"));
    holder.must(QStringLiteral("BEGIN"));
    holder.must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'DONO' WHERE codigo_banco = 2"));
    s->setBusyTimeout(300);
    try {
        s->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'EU' WHERE CODIGO_BANCO = 2"));
        FAIL() << "not held";
    } catch (const kdb::DbError &e) {
        const std::string text = e.what();
        EXPECT_EQ(e.code(), 54) << text;
        EXPECT_NE(text.find("sessão " + std::to_string(holder.pid()) + " do servidor"), std::string::npos) << text;
        EXPECT_EQ(text.find("sessão " + std::to_string(other.pid()) + " "), std::string::npos) << text;
    }
    // the row of nobody's work is written at once
    EXPECT_EQ(s->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'EU' WHERE CODIGO_BANCO = 3")), 1);
}

TEST_F(ServerLocks, ADeadlockIsExplainedAsAHeldRecord)
{
    Raw other(at);
    // the other side waits longer before it looks for a deadlock: this session finds it
    other.must(QStringLiteral("SET deadlock_timeout = '30s'"));
    other.must(QStringLiteral("BEGIN"));
    other.must(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'OUTRO' WHERE codigo_banco = 1"));
    s->setBusyTimeout(20000);
    s->begin();
    s->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'EU' WHERE CODIGO_BANCO = 2"));
    other.send(QStringLiteral("UPDATE kuvra_fin.banco SET nome = 'OUTRO' WHERE codigo_banco = 2"));
    std::string text;
    try {
        s->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'EU' WHERE CODIGO_BANCO = 1"));
    } catch (const kdb::DbError &e) {
        text = e.what();
    }
    s->rollback();
    EXPECT_EQ(other.wait(), QString());
    ASSERT_EQ(text.rfind("ORA-00060", 0), 0u) << text;
    EXPECT_EQ(kuvra::mensagemSessao(QString::fromStdString(text)), QString::fromUtf8(kuvra::kRegistroEmUso));
    // the user's text of the suite's error routine, as the error window asks it
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT KUVRA.PKG_ERRO.MENSAGEM_ERRO(:T) FROM DUAL"),
                        {{QStringLiteral("T"), QString::fromStdString(text)}})
                  .toString(),
              QString::fromUtf8(kuvra::kRegistroEmUso));
}

}   // namespace
