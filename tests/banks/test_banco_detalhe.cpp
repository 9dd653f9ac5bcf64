// The bank detail window: the lock rule, the code-exit and ISPB rules, the
// bank saved before a sub-register acts, the financial products written at
// once, the colours of the barcode types, the check-layout dialogs, the tab
// kept between runs and the translated texts.

#include "banks_fixture.h"

#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "banks/U_Banco_Extrato_Teste.h"
#include "banks/U_TipoCodBar.h"

#include "banks/U_Detalhe_Banco_Cheque_Ano.h"
#include "banks/U_Detalhe_Banco_Cheque_Valores.h"
#include "banks/U_Detalhe_Banco_Cheque_Vencimento.h"

#include <QClipboard>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QToolTip>

using namespace bankstest;

namespace {

TEST_F(Banks, LockedByHomologatedSlipsDirectlyOrThroughACorrespondentAccount)
{
    openList();
    struct Case {
        int code;   // 0: a new bank
        bool locked;
    };
    // Two locked banks, one free bank and a new one run through the same window in turn, so a lock
    // left over from the bank before would show up in the last two cases.
    const Case cases[] = {{1, true}, {756, true}, {237, false}, {0, false}};
    for (const Case &c : cases) {
        auto step = [&](kuvra::TF_Banco_Detalhe *d) {
            EXPECT_EQ(d->DBEdit1->isReadOnly(), c.locked) << c.code;
            EXPECT_EQ(d->DBEdit2->isReadOnly(), c.locked) << c.code;
            EXPECT_EQ(d->DBCheckBox1->isEnabled(), !c.locked) << c.code;
            // DBEdit3 is never locked and serves as the reference colour. On a locked bank the
            // code edit must differ from it, so "same colour" is false while locked is true. On a
            // free bank the two values swap, and EXPECT_NE covers both.
            EXPECT_NE(d->DBEdit1->color() == d->DBEdit3->color(), c.locked);
            EXPECT_FALSE(d->DBEdit3->isReadOnly());
            if (c.code == 1)
                render(d, QStringLiteral("banco_detalhe_bloqueado"));
            // The defaults already count as changes on a new bank, so closing asks whether to
            // save. Stored banks were not touched here and close without a question.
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
        // The known code comes first and the unknown one second. Name and page of 237 are then on
        // screen when 998 is entered, which shows that they are emptied and do not stay behind
        // under a different code.
        const Case cases[] = {{"237", "Banco Bradesco S.A.", "www.bradesco.com.br"}, {"998", "", ""}};
        for (const Case &c : cases) {
            // The page gets some text of its own in each round, so the check shows that leaving
            // the code replaces what was typed there, whether the bank is known or not.
            retype(d->DBEdit3, QStringLiteral("digitado"));
            retype(d->DBEdit1, QString::fromLatin1(c.code));
            // The look-up happens on leaving the edit, so typing the code alone would change
            // nothing.
            QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            EXPECT_EQ(d->DBEdit2->text(), QString::fromUtf8(c.nome));
            EXPECT_EQ(d->DBEdit3->text(), QString::fromUtf8(c.pagina));
        }
        // The window now holds an unsaved new bank. No closes it without storing anything.
        answerBox(QMessageBox::No);
        escape(d);
    });
}

TEST_F(Banks, IspbTakesDigitsOnlyAndAtMostEight)
{
    openList();
    changeBank(422, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_PagamentoEletronico);
        // Typed key by key: the letters and the dash are dropped, leaving 1234567890, and the edit
        // is full after the eighth digit, so 9 and 0 are lost.
        retype(d->edtCodigoISPB, QStringLiteral("12a34-5b678xyz90"));
        EXPECT_EQ(d->edtCodigoISPB->text(), QStringLiteral("12345678"));
        // Pasted letters get a message and only the digits stay.
        auto box = std::make_shared<BoxSeen>();
        // The shared record counts the boxes that were answered, so the check below can tell one
        // message from none or several.
        answerBox(QMessageBox::Ok, box);
        QApplication::clipboard()->setText(QStringLiteral("12ab34"));
        // Emptied before the paste, so that the result comes from the clipboard alone and not from
        // the digits typed above.
        retype(d->edtCodigoISPB, QString());
        QTest::keyClick(d->edtCodigoISPB, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->count, 1);
        EXPECT_EQ(d->edtCodigoISPB->text(), QStringLiteral("1234"));
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // A code shorter than eight digits is stored as it is, neither refused nor filled up.
    EXPECT_EQ(value(QStringLiteral("SELECT CODIGO_ISPB FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 422")),
              QStringLiteral("1234"));
}

// The page holding the focus is hidden by a tab change; the focus passes to the
// code edit and on. The typed name and page survive and are saved, on a stored
// bank and on a new one.
TEST_F(Banks, ChangingTabKeepsTheTypedNameAndPage)
{
    openList();
    struct Case {
        int code;   // 0: a new bank, 996
        const char *way;
    };
    // Each case takes the focus off the typed fields in another way: a mouse click on a tab, the
    // keyboard inside a grid, or a dialog opened from a tab. Code 0 repeats the click on a new
    // bank, whose row is not in the table yet.
    const Case cases[] = {{77, "click"}, {77, "ctrl+tab from the statement grid"}, {77, "layout dialog"}, {0, "click"}};
    for (const Case &c : cases) {
        const QString way = QString::fromLatin1(c.way);
        auto step = [&](kuvra::TF_Banco_Detalhe *d) {
            if (!c.code) {
                // The code is entered and left first. Leaving it empties name and page for an
                // unknown bank, which must not happen after they have been typed.
                QTest::keyClicks(d->DBEdit1, QStringLiteral("996"));
                QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            }
            retype(d->DBEdit2, QStringLiteral("Banco Inter S.A. - Matriz"));
            retype(d->DBEdit3, QStringLiteral("www.inter.co"));
            QTabBar *tabs = d->PageControl1->tabBar();
            // Clicks the tab itself, as a user would, so that the focus moves as it does in real
            // use. Setting the current page from code could skip that.
            auto clickTab = [&](QWidget *page) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(d->PageControl1->indexOf(page)).center());
            };
            if (way == QLatin1String("click")) {
                clickTab(d->TS_PagamentoEletronico);
                QTest::mouseClick(d->DBEdit9, Qt::LeftButton);
                // A value on another tab is typed as well, then that tab is hidden in turn. It is
                // checked separately at the end, only for the "click" cases.
                retype(d->DBEdit9, QStringLiteral("pkg_inter.gera"));
                clickTab(d->TS_Cheque);
            } else if (way.startsWith(QLatin1String("ctrl+tab"))) {
                showTab(d, d->TS_ExtratoBancario);
                // Ctrl+Tab has to arrive in the grid, so it is given the focus. The check after
                // the key makes sure that the page was really left, as otherwise this case would
                // test nothing.
                d->DBGrid3->setFocus();
                QTest::keyClick(d->DBGrid3, Qt::Key_Tab, Qt::ControlModifier);
                EXPECT_NE(d->PageControl1->currentWidget(), d->TS_ExtratoBancario);
            } else {
                clickTab(d->TS_Cheque);
                // The dialog is closed again at once. What matters is that opening it from the
                // bank window and coming back leaves the typed fields alone.
                whenShown<kuvra::TF_Detalhe_Banco_Cheque_Valores>(
                    [](kuvra::TF_Detalhe_Banco_Cheque_Valores *v) { escape(v); });
                QTest::mouseClick(d->b_valor, Qt::LeftButton);
                clickTab(d->TS_PagamentoEletronico);
            }
            // Looked at before saving too, so that a failure tells whether the text was lost by
            // the tab change or later by the save.
            EXPECT_EQ(d->DBEdit2->text(), QStringLiteral("Banco Inter S.A. - Matriz")) << c.way;
            save(d);
        };
        if (c.code)
            changeBank(c.code, step);
        else
            newBank(step);
        EXPECT_TRUE(failures.isEmpty()) << c.way << failures.join(u'\n').toStdString();
        // Emptied after it has been reported, so that one failing case is not counted against the
        // next.
        failures.clear();
        const int code = c.code ? c.code : 996;
        // Read from the table, as the edits could show the right text while the row held something
        // else.
        EXPECT_EQ(value(QStringLiteral("SELECT NOME || '|' || HOME_PAGE FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1")
                            .arg(code)),
                  QStringLiteral("Banco Inter S.A. - Matriz|www.inter.co"))
            << c.code << c.way;
        if (way == QLatin1String("click")) {
            EXPECT_EQ(
                value(QStringLiteral("SELECT REMESSA_PAGAMENTO_ELETRONICO FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1")
                          .arg(code)),
                QStringLiteral("pkg_inter.gera"));
        }
    }
}

// A pasted ISPB loses its punctuation before the eight digits are counted.
TEST_F(Banks, PastedIspbKeepsAllItsDigits)
{
    openList();
    changeBank(422, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_PagamentoEletronico);
        struct Case {
            const char *pasted, *kept;
        };
        // The first paste is nine digits and loses the last. The second has ten characters, and
        // cutting it to eight before removing the dots would leave "60.746.9", that is 607469.
        // Removing them first keeps all eight digits.
        const Case cases[] = {{"123456789", "12345678"}, {"60.746.948", "60746948"}};
        for (const Case &c : cases) {
            // Armed anew for each paste, since the window may stop at its message until someone
            // answers.
            answerBox(QMessageBox::Ok);
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            retype(d->edtCodigoISPB, QString());
            QTest::keyClick(d->edtCodigoISPB, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(d->edtCodigoISPB->text(), QString::fromLatin1(c.kept));
        }
        // Only what the last case left in the edit is stored, which is why the table is compared
        // with 60746948.
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CODIGO_ISPB FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 422")),
              QStringLiteral("60746948"));
}

// The numeric edits of the check layout take what their NUMBER columns keep:
// digits only, no sign, the column's width; a dropped key says why.
TEST_F(Banks, CheckLayoutNumbersTakeOnlyWhatTheColumnsKeep)
{
    openList();
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_Cheque);
        struct Case {
            kui::DBEdit *edit;
            const char *typed, *kept;
        };
        // DBEdit15 holds two digits, so 123 ends as 12. DBEdit12 holds four: "-12a3456" loses the
        // sign and the letter, then stops at 1234. DBEdit13 drops "ab" and keeps the 7.
        const Case cases[] = {{d->DBEdit15, "123", "12"}, {d->DBEdit12, "-12a3456", "1234"}, {d->DBEdit13, "ab7", "7"}};
        for (const Case &c : cases) {
            retype(c.edit, QString::fromLatin1(c.typed));
            EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept)) << c.typed;
        }
        // There is one tooltip for the whole application, so this sees the last one shown, from
        // the letters dropped in DBEdit13. It has to be checked before another edit replaces it.
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Somente números sem sinal, até 4 dígitos."));
        // pasted: the digits, then the width
        QApplication::clipboard()->setText(QStringLiteral("1.234"));
        // "1.234" has five characters. Were it cut to four before the dot was removed, 123 would
        // remain instead of 1234.
        retype(d->DBEdit13, QString());
        QTest::keyClick(d->DBEdit13, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d->DBEdit13->text(), QStringLiteral("1234"));
        // a line and a column of the check: no sign, four digits at most
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Valores>([](kuvra::TF_Detalhe_Banco_Cheque_Valores *v) {
            // Nothing is checked on these two edits directly. Their results are read from the
            // stored row at the end: 123456 is cut to 1234 and -3 becomes 3.
            retype(v->AdrockDBSpinEdit1, QStringLiteral("123456"));
            retype(v->AdrockDBSpinEdit2, QStringLiteral("-3"));
            EXPECT_EQ(v->AdrockDBSpinEdit2->toolTip(), QStringLiteral("Somente números de 0 a 9999."));
            QTest::mouseClick(v->B_Sair, Qt::LeftButton);
        });
        // Returns when the dialog has been closed by its own button, so its values are in the
        // bank's row before the save.
        QTest::mouseClick(d->b_valor, Qt::LeftButton);
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT QUANTIDADE_CHEQUES || '|' || QUANTIDADE_LINHAS || '|' || LARGURA || '|' || LINHA_VALOR "
                  "|| '|' || COLUNA_VALOR FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")),
              QStringLiteral("12|1234|1234|1234|3"));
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
    // Each way uses a code of its own, because the bank is really stored each time and a repeated
    // code would be refused as a duplicate.
    const Case cases[] = {
        {990, "statement button"}, {991, "statement menu key"}, {992, "barcode menu key"}, {993, "product button"}};
    for (const Case &c : cases) {
        newBank([&](kuvra::TF_Banco_Detalhe *d) {
            QTest::keyClicks(d->DBEdit1, QString::number(c.code));
            QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            QTest::keyClicks(d->DBEdit2, QStringLiteral("Banco %1").arg(c.code));
            const QString way = QString::fromLatin1(c.way);
            // the editor the action opens is closed without saving its new row
            auto fecha = [](QWidget *editor) {
                // The editor opens on a row that already holds something, so closing it asks to
                // save. No leaves the sub-register empty and only the bank is stored.
                answerBox(QMessageBox::No);
                escape(editor);
            };
            // The watcher has to be in place before the action, which blocks while the editor is
            // open. The product button opens the search window instead and gets its own watcher
            // below.
            if (way.startsWith(QLatin1String("statement")))
                whenShown<kuvra::TF_Banco_Detalhe_Extrato_Bancario>(fecha);
            else if (way.startsWith(QLatin1String("barcode")))
                whenShown<kuvra::TF_TipoCodBar>(fecha);
            if (way == QLatin1String("statement button")) {
                showTab(d, d->TS_ExtratoBancario);
                QTest::mouseClick(d->b_adiciona, Qt::LeftButton);
            } else if (way == QLatin1String("statement menu key")) {
                showTab(d, d->TS_ExtratoBancario);
                // The Insert key belongs to the grid's menu, so the grid needs the focus for it to
                // act.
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
            // Read while the window is still open and before any save by the user, so the row can
            // only have been written by the action itself.
            EXPECT_EQ(value(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1").arg(c.code)),
                      QStringLiteral("Banco %1").arg(c.code))
                << c.way;
            // Edit rather than insert: the row exists now, and a later save has to update it. A
            // second insert would repeat the key.
            EXPECT_EQ(bank()->state(), kdata::DataSetState::Edit) << c.way;
            escape(d);
        });
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
}

TEST_F(Banks, ProductsAreLinkedAndUnlinkedInTheDatabaseAtOnce)
{
    // Asks the table directly, so a link that exists only in the grid's cached rows does not
    // count.
    const QString linked = QStringLiteral(
        "SELECT ID_PRODUTO_FINANCEIRO FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO WHERE CODIGO_BANCO = 237 ORDER BY 1");
    // Fatal, because the later lists are worked out from this starting set.
    ASSERT_EQ(values(linked), QStringLiteral("1,2,4,6,7,8"));
    openList();
    changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ProdutoFinanceiro);
        // Checks the model's signals and indexes while rows come and go. With the fatal setting,
        // an inconsistency ends the run instead of being logged.
        QAbstractItemModelTester modelTest(d->cxGrid1DBTableView1->table()->model(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The lookup offers only what is not linked yet; cancelling adds nothing.
        QStringList offered;
        // The first visit only reads the rows and leaves with Escape, so it shows both what is
        // offered and that cancelling links nothing.
        whenShown<kuvra::TF_PesquisaGlobal5>([&offered](kuvra::TF_PesquisaGlobal5 *p) {
            for (p->Query->first(); !p->Query->eof(); p->Query->next())
                offered << p->Query->field(0).asString();
            escape(p);
        });
        QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        // Of the products 1 to 12, those already linked (1, 2, 4, 6, 7, 8) are left out, so that
        // none can be linked twice.
        EXPECT_EQ(offered, QStringList({"3", "5", "9", "10", "11", "12"}));
        EXPECT_EQ(values(linked), QStringLiteral("1,2,4,6,7,8"));

        whenShown<kuvra::TF_PesquisaGlobal5>([](kuvra::TF_PesquisaGlobal5 *p) {
            // A search that finds one product accepts it.
            QTest::keyClicks(p->Word_Search, QStringLiteral("garantida"));
            QTest::keyClick(p->Word_Search, Qt::Key_Return);
        });
        // Products are written at once, so the table already has number 5 here although the bank
        // has not been saved.
        QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(values(linked), QStringLiteral("1,2,4,5,6,7,8"));
        // The grid must stand on the product just added. The removal below acts on the current row
        // and relies on it.
        EXPECT_EQ(d->Q_ProdutoFinanceiro->fieldByName(QStringLiteral("DESCRICAO")).asString(),
                  QStringLiteral("Conta garantida"));
        // The link is in the table already and must not wait in the cache as well, where a save
        // would try to write it again.
        EXPECT_FALSE(d->Q_ProdutoFinanceiro->updatesPending());

        // Removing: No leaves the link, Yes removes it from the database.
        for (auto [answer, expected] :
             {std::pair{QMessageBox::No, "1,2,4,5,6,7,8"}, std::pair{QMessageBox::Yes, "1,2,4,6,7,8"}}) {
            // A fresh record for each pass, so that the text and title come from this question and
            // not from the one before.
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
        // Fatal, since the cases below address rows 0 and 1 directly. Row 0 is the default type.
        ASSERT_EQ(d->DBGrid1->model()->rowCount(), 2);
        struct Case {
            int row;
            bool selected;
            QColor text;
        };
        // The last case is the default row while selected: white must win over blue, which would
        // be hard to read on the selection colour.
        const Case cases[] = {{0, false, Qt::blue}, {1, false, Qt::black}, {0, true, Qt::white}};
        for (const Case &c : cases) {
            // The cell is put together by hand and given to the grid's drawing hook, so the chosen
            // colour can be compared exactly without reading pixels from a picture.
            kui::CellInfo cell;
            cell.row = c.row;
            cell.selected = c.selected;
            // The hook may ask for any field of the row, so values are looked up by field name in
            // the row under test and not in the current record.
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
            // The focus is still in the edit when the button is clicked. Taking that click has to
            // hand over the 42 first, otherwise the last typed value would be lost.
            retype(v->AdrockDBSpinEdit2, QStringLiteral("42"));
            QTest::mouseClick(v->B_Sair, Qt::LeftButton);
        });
        QTest::mouseClick(d->b_valor, Qt::LeftButton);
        // Checked before the save: the dialog writes into the row the window is editing, not into
        // the database.
        EXPECT_EQ(bank()->fieldByName(QStringLiteral("COLUNA_VALOR")).asInteger(), 42);

        // The year: exactly "4 - AAAA" and "2 - AA", storing 4 or 2.
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Ano>([](kuvra::TF_Detalhe_Banco_Cheque_Ano *a) {
            QStringList items;
            for (int i = 0; i < a->DBLookupComboBox1->count(); ++i)
                items << a->DBLookupComboBox1->itemText(i);
            EXPECT_EQ(items, QStringList({"4 - AAAA", "2 - AA"}));
            a->DBLookupComboBox1->setFocus();
            // One step down from "4 - AAAA" chooses "2 - AA". The text is only for display, and
            // the row gets the number 2.
            QTest::keyClick(a->DBLookupComboBox1, Qt::Key_Down);
            // Escape only closes the dialog. It does not undo the choice, as the check after it
            // shows.
            escape(a);
        });
        // Opened with the space bar here, while the other two dialogs are opened with the mouse,
        // so both ways are covered.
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
    // The brackets show that the blank after "VENCE EM" survived the save, which could not be seen
    // if the text stood at the end of the result.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT COLUNA_VALOR || '|' || ANO_QUANTIDADE_CASAS || '|[' || DESCRICAO_VENCIMENTO || ']' "
                  "FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")),
              QStringLiteral("42|2|[VENCE EM ]"));
}

TEST_F(Banks, FirstRunOnTheStatementTabThenTheLastChosen)
{
    openList();
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        // Must be the first run of the window in this test, because from here on the tab depends
        // on what was chosen before.
        EXPECT_EQ(d->PageControl1->currentWidget(), d->TS_ExtratoBancario);
        EXPECT_EQ(d->DBGrid3->model()->rowCount(), 10);
        render(d, QStringLiteral("banco_detalhe"));
        // The run is closed without saving, so the tab is remembered by the window and not as part
        // of the bank.
        showTab(d, d->TS_Cheque);
        escape(d);
    });
    changeBank(1, [](kuvra::TF_Banco_Detalhe *d) {
        // Another bank is opened on purpose: the tab belongs to the window and does not go back to
        // the statement page when the bank changes.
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
    // Portuguese comes last, so the texts must also find their way back after two other languages.
    const Case cases[] = {{2, "Detalles del Banco", "Productos Financieros", "Línea", "Detalles del Valor..."},
                          {3, "Bank Details", "Financial Products", "Line", "Amount Details..."},
                          {1, "Detalhes do Banco", "Produtos Financeiros", "Linha", "Detalhes do Valor..."}};
    for (const Case &c : cases) {
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        // The detail window was built before the switch and has to change its texts while it
        // exists.
        EXPECT_EQ(detail()->caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(detail()->PageControl1->tabText(4), QString::fromUtf8(c.tab));
        // This dialog is built after the switch, the opposite case: it has to come up in the
        // active language without seeing a change.
        kuvra::TF_Detalhe_Banco_Cheque_Valores dialog(w->DS_Banco);
        EXPECT_EQ(dialog.caption(), QString::fromUtf8(c.valor));
        EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8(c.linha));
    }
}

}   // namespace

namespace {

// In every language the drawn check's labels show whole and clear of their
// fields, and the statement grid's titles fit their columns.
TEST_F(Banks, LayoutsFollowTheirTranslatedTexts)
{
    openList();
    kuvra::TF_Banco_Detalhe *d = detail();
    // Each language is measured on the same window, so widths set for the longer texts of one must
    // also suit the next. Portuguese is last and checks the way back.
    for (int language : {2, 3, 1}) {
        dm->siLangDispatcher_Main->setActiveLanguage(language);
        for (auto [label, field] : {std::pair<QLabel *, QPushButton *>{d->L_Pague, d->b_extenso1},
                                    std::pair<QLabel *, QPushButton *>{d->L_Nominal, d->b_nominal}}) {
            // The text's width in the label's own font must fit in the label, otherwise the end of
            // the word would be cut off.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << language << " " << label->text().toStdString();
            // Both positions are compared as they are, which works only while the label and its
            // field share the same parent widget.
            EXPECT_LT(label->geometry().right(), field->x()) << language << " " << label->text().toStdString();
            // A field pushed to the right by a long label must still end inside the drawn check.
            EXPECT_LE(field->geometry().right(), d->Panel_Cheque->width()) << language;
        }
        // Headers can have a font of their own, so the titles are measured with that one and not
        // with the window's font.
        const QFontMetrics fm(QApplication::font("QHeaderView"));
        for (kui::DBGrid *grid : {d->DBGrid1, d->DBGrid3})
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QString title = grid->columns()[size_t(c)].title;
                // The 16 pixels are room beside the text. A column exactly as wide as its title
                // would still show it cut short.
                EXPECT_GE(grid->columnWidth(c), fm.horizontalAdvance(title) + 16)
                    << language << " " << title.toStdString();
            }
    }
}

}   // namespace

namespace {

// Message boxes, their titles and buttons, hints and menu items follow the
// window's language; confirmations share one title style.
TEST_F(Banks, BoxesHintsAndChoicesFollowTheWindowsLanguage)
{
    openList();
    struct Case {
        int language;
        const char *question, *title, *yes, *no, *cancel, *year4, *closeHint, *closeItem;
    };
    const Case cases[] = {
        {3, "Data changed. Do you want to save the record?", ".:: Confirmation ::.", "&Yes", "&No", "Cancel",
         "4 - YYYY", "Closes the window", "&Exit"},
        {1, "Dados alterados. Deseja gravar o registro?", ".:: Confirmação ::.", "&Sim", "&Não", "Cancelar", "4 - AAAA",
         "Fechar a tela", "&Sair"},
    };
    for (const Case &c : cases) {
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        // Collects the texts in the order in which they appear: three from the year dialog, then
        // question, title and the three buttons of the message box. The expected list follows the
        // same order, so a new step here needs a place there too.
        QStringList seen;
        changeBank(237, [&](kuvra::TF_Banco_Detalhe *d) {
            showTab(d, d->TS_Cheque);
            whenShown<kuvra::TF_Detalhe_Banco_Cheque_Ano>([&](kuvra::TF_Detalhe_Banco_Cheque_Ano *a) {
                seen << a->DBLookupComboBox1->itemText(0) << a->B_Sair->hint() << a->Sair1->caption();
                escape(a);
            });
            QTest::mouseClick(d->b_ano, Qt::LeftButton);
            // Something has to change before Escape, because an untouched bank closes without
            // asking and no box would appear.
            retype(d->DBEdit3, QStringLiteral("www.outra.com.br"));
            fwtest::whenModal<QMessageBox>([&](QMessageBox *box) {
                seen << box->text() << box->windowTitle() << box->button(QMessageBox::Yes)->text()
                     << box->button(QMessageBox::No)->text() << box->button(QMessageBox::Cancel)->text();
                // No closes the window without saving, so the next language finds bank 237
                // unchanged.
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            });
            escape(d);
        });
        EXPECT_EQ(seen, QStringList({c.year4, c.closeHint, c.closeItem, c.question, c.title, c.yes, c.no, c.cancel}))
            << c.language;
    }
}

// A locked bank says why, under the header and on the locked fields.
TEST_F(Banks, LockedBankSaysWhy)
{
    openList();
    changeBank(1, [](kuvra::TF_Banco_Detalhe *d) {
        EXPECT_TRUE(d->L_Bloqueio->isVisible());
        EXPECT_TRUE(d->L_Bloqueio->text().contains(QLatin1String("boletos homologados")))
            << d->L_Bloqueio->text().toStdString();
        // The locked field gives the same reason as the line under the header, so the two texts
        // cannot drift apart.
        EXPECT_EQ(d->DBEdit2->toolTip(), d->L_Bloqueio->text());
        escape(d);
    });
    // A free bank after the locked one: the window is used again, so the notice has to be hidden,
    // not merely never shown.
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        EXPECT_FALSE(d->L_Bloqueio->isVisible());
        EXPECT_FALSE(d->DBEdit3->isReadOnly());
        escape(d);
    });
}

// A view-only run looks read-only, and the statement tester, which changes
// nothing, opens (without adding mappings).
TEST_F(Banks, ViewOnlyLooksReadOnlyAndTheTesterOpens)
{
    // Given before the list is opened, so that the detail window runs under these rights from the
    // start.
    session->setRights(session->userName(), false, true, false);
    openList();
    changeBank(237, [](kuvra::TF_Banco_Detalhe *d) {
        // The window's background colour is what an edit must take on to look read-only. It is
        // taken from the palette, so the test does not depend on the style in use.
        const QColor cinza = QApplication::palette().color(QPalette::Window);
        // One edit outside the tabs and one each from the payment and check tabs, as the rule has
        // to reach the pages that are not in front.
        for (kui::DBEdit *e : {d->DBEdit3, d->DBEdit9, d->DBEdit15}) {
            EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
            EXPECT_EQ(e->color(), cinza) << e->objectName().toStdString();
        }
        EXPECT_FALSE(d->cxDBComboBox1->isEnabled());
        EXPECT_FALSE(d->b_adiciona->isEnabled());
        showTab(d, d->TS_ExtratoBancario);
        // Fatal, because a click on a disabled button opens nothing and the checks inside the
        // tester would never run.
        ASSERT_TRUE(d->b_testaExtrato->isEnabled());
        bool opened = false;
        whenShown<kuvra::TF_Banco_Extrato_Teste>([&opened](kuvra::TF_Banco_Extrato_Teste *t) {
            opened = true;
            // A statement is loaded first. The button for adding a mapping must stay disabled even
            // when there are entries it could act on.
            EXPECT_TRUE(t->AbreArquivo(QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx")));
            EXPECT_FALSE(t->B_AdicionarMapeamento->isEnabled());
            escape(t);
        });
        QTest::mouseClick(d->b_testaExtrato, Qt::LeftButton);
        EXPECT_TRUE(opened);
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The statement grid shows words for its stored choices and tells its two
// descriptions apart; the check's buttons show their line and column.
TEST_F(Banks, StatementWordsAndCheckPositionsOnTheButtons)
{
    openList();
    changeBank(237, [this](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ExtratoBancario);
        QAbstractItemModel *m = d->DBGrid3->model();
        QStringList titles;
        for (const kui::GridColumn &c : d->DBGrid3->columns())
            titles << c.title;
        // The two descriptions carry different titles, so exactly two are found in all, and the
        // check after it makes sure that no bare "Descrição" is left.
        EXPECT_EQ(titles.count(QStringLiteral("Descrição Crédito")) + titles.count(QStringLiteral("Descrição Débito")),
                  2);
        EXPECT_EQ(titles.count(QStringLiteral("Descrição")), 0);
        // Columns are found by title, so the test does not break when their order changes. A
        // missing title gives -1, which the next two checks stop before it is used as an index.
        const int forma = int(titles.indexOf(QStringLiteral("Forma Busca"))),
                  atualiza = int(titles.indexOf(QStringLiteral("Atualiza Extrato")));
        ASSERT_GE(forma, 0);
        ASSERT_GE(atualiza, 0);
        // Sets are enough here: it matters which words occur in the columns, not how often.
        QSet<QString> formas, atualizas;
        for (int r = 0; r < m->rowCount(); ++r) {
            formas << m->index(r, forma).data().toString();
            atualizas << m->index(r, atualiza).data().toString();
        }
        EXPECT_TRUE(formas.contains(QStringLiteral("Texto Exato")));
        // Taking away the allowed words must leave nothing. Whatever remains would be a stored
        // code shown without its word. "Texto Iniciado Por" may be absent, while "Texto Exato" has
        // to be there.
        EXPECT_TRUE(
            (formas - QSet<QString>{QStringLiteral("Texto Exato"), QStringLiteral("Texto Iniciado Por")}).isEmpty());
        EXPECT_TRUE((atualizas - QSet<QString>{QStringLiteral("Sim"), QStringLiteral("Não")}).isEmpty());

        showTab(d, d->TS_Cheque);
        // Each position button carries a label of its own, named "pos_" plus the button's name.
        // Renaming a button means renaming its label as well.
        auto pos = [](QPushButton *b) {
            return b->findChild<QLabel *>(QStringLiteral("pos_") + b->objectName())->text();
        };
        // The expected text is built from the stored row, so it stays right when the layout of the
        // demonstration bank changes.
        EXPECT_EQ(pos(d->b_valor),
                  value(QStringLiteral("SELECT 'L ' || LINHA_VALOR || ' C ' || COLUNA_VALOR FROM KUVRA_FIN.BANCO "
                                       "WHERE CODIGO_BANCO = 237")));
        whenShown<kuvra::TF_Detalhe_Banco_Cheque_Valores>([](kuvra::TF_Detalhe_Banco_Cheque_Valores *v) {
            retype(v->AdrockDBSpinEdit1, QStringLiteral("3"));
            retype(v->AdrockDBSpinEdit2, QStringLiteral("42"));
            QTest::mouseClick(v->B_Sair, Qt::LeftButton);
        });
        QTest::mouseClick(d->b_valor, Qt::LeftButton);
        EXPECT_EQ(pos(d->b_valor), QStringLiteral("L 3 C 42"));
        // The new position was only for the check, so the change is dropped.
        answerBox(QMessageBox::No);
        escape(d);
    });
}

// The products grid's code has a "..." button that chooses a product.
TEST_F(Banks, ProductCodeEllipsisChoosesAProduct)
{
    openList();
    changeBank(237, [this](kuvra::TF_Banco_Detalhe *d) {
        showTab(d, d->TS_ProdutoFinanceiro);
        // Row 0, column 0 is the product code of the first row. The description beside it must
        // have no such button, hence the empty rectangle below.
        const QRect button = d->cxGrid1DBTableView1->ellipsisRect(0, 0);
        ASSERT_FALSE(button.isEmpty());
        EXPECT_TRUE(d->cxGrid1DBTableView1->ellipsisRect(0, 1).isEmpty());
        whenShown<kuvra::TF_PesquisaGlobal5>([](kuvra::TF_PesquisaGlobal5 *p) {
            QTest::keyClicks(p->Word_Search, QStringLiteral("garantida"));
            QTest::keyClick(p->Word_Search, Qt::Key_Return);
        });
        // The button is drawn inside the cell and is no widget of its own, so the click goes to
        // the table's viewport at the rectangle's centre.
        QTest::mouseClick(d->cxGrid1DBTableView1->table()->viewport(), Qt::LeftButton, {}, button.center());
        // Product 5 is added and the links that were there all remain, including the one in the
        // clicked row: choosing from the button adds a link and does not replace that row's
        // product.
        EXPECT_EQ(values(QStringLiteral("SELECT ID_PRODUTO_FINANCEIRO FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO "
                                        "WHERE CODIGO_BANCO = 237 ORDER BY 1")),
                  QStringLiteral("1,2,4,5,6,7,8"));
        escape(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

}   // namespace
