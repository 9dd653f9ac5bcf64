// The filter builder on a real window: the composed WHERE and ORDER BY texts,
// the pieces its operator buttons append (values typed into real input boxes),
// the proof that keeps a rejected criterion in the window, and the quoting of
// typed values.

#include "fixture.h"

#include "screens/C_Filter.h"
#include "screens/C_FiltroGlobal.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace fwtest;
using kuvra::TF_FiltroGlobal;

namespace {

// Types the value into the next input box and presses Enter (or Esc).
void answerInput(const QString &value, std::shared_ptr<QStringList> captions = nullptr, bool cancel = false)
{
    // Call this before the click that opens the input box, because that click returns only once
    // the box is closed. The lambda runs after this function has returned, so it captures by copy,
    // and the shared pointer keeps the caption list alive.
    whenModal<QInputDialog>([=](QInputDialog *d) {
        if (captions)
            *captions << d->windowTitle();
        QWidget *edit = d->findChild<QLineEdit *>();
        if (cancel) {
            QTest::keyClick(edit, Qt::Key_Escape);
            return;
        }
        QTest::keyClicks(edit, value);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

void clickItem(QListWidget *list, const QString &text, bool dbl = false)
{
    // The exact match keeps "NOME" from also finding "NOME desc". A failed ASSERT_EQ leaves only
    // this helper; the script that called it goes on.
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    // visualItemRect answers in viewport coordinates, so the clicks go to the viewport and not to
    // the list widget itself.
    const QPoint at = list->visualItemRect(items.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (dbl)   // a double click is a click and then a second press
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QStringList texts(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Holds a query standing in for the list's main table, the filter window and the base statement
// the window wraps. Tests either call Filtro hidden or drive the visible window through run().
class Filter : public Db {
protected:
    void SetUp() override
    {
        Db::SetUp();
        q = itemQuery();
        q->open();
        // The trailing newline is part of the expected text: it shows up inside the composed
        // statement, and a cancelled window must return exactly this string.
        base = q->sqlText() + u'\n';
        f = std::make_unique<TF_FiltroGlobal>();
        f->SQL_MAINTABLE = base;
    }
    void TearDown() override
    {
        // The window goes before the query it was handed, and both go before the base class tears
        // down.
        f.reset();
        q.reset();
        Db::TearDown();
    }
    // Opens the window, runs `script` in it, returns what Filtro returned.
    QString run(std::function<void(TF_FiltroGlobal *)> script)
    {
        // The script has to be armed first, since Filtro blocks while the window is open. Each
        // script must therefore end by closing the window with B_OK, B_Cancela or Esc. As run()
        // returns only after that, scripts may capture the test's locals by reference.
        whenModal<TF_FiltroGlobal>(std::move(script));
        kdata::Query *mt = q.get();
        return f->Filtro(mt, false);
    }
    // Runs the statement on a query of its own, leaving q where it was, and returns the NOME
    // values in row order. An expected list of several names therefore also checks the sort.
    QStringList codesOf(const QString &sql)
    {
        kdata::Query r;
        r.setSql(sql);
        r.open();
        QStringList out;
        for (; !r.eof(); r.next())
            out << r.fieldByName(QStringLiteral("NOME")).asString();
        return out;
    }
    std::unique_ptr<kdata::Query> q;
    std::unique_ptr<TF_FiltroGlobal> f;
    QString base;
};

// Each criterion that is not blank gets its own parentheses before the two are joined with AND.
// Without them, CODIGO = 1 OR CODIGO = 2 AND NOME <> 'Bruno' would apply the name test to the
// second code only.
TEST_F(Filter, ComposedStatements)
{
    struct Case {
        QString memo, extra, order, tail;
    };
    // tail is what follows ") X". Memo and extra texts made of spaces count as empty and add no
    // where clause. In the sort case the entry "NOME desc" is split, so that only the column name
    // is quoted: "NOME" desc.
    const Case cases[] = {
        {"", "", "", ""},
        {"  ", " ", "", ""},
        {"\"CODIGO\" = 1 OR \"CODIGO\" = 2", "NOME <> 'Bruno'", "",
         " where (\"CODIGO\" = 1 OR \"CODIGO\" = 2) AND (NOME <> 'Bruno')"},
        {"\"CODIGO\" = 1", "", "", " where (\"CODIGO\" = 1)"},
        {"", "CODIGO > 1", "", " where (CODIGO > 1)"},
        {"", "", "CODIGO,\"NOME desc\"", "/* Clausula ORDER BY */ order by CODIGO,\"NOME\" desc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memo.toStdString() + " | " + c.extra.toStdString());
        f->MemoWhere->setPlainText(c.memo);
        f->CONDICAO_EXTRA = c.extra;
        f->SetOrderSelectCommaText(c.order);
        kdata::Query *mt = q.get();
        EXPECT_EQ(f->Filtro(mt, true), QStringLiteral("SELECT * FROM ( ") + base + QStringLiteral(") X") + c.tail);
    }
    // ResultCommand still holds the statement of the last case, which has a sort but no criterion,
    // so all three rows return in CODIGO order.
    EXPECT_EQ(codesOf(f->ResultCommand), QStringList({"Ana", "Bruno", "O'Brien"}));
}

TEST_F(Filter, RejectedCriterionKeepsTheWindowOpen)
{
    auto box = std::make_shared<BoxSeen>();
    auto openAfter = std::make_shared<bool>(false);
    const QString result = run([=](TF_FiltroGlobal *w) {
        w->MemoWhere->setPlainText(QStringLiteral("\"NAO_EXISTE\" = 1"));
        // The answer to the error box is armed before B_OK is clicked, because the click does not
        // return until that box is closed. Only then can the script look at whether the window is
        // still visible.
        answerBox(QMessageBox::Ok, box);
        QTest::mouseClick(w->B_OK, Qt::LeftButton);
        *openAfter = w->isVisible();
        QTest::mouseClick(w->B_Cancela, Qt::LeftButton);
    });
    EXPECT_TRUE(*openAfter);
    // Only the start is compared, up to "ORA-", because the rest of the message is the database's
    // own error text.
    EXPECT_TRUE(box->text.startsWith(
        QStringLiteral("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\rORA-")))
        << box->text.toStdString();
    // Cancelling does not roll the memo back: the rejected text stays in the window object even
    // though Filtro returns the base statement.
    EXPECT_EQ(f->MemoWhere->toPlainText(), QStringLiteral("\"NAO_EXISTE\" = 1"));
    // Cancelled: the list's statement comes back unchanged.
    EXPECT_EQ(result, base);

    // Hidden, the same rejection ends the caller's action silently.
    kdata::Query *mt = q.get();
    answerBox(QMessageBox::Ok);
    // With no window to return to, Filtro leaves by exception, so a hidden caller gets no
    // statement at all.
    EXPECT_THROW(f->Filtro(mt, true), kdata::Abort);
}

TEST_F(Filter, OperatorButtonsAppendQuotedPieces)
{
    struct Case {
        const char *field;
        const char *button;
        QString typed;
        QString piece;
    };
    // Text goes between single quotes with inner quotes doubled, numbers go in bare, and dates are
    // padded and wrapped, so 5/3/2024 becomes TO_DATE('05/03/2024', ...). Equality and inequality
    // keep typed blanks, as ' a b ' shows, while like trims them: " An " gives 'An%'. In the last
    // case a lone quote becomes '%''', which is a percent sign, one escaped quote and the closing
    // quote.
    const Case cases[] = {
        {"NOME", "SpeedButton3", "abc", " \"NOME\" = 'abc'"},
        {"NOME", "SpeedButton6", " a b ", " \"NOME\" <> ' a b '"},
        {"NASCIMENTO", "SpeedButton15", "5/3/2024", " \"NASCIMENTO\" >= TO_DATE('05/03/2024', 'DD-MM-YYYY')"},
        {"CODIGO", "SpeedButton14", "10", " \"CODIGO\" < 10"},
        {"VALOR", "SpeedButton16", "-2.5", " \"VALOR\" > -2.5"},
        {"NOME", "SpeedButton3", "O'Brien", " \"NOME\" = 'O''Brien'"},
        {"NOME", "SpeedButton7", " An ", " \"NOME\" like 'An%'"},
        {"NOME", "SpeedButton11", "O'B", " \"NOME\" like '%O''B%'"},
        {"NOME", "SpeedButton10", "'", " \"NOME\" like '%'''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The buttons append to the memo, so it must start empty for the piece to equal the whole
        // text.
        f->MemoWhere->clear();
        run([&](TF_FiltroGlobal *w) {
            clickItem(w->ListFieldWhere, QString::fromLatin1(c.field));
            answerInput(c.typed);
            QTest::mouseClick(w->findComponentAs<kui::SpeedButton>(QString::fromLatin1(c.button)), Qt::LeftButton);
            // B_OK tries the criterion on the database before closing, so every piece in the table
            // must also be a valid condition on the real columns.
            QTest::mouseClick(w->B_OK, Qt::LeftButton);
        });
        EXPECT_EQ(f->MemoWhere->toPlainText(), c.piece);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
}

// Mend: a quote typed into a value stays inside the value.
TEST_F(Filter, QuoteInATypedValueFindsTheRow)
{
    // One button builds an equality and the other a like pattern, giving 'O''Brien' and
    // '%O''Brien%'. Both must run and find just that row.
    for (const char *button : {"SpeedButton3", "SpeedButton11"}) {
        f->MemoWhere->clear();
        run([&](TF_FiltroGlobal *w) {
            clickItem(w->ListFieldWhere, QStringLiteral("NOME"));
            answerInput(QStringLiteral("O'Brien"));
            QTest::mouseClick(w->findComponentAs<kui::SpeedButton>(QString::fromLatin1(button)), Qt::LeftButton);
            QTest::mouseClick(w->B_OK, Qt::LeftButton);
        });
        EXPECT_EQ(codesOf(f->ResultCommand), QStringList{"O'Brien"}) << button;
    }
}

// Mend: a number column takes numbers only; a date column dates only.
TEST_F(Filter, InvalidNumbersAndDatesAreRefusedWithAMessage)
{
    struct Case {
        const char *field;
        QString typed, message;
    };
    // A comma may appear once and needs a digit beside it, and dots before it must mark groups of
    // three, so "1.23,4" fails. Dates must exist in the calendar, which rules out 31/02, and must
    // be typed day first with slashes. The messages are compared whole, including the unusual \n\r
    // order.
    const Case cases[] = {
        {"CODIGO", "1 OR 1=1",
         "Valor numérico inválido: \"1 OR 1=1\"\n\rO campo CODIGO aceita apenas números (ex.: 237 ou 10,5)."},
        {"VALOR", "10,5,1",
         "Valor numérico inválido: \"10,5,1\"\n\rO campo VALOR aceita apenas números (ex.: 237 ou 10,5)."},
        {"VALOR", "1.23,4",
         "Valor numérico inválido: \"1.23,4\"\n\rO campo VALOR aceita apenas números (ex.: 237 ou 10,5)."},
        {"VALOR", ",", "Valor numérico inválido: \",\"\n\rO campo VALOR aceita apenas números (ex.: 237 ou 10,5)."},
        {"NASCIMENTO", "31/02/2024", "Data Inválida!\n\rEstilo válido : DD/MM/AAAA"},
        {"NASCIMENTO", "2024-03-05", "Data Inválida!\n\rEstilo válido : DD/MM/AAAA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A criterion that is already there shows that a refused value appends nothing and removes
        // nothing.
        f->MemoWhere->setPlainText(QStringLiteral("1 = 1"));
        auto box = std::make_shared<BoxSeen>();
        run([&](TF_FiltroGlobal *w) {
            clickItem(w->ListFieldWhere, QString::fromLatin1(c.field));
            answerInput(c.typed);
            // Both answers are armed before the button is pressed, because that single click opens
            // the input box and then the message box before it returns.
            answerBox(QMessageBox::Ok, box);
            QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
            QTest::mouseClick(w->B_Cancela, Qt::LeftButton);
        });
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(f->MemoWhere->toPlainText(), QStringLiteral("1 = 1"));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// Numbers typed the Brazilian way reach the statement as SQL writes them.
TEST_F(Filter, NumbersWithADecimalCommaAndThousandsDots)
{
    // Gives Bruno a value that has both thousands and decimals, so the three spellings of 1234.5
    // below must all find him.
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.FW_ITEM SET VALOR = 1234.5 WHERE CODIGO = 2"));
    struct Case {
        QString typed, piece;
        QStringList found;
    };
    // When there is a comma it is the decimal mark and dots are dropped: 1.234,5 becomes 1234.5.
    // Without a comma a single dot is decimal, as in 1234.5, but several dots are thousands marks,
    // so 1.234.500 becomes 1234500. Outer blanks go, a missing leading zero is added, and trailing
    // zeros stay.
    const Case cases[] = {
        {QStringLiteral("1.234,5"), QStringLiteral(" \"VALOR\" = 1234.5"), {QStringLiteral("Bruno")}},
        {QStringLiteral("1234,50"), QStringLiteral(" \"VALOR\" = 1234.50"), {QStringLiteral("Bruno")}},
        {QStringLiteral("1234.5"), QStringLiteral(" \"VALOR\" = 1234.5"), {QStringLiteral("Bruno")}},
        {QStringLiteral(" -0,5 "), QStringLiteral(" \"VALOR\" = -0.5"), {}},
        {QStringLiteral("1.234.500"), QStringLiteral(" \"VALOR\" = 1234500"), {}},
        {QStringLiteral(",5"), QStringLiteral(" \"VALOR\" = 0.5"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        f->MemoWhere->clear();
        const QString result = run([&](TF_FiltroGlobal *w) {
            clickItem(w->ListFieldWhere, QStringLiteral("VALOR"));
            answerInput(c.typed);
            QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
            QTest::mouseClick(w->B_OK, Qt::LeftButton);
        });
        EXPECT_EQ(f->MemoWhere->toPlainText(), c.piece);
        EXPECT_EQ(codesOf(result), c.found);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// The keyboard of the window: the criterion takes the first focus, Tab leaves
// it without typing a tab, Esc cancels from anywhere.
TEST_F(Filter, CriterionFocusTabAndEsc)
{
    f->MemoWhere->setPlainText(QStringLiteral("CODIGO = 1"));
    QWidget *first = nullptr, *afterTab = nullptr;
    QString memo;
    const QString result = run([&](TF_FiltroGlobal *w) {
        first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Tab);
        afterTab = QApplication::focusWidget();
        memo = w->MemoWhere->toPlainText();
        render(w, QStringLiteral("filter"));
        // Esc goes to the widget that took the focus after Tab, not to the memo, to show that
        // cancelling does not depend on where the focus is.
        QTest::keyClick(afterTab, Qt::Key_Escape);
    });
    EXPECT_EQ(first, f->MemoWhere);
    EXPECT_NE(afterTab, f->MemoWhere);
    EXPECT_EQ(memo, QStringLiteral("CODIGO = 1"));
    EXPECT_EQ(result, base);   // cancelled: the list's own statement
    EXPECT_FALSE(f->isVisible());
}

TEST_F(Filter, MissingColumnSelection)
{
    auto captions = std::make_shared<QStringList>();
    auto box = std::make_shared<BoxSeen>();
    run([&](TF_FiltroGlobal *w) {
        // "=" asks first, then reports.
        answerInput(QStringLiteral("5"), captions);
        answerBox(QMessageBox::Ok, box);
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        // "Contendo" fails before asking.
        QTest::mouseClick(w->SpeedButton11, Qt::LeftButton);
        QTest::mouseClick(w->B_Cancela, Qt::LeftButton);
    });
    // No column was clicked beforehand. A single caption proves that the second button opened no
    // input box. The two refusals also travel differently: the first shows a message box, the
    // second lands in failures.
    EXPECT_EQ(*captions, QStringList{"Valor igual a"});
    EXPECT_EQ(box->text, QStringLiteral("Selecione um campo disponível!"));
    EXPECT_EQ(failures, QStringList{"Nenhum campo foi selecionado !"});
    EXPECT_TRUE(f->MemoWhere->toPlainText().isEmpty());
}

TEST_F(Filter, EmptyPeriodOnANumberIsRejectedByTheProof)
{
    auto captions = std::make_shared<QStringList>();
    auto box = std::make_shared<BoxSeen>();
    auto openAfter = std::make_shared<bool>(false);
    run([&](TF_FiltroGlobal *w) {
        clickItem(w->ListFieldWhere, QStringLiteral("CODIGO"));
        answerInput(QString(), captions);
        // A zero timer fires only when an event loop next runs, so the second answer is armed
        // after the first one instead of alongside it. The caption order checked below confirms
        // that the boxes came as start and then end.
        QTimer::singleShot(0, [=] { answerInput(QString(), captions); });
        QTest::mouseClick(w->SpeedButton12, Qt::LeftButton);
        answerBox(QMessageBox::Ok, box);
        QTest::mouseClick(w->B_OK, Qt::LeftButton);
        *openAfter = w->isVisible();
        QTest::mouseClick(w->B_Cancela, Qt::LeftButton);
    });
    EXPECT_EQ(*captions, QStringList({"Valor Inicial", "Valor Final"}));
    // Empty answers are not refused when the piece is built, so BETWEEN is left without bounds.
    // The criterion is stopped only when B_OK tries it on the database.
    EXPECT_EQ(f->MemoWhere->toPlainText(), QStringLiteral(" \"CODIGO\" BETWEEN  AND "));
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("Erro no filtro!")));
    EXPECT_TRUE(*openAfter);
}

TEST_F(Filter, OperatorsLimparAndRestaurar)
{
    f->MemoWhere->setPlainText(QStringLiteral("X"));
    run([](TF_FiltroGlobal *w) {
        for (auto *b : {w->SpeedButton4, w->SpeedButton9, w->SpeedButton8, w->SpeedButton5})
            QTest::mouseClick(b, Qt::LeftButton);
        // Each button appends its word with a blank on both sides, so neighbours are separated by
        // two blanks: " ( " followed by " AND " gives " (  AND ".
        EXPECT_EQ(w->MemoWhere->toPlainText(), QStringLiteral("X (  AND  OR  ) "));
        QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(w->MemoWhere->toPlainText().isEmpty());
        // Restoring brings back the text the memo had when the window opened, not the last text
        // before clearing. "X" is no valid condition, so the script leaves by B_Cancela.
        QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(w->MemoWhere->toPlainText(), QStringLiteral("X"));
        QTest::mouseClick(w->B_Cancela, Qt::LeftButton);
    });
}

TEST_F(Filter, SortEntries)
{
    f->SetOrderSelectCommaText(QStringLiteral("\"NOME desc\""));
    run([](TF_FiltroGlobal *w) {
        // A column already used for sorting is withheld from the available sort columns, even when
        // its entry carries "desc", but stays available for criteria. Removing the entry puts the
        // bare name back in its place.
        EXPECT_EQ(texts(w->ListFieldOrder), QStringList({"CODIGO", "NASCIMENTO", "VALOR"}));
        EXPECT_EQ(texts(w->ListFieldWhere), QStringList({"CODIGO", "NASCIMENTO", "NOME", "VALOR"}));
        clickItem(w->ListFieldOrderSelect, QStringLiteral("NOME desc"));
        QTest::mouseClick(w->B_Remove, Qt::LeftButton);
        EXPECT_EQ(texts(w->ListFieldOrder), QStringList({"CODIGO", "NASCIMENTO", "NOME", "VALOR"}));
        // The box is read when an entry is added, so VALOR becomes "VALOR desc", and clearing it
        // afterwards affects NOME only.
        QTest::mouseClick(w->ckDesc, Qt::LeftButton);
        clickItem(w->ListFieldOrder, QStringLiteral("VALOR"), true);   // double click adds
        QTest::mouseClick(w->ckDesc, Qt::LeftButton);
        clickItem(w->ListFieldOrder, QStringLiteral("NOME"));
        QTest::mouseClick(w->B_adiciona, Qt::LeftButton);
        EXPECT_EQ(texts(w->ListFieldOrderSelect), QStringList({"VALOR desc", "NOME"}));
        w->PageControl1->setCurrentIndex(1);
        render(w, QStringLiteral("filter_sort"));
        w->PageControl1->setCurrentIndex(0);
        render(w, QStringLiteral("filter_criterion"));
        QTest::mouseClick(w->B_OK, Qt::LeftButton);
    });
    // The comma text quotes an entry because it contains a blank, direction included, whereas the
    // statement quotes the column alone and puts desc outside.
    EXPECT_EQ(f->OrderSelectCommaText(), QStringLiteral("\"VALOR desc\",NOME"));
    EXPECT_TRUE(f->ResultCommand.endsWith(QStringLiteral("/* Clausula ORDER BY */ order by \"VALOR\" desc,NOME")));
}

TEST(CommaText, BothWays)
{
    using kuvra::FromCommaText;
    using kuvra::ToCommaText;
    // Entries with a blank, a quote or a comma are wrapped in double quotes, and an inner quote is
    // doubled: A"B becomes "A""B". Plain names stay bare.
    EXPECT_EQ(ToCommaText({"CODIGO", "NOME desc", "A\"B", "X,Y"}),
              QStringLiteral("CODIGO,\"NOME desc\",\"A\"\"B\",\"X,Y\""));
    EXPECT_EQ(FromCommaText(QStringLiteral("CODIGO,\"NOME desc\",\"A\"\"B\",\"X,Y\"")),
              QStringList({"CODIGO", "NOME desc", "A\"B", "X,Y"}));
    // Needless quotes are accepted and dropped, so reading a text and writing it again may change
    // its spelling. An empty text gives an empty list, not a list with one empty entry.
    EXPECT_EQ(FromCommaText(QStringLiteral("\"NOME\"")), QStringList{"NOME"});
    EXPECT_TRUE(FromCommaText(QString()).isEmpty());
}

}   // namespace
