// The payment-slip fields of a barcode type, through the type editor and the
// field editor: the order of a new field, the field-name test on leaving and on
// saving, the column lookup, and changing and deleting a field.

#include "codbar_fixture.h"

#include <QAbstractItemModelTester>
#include <QRadioButton>

using namespace codbar;
using kuvra::TF_Config_Boleto;
using kuvra::TF_TipoCodBar;

namespace {

// The tests drive nested modal dialogs with key and mouse events: the type editor and, inside it,
// the field editor. Stored rows are read back from the database through campos, not from the
// windows.
class Campos : public Demo {
protected:
    // Runs `step` in the type editor opened on the current type (or on a new one).
    void inEditor(std::function<void(TF_TipoCodBar *)> step, bool novo = false)
    {
        // Armed before the calls below, which open the editor modally and return once it is
        // closed. The step therefore has to close the dialog itself, by saving or with Escape, or
        // the test would hang.
        whenModal<TF_TipoCodBar>(std::move(step));
        if (novo)
            editor->NovoRegistro(tipo.get());
        else
            editor->AlteraRegistro(tipo.get());
        expectNoFailures();
    }
    static qlonglong seqAtual(TF_TipoCodBar *d)
    {
        // The sequence number identifies a field across rereads of the list, where its place may
        // change.
        return d->Q_Config_Boleto->fieldByName(QStringLiteral("SEQUENCIAL_CONFIG_BOLETO")).asInteger();
    }
};

TEST_F(Campos, ListGroupsTheFieldsByKind)
{
    openBank(237, 3);
    // Watches the grid's model while the editor is in use and aborts the run if the model breaks
    // Qt's rules for rows, parents or signals.
    QAbstractItemModelTester tester(editor->grdCfgBoleto->tree()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Captures of a non-mutable lambda are const, so a step hands its results out through shared
    // pointers, which are checked after the editor has closed.
    auto grupos = std::make_shared<QStringList>();
    auto linhas = std::make_shared<int>(0);
    inEditor([=](TF_TipoCodBar *d) {
        *grupos = d->grdCfgBoleto->groupCaptions();
        QAbstractItemModel *m = d->grdCfgBoleto->tree()->model();
        // Top-level rows are the kinds and their children are the fields, so the sum of the
        // children has to equal the number of fields stored for type 3.
        for (int g = 0; g < m->rowCount(); ++g) {
            EXPECT_TRUE(d->grdCfgBoleto->tree()->isExpanded(m->index(g, 0)));
            *linhas += m->rowCount(m->index(g, 0));
        }
        render(d, QStringLiteral("tipocodbar_campos"));
        QTest::keyClick(d->dbDescricaoTipo, Qt::Key_Escape);
    });
    EXPECT_EQ(*grupos, QStringList({"Tipo : Código Barra", "Tipo : Linha Digitável"}));
    EXPECT_EQ(*linhas, campos(3).size());
}

TEST_F(Campos, NewFieldTakesTheNextOrderOfItsTypeAndKind)
{
    struct Case {
        int banco;
        int tipo;   // 0: a new type, saved before its first field
        const char *ordem;
    };
    // Type 3 has barcode fields 1 to 9 (and typeable-line fields up to 11).
    const Case cases[] = {{756, 0, "1"}, {237, 3, "10"}};
    // Order is counted within one type and one kind. In type 3 the highest barcode order is 9, so
    // the new field gets 10; counting both kinds together would give 12, after 11. A type without
    // fields starts at 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.banco);
        openBank(c.banco, c.tipo);
        auto ordem = std::make_shared<QString>();
        auto descricao = std::make_shared<QString>();
        auto lembrada = std::make_shared<qlonglong>(0);
        auto atual = std::make_shared<qlonglong>(-1);
        auto idTipo = std::make_shared<qlonglong>(0);
        inEditor(
            [=, this](TF_TipoCodBar *d) {
                // For the existing type a row in the middle of the list is made current, so that a
                // reread which merely jumps to the first or last row would be noticed. The new
                // type has no row to remember and uses 0.
                if (!c.tipo)
                    QTest::keyClicks(d->dbDescricaoTipo, QStringLiteral("Boleto Sicoob carteira 1"));
                else
                    d->Q_Config_Boleto->moveTo(4);
                *lembrada = d->Q_Config_Boleto->isEmpty() ? 0 : seqAtual(d);
                whenModal<TF_Config_Boleto>([=](TF_Config_Boleto *f) {
                    EXPECT_EQ(QApplication::focusWidget(), f->DBEdit2);
                    *ordem = f->DBEdit1->text();
                    QTest::keyClicks(f->DBEdit2, QStringLiteral("VALOR_DOCUMENTO"));
                    QTest::keyClick(f->DBEdit2, Qt::Key_Tab);   // the name becomes the description
                    *descricao = f->DBEdit3->text();
                    typeInto(f->DBEdit4, QStringLiteral("10"));
                    typeInto(f->DBEdit5, QStringLiteral("10"));
                    render(f, QStringLiteral("config_boleto_novo"));
                    QTest::keyClick(f->DBEdit5, Qt::Key_S, Qt::ControlModifier);
                });
                QTest::mouseClick(d->bt_Adiciona, Qt::LeftButton);
                *atual = d->Q_Config_Boleto->isEmpty() ? 0 : seqAtual(d);
                *idTipo = tipo->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asInteger();
                QTest::keyClick(d->dbDescricaoTipo, Qt::Key_S, Qt::ControlModifier);
            },
            c.tipo == 0);
        EXPECT_EQ(*ordem, QString::fromLatin1(c.ordem));
        EXPECT_EQ(*descricao, QStringLiteral("VALOR_DOCUMENTO"));
        // Reads as kind 0, order, name, description, position 10, length 10 and an empty bank.
        // contains compares whole entries, so a field saved with a bank number would not match.
        EXPECT_TRUE(
            campos(*idTipo).contains(QStringLiteral("0/%1/VALOR_DOCUMENTO/VALOR_DOCUMENTO/10/10/").arg(c.ordem)))
            << campos(*idTipo).join(u' ').toStdString();
        // The row current before adding is current again; a first field has none.
        if (c.tipo) {
            EXPECT_EQ(*atual, *lembrada);
        }
        EXPECT_FALSE(dm->Database1->inTransaction());
    }
    EXPECT_EQ(tipos(756).last(), QStringLiteral("9:756:Boleto Sicoob carteira 1:0"));
}

TEST_F(Campos, FieldNameTestedOnLeavingAndOnSaving)
{
    struct Case {
        QString nome;
        bool avisoAoSair;
    };
    // Lower case is refused although VALOR_DOCUMENTO exists, so the name test is case-sensitive.
    // The text with quotes would make a condition true for any column if it were pasted into SQL;
    // it is refused because it is compared as a plain value. An empty name passes on leaving the
    // field, but not on saving.
    const Case cases[] = {{QStringLiteral("NAO_EXISTE"), true},
                          {QStringLiteral("valor_documento"), true},
                          {QStringLiteral("X' OR 'A'='A"), true},
                          {QString(), false}};
    openBank(237, 4);
    const QStringList antes = campos(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nome.toStdString());
        auto aoSair = std::make_shared<BoxSeen>();
        auto aoGravar = std::make_shared<BoxSeen>();
        auto abertaDepois = std::make_shared<bool>(false);
        inEditor([=](TF_TipoCodBar *d) {
            whenModal<TF_Config_Boleto>([=](TF_Config_Boleto *f) {
                QTest::keyClicks(f->DBEdit2, c.nome);
                if (c.avisoAoSair)
                    answerBox(QMessageBox::Ok, aoSair);
                QTest::keyClick(f->DBEdit2, Qt::Key_Tab);
                EXPECT_EQ(QApplication::activeModalWidget(), f);
                typeInto(f->DBEdit4, QStringLiteral("5"));
                answerBox(QMessageBox::Ok, aoGravar);
                // Saving repeats the name test, so a user who ignored the first warning cannot
                // store the field; the dialog stays open for a correction.
                QTest::keyClick(f->DBEdit4, Qt::Key_S, Qt::ControlModifier);
                *abertaDepois = f->isVisible();
                // Leaving with unsaved input asks a question; answering No leaves the stored
                // fields as they were.
                answerBox(QMessageBox::No);
                QTest::keyClick(f->DBEdit4, Qt::Key_Escape);
            });
            QTest::mouseClick(d->bt_Adiciona, Qt::LeftButton);
            QTest::keyClick(d->dbDescricaoTipo, Qt::Key_Escape);
        });
        EXPECT_EQ(aoSair->count, c.avisoAoSair ? 1 : 0);
        if (c.avisoAoSair) {
            EXPECT_EQ(aoSair->text, QStringLiteral("Nome de Campo Inválido!"));
        }
        EXPECT_EQ(aoGravar->count, 1);
        EXPECT_EQ(aoGravar->text, QStringLiteral("Nome de Campo Inválido!"));
        EXPECT_TRUE(*abertaDepois);
        EXPECT_EQ(campos(4), antes);
    }
}

TEST_F(Campos, F3OffersTheColumnsOfThePayableTitleModality)
{
    openBank(237, 4);
    auto oferecidos = std::make_shared<QStringList>();
    auto nome = std::make_shared<QString>();
    inEditor([=, this](TF_TipoCodBar *d) {
        whenModal<TF_Config_Boleto>([=, this](TF_Config_Boleto *f) {
            whenModal<kuvra::TF_PesquisaGlobal>([=](kuvra::TF_PesquisaGlobal *p) {
                kdata::Query *q = p->Query;
                for (q->first(); !q->eof(); q->next())
                    *oferecidos << q->field(0).asString();
                // The first pass collects the names offered; this one stops with the cursor on
                // NOSSO_NUMERO, since B_OK returns the current row.
                for (q->first(); !q->eof(); q->next())
                    if (q->field(0).asString() == QLatin1String("NOSSO_NUMERO"))
                        break;
                QTest::mouseClick(p->B_OK, Qt::LeftButton);
            });
            QTest::keyClick(f->DBEdit2, Qt::Key_F3);
            // Without an active window the Tab below would not move the focus, and leaving the
            // field is what fills the description from the name.
            reactivate(f);
            *nome = f->DBEdit2->text();
            QTest::keyClick(f->DBEdit2, Qt::Key_Tab);
            QTest::mouseClick(f->DBRadioGroup1->button(1), Qt::LeftButton);
            typeInto(f->DBEdit4, QStringLiteral("26"));
            typeInto(f->DBEdit5, QStringLiteral("11"));
            QTest::keyClick(f->DBEdit5, Qt::Key_S, Qt::ControlModifier);
            // A refused save would leave the dialog open and block the test, so the failure is
            // recorded and hide ends the modal loop.
            if (f->isVisible()) {
                ADD_FAILURE() << "not saved: " << failures.join(u'\n').toStdString();
                f->hide();
            }
        });
        QTest::mouseClick(d->bt_Adiciona, Qt::LeftButton);
        QTest::keyClick(d->dbDescricaoTipo, Qt::Key_S, Qt::ControlModifier);
    });
    const qlonglong colunas = count(QStringLiteral("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND "
                                                   "TABLE_NAME = 'TITULO_PAGAR_MODALIDADE'"));
    EXPECT_EQ(oferecidos->size(), colunas);
    EXPECT_TRUE(oferecidos->contains(QStringLiteral("VALOR_DOCUMENTO")));
    EXPECT_EQ(*nome, QStringLiteral("NOSSO_NUMERO"));
    // A new field starts on the barcode's order; the kind was changed to the typeable line.
    EXPECT_TRUE(campos(4).contains(QStringLiteral("1/7/NOSSO_NUMERO/NOSSO_NUMERO/26/11/")))
        << campos(4).join(u' ').toStdString();
}

TEST_F(Campos, ChangeAndDeleteAFieldFromTheList)
{
    openBank(237, 4);
    const qlonglong antes = campos(4).size();
    auto atual = std::make_shared<qlonglong>(0);
    auto lembrada = std::make_shared<qlonglong>(0);
    auto estadoTipo = std::make_shared<kdata::DataSetState>();
    auto gravada = std::make_shared<QString>();
    inEditor([=, this](TF_TipoCodBar *d) {
        d->Q_Config_Boleto->moveTo(2);   // currency, barcode position 4
        *lembrada = seqAtual(d);
        whenModal<TF_Config_Boleto>([=](TF_Config_Boleto *f) {
            typeInto(f->DBEdit3, QStringLiteral("Moeda do boleto"));
            QTest::keyClick(f->DBEdit3, Qt::Key_S, Qt::ControlModifier);
        });
        reactivate(d);
        d->grdCfgBoleto->tree()->setFocus();
        QTest::keyClick(d->grdCfgBoleto->tree(), Qt::Key_Return, Qt::AltModifier);   // Modifica
        *atual = seqAtual(d);
        *gravada = session
                       ->scalar(QStringLiteral("SELECT DESCRICAO FROM KUVRA_FIN.CONFIG_BOLETO WHERE "
                                               "SEQUENCIAL_CONFIG_BOLETO = %1")
                                    .arg(*lembrada))
                       .toString();
        // The description was read back while the type editor was still open: saving a field
        // writes it at once, without waiting for the type to be saved.
        reactivate(d);
        d->grdCfgBoleto->tree()->setFocus();
        answerBox(QMessageBox::Yes);   // "Deseja excluir registro?"
        QTest::keyClick(d->grdCfgBoleto->tree(), Qt::Key_Delete, Qt::ControlModifier);
        *estadoTipo = tipo->state();
        // The type's state was read before this save. Deleting a field has to leave the type in
        // Edit, although none of its own columns was changed.
        QTest::keyClick(d->dbDescricaoTipo, Qt::Key_S, Qt::ControlModifier);
    });
    EXPECT_EQ(*atual, *lembrada);
    EXPECT_EQ(*gravada, QStringLiteral("Moeda do boleto"));
    EXPECT_EQ(*estadoTipo, kdata::DataSetState::Edit);
    EXPECT_EQ(campos(4).size(), antes - 1);
    // A total that is one lower does not tell which row went, so the deleted one is looked up by
    // its sequence number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO WHERE SEQUENCIAL_CONFIG_BOLETO = %1")
                        .arg(*lembrada)),
              0);
}

}   // namespace
