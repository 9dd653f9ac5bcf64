/*
 * Drives the statement-checking window from end to end on a sample OFX statement of 11 entries: a
 * test opens a file, then reads the grid model, the labels, the warnings memo and the button state
 * as a user would see them. The fixture opens a session, loads the demo data and attaches the
 * database first, so a test can add mapping rows by SQL before the window reads them. Refused
 * files, unreadable entries, a cancelled read and translated texts are exercised too. Where a
 * message box matters, a responder answers it and records its text.
 */
#include "banks/U_Banco_Extrato_Teste.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/toolkit.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace kuvra;

namespace {

// The directory is a string literal macro joined to the file name at compile time. The counts,
// entry texts and even the line number expected below depend on this sample's content.
const QString kAmostra = QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx");

// Each test keeps its window as a local, so the window is gone before TearDown detaches the
// database it was opened over.
class TesteExtrato : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        session->loadDemoData();
        db.setDatabaseName(QStringLiteral("Data_Base"));
        db.attach(session->handle());
    }
    void TearDown() override
    {
        // The responders set by the tests capture locals of the test body by reference. Dropping
        // them here keeps a later test from calling into one that has ended.
        kui::setMessageBoxResponder({});
        db.detach();
    }
    // Members are destroyed in reverse order, so session must stay declared before db: db goes
    // first, while the session whose handle it was given still exists.
    std::unique_ptr<kdb::Session> session;
    kdata::Database db;
};

// Gives the first row whose text matches exactly, or -1 when there is none. Looking rows up by
// text keeps the tests independent of the order of entries in the sample.
int linhaDoTexto(const ModeloConferenciaExtrato &m, const QString &texto)
{
    for (int i = 0; i < m.rowCount(); ++i)
        if (m.linha(i).texto == texto)
            return i;
    return -1;
}

}   // namespace

TEST_F(TesteExtrato, ContaEDestacaAsLinhasDoExtrato)
{
    // a second mapping that also claims "PIX RECEBIDO ..." makes that line ambiguous
    session->execute(QStringLiteral(
        "INSERT INTO KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO (ID_HISTOR_CONCILIACAO_EXTRATO, CODIGO_BANCO, "
        "HISTORICO_CORRESPONDENTE, CODIGO_HISTORICO_BANCARIO, FORMA_BUSCA_HIST_BANCARIO, ATUALIZA_EXTRATO) "
        "VALUES (900, 237, 'PIX RECEBIDO', 104, 1, 1)"));
    TF_Banco_Extrato_Teste w(237);
    // Attached before the file is opened, so the model's change signals during the load are
    // checked as well. In Fatal mode an inconsistent model aborts the run at once.
    QAbstractItemModelTester tester(w.Modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.show();
    ASSERT_TRUE(w.AbreArquivo(kAmostra));
    EXPECT_EQ(w.Modelo->rowCount(), 11);
    // The four groups must account for every entry read: 7 + 2 + 1 + 1 = 11.
    EXPECT_EQ(w.L_Contagem->text(),
              QStringLiteral(
                  "11 de 11 lançamentos lidos: 7 conciliada(s), 2 sem mapeamento, 1 ambígua(s), 1 sem código do lado"));
    EXPECT_TRUE(w.Memo_Avisos->isHidden());
    EXPECT_EQ(w.Modelo->index(0, ModeloConferenciaExtrato::Conta).data().toString(),
              QStringLiteral("1234 / 0012345-6"));
    // One entry for each of the four outcomes, plus a second conciliated one. Only a conciliated
    // entry carries a code; the others leave the cell blank and are highlighted.
    struct Caso {
        const char *texto, *situacao, *codigo;
        bool destacada;
    } casos[] = {
        {"DEP DINHEIRO", "Conciliada", "101", false},
        {"PIX RECEBIDO MARIA DA SILVA", "Ambígua", "", true},
        {"PIX ENVIADO JOSÉ PEREIRA", "Conciliada", "205", false},
        {"TARIFA BANCARIA ESTORNO", "Sem código de crédito", "", true},
        {"SAQUE 24H ATM", "Sem mapeamento", "", true},
    };
    for (const auto &c : casos) {
        const int r = linhaDoTexto(*w.Modelo, QString::fromUtf8(c.texto));
        ASSERT_GE(r, 0) << c.texto;
        EXPECT_EQ(w.Modelo->index(r, ModeloConferenciaExtrato::Situacao).data().toString().toStdString(), c.situacao);
        EXPECT_EQ(w.Modelo->index(r, ModeloConferenciaExtrato::Codigo).data().toString().toStdString(), c.codigo);
        // The highlight is tested by the presence of a background, not by its colour, so the
        // palette can change freely.
        EXPECT_EQ(w.Modelo->index(r, ModeloConferenciaExtrato::Texto).data(Qt::BackgroundRole).isValid(), c.destacada)
            << c.texto;
    }
    const int amb = linhaDoTexto(*w.Modelo, QStringLiteral("PIX RECEBIDO MARIA DA SILVA"));
    // The entry starts with both "PIX" and "PIX RECEBIDO", so both mappings are listed, joined by
    // a bar. "PIX ENVIADO JOSÉ PEREIRA" starts only with the first and stays conciliated.
    EXPECT_EQ(w.Modelo->index(amb, ModeloConferenciaExtrato::Mapeamento).data().toString(),
              QStringLiteral("PIX (Texto Iniciado Por) | PIX RECEBIDO (Texto Iniciado Por)"));
    // An optional screenshot for looking at by eye; it has no say in whether the test passes.
    if (!qEnvironmentVariableIsEmpty("FW_RENDER_DIR"))
        w.grab().save(qEnvironmentVariable("FW_RENDER_DIR") + QStringLiteral("/extrato_teste.png"));
}

TEST_F(TesteExtrato, AdicionarMapeamentoDeLinhaSemMapeamento)
{
    TF_Banco_Extrato_Teste w(237);
    QString recebido;
    // Stands in for the mapping editor. The row it inserts has only the debit-side code, which is
    // enough for this entry to count as conciliated afterwards.
    w.onAdicionarMapeamento = [&](const QString &texto) {
        recebido = texto;
        // as the mapping editor would save it
        session->execute(
            QStringLiteral("INSERT INTO KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO (ID_HISTOR_CONCILIACAO_EXTRATO, "
                           "CODIGO_BANCO, HISTORICO_CORRESPONDENTE, CODIGO_HISTORICO_BANCARIO_DEB, "
                           "FORMA_BUSCA_HIST_BANCARIO, ATUALIZA_EXTRATO) VALUES (901, 237, :T, 202, 0, 1)"),
            {{QStringLiteral("T"), texto}});
    };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.AbreArquivo(kAmostra));
    const int casada = linhaDoTexto(*w.Modelo, QStringLiteral("DEP DINHEIRO"));
    // An entry that already has its mapping must not offer to add another, so the button is
    // checked on such a row before the unmapped one.
    w.Grid_Extrato->setCurrentIndex(w.Modelo->index(casada, 0));
    EXPECT_FALSE(w.B_AdicionarMapeamento->isEnabled());
    const int livre = linhaDoTexto(*w.Modelo, QStringLiteral("SAQUE 24H ATM"));
    w.Grid_Extrato->setCurrentIndex(w.Modelo->index(livre, 0));
    ASSERT_TRUE(w.B_AdicionarMapeamento->isEnabled());
    // The callback, its insert and the second reading must all finish inside the click, because
    // nothing waits between it and the checks that follow.
    QTest::mouseClick(w.B_AdicionarMapeamento, Qt::LeftButton);
    EXPECT_EQ(recebido, QStringLiteral("SAQUE 24H ATM"));
    // read again: the line is caught now, and still the current one
    EXPECT_EQ(w.conferencia().semMapeamento, 1);
    // No rival PIX mapping is inserted in this test, so 8 entries are conciliated at first. The
    // new row makes it 9 and takes the unmapped ones from 2 to 1.
    EXPECT_EQ(w.conferencia().conciliadas, 9);
    EXPECT_EQ(w.Grid_Extrato->currentIndex().row(), livre);
    EXPECT_FALSE(w.B_AdicionarMapeamento->isEnabled());
}

TEST_F(TesteExtrato, ArquivoRuimAvisaENadaMuda)
{
    TF_Banco_Extrato_Teste w(237);
    w.show();
    ASSERT_TRUE(w.AbreArquivo(kAmostra));
    QTemporaryDir dir;
    const QString ruim = dir.filePath(QStringLiteral("extrato.ofx"));
    {
        // The inner block closes the file, which flushes it to disk before the window opens it.
        QFile f(ruim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Data;Valor;Historico\n");
    }
    QStringList avisos;
    kui::setMessageBoxResponder([&](const kui::MessageBoxCall &c) {
        avisos << c.text;
        return kui::MsgResult::OK;
    });
    EXPECT_FALSE(w.AbreArquivo(ruim));
    // Stops the test if no box was shown, since first() needs a list that is not empty.
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos.first().contains(QStringLiteral("não é um extrato OFX")));
    EXPECT_EQ(w.Modelo->rowCount(), 11);   // the statement already open stays
    EXPECT_TRUE(w.L_Arquivo->text().contains(QStringLiteral("extrato_bradesco_dez2026.ofx")));
}

TEST_F(TesteExtrato, OQueOArquivoErraFicaDito)
{
    // the sample made another bank's, with an entry that cannot be read and a header that lies
    QFile amostra(kAmostra);
    ASSERT_TRUE(amostra.open(QIODevice::ReadOnly));
    QByteArray bytes = amostra.readAll();
    // Neither replacement adds or removes a line break, so the entry is still reported at the line
    // it has in the sample.
    bytes.replace("<BANKID>0237", "<BANKID>0341").replace("<TRNAMT>-350.00", "<TRNAMT>$350");
    // Each byte becomes the character of the same number and is then encoded anew: É goes from the
    // one byte C9 to the two bytes C3 89. Tags and the header are ASCII and do not change, so the
    // header still declares 1252.
    bytes = QString::fromLatin1(bytes).toUtf8();   // UTF-8 under CHARSET:1252
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("itau.ofx"));
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TF_Banco_Extrato_Teste w(237);
    QAbstractItemModelTester tester(w.Modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.show();
    ASSERT_TRUE(w.AbreArquivo(caminho));
    EXPECT_EQ(w.Modelo->rowCount(), 10);
    EXPECT_TRUE(w.L_Contagem->text().startsWith(QStringLiteral("10 de 11 lançamentos lidos: ")))
        << w.L_Contagem->text().toStdString();
    // isVisible also needs the parent window to be shown, hence the show() above.
    ASSERT_TRUE(w.Memo_Avisos->isVisible());
    const QStringList avisos = w.Memo_Avisos->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(avisos.size(), 3);
    EXPECT_EQ(avisos[0],
              QStringLiteral("O cabeçalho do arquivo declara USASCII/1252, mas o texto é UTF-8: lido como UTF-8."));
    EXPECT_EQ(avisos[1], QStringLiteral("O extrato é do banco 0341, não do banco 237 que está sendo testado."));
    EXPECT_EQ(avisos[2],
              QStringLiteral("Lançamento da linha 56 (FITID 2026120003) não lido: valor \"$350\" não é um número."));
    // the sound file again: nothing left to say
    ASSERT_TRUE(w.AbreArquivo(kAmostra));
    EXPECT_TRUE(w.Memo_Avisos->isHidden());
}

TEST_F(TesteExtrato, LeituraLongaCanceladaNaJanela)
{
    // a statement of some megabytes: its progress shows at once, with a cancel button
    QFile amostra(kAmostra);
    ASSERT_TRUE(amostra.open(QIODevice::ReadOnly));
    const QByteArray bytes = amostra.readAll();
    // The repeated part runs from the first entry to the end of the list, so the header and the
    // closing tags appear once. The copies share their FITIDs, and the reader must keep them all:
    // 2000 x 11 = 22000 rows.
    const qsizetype ini = bytes.indexOf("<STMTTRN>"), fim = bytes.lastIndexOf("</BANKTRANLIST>");
    QByteArray grande = bytes.left(ini);
    for (int i = 0; i < 2000; ++i)
        grande += bytes.mid(ini, fim - ini);
    grande += bytes.mid(fim);
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("grande.ofx"));
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(grande);
    }
    // Checks the premise of the test, so that a smaller sample fails here and not at the progress
    // dialog.
    ASSERT_GT(grande.size(), 2 * 1024 * 1024);
    TF_Banco_Extrato_Teste w(237);
    QAbstractItemModelTester tester(w.Modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.AbreArquivo(kAmostra));
    bool clicado = false;
    // Queued after the small file is open, so it can fire only once the long read lets events
    // through. A failed ASSERT in the lambda leaves just the lambda, and clicado, still false,
    // then reports it.
    QTimer::singleShot(0, &w, [&] {
        auto *p = w.findChild<QProgressDialog *>(QStringLiteral("Progresso_Leitura"));
        ASSERT_TRUE(p && p->isVisible());
        auto *cancelar = p->findChild<QPushButton *>();
        ASSERT_TRUE(cancelar);
        QTest::mouseClick(cancelar, Qt::LeftButton);
        clicado = true;
    });
    QStringList avisos;
    kui::setMessageBoxResponder([&](const kui::MessageBoxCall &c) {
        avisos << c.text;
        return kui::MsgResult::OK;
    });
    EXPECT_FALSE(w.AbreArquivo(caminho));
    EXPECT_TRUE(clicado);
    EXPECT_TRUE(avisos.isEmpty());   // the user asked: nothing to warn of
    EXPECT_EQ(w.Modelo->rowCount(), 11);   // the statement already open stays
    EXPECT_TRUE(w.L_Arquivo->text().contains(QStringLiteral("extrato_bradesco_dez2026.ofx")));
    // read to the end, it is all there
    ASSERT_TRUE(w.AbreArquivo(caminho));
    EXPECT_EQ(w.Modelo->rowCount(), 22000);
}

TEST_F(TesteExtrato, TextosEmInglesEEspanhol)
{
    for (const auto &[arquivo, titulo, coluna] :
         {std::tuple{":/i18n/extratoteste_en.qm", "Test Statement - Bank 237", "Statement Text"},
          std::tuple{":/i18n/extratoteste_es.qm", "Probar Extracto - Banco 237", "Histórico del Extracto"}}) {
        QTranslator t;
        ASSERT_TRUE(t.load(QString::fromLatin1(arquivo)));
        // Installed before the window is built, so its texts are translated as they are created.
        // The checks after it are non-fatal, so the removal at the end of the pass is reached even
        // when one fails, and the next language starts without this one.
        QCoreApplication::installTranslator(&t);
        TF_Banco_Extrato_Teste w(237);
        EXPECT_EQ(w.windowTitle().toStdString(), titulo);
        EXPECT_EQ(w.Modelo->headerData(ModeloConferenciaExtrato::Texto, Qt::Horizontal).toString().toStdString(),
                  coluna);
        QCoreApplication::removeTranslator(&t);
    }
}
