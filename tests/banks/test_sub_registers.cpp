// The bank detail's sub-register editors and the additions beside them, opened
// from the bank detail as a user opens them, checked in the database afterwards.
#include "banks_fixture.h"

#include "banks/U_Banco_Cheque_Visualizar.h"
#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "banks/U_Banco_Extrato_Teste.h"
#include "banks/U_TipoCodBar.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace bankstest {

namespace {
const char *kContaMapeamentos = "SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE CODIGO_BANCO = 237";
}

TEST_F(Banks, StatementMappingAddedFromTheBankDetail)
{
    const int antes = value(QString::fromLatin1(kContaMapeamentos)).toInt();
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ExtratoBancario);
        whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>([](kuvra::TF_Banco_Detalhe_Extrato_Bancario *e) {
            EXPECT_TRUE(e->DBEdit1->hasFocus());
            QTest::keyClicks(e->DBEdit1, QStringLiteral("saque 24h"));
            QTest::mouseClick(e->B_Grava, Qt::LeftButton);
        });
        QTest::mouseClick(d->b_adiciona, Qt::LeftButton);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QString::fromLatin1(kContaMapeamentos)).toInt(), antes + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT FORMA_BUSCA_HIST_BANCARIO || '/' || ATUALIZA_EXTRATO FROM "
                                   "KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE HISTORICO_CORRESPONDENTE = 'SAQUE 24H'")),
              QStringLiteral("0/1"));
}

TEST_F(Banks, StatementTesterAddsTheMappingOfAnUnmatchedLine)
{
    const int antes = value(QString::fromLatin1(kContaMapeamentos)).toInt();
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ExtratoBancario);
        whenShown<kuvra::TF_Banco_Extrato_Teste>([&](kuvra::TF_Banco_Extrato_Teste *t) {
            ASSERT_TRUE(t->AbreArquivo(QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx")));
            const int semAntes = t->conferencia().semMapeamento;
            int linha = -1;
            for (int i = 0; i < t->Modelo->rowCount(); ++i)
                if (t->Modelo->linha(i).texto == QStringLiteral("SAQUE 24H ATM"))
                    linha = i;
            ASSERT_GE(linha, 0);
            t->Grid_Extrato->setCurrentIndex(t->Modelo->index(linha, 0));
            QString preenchido;
            whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>([&](kuvra::TF_Banco_Detalhe_Extrato_Bancario *e) {
                preenchido = e->DBEdit1->text();
                e->DBEdit3->setFocus();
                EXPECT_TRUE(QTest::qWaitFor([e] { return e->DBEdit3->hasFocus(); }, 2000));
                QTest::keyClicks(e->DBEdit3, QStringLiteral("202"));   // a debit code of the demo
                QTest::mouseClick(e->B_Grava, Qt::LeftButton);
            });
            QTest::mouseClick(t->B_AdicionarMapeamento, Qt::LeftButton);
            EXPECT_EQ(preenchido, QStringLiteral("SAQUE 24H ATM"));
            EXPECT_EQ(t->conferencia().semMapeamento, semAntes - 1);
            escape(t);
        });
        QTest::mouseClick(d->b_testaExtrato, Qt::LeftButton);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QString::fromLatin1(kContaMapeamentos)).toInt(), antes + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT CODIGO_HISTORICO_BANCARIO_DEB FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO "
                                   "WHERE HISTORICO_CORRESPONDENTE = 'SAQUE 24H ATM'")),
              QStringLiteral("202"));
}

TEST_F(Banks, CheckPreviewShowsTheRowAsItStandsAndSavesNothing)
{
    const QString antes = value(QStringLiteral("SELECT LARGURA FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237"));
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_Cheque);
        d->DBEdit13->setFocus();
        d->DBEdit13->selectAll();
        QTest::keyClicks(d->DBEdit13, QStringLiteral("96"));
        int largura = 0;
        whenShown<kuvra::TF_Banco_Cheque_Visualizar>([&](kuvra::TF_Banco_Cheque_Visualizar *p) {
            largura = p->layoutCheque().largura;
            escape(p);
        });
        QTest::mouseClick(d->b_visualizaCheque, Qt::LeftButton);
        EXPECT_EQ(largura, 96);
        answerBox(QMessageBox::No);   // leave without saving
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT LARGURA FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")), antes);
}

TEST_F(Banks, BarcodeTypeEditorOpensOnTheChosenType)
{
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_TipoCodBar);
        const QString escolhido = d->Q_TipoCodBar->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asString();
        QString mostrado;
        whenShown<kuvra::TF_TipoCodBar>([&](kuvra::TF_TipoCodBar *e) {
            mostrado = e->MainTable->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asString();
            EXPECT_GT(e->Q_Config_Boleto->recordCount(), 0);
            escape(e);
        });
        QTest::mouseClick(d->bt_ModificaTpCodBar, Qt::LeftButton);
        EXPECT_FALSE(escolhido.isEmpty());
        EXPECT_EQ(mostrado, escolhido);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

}  // namespace bankstest
