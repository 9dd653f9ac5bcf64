// The parameter dialog TF_PesquisaGlobal and the composing dialog TF_PesquisaGlobal2,
// driven by keys and clicks over real tables.

#include "lookup_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_PesquisaGlobal.h"
#include "screens/C_PesquisaGlobal2.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace kuvra;
using namespace lookups;

namespace {

// Runs two search dialogs over a table in memory: the first binds the typed word to a :wordsearch
// parameter of the caller's statement, the second wraps the statement and writes the word into a
// WHERE line of its own. A test hands its steps to whenModal and then calls Open, which blocks
// while those steps type, click and close the dialog. The steps copy what they see into locals
// captured by reference, and the checks on those locals come after Open has returned. The fixtures
// build a fresh dialog for each test, so a word or result carries over only between Open calls of
// the same test.
const QString kItemSql = QStringLiteral("select NOME \"Nome\", CODIGO \"Código\" from KUVRA_FIN.LK_ITEM\n"
                                        " WHERE nome like :wordsearch");

// The rows are chosen for their edges: row 4 has a null name, which LIKE never matches, and row 5
// mixes plain capitals with small accented letters, so it tells full upper-casing from a to z
// alone.
class Pesquisa : public LookupTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because it opens the connection and creates LK_ITEM, which
        // items() fills.
        LookupTest::SetUp();
        items({{1, "ABACAXI", 1}, {2, "ABRIL", 1}, {3, "BANANA", 1}, {4, nullptr, 1}, {5, "AçãO", 1}, {6, "CABO", 1}});
        dlg = std::make_unique<TF_PesquisaGlobal>();
        dlg->Query->setSql(kItemSql);
        // Result fields count from 1, so 2 is CODIGO, the second column of kItemSql.
        dlg->ResultField = 2;
        dlg->WordSearch = true;
    }
    void TearDown() override
    {
        // The dialog is destroyed while the connection its query used is still open; the base
        // closes that connection.
        dlg.reset();
        LookupTest::TearDown();
    }
    // The value bound to the parameter, wildcards included. The statement spells it :wordsearch
    // and the lookup WordSearch, so the tests rely on parameter names matching in either case.
    QString param() { return dlg->Query->paramByName(QStringLiteral("WordSearch")).value.toString(); }
    QStringList names()
    {
        QStringList r;
        auto *m = dlg->DBGrid1->queryModel();
        // Without this, rowCount would cover just the rows the grid has fetched so far, and the
        // size checks would depend on its height.
        m->fetchAll();
        for (int i = 0; i < m->rowCount(); ++i)
            r << m->cellText(i, 0);
        return r;
    }
    std::unique_ptr<TF_PesquisaGlobal> dlg;
};

// Follows one complete use. The empty word is bound as %%, which gives 5 of the 6 rows because the
// null name drops out. With the second radio button, " ab " is trimmed, upper-cased and bound as
// AB%, leaving ABACAXI and ABRIL.
TEST_F(Pesquisa, FirstListingIsEveryNonNullRowThenStartsWithAndAccept)
{
    QString first, second;
    QStringList firstNames, secondNames;
    QWidget *focusAfterSearch = nullptr;
    whenModal(dialog(dlg.get()), [&] {
        first = param();
        firstNames = names();
        EXPECT_EQ(QApplication::focusWidget(), dlg->Word_Search);
        QTest::mouseClick(dlg->RadioButton2, Qt::LeftButton);
        typeInto(dlg->Word_Search, QStringLiteral(" ab "));
        // Enter means two things here: in the word edit it searches and moves the focus to the
        // grid, and in the grid it accepts the current row. The second press below therefore
        // depends on the focus this one leaves behind.
        press(Qt::Key_Return);
        focusAfterSearch = QApplication::focusWidget();
        second = param();
        secondNames = names();
        dlg->Query->last();
        press(Qt::Key_Return);   // in the grid: accept
    });
    const QVariant v = dlg->Open();
    EXPECT_EQ(first, QStringLiteral("%%"));
    EXPECT_EQ(firstNames.size(), 5) << firstNames.join(u',').toStdString();
    EXPECT_EQ(second, QStringLiteral("AB%"));
    EXPECT_EQ(focusAfterSearch, dlg->DBGrid1);
    EXPECT_EQ(secondNames.size(), 2);
    EXPECT_EQ(v.toInt(), dlg->GetResults(2).toInt());
    // Results holds one value for each column of the accepted row and stays readable after the
    // query is closed. With two columns, asking for field 3 throws.
    ASSERT_EQ(dlg->Results.size(), 2);
    EXPECT_TRUE(dlg->GetResults(1).toString().startsWith(QStringLiteral("AB")));
    EXPECT_FALSE(dlg->Query->active());
    EXPECT_THROW(dlg->GetResults(3), kdata::DataError);
    EXPECT_TRUE(recorded().errors.isEmpty()) << recorded().errors.join(u'\n').toStdString();
}

// Mend: the word is upper-cased as the server upper-cases a column, accented
// letters included; a to z alone could never find an accented word.
TEST_F(Pesquisa, WordIsUpperCasedWithItsAccentsAndBound)
{
    items({{7, "AÇÃO", 1}});
    // Upper() on the column is what lets the stored "AçãO" match the bound %AÇÃO%; the bare nome
    // of kItemSql would find just the row already in capitals.
    dlg->Query->setSql(QStringLiteral("select NOME \"Nome\", CODIGO \"Código\" from KUVRA_FIN.LK_ITEM\n"
                                      " WHERE Upper(nome) like :wordsearch"));
    struct Case {
        QString typed, bound;
        QStringList found;
    } cases[] = {
        {QStringLiteral("ação"), QStringLiteral("%AÇÃO%"), {QStringLiteral("AçãO"), QStringLiteral("AÇÃO")}},
        {QStringLiteral("econômica"), QStringLiteral("%ECONÔMICA%"), {QStringLiteral("Caixa Econômica Federal")}},
    };
    // Added before the first Open, so both cases search the same eight rows.
    items({{8, "Caixa Econômica Federal", 1}});
    // Both cases use the same dialog, so the exact bound value also shows that the word of the
    // first case does not run into that of the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString bound;
        QStringList found;
        whenModal(dialog(dlg.get()), [&] {
            typeInto(dlg->Word_Search, c.typed);
            press(Qt::Key_Return);
            bound = param();
            found = names();
            // Enter has moved the focus to the grid, where Esc cancels, hence the null result
            // expected from Open.
            press(Qt::Key_Escape);
        });
        EXPECT_TRUE(dlg->Open().isNull());
        EXPECT_EQ(bound, c.bound);
        EXPECT_EQ(found, c.found);
    }
}

// The word has room to show what is typed into it.
TEST_F(Pesquisa, TheWordEditShowsALongWord)
{
    int width = 0, needed = 0;
    whenModal(dialog(dlg.get()), [&] {
        typeInto(dlg->Word_Search, QStringLiteral("Banco Cooperativo do Brasil"));
        // Measured in the edit's own font while the dialog is laid out. The 10 pixels added in the
        // check leave room for frame and margins, so the text is not merely as wide as the
        // control.
        needed = dlg->Word_Search->fontMetrics().horizontalAdvance(dlg->Word_Search->text());
        width = dlg->Word_Search->width();
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
    });
    dlg->Open();
    EXPECT_GT(width, needed + 10);
}

// The word becomes the bound value %D'A%, so its quote never becomes part of the statement text
// and needs no doubling.
TEST_F(Pesquisa, AQuoteInTheWordIsSearchedFor)
{
    items({{7, "D'AGUA", 1}});
    QStringList found;
    whenModal(dialog(dlg.get()), [&] {
        typeInto(dlg->Word_Search, QStringLiteral("d'a"));
        press(Qt::Key_Return);
        found = names();
        press(Qt::Key_Escape);
    });
    dlg->Open();
    EXPECT_EQ(found, QStringList{QStringLiteral("D'AGUA")});
    EXPECT_TRUE(recorded().errors.isEmpty());
}

// Each click on the same title rewrites the ordering: ascending, descending, ascending. The search
// condition and the bound %B% have to survive every rewrite, or the four names found would change.
TEST_F(Pesquisa, ThreeTitleClicksToggleAndKeepConditionAndParameter)
{
    struct Step {
        QString sql, param;
        QStringList names;
    };
    std::vector<Step> steps;
    whenModal(dialog(dlg.get()), [&] {
        typeInto(dlg->Word_Search, QStringLiteral("b"));
        press(Qt::Key_Return);
        for (int i = 0; i < 3; ++i) {
            clickTitle(dlg->DBGrid1->horizontalHeader(), 0);
            // Copied after each click, since the next one replaces the statement in the same
            // query.
            steps.push_back({dlg->Query->sqlText(), param(), names()});
        }
        press(Qt::Key_Escape);
    });
    dlg->Open();
    ASSERT_EQ(steps.size(), 3u);
    const QStringList asc{QStringLiteral("ABACAXI"), QStringLiteral("ABRIL"), QStringLiteral("BANANA"),
                          QStringLiteral("CABO")};
    QStringList desc = asc;
    std::reverse(desc.begin(), desc.end());
    const QStringList expected[3][1] = {{asc}, {desc}, {asc}};
    const char *endings[3] = {" ASC /* ORDER ASC */", " DESC /* ORDER DESC */", " ASC /* ORDER ASC */"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(steps[i].sql.endsWith(QString::fromUtf8(endings[i]))) << steps[i].sql.toStdString();
        // The rebuilt statement has its "where" in small letters and on the line of the select,
        // unlike the " WHERE" on a new line in kItemSql. The count of one below shows that the
        // earlier ordering is replaced and not added to.
        EXPECT_TRUE(steps[i].sql.contains(QStringLiteral(" where nome like :wordsearch order by \"Nome\"")));
        EXPECT_EQ(steps[i].sql.count(QStringLiteral("order by")), 1);
        EXPECT_EQ(steps[i].param, QStringLiteral("%B%"));
        EXPECT_EQ(steps[i].names, expected[i][0]);
    }
}

TEST_F(Pesquisa, TitleOrderingThatFailsPutsTheStatementBack)
{
    // "where" inside a literal splits the statement in the wrong place.
    const QString sql = QStringLiteral("select NOME \"Nome\", 'somewhere' \"Onde\" from KUVRA_FIN.LK_ITEM\n"
                                       " WHERE nome like :wordsearch");
    // Replaces the fixture's statement before Open; the parameter stays in it because WordSearch
    // is still on.
    dlg->Query->setSql(sql);
    QString after;
    int rows = -1;
    whenModal(dialog(dlg.get()), [&] {
        clickTitle(dlg->DBGrid1->horizontalHeader(), 0);
        after = dlg->Query->sqlText();
        // Five rows mean more than a restored text: the query is open again with %% still bound,
        // so the null name is again the one left out.
        rows = int(names().size());
        EXPECT_TRUE(dlg->isVisible());
        dlg->DBGrid1->setFocus();
        press(Qt::Key_Escape);
    });
    dlg->Open();
    // The failure is told in a message box and does not reach the exception handler, which is why
    // the list of errors stays empty.
    EXPECT_EQ(recorded().boxes, QStringList{QStringLiteral("Erro no filtro!")});
    EXPECT_TRUE(recorded().errors.isEmpty());
    EXPECT_EQ(after, sql);
    EXPECT_EQ(rows, 5);
}

// Accepts the first row once, then leaves the dialog by Esc, by the cancel button and by closing
// the window. All three must give null and leave Results as the accepted use filled it.
TEST_F(Pesquisa, CancelReturnsNullAndKeepsThePreviousResults)
{
    whenModal(dialog(dlg.get()), [&] { doubleClickRow(dlg->DBGrid1, 0, 0); });
    const QVariant accepted = dlg->Open();
    ASSERT_FALSE(accepted.isNull());
    // A copy, so that later changes to dlg->Results can be told from it.
    const QVector<QVariant> kept = dlg->Results;

    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        whenModal(dialog(dlg.get()), [&, how] {
            // Moves off the accepted row: if a cancel stored the current row, Results would hold
            // CABO instead of ABACAXI.
            dlg->Query->last();
            dlg->DBGrid1->setFocus();   // Esc cancels from the grid
            if (how == 0)
                press(Qt::Key_Escape);
            else if (how == 1)
                QTest::mouseClick(dlg->B_Cancela, Qt::LeftButton);
            else
                dlg->close();
        });
        EXPECT_TRUE(dlg->Open().isNull());
        EXPECT_EQ(dlg->Results, kept);
        EXPECT_FALSE(dlg->Query->active());
    }
}

// With WordSearch off the statement needs no parameter. F3 is pressed although its action is
// disabled, and Enter must still accept ABACAXI, the first of the two rows with CODIGO below 3.
TEST_F(Pesquisa, WithoutWordSearchThePanelIsHiddenAndF3DoesNothing)
{
    dlg->Query->setSql(QStringLiteral("select NOME \"Nome\" from KUVRA_FIN.LK_ITEM where CODIGO < 3"));
    dlg->WordSearch = false;
    dlg->ResultField = 1;
    // Both start as true, the opposite of what is expected, so the checks cannot pass unless the
    // steps have run.
    bool panel = true, f3 = true;
    whenModal(dialog(dlg.get()), [&] {
        panel = dlg->Panel1->isVisible();
        f3 = dlg->Pesquisar1->isEnabled();
        dlg->DBGrid1->setFocus();
        press(Qt::Key_F3);
        press(Qt::Key_Return);
    });
    EXPECT_EQ(dlg->Open().toString(), QStringLiteral("ABACAXI"));
    EXPECT_FALSE(panel);
    EXPECT_FALSE(f3);
}

// WordSearch is still on from the fixture, so the missing :wordsearch makes Open throw before the
// dialog is shown. No steps are queued because no modal loop starts.
TEST_F(Pesquisa, AStatementWithoutTheParameterFailsOpen)
{
    dlg->Query->setSql(QStringLiteral("select NOME from KUVRA_FIN.LK_ITEM"));
    EXPECT_THROW(dlg->Open(), kdata::DataError);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->Query->active());
}

// ---------------------------------------------------------------- TF_PesquisaGlobal2

class Pesquisa2 : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        items({{1, "Abacaxi", 1}, {2, "abril", 1}, {3, "BANANA", 1}, {4, "D'Agua", 0}});
        dlg = std::make_unique<TF_PesquisaGlobal2>();
    }
    void TearDown() override
    {
        dlg.reset();
        LookupTest::TearDown();
    }
    // Reads all rows of the query, so sizes and contents do not depend on how far the grid has
    // fetched.
    QStringList column(int c) { return columnTexts(dlg->DBGrid1, c, true); }
    // In Open(sql, 1, 2, 1, ...) the first number selects CODIGO as the result and the second
    // preselects Nome as the column to search.
    const QString sql = QStringLiteral("select CODIGO, NOME \"Nome\" from KUVRA_FIN.LK_ITEM");
    std::unique_ptr<TF_PesquisaGlobal2> dlg;
};

// Compares the statement line by line, because here the word is part of the text. A search swaps
// the WHERE line between the two marker comments, and a title click adds an ORDER BY line after
// the second marker.
TEST_F(Pesquisa2, ASecondSearchReplacesTheFirstAndOrderingKeepsIt)
{
    QStringList lines1, lines2, ordered, afterOrder;
    QWidget *focus = nullptr;
    whenModal(dialog(dlg.get()), [&] {
        EXPECT_EQ(dlg->ComboBox1->currentText(), QStringLiteral("Nome"));
        EXPECT_EQ(dlg->ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(column(1).size(), 4);
        typeInto(dlg->Word_Search, QStringLiteral("ab"));
        press(Qt::Key_Return);
        focus = QApplication::focusWidget();
        lines1 = dlg->Query->sql();
        // The edit still holds "ab" with nothing selected, so the typed r makes "abr" and the next
        // condition is '%ABR%'.
        typeInto(dlg->Word_Search, QStringLiteral("r"));
        dlg->ComboBox1->setFocus();
        press(Qt::Key_Return);   // Enter in another search control searches too
        lines2 = dlg->Query->sql();
        clickTitle(dlg->DBGrid1->horizontalHeader(), 1);
        ordered = dlg->Query->sql();
        afterOrder = column(1);
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(dlg->Open(sql, 1, 2, 1, pgWordSearch).isNull());
    EXPECT_EQ(focus, dlg->DBGrid1);
    const QStringList head{QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"),
                           QStringLiteral("/* Clausula WHERE */")};
    const QString orderMarker = QStringLiteral("/* Clausula ORDER BY */");
    EXPECT_EQ(lines1, (head + QStringList{QStringLiteral("WHERE Upper(\"Nome\") LIKE '%AB%' "), orderMarker}));
    EXPECT_EQ(lines2, (head + QStringList{QStringLiteral("WHERE Upper(\"Nome\") LIKE '%ABR%' "), orderMarker}));
    EXPECT_EQ(ordered,
              (head
               + QStringList{QStringLiteral("WHERE Upper(\"Nome\") LIKE '%ABR%' "), orderMarker,
                             QStringLiteral("ORDER BY \"Nome\"")}));
    // One row is left after ordering, so the title click kept the condition of the second search.
    EXPECT_EQ(afterOrder, QStringList{QStringLiteral("abril")});
}

// Three cases traced: "ABA" in lower-case mode becomes 'aba%' against Lower("Nome") and finds
// Abacaxi; "aba" taken as typed finds nothing, which relies on LIKE being case-sensitive on this
// connection; "ril" in upper-case mode becomes '%RIL' and finds abril.
TEST_F(Pesquisa2, CaseModesQuotesAndComparisons)
{
    struct Case {
        QString word;
        // A pointer to member, since the table names a button of the dialog class and is applied
        // to the instance with ->* in the loop.
        QRadioButton *TF_PesquisaGlobal2::*mode;
        QString op;
        QStringList names;
    } cases[] = {
        {QStringLiteral("ABA"),
         &TF_PesquisaGlobal2::RadioMinuscula,
         QStringLiteral("Iniciado"),
         {QStringLiteral("Abacaxi")}},
        {QStringLiteral("aba"), &TF_PesquisaGlobal2::RadioIdentico, QStringLiteral("Contendo"), {}},
        {QStringLiteral("d'a"),
         &TF_PesquisaGlobal2::RadioMaiuscula,
         QStringLiteral("Iniciado"),
         {QStringLiteral("D'Agua")}},
        {QStringLiteral("BANANA"), &TF_PesquisaGlobal2::RadioIdentico, QStringLiteral("="), {QStringLiteral("BANANA")}},
        {QStringLiteral("ril"),
         &TF_PesquisaGlobal2::RadioMaiuscula,
         QStringLiteral("Finalizado"),
         {QStringLiteral("abril")}},
        {QString(), &TF_PesquisaGlobal2::RadioMaiuscula, QStringLiteral("="), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.toStdString() + " " + c.op.toStdString());
        QStringList found;
        whenModal(dialog(dlg.get()), [&] {
            QTest::mouseClick(dlg.get()->*c.mode, Qt::LeftButton);
            dlg->ComboBox2->setCurrentText(c.op);
            // The dialog keeps its word between uses. For the last case typeInto sends no key at
            // all, so without this the "ril" of the case before would be searched again.
            dlg->Word_Search->clear();
            typeInto(dlg->Word_Search, c.word);
            press(Qt::Key_F3);
            found = column(1);
            press(Qt::Key_Escape);
        });
        dlg->Open(sql, 1, 2, 1, pgWordSearch);
        EXPECT_EQ(found, c.names);
    }
    EXPECT_TRUE(recorded().errors.isEmpty()) << recorded().errors.join(u'\n').toStdString();
}

// Mend: upper- and lower-case modes find accented words typed either way.
TEST_F(Pesquisa2, CaseModesFindAccentedWords)
{
    items({{5, "Caixa Econômica Federal", 1}, {6, "AÇÃO", 1}});
    struct Case {
        QString word;
        QRadioButton *TF_PesquisaGlobal2::*mode;
        QString line;
        QStringList names;
    } cases[] = {
        {QStringLiteral("econômica"),
         &TF_PesquisaGlobal2::RadioMaiuscula,
         QStringLiteral("WHERE Upper(\"Nome\") LIKE '%ECONÔMICA%' "),
         {QStringLiteral("Caixa Econômica Federal")}},
        {QStringLiteral("ECONÔMICA"),
         &TF_PesquisaGlobal2::RadioMinuscula,
         QStringLiteral("WHERE Lower(\"Nome\") LIKE '%econômica%' "),
         {QStringLiteral("Caixa Econômica Federal")}},
        {QStringLiteral("ação"),
         &TF_PesquisaGlobal2::RadioMaiuscula,
         QStringLiteral("WHERE Upper(\"Nome\") LIKE '%AÇÃO%' "),
         {QStringLiteral("AÇÃO")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        QStringList found, lines;
        whenModal(dialog(dlg.get()), [&] {
            QTest::mouseClick(dlg.get()->*c.mode, Qt::LeftButton);
            dlg->ComboBox2->setCurrentText(QStringLiteral("Contendo"));
            dlg->Word_Search->clear();
            typeInto(dlg->Word_Search, c.word);
            press(Qt::Key_F3);
            found = column(1);
            lines = dlg->Query->sql();
            press(Qt::Key_Escape);
        });
        dlg->Open(sql, 1, 2, 1, pgWordSearch);
        // contains() on a string list compares whole entries, so the line must match exactly and
        // not just in part.
        EXPECT_TRUE(lines.contains(c.line)) << lines.join(u'\n').toStdString();
        EXPECT_EQ(found, c.names);
    }
    EXPECT_TRUE(recorded().errors.isEmpty()) << recorded().errors.join(u'\n').toStdString();
}

// The first use types "ban" and cancels without searching. The second is opened with pgSingle,
// where the panel is hidden and F3 must do nothing: a search for the kept word would leave BANANA
// alone instead of four rows.
TEST_F(Pesquisa2, SingleStyleHasNoSearchAndKeepsTheWordForLater)
{
    QStringList found;
    bool panel = true;
    whenModal(dialog(dlg.get()), [&] {
        typeInto(dlg->Word_Search, QStringLiteral("ban"));
        press(Qt::Key_Escape);
    });
    dlg->Open(sql, 1, 2, 1, pgWordSearch);
    QString keptWord;
    whenModal(dialog(dlg.get()), [&] {
        panel = dlg->Panel1->isVisible();
        keptWord = dlg->Word_Search->text();
        dlg->DBGrid1->setFocus();
        press(Qt::Key_F3);
        found = column(1);
        // moveTo counts from 1 and the grid's rows from 0, so record 3 and row 2 are the same row,
        // whose CODIGO is the expected 3.
        dlg->Query->moveTo(3);
        doubleClickRow(dlg->DBGrid1, 2, 1);
    });
    EXPECT_EQ(dlg->Open(sql, 1, 2, 1, pgSingle).toInt(), 3);
    EXPECT_FALSE(panel);
    EXPECT_EQ(keptWord, QStringLiteral("ban"));
    EXPECT_EQ(found.size(), 4);
}

// Calls Predicado directly, without opening the dialog. It trims the value but leaves its case
// alone, puts % where the operator needs it, doubles quotes so that O'Neil becomes 'O''Neil', and
// ends in a space. An empty value becomes ''.
TEST_F(Pesquisa2, APredicadoTable)
{
    struct Row {
        const char *op, *value, *expected;
    } rows[] = {
        {"Contendo", " ab ", "LIKE '%ab%' "},        {"Iniciado", "ab", "LIKE 'ab%' "},
        {"Finalizado", "ab", "LIKE '%ab' "},         {"=", "O'Neil", "= 'O''Neil' "},
        {"<>", "' or 1=1 --", "<> ''' or 1=1 --' "}, {">=", "", ">= '' "},
    };
    for (const Row &r : rows)
        EXPECT_EQ(dlg->Predicado(QString::fromUtf8(r.op), QString::fromUtf8(r.value)), QString::fromUtf8(r.expected));
}

// Works on text alone, so it needs no database fixture. An unmarked ordering by the clicked column
// is removed together with the line end behind it, while a statement without one gets the
// ascending ordering. A quote inside a column name is doubled, so A"b is written "A""b".
TEST(OrdenaTexto, OrderingByTheSameQuotedColumnIsDropped)
{
    const QString text = QStringLiteral("select NOME \"Nome\" from T order by \"Nome\"\r\n");
    EXPECT_EQ(OrderedStatementText(text, QStringLiteral("Nome")), QStringLiteral("select NOME \"Nome\" from T "));
    EXPECT_EQ(OrderedStatementText(QStringLiteral("select 1 \"A\"\"b\" from T\r\n"), QStringLiteral("A\"b")),
              QStringLiteral("select 1 \"A\"\"b\" from T\r\n order by \"A\"\"b\" ASC /* ORDER ASC */"));
}

}   // namespace
