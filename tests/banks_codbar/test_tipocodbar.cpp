// Barcode types through their editor over the bank detail's cursor: the new-row
// defaults, one default per bank, the deletion with its two questions, and the
// editor's texts in the other languages.

#include "codbar_fixture.h"

using namespace codbar;
using kuvra::TF_TipoCodBar;

namespace {

using Tipos = Demo;

// The new row is posted with Ctrl+S from the description field, so the key, the bank and the
// unticked default come from the program and not from typing.
TEST_F(Tipos, NewTypeTakesTheNextKeyTheBankAndNoDefault)
{
    openBank(756);
    // Key and default are read while the dialog is open and joined as "key|default": "9|0" is key
    // 9 with the box unticked.
    auto shown = std::make_shared<QString>();
    whenModal<TF_TipoCodBar>([=](TF_TipoCodBar *d) {
        *shown = d->DBText1->text() + u'|' + (d->Chk_Padrao->isChecked() ? u'1' : u'0');
        EXPECT_EQ(QApplication::focusWidget(), d->dbDescricaoTipo);
        QTest::keyClicks(d->dbDescricaoTipo, QStringLiteral("Boleto Sicoob carteira 1"));
        render(d, QStringLiteral("tipocodbar_novo"));
        QTest::keyClick(d->dbDescricaoTipo, Qt::Key_S, Qt::ControlModifier);
    });
    editor->NovoRegistro(tipo.get());
    expectNoFailures();
    EXPECT_EQ(*shown, QStringLiteral("9|0"));
    // Each entry is key:bank:description:default. The bank's older type 6 must come through
    // unchanged beside the new one.
    EXPECT_EQ(tipos(756), QStringList({"6:756:Boleto Sicoob cooperativa:0", "9:756:Boleto Sicoob carteira 1:0"}));
}

// The steps run in order on the same data, each starting from what the one before it saved.
// Reordering them changes the expected results.
TEST_F(Tipos, OneDefaultPerBank)
{
    struct Step {
        int tipo;
        bool padrao;
        const char *descricao;   // nullptr: unchanged
        bool recusado;
        // The whole list of bank 237 after the step, so a change to the other type shows up as
        // well.
        QStringList depois;
    };
    // Type 3 starts as the default, so ticking type 4 is refused. Once the third step has unticked
    // type 3, the same tick on type 4 is accepted in the fourth.
    const Step steps[] = {
        {4, true, nullptr, true, {"3:237:Boleto Bradesco carteira 09:1", "4:237:Boleto padrão FEBRABAN:0"}},
        // the default type itself saved again: its own key is not "another default"
        {3,
         true,
         "Bradesco carteira 09 registrada",
         false,
         {"3:237:Bradesco carteira 09 registrada:1", "4:237:Boleto padrão FEBRABAN:0"}},
        {3, false, nullptr, false, {"3:237:Bradesco carteira 09 registrada:0", "4:237:Boleto padrão FEBRABAN:0"}},
        {4, true, nullptr, false, {"3:237:Bradesco carteira 09 registrada:0", "4:237:Boleto padrão FEBRABAN:1"}},
    };
    openBank(237);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.tipo);
        moveToTipo(s.tipo);
        auto box = std::make_shared<BoxSeen>();
        // Tells a refused save from an accepted one: the editor stays visible only when the save
        // did not go through.
        auto openAfterSave = std::make_shared<bool>(false);
        whenModal<TF_TipoCodBar>([=](TF_TipoCodBar *d) {
            if (s.descricao)
                typeInto(d->dbDescricaoTipo, QString::fromUtf8(s.descricao));
            // Space toggles the box, so it is pressed only when the current tick differs from the
            // wanted one. In the second step the box is already ticked and stays as it is.
            d->Chk_Padrao->setFocus();
            if (d->Chk_Padrao->isChecked() != s.padrao)
                QTest::keyClick(d->Chk_Padrao, Qt::Key_Space);
            // The answer has to be waiting before Ctrl+S, because the message box blocks inside
            // that key click until it is closed.
            if (s.recusado)
                answerBox(QMessageBox::Ok, box);
            QTest::keyClick(d->Chk_Padrao, Qt::Key_S, Qt::ControlModifier);
            *openAfterSave = d->isVisible();
            // An editor still open after the refusal has to be left by hand, or AlteraRegistro
            // would not return.
            if (d->isVisible()) {
                answerBox(QMessageBox::No);   // "Dados alterados..." : leave without saving
                d->dbDescricaoTipo->setFocus();
                QTest::keyClick(d->dbDescricaoTipo, Qt::Key_Escape);
            }
        });
        editor->AlteraRegistro(tipo.get());
        expectNoFailures();
        EXPECT_EQ(*openAfterSave, s.recusado);
        // An accepted step must show no box at all, so the count is checked as well as the text.
        EXPECT_EQ(box->count, s.recusado ? 1 : 0);
        if (s.recusado) {
            EXPECT_EQ(box->text,
                      QStringLiteral("Operação não permitida! Já existe um Tipo de Codigo de Barras Padrão para "
                                     "este Banco."));
            EXPECT_EQ(box->title, QStringLiteral(".:: Informação ::."));
        }
        EXPECT_EQ(tipos(237), s.depois);
        EXPECT_EQ(tipo->state(), kdata::DataSetState::Browse);
    }
}

// The second argument is the type to leave out of the search. Bank 237 has type 3 as its default,
// so asking for type 4 finds it, asking for type 3 does not, and 0 leaves no type out. Bank 756
// has no default, so both of its cases are false.
TEST_F(Tipos, ExisteTipoCodBarPadraoLeavesTheTypeItselfOut)
{
    struct Case {
        double banco, tipo;
        bool existe;
    };
    const Case cases[] = {{237, 4, true},  {237, 3, false}, {237, 0, true},
                          {756, 0, false}, {756, 6, false}, {1, 2, true}};
    for (const Case &c : cases)
        EXPECT_EQ(kuvra::ExisteTipoCodBarPadrao(c.banco, c.tipo), c.existe) << c.banco << '/' << c.tipo;
}

// The cases share one database and build on each other: type 4 is first refused and later deleted,
// while type 3 loses its fields but stays.
TEST_F(Tipos, DeleteAsksForTheFieldsThenForTheType)
{
    openBank(237);
    session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.TIPO_CODBAR (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO) "
                                    "VALUES (50, 237, 'Sem campos')"));
    // The row went in through the session, past the cursor, which sees it only after being opened
    // again.
    tipo->close();
    tipo->open();
    const qlonglong campos4 = campos(4).size();
    // Without fields on type 4 the first question would not be asked and the cases below would
    // prove nothing.
    ASSERT_GT(campos4, 0);
    using B = QMessageBox::StandardButton;
    struct Case {
        int tipo;
        std::vector<B> respostas;   // the questions asked, in order, with their answers
        bool tipoFica;
        qlonglong camposFicam;
    };
    const Case cases[] = {
        {4, {B::No}, true, campos4},   // fields kept: nothing deleted
        {3, {B::Yes, B::No}, true, 0},   // fields gone, the type stays without them
        {4, {B::Yes, B::Yes}, false, 0},
        {50, {B::Yes}, false, 0},   // no fields: only "Deseja excluir registro?"
    };
    const QString perguntaCampos = QStringLiteral(
        "Existem registros de campos para esse tipo de CodBar.\rDeseja excluir eles para poder continuar?");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipo);
        moveToTipo(c.tipo);
        // A deletion that ran leaves the bank row in edit state. Cancelling puts it back to
        // Browse, so the state check at the end speaks for this case alone.
        banco->cancel();
        ASSERT_EQ(banco->state(), kdata::DataSetState::Browse);
        // Each question is answered in turn; the next driver starts once the previous box is gone.
        auto seen = std::make_shared<std::vector<std::shared_ptr<BoxSeen>>>();
        // The function holds a shared pointer to itself in order to call itself for the next
        // question. That cycle has to be broken by hand once the answers are used up.
        auto answer = std::make_shared<std::function<void(size_t)>>();
        const std::vector<B> respostas = c.respostas;
        *answer = [seen, answer, respostas](size_t i) {
            if (i >= respostas.size()) {
                // Clearing it right here would destroy the closure while it is still running, so
                // this is left to the event loop.
                QTimer::singleShot(0, [answer] { *answer = nullptr; });
                return;
            }
            auto box = std::make_shared<BoxSeen>();
            seen->push_back(box);
            fwtest::whenModal<QMessageBox>([=](QMessageBox *m) {
                box->text = m->text();
                box->title = m->windowTitle();
                ++box->count;
                QTest::mouseClick(m->button(respostas[i]), Qt::LeftButton);
                // The click is still being handled inside the current box, so the driver for the
                // next question is set up from the event loop.
                QTimer::singleShot(0, [answer, i] {
                    if (*answer)
                        (*answer)(i + 1);
                });
            });
        };
        (*answer)(0);
        // Only a No to the first question raises Abort. Yes followed by No returns normally, with
        // the fields already deleted.
        bool abortado = false;
        try {
            kuvra::ExcluiTipoCodBar(*tipo, *editor, *banco);
        } catch (const kdata::Abort &) {
            abortado = true;
        }
        // Lets the remaining zero timers run, among them the one that releases the answering
        // function.
        QTest::qWait(20);
        // An entry is added when a driver is set up, not when its box appears. The size shows how
        // far the chain got, and the count of 1 that each question was really asked.
        ASSERT_EQ(seen->size(), c.respostas.size());
        for (auto &b : *seen)
            EXPECT_EQ(b->count, 1);
        // Type 50 has no fields, so its first and only box is the question about the type itself.
        if (c.tipo != 50) {
            EXPECT_EQ((*seen)[0]->text, perguntaCampos);
            EXPECT_EQ((*seen)[0]->title, QStringLiteral(".:: Confirmação ::."));
        }
        // The case answered with a single No ends at the fields question, so its last box is not
        // this one.
        if (c.respostas.size() > 1 || c.tipo == 50) {
            EXPECT_EQ(seen->back()->text, QStringLiteral("Deseja excluir registro?"));
        }
        EXPECT_EQ(abortado, c.respostas.front() == B::No);
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = %1").arg(c.tipo)),
            c.tipoFica ? 1 : 0);
        EXPECT_EQ(campos(c.tipo).size(), c.camposFicam);
        // The bank row is put into edit state once the deletion ran.
        EXPECT_EQ(banco->state(), abortado ? kdata::DataSetState::Browse : kdata::DataSetState::Edit);
        EXPECT_FALSE(dm->Database1->inTransaction());
    }
    EXPECT_EQ(tipos(237), QStringList({"3:237:Boleto Bradesco carteira 09:1"}));
    expectNoFailures();
}

// Without the right to delete, the fields are not deleted either.
TEST_F(Tipos, DeleteWithoutTheRightTouchesNothing)
{
    // The rights are withdrawn before the bank is opened and the deletion tried.
    session->setRights(session->userName(), false, false, true);
    openBank(237, 4);
    const QStringList antes = campos(4);
    auto box = std::make_shared<BoxSeen>();
    // A single answer is prepared, and the box it meets is the refusal, so the right is checked
    // before the fields question comes up.
    answerBox(QMessageBox::Ok, box);
    EXPECT_THROW(kuvra::ExcluiTipoCodBar(*tipo, *editor, *banco), kdata::Abort);
    EXPECT_EQ(box->text, QStringLiteral("Usuário sem permissão para excluir registros."));
    EXPECT_EQ(campos(4), antes);
    EXPECT_EQ(tipos(237).size(), 2);
}

TEST_F(Tipos, DeleteAndCopyOnAnEmptyListWarn)
{
    // Bank 260 has no barcode types, so both actions meet an empty cursor.
    openBank(260);
    struct Case {
        std::function<void()> acao;
        QString texto;
    };
    const Case cases[] = {
        {[this] { kuvra::ExcluiTipoCodBar(*tipo, *editor, *banco); },
         QStringLiteral("Não foi encontrado nenhum \"Tipo de CodBar\" para ser excluído!")},
        {[this] { kuvra::CopiaTipoCodBar(*tipo, *banco); },
         QStringLiteral("Não foi encontrado nenhum \"Tipo de CodBar\" para ser copiado!")},
    };
    for (const Case &c : cases) {
        auto box = std::make_shared<BoxSeen>();
        answerBox(QMessageBox::Ok, box);
        EXPECT_THROW(c.acao(), kdata::Abort);
        EXPECT_EQ(box->text, c.texto);
        EXPECT_EQ(box->title, QStringLiteral(".:: Advertência ::."));
    }
    // Both actions abort before they touch the bank row, which is therefore not left in edit
    // state.
    EXPECT_EQ(banco->state(), kdata::DataSetState::Browse);
}

// The editor already exists when the language changes, so its texts must be replaced in place.
// Portuguese comes last, so it has to be restored after two other languages.
TEST_F(Tipos, TextsFollowTheSessionLanguage)
{
    openBank(237, 3);
    struct Case {
        int language;
        const char *caption, *padrao, *coluna, *campoCaption, *campoLabel;
    };
    const Case cases[] = {
        {3, "Barcode Type", "Default", "Field Description", "Electronic Payment Details", "Field"},
        {2, "Tipo de Código de Barras", "Predeterminado", "Descripción Campo", "Detalles Pago Electrónico", "Campo"},
        {1, "Tipo de CodBar", "Padrão", "Descrição Campo", "Detalhes Pagamento Eletrônico", "Campo"}};
    for (const Case &c : cases) {
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        EXPECT_EQ(editor->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(editor->Chk_Padrao->text(), QString::fromUtf8(c.padrao));
        EXPECT_EQ(editor->grdCfgBoleto->columns()[3].title, QString::fromUtf8(c.coluna));
        // The field editor held by this editor must follow the same switch, without having been
        // opened.
        EXPECT_EQ(editor->F_Config_Boleto->caption(), QString::fromUtf8(c.campoCaption));
        EXPECT_EQ(editor->F_Config_Boleto->Label2->text(), QString::fromUtf8(c.campoLabel));
    }
}

}   // namespace
