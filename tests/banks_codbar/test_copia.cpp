// The copy of a barcode type with its fields to another bank: the destination
// bank check, the copy itself (one block on the server, all or nothing) and the
// list reread with the copied-from type current again.

#include "codbar_fixture.h"

#include "banks/U_Copia_Config_Boleto.h"

using namespace codbar;
using kuvra::TF_Copia_Config_Boleto;

namespace {

// The tests queue their actions for the copy dialog and then call CopiaTipoCodBar, which returns
// once the dialog has closed. The source of the copy is the row that tipo is on.
class Copia : public Demo {
protected:
    // The fields of a type without the bank column, to compare a copy with its source.
    QStringList layout(qlonglong idTipo)
    {
        QStringList out;
        // The bank is the last column, so the cut is at the last slash:
        // 1/7/NOSSO_NUMERO/NOSSO_NUMERO/26/11/756 becomes 1/7/NOSSO_NUMERO/NOSSO_NUMERO/26/11.
        for (QString l : campos(idTipo))
            out << l.left(l.lastIndexOf(u'/'));
        return out;
    }
    QStringList bancosDosCampos(qlonglong idTipo)
    {
        QStringList out;
        for (const QString &l : campos(idTipo))
            out << l.mid(l.lastIndexOf(u'/') + 1);
        // A single entry left means that the fields share one bank; a field that kept another bank
        // would add a second entry.
        out.removeDuplicates();
        return out;
    }
    // Counted over the whole table, so a stray row of any type shows up.
    qlonglong totalCampos() { return count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO")); }
    qlonglong totalTipos() { return count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR")); }
};

TEST_F(Copia, MissingDestinationBankKeepsTheDialogOpen)
{
    openBank(237, 3);
    const qlonglong tipos0 = totalTipos(), campos0 = totalCampos();
    auto origem = std::make_shared<QStringList>();
    auto box = std::make_shared<BoxSeen>();
    auto aberto = std::make_shared<bool>(false);
    auto foco = std::make_shared<bool>(false);
    whenModal<TF_Copia_Config_Boleto>([=](TF_Copia_Config_Boleto *d) {
        *origem << d->L_BancoOrigem->text() << d->L_TipoCodBarOrigem->text();
        typeInto(d->edtBanco, QStringLiteral("999"));
        answerBox(QMessageBox::Ok, box);
        QTest::mouseClick(d->B_OK, Qt::LeftButton);
        *aberto = d->isVisible();
        *foco = d->focusWidget() == d->edtBanco;
        render(d, QStringLiteral("copia_banco_inexistente"));
        // The refused bank left the dialog open with the focus back on the bank number, ready for
        // another try. Cancel closes it so that CopiaTipoCodBar can return.
        QTest::mouseClick(d->B_Cancela, Qt::LeftButton);
    });
    kuvra::CopiaTipoCodBar(*tipo, *banco);
    expectNoFailures();
    EXPECT_EQ(*origem, QStringList({"237 - Banco Bradesco S.A.", "3 - Boleto Bradesco carteira 09"}));
    EXPECT_EQ(box->text, QStringLiteral("Banco Destino informado (999) não encontrado !\rInforme um Banco válido!"));
    EXPECT_EQ(box->title, QStringLiteral(".:: Advertência ::."));
    EXPECT_TRUE(*aberto);
    EXPECT_TRUE(*foco);
    EXPECT_EQ(totalTipos(), tipos0);
    EXPECT_EQ(totalCampos(), campos0);
    EXPECT_FALSE(dm->Database1->inTransaction());
}

TEST_F(Copia, ToTheSameBankMakesASecondTypeThatIsNotTheDefault)
{
    openBank(237, 4);
    // The row is changed after openBank, so the copy has to follow the cursor's current type and
    // not the one it was first placed on.
    moveToTipo(3);
    whenModal<TF_Copia_Config_Boleto>([](TF_Copia_Config_Boleto *d) {
        typeInto(d->edtBanco, QStringLiteral("237"));
        QTest::mouseClick(d->B_OK, Qt::LeftButton);
    });
    kuvra::CopiaTipoCodBar(*tipo, *banco);
    expectNoFailures();
    // Type 3 keeps its default mark 1 and the copy, type 9, gets 0, which leaves the bank with a
    // single default.
    EXPECT_EQ(tipos(237),
              QStringList({"3:237:Boleto Bradesco carteira 09:1", "4:237:Boleto padrão FEBRABAN:0",
                           "9:237:Boleto Bradesco carteira 09:0"}));
    EXPECT_EQ(layout(9), layout(3));
    EXPECT_EQ(bancosDosCampos(9), QStringList{"237"});
    // The list was reread and the copied-from type is current again.
    EXPECT_EQ(tipo->recordCount(), 3);
    EXPECT_EQ(tipo->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger(), 3);
    EXPECT_FALSE(dm->Database1->inTransaction());
}

TEST_F(Copia, ToABankChosenWithF3)
{
    openBank(341, 5);
    const QStringList origem = campos(5);
    auto mostrado = std::make_shared<QString>();
    whenModal<TF_Copia_Config_Boleto>([=](TF_Copia_Config_Boleto *d) {
        whenModal<kuvra::TF_PesquisaGlobal>([](kuvra::TF_PesquisaGlobal *p) {
            kdata::Query *q = p->Query;
            // Leaves the cursor on bank 756, since B_OK takes the current row; field(1), the
            // second column, holds the bank number.
            for (q->first(); !q->eof(); q->next())
                if (q->field(1).asInteger() == 756)
                    break;
            QTest::mouseClick(p->B_OK, Qt::LeftButton);
        });
        d->edtBanco->setFocus();
        QTest::keyClick(d->edtBanco, Qt::Key_F3);
        *mostrado = d->edtBanco->text() + u'|' + d->Label36->text();
        QTest::mouseClick(d->B_OK, Qt::LeftButton);
    });
    kuvra::CopiaTipoCodBar(*tipo, *banco);
    expectNoFailures();
    EXPECT_EQ(*mostrado, QStringLiteral("756|Banco Cooperativo Sicoob S.A."));
    EXPECT_EQ(tipos(756).last(), QStringLiteral("9:756:Boleto Itaú carteira 109:0"));
    EXPECT_EQ(layout(9), layout(5));
    EXPECT_EQ(bancosDosCampos(9), QStringList{"756"});
    EXPECT_EQ(campos(5), origem);
    // The copy belongs to bank 756 and is not in this list of bank 341, so the current type stays
    // 5.
    EXPECT_EQ(tipo->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger(), 5);
}

TEST_F(Copia, AFailureHalfWayLeavesNothingBehind)
{
    KDBTEST_EMBEDDED_ONLY("the refusal is a trigger of the embedded engine's own");
    openBank(237, 3);
    // The third field of the copy is refused by the database.
    char *err = nullptr;
    // The copy gets an id above 8, so the trigger does not touch the source type. ABORT undoes
    // just the failing insert and keeps the transaction open, so rows inserted earlier would
    // survive unless the copy itself rolls back. TEMP ties the trigger to this connection.
    ASSERT_EQ(sqlite3_exec(session->raw(),
                           "CREATE TEMP TRIGGER TRG_RECUSA_CAMPO BEFORE INSERT ON KUVRA_FIN.CONFIG_BOLETO "
                           "WHEN NEW.ID_TIPO_CODBAR > 8 AND NEW.ORDEM = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'ORA-20001: campo recusado'); END;",
                           nullptr, nullptr, &err),
              SQLITE_OK)
        << (err ? err : "");
    const QStringList origem = campos(3);
    const qlonglong tipos0 = totalTipos(), campos0 = totalCampos();
    auto box = std::make_shared<BoxSeen>();
    auto fechado = std::make_shared<bool>(false);
    whenModal<TF_Copia_Config_Boleto>([=](TF_Copia_Config_Boleto *d) {
        typeInto(d->edtBanco, QStringLiteral("1"));
        answerBox(QMessageBox::Ok, box);
        QTest::mouseClick(d->B_OK, Qt::LeftButton);
        *fechado = !d->isVisible();
    });
    kuvra::CopiaTipoCodBar(*tipo, *banco);
    expectNoFailures();
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("Problemas ao Copiar Tipo. Processo Cancelado!\r\rORA-")))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("campo recusado"))) << box->text.toStdString();
    EXPECT_EQ(box->title, QStringLiteral(".:: Advertência ::."));
    // Unlike an unknown bank, which can be corrected in place, a database error closes the dialog
    // after its message.
    EXPECT_TRUE(*fechado);
    // The type count matters as much as the field count: a new type left with few or no fields
    // would be half a copy.
    EXPECT_EQ(totalTipos(), tipos0);
    EXPECT_EQ(totalCampos(), campos0);
    EXPECT_EQ(campos(3), origem);
    EXPECT_FALSE(dm->Database1->inTransaction());
    EXPECT_EQ(tipo->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger(), 3);
}

}   // namespace
