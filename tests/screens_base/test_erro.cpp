// The error window and the accounting inconsistency report, on the embedded database.

#include "support.h"

#include "data/shared_routines.h"
#include "host/U_Erro.h"
#include "iface/erro_sessao.h"
#include "host/U_ProcessarContabilizacaoInconsistencia.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QTest>

using namespace kuvra;

namespace {

// Adds the error window to the database fixture. The window is created after the database is up
// and released before it goes down, so it lives only while the data module exists. Each test arms
// a watch, calls Translate, and then checks what was shown and what state was left behind.
class Erro : public sbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        erro = std::make_unique<TF_Erro>();
    }
    void TearDown() override
    {
        erro.reset();
        DbTest::TearDown();
    }
    // The failure the database raises for an accounting run with inconsistencies.
    QString accountingFailure()
    {
        // Success is the unexpected outcome here: the block must raise, and the exception text is
        // the result. If it does not, the test is marked failed and gets an empty string, since a
        // fatal assertion cannot be used in a method that returns a value.
        try {
            session->execute(QStringLiteral("BEGIN KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.simula_falha; END;"));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        ADD_FAILURE() << "simula_falha raised nothing";
        return QString();
    }
    // Queues one inconsistency for company 1. The number keeps key and document distinct: n = 4
    // gives key 1004 and document DOC-4.
    void addPending(int n, const QDate &date, const QString &especie, const QString &desc)
    {
        session->execute(
            QStringLiteral(
                "INSERT INTO KUVRA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
                "DESCRICAO_ERRO) VALUES (1, :d, :c, :e, :doc, :desc)"),
            {{QStringLiteral("d"), QDateTime(date, QTime(0, 0))},
             {QStringLiteral("c"), qlonglong(1000 + n)},
             {QStringLiteral("e"), especie},
             {QStringLiteral("doc"), QStringLiteral("DOC-%1").arg(n)},
             {QStringLiteral("desc"), desc}});
    }
    int count(const char *table)
    {
        return session->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
    std::unique_ptr<TF_Erro> erro;
};

TEST_F(Erro, ShowsTheDatabaseTextAndCopiesBothTexts)
{
    const QString raw = QStringLiteral("ORA-00001: unique constraint (KUVRA_FIN.PK_BANCO) violated");
    // The expected text comes from the database's own function rather than a literal, and the
    // assertion that it differs from raw rules out a translation that changes nothing.
    const QString expected =
        session
            ->scalar(QStringLiteral("select kuvra.pkg_erro.mensagem_erro(:1) from dual"), {{QStringLiteral("1"), raw}})
            .toString();
    ASSERT_NE(expected, raw);
    // Emptied first, so that earlier clipboard content cannot pass for the copy made through the
    // menu.
    QGuiApplication::clipboard()->clear();
    QString shown;
    // Armed before Translate, which runs the window's event loop and returns once the click on
    // SpeedButton1 closes it. The results are therefore compared after the call, and shown carries
    // the text out of the callback.
    auto watch = sbtest::onModal("kuvra::TF_Erro", [&](QWidget *w) {
        shown = erro->Memo1->toPlainText();
        sbtest::grabTo(w, QStringLiteral("F_Erro.png"));
        // Right click on the text, then the menu entry.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(20, 10),
                             erro->Memo1->viewport()->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(erro->Memo1->viewport(), &ev);
        EXPECT_TRUE(erro->PopupMenu1->isVisible());
        sbtest::grabTo(erro->PopupMenu1, QStringLiteral("F_Erro_PopupMenu1.png"));
        QTest::mouseClick(erro->PopupMenu1, Qt::LeftButton, {},
                          erro->PopupMenu1->actionGeometry(erro->Copiarinformaestcnicas1).center());
        QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
    });
    erro->Translate(nullptr, std::runtime_error(raw.toStdString()));
    ASSERT_TRUE(watch->seen) << watch->error.toStdString();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(erro->sMensagemTecnica, raw);
    EXPECT_EQ(erro->modalResult(), kui::mrOk);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n") + expected
                  + QStringLiteral("\r\n\r\n****** Mensagem Técnica ******\r\n") + raw + QStringLiteral("\r\n"));
}

TEST_F(Erro, EnterClosesLikeOkAndAMultiLineAnswerKeepsItsLines)
{
    // A text without a server code comes back as it is, over two lines.
    const QString raw = QStringLiteral("Falha ao ler o arquivo\nC:/remessa.txt");
    auto watch = sbtest::onModal("kuvra::TF_Erro", [&](QWidget *w) {
        EXPECT_EQ(erro->Memo1->document()->blockCount(), 2);
        // the key goes where a user's would: to the active window's focused control
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 5000));
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
    });
    erro->Translate(nullptr, std::runtime_error(raw.toStdString()));
    ASSERT_TRUE(watch->seen);
    EXPECT_EQ(erro->modalResult(), kui::mrOk);
    EXPECT_FALSE(erro->isVisible());
}

TEST_F(Erro, UnreachableDatabaseShowsTheRawTextOrTheLostConnection)
{
    // The accounting case needs the database as much as the translation does;
    // a lost connection is explained without it.
    const QString lost = QStringLiteral("ORA-03113: end-of-file on communication channel");
    // accountingFailure() runs once, while the list is built and before the first detach, so its
    // message is obtained with the database still attached.
    for (const QString &raw : {lost, accountingFailure()}) {
        const QString expected = raw == lost ? QString::fromUtf8(kConexaoPerdida) : raw;
        dm->Database1->detach();
        QString shown;
        auto watch = sbtest::onModal("kuvra::TF_Erro", [&](QWidget *w) {
            shown = erro->Memo1->toPlainText();
            QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
            Q_UNUSED(w);
        });
        erro->Translate(nullptr, std::runtime_error(raw.toStdString()));
        EXPECT_TRUE(watch->seen);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(erro->sMensagemTecnica.startsWith(raw));
        dm->Database1->attach(session->handle());
    }
}

TEST_F(Erro, LowerCaseMarkerIsAnOrdinaryError)
{
    // The pending row is the probe: an accounting run would have removed it, so a count of 1
    // afterwards shows that the message took the ordinary path.
    addPending(1, QDate(2026, 1, 5), QStringLiteral("NF"), QStringLiteral("Conta inexistente"));
    auto watch =
        sbtest::onModal("kuvra::TF_Erro", [&](QWidget *) { QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton); });
    erro->Translate(nullptr, std::runtime_error("ORA-20001: ctb_online sem contabilização"));
    EXPECT_TRUE(watch->seen) << watch->error.toStdString();
    EXPECT_EQ(count("KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(count("KUVRA_FIS.INCONSISTENCIA_PENDENTE"), 1);
}

TEST_F(Erro, AccountingFailureWithoutInconsistenciesShowsNothing)
{
    // A sentinel value: finding it unchanged shows that this path leaves the technical text alone.
    erro->sMensagemTecnica = QStringLiteral("anterior");
    auto watch = sbtest::onModal("QDialog", [](QWidget *w) { w->close(); });
    erro->Translate(nullptr, std::runtime_error(accountingFailure().toStdString()));
    QApplication::processEvents();
    EXPECT_FALSE(watch->seen);
    // The timer belongs to the application, not to the test. Left running, it would outlive this
    // test and close a dialog opened by a later one.
    watch->cancel();
    EXPECT_EQ(erro->sMensagemTecnica, QStringLiteral("anterior"));
    EXPECT_EQ(count("KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    // processEvents() does not carry out deferred deletions here, so they are forced before the
    // global pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

TEST_F(Erro, AccountingFailureListsAndPrintsTheInconsistencies)
{
    // Nine times 36 characters plus the 14 of the end marker make 338, so the marker lies beyond
    // the 250 characters the grid is expected to show. Finding it in the PDF later proves that the
    // report prints the full text.
    const QString longDesc =
        QStringLiteral("Conta contábil sem centro de custo. ").repeated(9) + QStringLiteral("FIMDADESCRICAO");
    ASSERT_GT(longDesc.size(), 250);
    // Out of order on purpose: the window orders by date, then kind of document.
    const QDate d0(2026, 3, 10);
    const char *especies[] = {"NFE", "CTE", "NFS", "DUP", "CHQ"};
    // Dates fall as i grows, two rows to a date: i = 0 and 1 get 19 March, i = 8 and 9 get 15
    // March. The first pair goes in as NFE then CTE, so sorting by date alone would not reliably
    // give the expected order.
    for (int i = 0; i < 10; ++i)
        addPending(i, d0.addDays(9 - i / 2), QString::fromLatin1(especies[i % 5]),
                   i == 4 ? longDesc : QStringLiteral("Inconsistência %1").arg(i));
    const QString pdf = sbtest::outPath(QStringLiteral("inconsistencias.pdf"));
    // A file left by an earlier run would satisfy the existence check below.
    QFile::remove(pdf);
    const QString today = kdata::FormatSettings::global().dateToText(DataServidor().date());

    QStringList order, docs;
    QString footer, gridDesc;
    auto watch = sbtest::onModal("kuvra::TF_ProcessarContabilizacaoInconsistencia", [&](QWidget *w) {
        auto *f = static_cast<TF_ProcessarContabilizacaoInconsistencia *>(w);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Inconsistências Contábeis"));
        EXPECT_EQ(f->sEmpresaContabil, QStringLiteral("COMéRCIO AçãO LTDA"));
        EXPECT_EQ(f->sPeriodoContabil, today + QStringLiteral(" a ") + today);
        QAbstractItemModel *m = f->cxGrid1DBTableView1->table()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            // Each entry is the date, a blank and the kind of document, as in "19/03/2026 CTE";
            // the comparison below takes it apart at these fixed positions.
            order << m->index(r, 1).data().toString() + QLatin1Char(' ') + m->index(r, 3).data().toString();
            docs << m->index(r, 4).data().toString();
            if (m->index(r, 4).data().toString() == QStringLiteral("DOC-4"))
                gridDesc = m->index(r, 5).data().toString();
        }
        footer = f->cxGrid1DBTableView1->footerText(0);
        sbtest::grabTo(f, QStringLiteral("F_ProcessarContabilizacaoInconsistencia.png"));

        // A second watch inside the first callback: the print button opens the file dialog within
        // the click, so the watch has to be armed before it. accept() is called through QDialog
        // because QFileDialog declares it protected.
        auto save = sbtest::onModal("QFileDialog", [&](QWidget *d) {
            auto *fd = static_cast<QFileDialog *>(d);
            fd->selectFile(pdf);
            static_cast<QDialog *>(fd)->accept();
        });
        QTest::mouseClick(f->B_Imprime, Qt::LeftButton);
        EXPECT_TRUE(save->seen) << "no file dialog (a default printer?)";
        // Closing the window lets Translate return; without it the test would stay in the modal
        // loop.
        QTest::keyClick(f, Qt::Key_Escape);
    });
    erro->Translate(nullptr, std::runtime_error(accountingFailure().toStdString()));
    ASSERT_TRUE(watch->seen) << watch->error.toStdString();
    EXPECT_FALSE(erro->isVisible());
    ASSERT_EQ(order.size(), 10);
    QStringList sorted = order;
    // Compares real dates, because day-first text would put 15/04 before 19/03. On equal dates the
    // kind, from position 11 on, decides; no two rows share both.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        const QDate da = QDate::fromString(a.left(10), QStringLiteral("dd/MM/yyyy")),
                    db = QDate::fromString(b.left(10), QStringLiteral("dd/MM/yyyy"));
        return da != db ? da < db : a.mid(11) < b.mid(11);
    });
    EXPECT_EQ(order, sorted);
    EXPECT_EQ(footer, QStringLiteral("Total:10"));
    EXPECT_EQ(gridDesc, longDesc.left(250));
    // Emptied after the window closed, and released.
    EXPECT_EQ(count("KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    EXPECT_EQ(count("KUVRA_FIS.INCONSISTENCIA_PENDENTE"), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);

    // The printed report: header, every row, the whole description, footer.
    ASSERT_TRUE(QFile::exists(pdf));
    sbtest::pdfToPng(pdf, QStringLiteral("inconsistencias"));
    std::vector<sbtest::PdfPage> pages;
    const auto words = sbtest::pdfWords(pdf, &pages);
    ASSERT_FALSE(pages.empty());
    EXPECT_NEAR(pages[0].width, 595.3, 1.0);
    // Words are joined with single blanks, so a phrase the tool split into words can be searched
    // as a whole.
    QString all;
    for (const auto &w : words)
        all += w.text + QLatin1Char(' ');
    for (const QString &t :
         {QStringLiteral("Relação Inconsistências Contabilização"), QStringLiteral("Empresa: COMéRCIO AçãO LTDA"),
          QStringLiteral("Período: ") + today + QStringLiteral(" a ") + today, QStringLiteral("FIMDADESCRICAO"),
          QStringLiteral("Kuvra - Sistemas Corporativos - RB"), QStringLiteral("Pag.: 1")})
        EXPECT_TRUE(all.contains(t)) << t.toStdString();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("DOC-%1 ").arg(i))) << i;
    // Rows go down the page in the grid's order.
    double lastY = -1;
    for (const QString &doc : docs) {
        auto it = std::find_if(words.begin(), words.end(), [&](const sbtest::PdfWord &w) { return w.text == doc; });
        ASSERT_NE(it, words.end()) << doc.toStdString();
        EXPECT_GT(it->yMin, lastY) << doc.toStdString();
        lastY = it->yMin;
    }
}

}   // namespace

namespace {

// What a user can cause by typing reaches them in the language of the windows,
// whichever layer refused it.
TEST_F(Erro, TypingFailuresInTheWindowsLanguage)
{
    // One message as raised and the text expected for it. The language numbers select Portuguese
    // (1), Spanish (2) and English (3), as the expected texts show.
    struct Case {
        int language;
        const char *raw, *shown;
    };
    // The length case shows values being picked out of the message: only the last part of the
    // quoted name, NOME, is kept, and the limit (60) comes before the received size (61), the
    // reverse of the server's order.
    const Case cases[] = {
        {1, "'ab' is not a valid integer value", "\"ab\" não é um número inteiro válido."},
        {2, "'ab' is not a valid integer value", "\"ab\" no es un número entero válido."},
        {3, "'ab' is not a valid integer value", "\"ab\" is not a valid whole number."},
        {3, "'1,2,3' is not a valid floating point value", "\"1,2,3\" is not a valid number."},
        {2, "ORA-01722: invalid number", "Un valor informado no es un número válido."},
        {3, "ORA-12899: value too large for column \"KUVRA_FIN\".\"BANCO\".\"NOME\" (actual: 61, maximum: 60)",
         "The field NOME takes at most 60 characters and received 61."},
        {1, "ORA-01438: value larger than specified precision allowed for this column",
         "Um número informado tem mais dígitos do que o campo aceita."},
    };
    for (const Case &c : cases) {
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        QString shown;
        auto watch = sbtest::onModal("kuvra::TF_Erro", [&](QWidget *) {
            shown = erro->Memo1->toPlainText();
            QTest::mouseClick(erro->SpeedButton1, Qt::LeftButton);
        });
        erro->Translate(nullptr, std::runtime_error(c.raw));
        ASSERT_TRUE(watch->seen) << watch->error.toStdString();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.raw;
        EXPECT_EQ(erro->sMensagemTecnica, QString::fromUtf8(c.raw));
    }
    dm->siLangDispatcher_Main->setActiveLanguage(1);
}

}   // namespace
