// The bank detail window: the lock rule, the code-exit and ISPB rules, the
// bank saved before a sub-register acts, the financial products written at
// once, the colours of the barcode types, the check-layout dialogs, the tab
// kept between runs and the translated texts.

#include "banks_fixture.h"

#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "banks/U_TipoCodBar.h"

#include "banks/U_Detalhe_Banco_Cheque_Ano.h"
#include "banks/U_Detalhe_Banco_Cheque_Valores.h"
#include "banks/U_Detalhe_Banco_Cheque_Vencimento.h"

#include <QClipboard>
#include <QPushButton>

using namespace bankstest;

namespace {

TEST_F(Banks, LockedByHomologatedSlipsDirectlyOrThroughACorrespondentAccount)
{
    openList();
    struct Case {
        int code;   // 0: a new bank
        bool locked;
    };
    const Case cases[] = {{1, true}, {756, true}, {237, false}, {0, false}};
    for (const Case &c : cases) {
        auto step = [&](kuvra::TF_Banco_Detalhe *d) {
            EXPECT_EQ(d->DBEdit1->isReadOnly(), c.locked) << c.code;
            EXPECT_EQ(d->DBEdit2->isReadOnly(), c.locked) << c.code;
            EXPECT_EQ(d->DBCheckBox1->isEnabled(), !c.locked) << c.code;
            EXPECT_NE(d->DBEdit1->color() == d->DBEdit3->color(), c.locked);
            EXPECT_FALSE(d->DBEdit3->isReadOnly());
            if (c.code == 1)
                render(d, QStringLiteral("banco_detalhe_bloqueado"));
            if (!c.code)
                answerBox(QMessageBox::No);   // the new row holds its defaults
            escape(d);
        };
        if (c.code)
            changeBank(c.code, step);
        else
            newBank(step);
    }
}

TEST_F(Banks, LeavingTheCodeFillsOrEmptiesNameAndPage)
{
    openList();
    newBank([](kuvra::TF_Banco_Detalhe *d) {
        struct Case {
            const char *code, *nome, *pagina;
        };
        const Case cases[] = {{"237", "Banco Bradesco S.A.", "www.bradesco.com.br"}, {"998", "", ""}};
        for (const Case &c : cases) {
            retype(d->DBEdit3, QStringLiteral("digitado"));
            retype(d->DBEdit1, QString::fromLatin1(c.code));
            QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            EXPECT_EQ(d->DBEdit2->text(), QString::fromUtf8(c.nome));
            EXPECT_EQ(d->DBEdit3->text(), QString::fromUtf8(c.pagina));
        }
        answerBox(QMessageBox::No);
        escape(d);
    });
}

TEST_F(Banks, IspbTakesDigitsOnlyAndAtMostEight)
{
    openList();
    changeBank(422, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_PagamentoEletronico);
        retype(d->edtCodigoISPB, QStringLiteral("12a34-5b678xyz90"));
        EXPECT_EQ(d->edtCodigoISPB->text(), QStringLiteral("12345678"));
        // Pasted letters get a message and only the digits stay.
        auto box = std::make_shared<BoxSeen>();
        answerBox(QMessageBox::Ok, box);
        QApplication::clipboard()->setText(QStringLiteral("12ab34"));
        retype(d->edtCodigoISPB, QString());
        QTest::keyClick(d->edtCodigoISPB, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->count, 1);
        EXPECT_EQ(d->edtCodigoISPB->text(), QStringLiteral("1234"));
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CODIGO_ISPB FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 422")), QStringLiteral("1234"));
}

// Whichever way a sub-register is reached, a new bank is saved first and
// stays in edit state.
TEST_F(Banks, SubRegisterSavesANewBankFirst)
{
    openList();
    struct Case {
        int code;
        const char *way;
    };
    const Case cases[] = {{990, "statement button"}, {991, "statement menu key"}, {992, "barcode menu key"},
                          {993, "product button"}};
    for (const Case &c : cases) {
        newBank([&](kuvra::TF_Banco_Detalhe *d) {
            QTest::keyClicks(d->DBEdit1, QString::number(c.code));
            QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            QTest::keyClicks(d->DBEdit2, QStringLiteral("Banco %1").arg(c.code));
            const QString way = QString::fromLatin1(c.way);
            // the editor the action opens is closed without saving its new row
            auto fecha = [](QWidget *editor) {
                answerBox(QMessageBox::No);
                escape(editor);
            };
            if (way.startsWith(QLatin1String("statement")))
                whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>(fecha);
            else if (way.startsWith(QLatin1String("barcode")))
                whenShown<kuvra::TF_TipoCodBar>(fecha);
            if (way == QLatin1String("statement button")) {
                showTab(d, d->TS_ExtratoBancario);
                QTest::mouseClick(d->b_adiciona, Qt::LeftButton);
            } else if (way == QLatin1String("statement menu key")) {
                showTab(d, d->TS_ExtratoBancario);
                d->DBGrid3->setFocus();
                QTest::keyClick(d->DBGrid3, Qt::Key_Insert);
            } else if (way == QLatin1String("barcode menu key")) {
                showTab(d, d->TS_TipoCodBar);
                d->DBGrid1->setFocus();
                QTest::keyClick(d->DBGrid1, Qt::Key_Insert);
            } else {
                showTab(d, d->TS_ProdutoFinanceiro);
                whenShown<kuvra::TF_PesquisaGlobal5>([](kuvra::TF_PesquisaGlobal5 *p) { escape(p); });
                QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
            }
            EXPECT_EQ(value(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1").arg(c.code)),
                      QStringLiteral("Banco %1").arg(c.code))
                << c.way;
            EXPECT_EQ(bank()->state(), kdata::DataSetState::Edit) << c.way;
            escape(d);
        });
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
}

TEST_F(Banks, ProductsAreLinkedAndUnlinkedInTheDatabaseAtOnce)
{
    const QString linked = QStringLiteral(
        "SELECT ID_PRODUTO_FINANCEIRO FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO WHERE CODIGO_BANCO = 237 ORDER BY 1");
    ASSERT_EQ(values(linked), QStringLiteral("1,2,4,6,7,8"));
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ProdutoFinanceiro);
        QAbstractItemModelTester modelTest(d->cxGrid1DBTableView1->table()->model(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The lookup offers only what is not linked yet; cancelling adds nothing.
        QStringList offered;
        whenShown<kuvra::TF_PesquisaGlobal5>([&offered](kuvra::TF_PesquisaGlobal5 *p) {
            for (p->Query->first(); !p->Query->eof(); p->Query->next())
                offered << p->Query->field(0).asString();
            escape(p);
        });
        QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(offered, QStringList({"3", "5", "9", "10", "11", "12"}));
        EXPECT_EQ(values(linked), QStringLiteral("1,2,4,6,7,8"));

        whenShown<kuvra::TF_PesquisaGlobal5>([](kuvra::TF_PesquisaGlobal5 *p) {
            // A search that finds one product accepts it.
            QTest::keyClicks(p->Word_Search, QStringLiteral("garantida"));
            QTest::keyClick(p->Word_Search, Qt::Key_Return);
        });
        QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(values(linked), QStringLiteral("1,2,4,5,6,7,8"));
        EXPECT_EQ(d->Q_ProdutoFinanceiro->fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Conta garantida"));
        EXPECT_FALSE(d->Q_ProdutoFinanceiro->updatesPending());

        // Removing: No leaves the link, Yes removes it from the database.
        for (auto [answer, expected] : {std::pair{QMessageBox::No, "1,2,4,5,6,7,8"}, std::pair{QMessageBox::Yes, "1,2,4,6,7,8"}}) {
            auto box = std::make_shared<BoxSeen>();
            answerBox(answer, box);
            QTest::mouseClick(d->SpeedButton4, Qt::LeftButton);
            EXPECT_EQ(box->text, QStringLiteral("Deseja excluir o registro ?"));
            EXPECT_EQ(box->title, QStringLiteral(".:: Confirmação ::."));
            EXPECT_EQ(values(linked), QString::fromLatin1(expected));
        }
        render(d, QStringLiteral("banco_detalhe_produtos"));
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Banks, DefaultBarcodeTypeInBlueOthersInBlackSelectedInWhite)
{
    openList();
    changeBank(1, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_TipoCodBar);
        QAbstractItemModelTester modelTest(d->DBGrid1->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_EQ(d->DBGrid1->model()->rowCount(), 2);
        struct Case {
            int row;
            bool selected;
            QColor text;
        };
        const Case cases[] = {{0, false, Qt::blue}, {1, false, Qt::black}, {0, true, Qt::white}};
        for (const Case &c : cases) {
            kui::CellInfo cell;
            cell.row = c.row;
            cell.selected = c.selected;
            cell.value = [d, row = c.row](const QString &f) { return d->DBGrid1->queryModel()->rowValue(row, f); };
            kui::CellStyle style;
            d->DBGrid1->onDrawCell(cell, style);
            EXPECT_EQ(style.text, c.text) << c.row << c.selected;
        }
        escape(d);
    });
}

TEST_F(Banks, CheckDialogsHandTheirValuesToTheBankRow)
{
    openList();
    changeBank(237, [this](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_Cheque);
        render(d, QStringLiteral("banco_detalhe_cheque"));
        // A value still being typed in "Coluna" reaches the row through "&Sair".
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Valores>([](kuvra::TF_Detalhe_Banco_Cheque_Valores *v) {
            EXPECT_EQ(v->caption(), QStringLiteral("Detalhes do Valor..."));
            EXPECT_EQ(QApplication::focusWidget(), v->AdrockDBSpinEdit1);
            retype(v->AdrockDBSpinEdit2, QStringLiteral("42"));
            QTest::mouseClick(v->B_Sair, Qt::LeftButton);
        });
        QTest::mouseClick(d->b_valor, Qt::LeftButton);
        EXPECT_EQ(bank()->fieldByName(QStringLiteral("COLUNA_VALOR")).asInteger(), 42);

        // The year: exactly "4 - AAAA" and "2 - AA", storing 4 or 2.
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Ano>([](kuvra::TF_Detalhe_Banco_Cheque_Ano *a) {
            QStringList items;
            for (int i = 0; i < a->DBLookupComboBox1->count(); ++i)
                items << a->DBLookupComboBox1->itemText(i);
            EXPECT_EQ(items, QStringList({"4 - AAAA", "2 - AA"}));
            a->DBLookupComboBox1->setFocus();
            QTest::keyClick(a->DBLookupComboBox1, Qt::Key_Down);
            escape(a);
        });
        QTest::keyClick(d->b_ano, Qt::Key_Space);
        EXPECT_EQ(bank()->fieldByName(QStringLiteral("ANO_QUANTIDADE_CASAS")).asInteger(), 2);

        // The due-date text keeps its trailing blank.
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Vencimento>([](kuvra::TF_Detalhe_Banco_Cheque_Vencimento *v) {
            EXPECT_EQ(v->DbDescricao->text(), QStringLiteral("BOM PARA "));
            retype(v->DbDescricao, QStringLiteral("VENCE EM "));
            escape(v);
        });
        QTest::mouseClick(d->btVencimento, Qt::LeftButton);
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COLUNA_VALOR || '|' || ANO_QUANTIDADE_CASAS || '|[' || DESCRICAO_VENCIMENTO || ']' "
                                   "FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")),
              QStringLiteral("42|2|[VENCE EM ]"));
}

TEST_F(Banks, FirstRunOnTheStatementTabThenTheLastChosen)
{
    openList();
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TS_ExtratoBancario);
        EXPECT_EQ(d->DBGrid3->model()->rowCount(), 10);
        render(d, QStringLiteral("banco_detalhe"));
        showTab(d, d->TS_Cheque);
        escape(d);
    });
    changeBank(1, [](kuvra::TF_Banco_Detalhe *d) {
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TS_Cheque);
        escape(d);
    });
}

TEST_F(Banks, LanguageSwitchTranslatesTheDetailAndTheCheckDialogs)
{
    openList();
    struct Case {
        int language;
        const char *caption, *tab, *linha, *valor;
    };
    const Case cases[] = {{2, "Detalles del Banco", "Productos Financieros", "Línea", "Detalles del Valor..."},
                          {3, "Bank Details", "Financial Products", "Line", "Amount Details..."},
                          {1, "Detalhes do Banco", "Produtos Financeiros", "Linha", "Detalhes do Valor..."}};
    for (const Case &c : cases) {
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        EXPECT_EQ(detail()->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(detail()->PageControl1->tabText(4), QString::fromUtf8(c.tab));
        kuvra::TF_Detalhe_Banco_Cheque_Valores dialog(w->DS_Banco);
        EXPECT_EQ(dialog.caption(), QString::fromUtf8(c.valor));
        EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8(c.linha));
    }
}

}  // namespace
