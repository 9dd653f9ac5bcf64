// The "Testar" tab of the barcode-type editor, opened the way the bank detail
// opens it: the type's own fields read a real slip, nothing of the type changes.

#include "codbar_fixture.h"

#include "routines/CodigoBoleto.h"
#include "banks/U_TesteCodigoBoleto.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

using namespace codbar;
using kuvra::TF_TipoCodBar;

namespace {

using EditorTestar = Demo;

// The driver is handed over before AlteraRegistro, which runs the editor modally and returns only
// once it has closed. What the driver reads is gathered in a shared list and checked afterwards.
TEST_F(EditorTestar, AbaTestarLeOsCamposDoTipoSemGravar)
{
    openBank(237, 3);   // "Boleto Bradesco carteira 09"
    const QStringList antes = campos(3);
    // The barcode without its check digit: 4 + 4 + 10 + 4 + 2 + 11 + 7 + 1 = 43 digits.
    const QString semDv = QStringLiteral("2379") + QStringLiteral("1666") + QStringLiteral("0000123478")
        + QStringLiteral("1234") + QStringLiteral("09") + QStringLiteral("12345678901") + QStringLiteral("7654321")
        + u'0';
    // The check digit is worked out over the 43 digits and goes in as the fifth, after "2379",
    // which makes the full 44.
    const QString barras = semDv.left(4) + QString::number(kuvra::Modulo11Boleto(semDv)) + semDv.mid(4);
    // The driver captures by copy, so the shared pointer is what carries its results out to the
    // checks below.
    auto lidos = std::make_shared<QStringList>();
    whenModal<TF_TipoCodBar>([=](TF_TipoCodBar *d) {
        QAbstractItemModelTester tester(d->Pnl_Testar->Modelo_Campos,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(d->pgcCfgBoleto->currentWidget(), d->tsCampos);   // the editor opens on its field list
        QTabBar *abas = d->pgcCfgBoleto->tabBar();
        EXPECT_EQ(abas->tabText(1), QStringLiteral("Testar"));
        QTest::mouseClick(abas, Qt::LeftButton, {}, abas->tabRect(1).center());
        EXPECT_EQ(d->pgcCfgBoleto->currentWidget(), d->Pnl_Testar);
        // keys go where a user's would: into the focused code edit
        d->Pnl_Testar->edt_Codigo->setFocus();
        // Focus arrives through the event loop, so the keys wait for it, for two seconds at most.
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->Pnl_Testar->edt_Codigo->hasFocus(); }, 2000));
        QTest::keyClicks(d->Pnl_Testar->edt_Codigo, kuvra::BoletoBarrasParaLinha(barras));
        // Each line reads "tipo descricao=valor", such as "0 Banco=237". A field whose cut lies
        // outside the code shows "fora" instead of a value.
        for (const kuvra::CampoTeste &c : d->Pnl_Testar->Modelo_Campos->campos())
            *lidos << QStringLiteral("%1 %2=%3")
                          .arg(c.tipo)
                          .arg(c.descricao, c.corte.foraDoCodigo ? QStringLiteral("fora") : c.corte.valor);
        render(d, QStringLiteral("tipocodbar_testar"));
        // Escape ends the modal run. No answer to a question is prepared, since nothing was
        // changed.
        QTest::keyClick(d->Pnl_Testar->edt_Codigo, Qt::Key_Escape);
    });
    editor->AlteraRegistro(tipo.get());
    expectNoFailures();
    EXPECT_TRUE(lidos->contains(QStringLiteral("0 Banco=237"))) << lidos->join(u'\n').toStdString();
    EXPECT_TRUE(lidos->contains(QStringLiteral("0 Agência beneficiário=1234"))) << lidos->join(u'\n').toStdString();
    EXPECT_TRUE(lidos->contains(QStringLiteral("0 Carteira=09"))) << lidos->join(u'\n').toStdString();
    EXPECT_TRUE(lidos->contains(QStringLiteral("0 Nosso número=12345678901"))) << lidos->join(u'\n').toStdString();
    EXPECT_TRUE(lidos->contains(QStringLiteral("0 Conta beneficiário=7654321"))) << lidos->join(u'\n').toStdString();
    EXPECT_TRUE(lidos->contains(QStringLiteral("1 Valor=0000123478"))) << lidos->join(u'\n').toStdString();
    EXPECT_EQ(tipo->state(), kdata::DataSetState::Browse);
    EXPECT_EQ(campos(3), antes);
}

}   // namespace
