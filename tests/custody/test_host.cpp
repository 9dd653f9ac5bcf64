// The host's custody windows (real clicks, offscreen) and the two commands.

#include "custody/custody.h"
#include "suite/custody_cli.h"
#include "suite/custody_windows.h"
#include "suite/host_window.h"
#include "tests/custody/custody_fixture.h"

#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace custody_test;

namespace {

// With CUSTODY_RENDER_DIR set, saves a picture of the window there (to look at it).
void render(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("CUSTODY_RENDER_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        kui::setMessageBoxResponder([this](const kui::MessageBoxCall &c) {
            boxes.push_back(c.text);
            return c.defaultButton;
        });
        ASSERT_TRUE(dir.isValid());
        lote = db.addBatch();
        for (int i = 0; i < 2; ++i) {
            cheques.push_back(cmc7For(40 + i));
            itens.push_back(db.addItem(lote, db.addCheck(cheques.back(), 10 + i, QDate(2024, 1, 5), QDate(2024, 3, 20))));
        }
        db.exec(QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE_ITEM SET RETORNO = 'O'"));
    }
    void TearDown() override { kui::setMessageBoxResponder({}); }

    QByteArray retorno(const QByteArray &agencia = "0123")
    {
        return retornoHeader(agencia) + "\r\n" + retornoDetail(cheques[0], "") + "\r\n" +
               retornoDetail(cheques[1], QByteArray::number(itens[1])) + "\r\n" + retornoTrailer() + "\r\n";
    }

    int storedItems()
    {
        return db.scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")).toInt();
    }

    Db db;
    QTemporaryDir dir;
    std::vector<QString> boxes;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    std::vector<qlonglong> itens;
    suite::Plugin plugin = directPlugin();
};

TEST_F(Host, RemessaWindowSendsAndRecordsTheBatch)
{
    db.s().setUserName(QStringLiteral("OPERADOR"));
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    ASSERT_EQ(w.DBGrid_Lotes->rowCount(), 1);
    EXPECT_EQ(w.DBGrid_Cheques->rowCount(), 2);
    EXPECT_EQ(w.DBGrid_Cheques->item(0, 2)->text(), QStringLiteral("10,00"));   // the file's cents, as an amount
    EXPECT_EQ(w.DBGrid_Lotes->item(0, 7)->text(), QStringLiteral("21,00"));
    render(&w, QStringLiteral("remessa"));
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    w.askFileName = [&](QWidget *) { return target; };
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(readFile(target).size(), 4 * 252);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
                        {{QStringLiteral("ID"), lote}}).toString(),
              QStringLiteral("E"));
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT DATA_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE")).isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT USUARIO_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE")).toString(),
              QStringLiteral("OPERADOR"));
    EXPECT_EQ(w.DBGrid_Lotes->rowCount(), 0);
    QTest::mouseClick(w.RB_Enviados, Qt::LeftButton);
    EXPECT_EQ(w.DBGrid_Lotes->rowCount(), 1);
}

TEST_F(Host, RemessaWindowRefusalChangesNothing)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    const QString before = db.snapshot();
    w.askFileName = [&](QWidget *) { return dir.filePath(QStringLiteral("CUSTODIA_202401011.txt")); };
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QString::fromUtf8(kuvra::custody_msg::kNomeArquivo));
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(w.DBGrid_Lotes->rowCount(), 1);
}

// A refused file stores nothing; the same header, corrected, is processed again.
TEST_F(Host, RetornoWindowsRefuseThenImport)
{
    const QString wrong = dir.filePath(QStringLiteral("outra_agencia.ret"));
    const QString right = dir.filePath(QStringLiteral("retorno.ret"));
    writeFile(wrong, retorno("0999"));
    writeFile(right, retorno());
    const QString before = db.snapshot();

    suite::TF_RetornoCustodiaCheque list(plugin);
    list.show();
    EXPECT_EQ(list.DBGrid_Retornos->rowCount(), 0);
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        d.show();
        d.DBLookup_Conta->setCurrentIndex(d.DBLookup_Conta->findData(kConta));
        QTest::keyClicks(d.DBEdit_NomeArquivo, wrong);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], QString::fromUtf8(kuvra::custody_msg::kAgencia));
        EXPECT_EQ(db.snapshot(), before);
        EXPECT_EQ(d.MainTable()->state(), kdata::DataSetState::Edit);

        d.DBEdit_NomeArquivo->clear();
        d.askFileName = [&](QWidget *) { return right; };
        QTest::mouseClick(d.B_Arquivo, Qt::LeftButton);
        EXPECT_EQ(d.DBEdit_NomeArquivo->text(), right);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 2u);   // the information about what was imported
        EXPECT_EQ(storedItems(), 2);
        ASSERT_EQ(d.DBGrid_Itens->rowCount(), 2);
        EXPECT_EQ(d.DBGrid_Itens->item(0, 0)->text(), QStringLiteral("Ok"));
        EXPECT_EQ(d.DBGrid_Itens->item(1, 5)->text(), QStringLiteral("11,00"));
        EXPECT_EQ(d.DBGrid_Itens->horizontalHeaderItem(6)->text(), QStringLiteral("Vencimento"));
        render(&d, QStringLiteral("retorno_detalhe"));
    };
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    EXPECT_EQ(list.DBGrid_Retornos->rowCount(), 1);
    render(&list, QStringLiteral("retorno"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT NOME_ARQUIVO FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO")).toString(), right);
}

// The host's main window opens both custody windows from its buttons.
TEST_F(Host, MainWindowOpensTheCustodyWindows)
{
    suite::HostWindow main(plugin, db.host);
    main.show();
    render(&main, QStringLiteral("host"));
    QTest::mouseClick(main.findChild<QPushButton *>(QStringLiteral("B_RemessaCustodia")), Qt::LeftButton);
    auto *remessa = main.findChild<suite::TF_RemessaCustodiaCheque *>();
    ASSERT_NE(remessa, nullptr);
    EXPECT_TRUE(remessa->isVisible());
    EXPECT_EQ(remessa->windowTitle(), QStringLiteral("Enviar Arquivo Cheques em Custódia"));
    EXPECT_EQ(remessa->DBGrid_Lotes->rowCount(), 1);
    EXPECT_EQ(remessa->DBGrid_Cheques->rowCount(), 2);
    QTest::mouseClick(remessa->B_Sair, Qt::LeftButton);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.findChild<suite::TF_RemessaCustodiaCheque *>(), nullptr);   // closed and gone

    QTest::mouseClick(main.findChild<QPushButton *>(QStringLiteral("B_RetornoCustodia")), Qt::LeftButton);
    auto *retorno = main.findChild<suite::TF_RetornoCustodiaCheque *>();
    ASSERT_NE(retorno, nullptr);
    EXPECT_TRUE(retorno->isVisible());
    EXPECT_EQ(retorno->windowTitle(), QStringLiteral("Arquivo de Retorno de Custódia de Cheque"));
    EXPECT_TRUE(boxes.empty());
    retorno->close();
}

TEST_F(Host, RemessaCommand)
{
    const QString target = dir.filePath(QStringLiteral("cli.txt"));
    struct Case {
        const char *name;
        QStringList args;
        int exit;
    } refused[] = {
        {"missing file", {"--lote", QString::number(lote)}, 2},
        {"unknown option", {"--lote", QString::number(lote), "--arquivo", target, "--x", "1"}, 2},
        {"bad date", {"--lote", QString::number(lote), "--arquivo", target, "--data-envio", "15/01/2024"}, 2},
        {"unknown batch", {"--lote", "987654", "--arquivo", target}, 1},
        {"name too long", {"--lote", QString::number(lote), "--arquivo", dir.filePath("CUSTODIA_202401011.txt")}, 1},
    };
    const QString before = db.snapshot();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suite::runRemessa(c.args, db.host, plugin), c.exit);
        EXPECT_EQ(db.snapshot(), before);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    EXPECT_EQ(suite::runRemessa({"--lote", QString::number(lote), "--arquivo", target, "--data-envio",
                                 "2024-01-15 13:45:09"},
                                db.host, plugin),
              0);
    const QByteArray file = readFile(target);
    EXPECT_EQ(file.left(9), QByteArray("020240115"));
    EXPECT_EQ(file.mid(28, 6), QByteArray("134509"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE")).toString(), QStringLiteral("E"));
}

TEST_F(Host, RetornoCommand)
{
    const QString wrong = dir.filePath(QStringLiteral("outra.ret"));
    const QString right = dir.filePath(QStringLiteral("retorno.ret"));
    writeFile(wrong, retorno("0999"));
    writeFile(right, retorno());
    const QString before = db.snapshot();
    struct Case {
        const char *name;
        QStringList args;
        int exit;
    } refused[] = {
        {"no account", {"--arquivo", right}, 2},
        {"unknown account", {"--conta", "99", "--arquivo", right}, 1},
        {"another agency", {"--conta", "1", "--arquivo", wrong}, 1},
        {"missing file", {"--conta", "1", "--arquivo", dir.filePath("nada.ret")}, 1},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suite::runRetorno(c.args, db.host, plugin), c.exit);
        EXPECT_EQ(db.snapshot(), before);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(suite::runRetorno({"--conta", "1", "--arquivo", right}, db.host, plugin), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Itens importados: 2\n");
    EXPECT_EQ(storedItems(), 2);
    // The same file again: already imported.
    const QString after = db.snapshot();
    EXPECT_EQ(suite::runRetorno({"--conta", "1", "--arquivo", right}, db.host, plugin), 1);
    EXPECT_EQ(db.snapshot(), after);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
