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
#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace bankstest {

namespace {
// Each mapping test reads this count before and after its work and compares the two, so mappings
// already in the demo data do not matter.
const char *kContaMapeamentos = "SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE CODIGO_BANCO = 237";
}

// A barcode type still used by a title's modality: the database refuses its
// delete, and its slip fields stay with it.
TEST_F(Banks, RefusedBarcodeTypeDeleteKeepsItsFields)
{
    // The slip fields of type 3, counted at both ends of the test.
    const QString campos = QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = 3");
    const int antes = count(campos);
    // With no fields to begin with, the last check would compare 0 with 0 and prove nothing.
    ASSERT_GT(antes, 0);
    // This row is what makes Oracle refuse the delete: it refers to type 3, and ORA-02292 means
    // that child records still exist. It goes in before the bank is opened, so the reference is
    // there when the user tries.
    session->execute(
        QStringLiteral("INSERT INTO KUVRA_FIN.TITULO_PAGAR_MODALIDADE (ID_TITULO_PAGAR_MODALIDADE, ID_TIPO_CODBAR) "
                       "VALUES (9001, 3)"));
    openList();
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_TipoCodBar);
        kdata::Query *t = d->Q_TipoCodBar;
        // The loop has no step of its own; next() in the body moves the dataset until it stands on
        // type 3, the row that the delete button is then expected to act on.
        for (t->first(); !t->eof() && t->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger() != 3;)
            t->next();
        // the fields, then the type: both answered Yes, one after the other
        fwtest::whenModal<QMessageBox>([](QMessageBox *m) {
            // The box blocks the click that opened it, so its answer comes from this handler, set
            // up before that click.
            QTest::mouseClick(m->button(QMessageBox::Yes), Qt::LeftButton);
            // Queued rather than called at once: the wait for the second question starts after
            // this handler has returned, when the first box has already had its Yes.
            QTimer::singleShot(0, [] { answerBox(QMessageBox::Yes); });
        });
        QTest::mouseClick(d->bt_ExcluirTpCodBar, Qt::LeftButton);
        // Runs the event loop for a moment so that queued work, such as the timer above, is done
        // before the row is checked.
        QTest::qWait(50);
        // After the refusal the dataset must still stand on type 3, not on a neighbour as after a
        // real delete.
        EXPECT_EQ(t->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger(), 3);
        escape(d);
    });
    // One failure exactly, the refused delete. It is an ASSERT because first() must not be called
    // on an empty list.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QLatin1String("ORA-02292"))) << failures.first().toStdString();
    // Both counts come from the database, not from the window. The type is still there, and so are
    // its fields, although the user had agreed to delete them first.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = 3")), 1);
    EXPECT_EQ(count(campos), antes);
}

// Adds a mapping with nothing but its text typed in, then checks the new row, including the
// columns that the user never touched.
TEST_F(Banks, StatementMappingAddedFromTheBankDetail)
{
    const int antes = value(QString::fromLatin1(kContaMapeamentos)).toInt();
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ExtratoBancario);
        // Set up before the click on b_adiciona, since the editor is filled and saved from inside
        // this handler while it is on screen.
        whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>([](kuvra::TF_Banco_Detalhe_Extrato_Bancario *e) {
            // The text field has the focus on opening, so the user can type at once.
            EXPECT_TRUE(e->DBEdit1->hasFocus());
            QTest::keyClicks(e->DBEdit1, QStringLiteral("saque 24h"));
            QTest::mouseClick(e->B_Grava, Qt::LeftButton);
        });
        QTest::mouseClick(d->b_adiciona, Qt::LeftButton);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QString::fromLatin1(kContaMapeamentos)).toInt(), antes + 1);
    // The text was typed as "saque 24h" but is looked up as 'SAQUE 24H', so the query finds it
    // only if it was stored in upper case. The 0 and the 1 are what a new mapping gets without any
    // input in the editor.
    EXPECT_EQ(
        value(QStringLiteral("SELECT FORMA_BUSCA_HIST_BANCARIO || '/' || ATUALIZA_EXTRATO FROM "
                             "KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE HISTORICO_CORRESPONDENTE = 'SAQUE 24H'")),
        QStringLiteral("0/1"));
}

// Three windows deep: the bank detail opens the tester, and the tester opens the mapping editor.
// Each handler is set up just before the click that opens its window, and values needed later are
// copied out to the enclosing scope.
TEST_F(Banks, StatementTesterAddsTheMappingOfAnUnmatchedLine)
{
    const int antes = value(QString::fromLatin1(kContaMapeamentos)).toInt();
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ExtratoBancario);
        whenShown<kuvra::TF_Banco_Extrato_Teste>([&](kuvra::TF_Banco_Extrato_Teste *t) {
            ASSERT_TRUE(t->AbreArquivo(QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx")));
            // Taken after the file is loaded and before the mapping exists, as the base for the
            // drop of one checked below.
            const int semAntes = t->conferencia().semMapeamento;
            // Stays at -1 when the sample has no such line, which the ASSERT after the loop
            // catches before the row is used as an index.
            int linha = -1;
            for (int i = 0; i < t->Modelo->rowCount(); ++i)
                if (t->Modelo->linha(i).texto == QStringLiteral("SAQUE 24H ATM"))
                    linha = i;
            ASSERT_GE(linha, 0);
            // The mapping is added for the current row of the grid, so the unmatched line has to
            // be chosen before the button is clicked.
            t->Grid_Extrato->setCurrentIndex(t->Modelo->index(linha, 0));
            QString preenchido;
            whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>([&](kuvra::TF_Banco_Detalhe_Extrato_Bancario *e) {
                // Read before anything is typed, so it holds what the tester itself put in the
                // field.
                preenchido = e->DBEdit1->text();
                e->DBEdit3->setFocus();
                // Focus may arrive late on some platforms; the code is typed only after waiting up
                // to two seconds for it.
                EXPECT_TRUE(QTest::qWaitFor([e] { return e->DBEdit3->hasFocus(); }, 2000));
                QTest::keyClicks(e->DBEdit3, QStringLiteral("202"));   // a debit code of the demo
                QTest::mouseClick(e->B_Grava, Qt::LeftButton);
            });
            QTest::mouseClick(t->B_AdicionarMapeamento, Qt::LeftButton);
            // The click returns after the editor has been dealt with, so the text is known here.
            // Had the editor not opened, it would still be empty and fail.
            EXPECT_EQ(preenchido, QStringLiteral("SAQUE 24H ATM"));
            // The tester has to match its lines again after the save, without the file being
            // reopened. One line fewer is unmatched: the one just mapped.
            EXPECT_EQ(t->conferencia().semMapeamento, semAntes - 1);
            escape(t);
        });
        QTest::mouseClick(d->b_testaExtrato, Qt::LeftButton);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QString::fromLatin1(kContaMapeamentos)).toInt(), antes + 1);
    // Found by the text that came from the statement line, so this also shows that the prefilled
    // text was saved along with the typed code.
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
        // Selecting everything makes 96 replace the old width; otherwise the digits would join it,
        // turning 80 into something like 8096.
        d->DBEdit13->selectAll();
        QTest::keyClicks(d->DBEdit13, QStringLiteral("96"));
        int largura = 0;
        whenShown<kuvra::TF_Banco_Cheque_Visualizar>([&](kuvra::TF_Banco_Cheque_Visualizar *p) {
            // Copied out because the preview is closed before the value is checked. The preview
            // must show 96, which so far exists only in the unsaved row.
            largura = p->layoutCheque().largura;
            escape(p);
        });
        QTest::mouseClick(d->b_visualizaCheque, Qt::LeftButton);
        EXPECT_EQ(largura, 96);
        // Set up before Escape, which brings up the question about the unsaved width.
        answerBox(QMessageBox::No);   // leave without saving
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The preview saw 96, but the table must still hold the width read at the start.
    EXPECT_EQ(value(QStringLiteral("SELECT LARGURA FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")), antes);
}

// Two checks of 80 columns: the preview fits the window without scrolling (or
// shows the natural size when asked), and the PDF, 16 inches wide, is said
// before it is written, with one A4 page per check offered.
TEST_F(Banks, CheckPreviewOfTwoChecksFitsAndTheWidePdfIsSaidFirst)
{
    // Written before the list is opened, so the detail loads it. Two checks of 80 columns make 160
    // columns; at ten to the inch that is 16 inches.
    session->execute(
        QStringLiteral("UPDATE KUVRA_FIN.BANCO SET QUANTIDADE_CHEQUES = 2, LARGURA = 80 WHERE CODIGO_BANCO = 237"));
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_Cheque);
        whenShown<kuvra::TF_Banco_Cheque_Visualizar>([&](kuvra::TF_Banco_Cheque_Visualizar *p) {
            // Lets pending layout and resize events run, so the widths compared below are the
            // final ones.
            QApplication::processEvents();
            EXPECT_TRUE(p->CB_Ajustar->isChecked());
            EXPECT_LE(p->Grade->width(), p->Scroll_Grade->viewport()->width());
            EXPECT_FALSE(p->Scroll_Grade->horizontalScrollBar()->isVisible());
            p->CB_Ajustar->setFocus();
            QTest::keyClick(p->CB_Ajustar, Qt::Key_Space);
            ASSERT_FALSE(p->CB_Ajustar->isChecked());
            // At natural size the grid is wider than the viewport, which shows that the fit
            // checked above really had to shrink it.
            EXPECT_EQ(p->Grade->width(), p->Grade->tamanhoNatural().width());
            EXPECT_GT(p->Grade->width(), p->Scroll_Grade->viewport()->width());

            // Shared with the handler, which fills in the text of the box while the click on B_Pdf
            // is still waiting. Cancel ends it there, with no PDF asked for.
            auto box = std::make_shared<BoxSeen>();
            answerBox(QMessageBox::Cancel, box);
            QTest::mouseClick(p->B_Pdf, Qt::LeftButton);
            EXPECT_TRUE(box->text.startsWith(QStringLiteral("O formulário tem 16"))) << box->text.toStdString();
            EXPECT_TRUE(box->text.contains(QStringLiteral("um cheque por página A4"))) << box->text.toStdString();

            QTemporaryDir dir;
            for (bool porCheque : {true, false}) {
                const QString pdf =
                    dir.filePath(porCheque ? QStringLiteral("por_cheque.pdf") : QStringLiteral("inteiro.pdf"));
                // Called directly, past the question, so both forms of output are written: two A4
                // pages with true, one wide page with false.
                ASSERT_TRUE(p->GravaPdf(pdf, porCheque));
                QProcess info;
                info.start(QStringLiteral("pdfinfo"), {pdf});
                // Also false when pdfinfo cannot be started, so the tool must be installed where
                // the tests run.
                ASSERT_TRUE(info.waitForFinished(30000));
                const QString out = QString::fromUtf8(info.readAllStandardOutput());
                EXPECT_TRUE(out.contains(QRegularExpression(porCheque ? QStringLiteral("Pages:\\s+2\\b")
                                                                      : QStringLiteral("Pages:\\s+1\\b"))))
                    << out.toStdString();
                // an A4 page per check; the whole form is 16 inches (1152 points) wide
                EXPECT_TRUE(out.contains(QRegularExpression(porCheque ? QStringLiteral("Page size:.*\\(A4\\)")
                                                                      : QStringLiteral("Page size:\\s+1152 x"))))
                    << out.toStdString();
            }
            escape(p);
        });
        QTest::mouseClick(d->b_visualizaCheque, Qt::LeftButton);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Banks, BarcodeTypeEditorOpensOnTheChosenType)
{
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_TipoCodBar);
        const QString escolhido = d->Q_TipoCodBar->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asString();
        QString mostrado;
        whenShown<kuvra::TF_TipoCodBar>([&](kuvra::TF_TipoCodBar *e) {
            // The editor's own dataset must stand on the type that was current in the bank detail,
            // with its slip fields loaded too.
            mostrado = e->MainTable->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asString();
            EXPECT_GT(e->Q_Config_Boleto->recordCount(), 0);
            escape(e);
        });
        QTest::mouseClick(d->bt_ModificaTpCodBar, Qt::LeftButton);
        // Without this, two empty strings would pass as equal if no type was current and the
        // editor never opened.
        EXPECT_FALSE(escolhido.isEmpty());
        EXPECT_EQ(mostrado, escolhido);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

}   // namespace bankstest
