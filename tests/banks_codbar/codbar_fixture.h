#pragma once
// The demonstration database in memory with the library's connection, the
// parameter lookup, and the bank detail window's barcode-type cursor made by
// the window's own factory: the bank row, Q_TipoCodBar with its update set and
// events, and the barcode-type editor over them.

#include "../framework/fixture.h"

#include "banks/U_Config_Boleto.h"
#include "banks/U_TipoCodBar.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_PesquisaGlobal.h"

#include <QTreeView>

namespace codbar {

using fwtest::answerBox;
using fwtest::BoxSeen;
using fwtest::render;

using testsupport::whenModal;

// Gives the activation back to a window after a dialog it opened has closed
// (the offscreen platform leaves no window active then).
inline void reactivate(QWidget *w)
{
    w->activateWindow();
    if (!QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000))
        ADD_FAILURE() << "window not active again";
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        session->loadDemoData();
        session->setUserName(QStringLiteral("CODBAR_TESTE"));
        dm = std::make_unique<kuvra::TDataModule_Library>();
        kuvra::DataModule_Library = dm.get();
        dm->Database1->attach(session->handle());
        pesquisa = std::make_unique<kuvra::TF_PesquisaGlobal>();
        kuvra::F_PesquisaGlobal = pesquisa.get();
        failures.clear();
        kui::setExceptionHandler(
            [this](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        ++fwtest::driverGeneration();
        editor.reset();
        tipo.reset();
        banco.reset();
        kui::setExceptionHandler(nullptr);
        kuvra::F_PesquisaGlobal = nullptr;
        pesquisa.reset();
        kuvra::DataModule_Library = nullptr;
        dm.reset();
        session.reset();
    }

    // The bank detail's cursors for one bank, positioned on `idTipo` (0: first).
    void openBank(int codigoBanco, int idTipo = 0)
    {
        banco = std::make_unique<kdata::Query>();
        banco->setSql(QStringLiteral("SELECT /*PRG# 3466*/ B.* FROM KUVRA_FIN.BANCO B WHERE B.CODIGO_BANCO = :codigo"));
        banco->paramByName(QStringLiteral("codigo")).setAsFloat(codigoBanco);
        banco->cachedUpdates = true;
        banco->open();

        tipo = std::make_unique<kdata::Query>();
        updTipo = std::make_unique<kdata::UpdateSql>();
        kuvra::PreparaCursorTipoCodBar(
            *tipo, *updTipo, [this] { return banco.get(); }, [this] { return editor.get(); });
        tipo->paramByName(QStringLiteral("codigo_banco")).setAsFloat(codigoBanco);
        tipo->open();
        if (idTipo)
            moveToTipo(idTipo);
        dsTipo = std::make_unique<kdata::DataSource>();
        dsTipo->setDataSet(tipo.get());
        editor = std::make_unique<kuvra::TF_TipoCodBar>(dsTipo.get());
    }
    void moveToTipo(int id)
    {
        for (tipo->first(); !tipo->eof(); tipo->next())
            if (tipo->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger() == id)
                return;
        ADD_FAILURE() << "no barcode type " << id;
    }

    // "id:bank:description:default" of every barcode type of a bank.
    QStringList tipos(int codigoBanco)
    {
        QStringList out;
        auto st = session->prepare(QStringLiteral("SELECT ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO, CODIGO_BARRA_PADRAO "
                                                  "FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BANCO = :b ORDER BY 1"));
        st->bind(QStringLiteral("b"), codigoBanco);
        while (st->step())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(st->value(0).toString(), st->value(1).toString(), st->value(2).toString(),
                            st->value(3).toString());
        return out;
    }
    // "kind/order/name/description/position/length/bank" of every field of a type, by kind and order.
    QStringList campos(qlonglong idTipo)
    {
        QStringList out;
        auto st = session->prepare(
            QStringLiteral("SELECT TIPO, ORDEM, NOME_CAMPO, DESCRICAO, POSICAO, TAMANHO, CODIGO_BANCO "
                           "FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = :t ORDER BY TIPO, ORDEM, "
                           "SEQUENCIAL_CONFIG_BOLETO"));
        st->bind(QStringLiteral("t"), idTipo);
        while (st->step()) {
            QStringList cols;
            for (int i = 0; i < 7; ++i)
                cols << st->value(i).toString();
            out << cols.join(u'/');
        }
        return out;
    }
    qlonglong count(const QString &sql) { return session->scalar(sql).toLongLong(); }

    // Puts text into an edit as a user does: focus, select all, type.
    static void typeInto(QWidget *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    void expectNoFailures() { EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString(); }

    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kuvra::TDataModule_Library> dm;
    std::unique_ptr<kuvra::TF_PesquisaGlobal> pesquisa;
    std::unique_ptr<kdata::Query> banco, tipo;
    std::unique_ptr<kdata::UpdateSql> updTipo;
    std::unique_ptr<kdata::DataSource> dsTipo;
    std::unique_ptr<kuvra::TF_TipoCodBar> editor;
    QStringList failures;
};

}   // namespace codbar
