// TF_PesquisaGlobal5: acceptance of a single found row, the hidden ROWID, the
// initial ordering, what the instance keeps, and a large list read as needed.

#include "lookup_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_PesquisaGlobal5.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace kuvra;
using namespace lookups;

namespace {

// Exercises a search dialog that accepts by itself when a search finds exactly one row and
// otherwise stays open on the first. Steps are queued with whenModal before Open blocks, so a test
// whose search finds one row ends its steps without closing anything. With several rows, or after
// a failed search, the steps must accept or cancel themselves. The fixture's four rows are picked
// so that short words find one row ("cd") or two ("lc").
class Pesquisa5 : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        items({{10, "CDB", 1}, {20, "LCI", 1}, {30, "LCA", 1}, {40, "Fundo D'Ouro", 1}});
        dlg = std::make_unique<TF_PesquisaGlobal5>();
    }
    void TearDown() override
    {
        dlg.reset();
        LookupTest::TearDown();
    }
    // Reads just the rows fetched so far, which covers the whole result in these small tables, and
    // does not make the query fetch more.
    QStringList column(int c) { return columnTexts(dlg->DBGrid1, c, false); }
    // Returns CODIGO, column 1, and preselects column 2 for the search. The last argument orders
    // the first listing and is empty in most tests.
    QVariant open(const QString &orderField = QString()) { return dlg->Open(sql, 1, 2, 3, pgWordSearch, orderField); }
    const QString sql = QStringLiteral("select CODIGO, NOME \"Descrição\" from KUVRA_FIN.LK_ITEM");
    std::unique_ptr<TF_PesquisaGlobal5> dlg;
};

TEST_F(Pesquisa5, ASearchFindingOneRowAcceptsIt)
{
    whenModal(dialog(dlg.get()), [&] {
        EXPECT_EQ(dlg->ComboBox2->currentText(), QStringLiteral("Contendo"));
        typeInto(dlg->Word_Search, QStringLiteral("cd"));
        // No key closes the dialog after this: if the single row were not accepted, the fixture's
        // time limit would close it and report a failure.
        press(Qt::Key_Return);
    });
    EXPECT_EQ(open().toInt(), 10);
    EXPECT_FALSE(dlg->Query->active());
}

// "lc" finds LCI and LCA, so nothing is accepted automatically. The state is read before the
// double click, which accepts row index 1, LCA with code 30.
TEST_F(Pesquisa5, TwoRowsLeaveItOpenOnTheFirst)
{
    int recNo = 0;
    bool visible = false;
    QWidget *focus = nullptr;
    whenModal(dialog(dlg.get()), [&] {
        typeInto(dlg->Word_Search, QStringLiteral("lc"));
        press(Qt::Key_Return);
        visible = dlg->isVisible();
        recNo = dlg->Query->recNo();
        focus = QApplication::focusWidget();
        doubleClickRow(dlg->DBGrid1, 1, 1);
    });
    EXPECT_EQ(open().toInt(), 30);
    EXPECT_TRUE(visible);
    EXPECT_EQ(recNo, 1);
    EXPECT_EQ(focus, dlg->DBGrid1);
    EXPECT_TRUE(recorded().errors.isEmpty());
}

TEST_F(Pesquisa5, F3SearchesWithTheButtonDisabledAndAQuoteIsJustAQuote)
{
    bool enabledEmpty = true, enabledTyped = false;
    QStringList found;
    whenModal(dialog(dlg.get()), [&] {
        enabledEmpty = dlg->B_Localiza->isEnabled();
        dlg->DBGrid1->setFocus();
        // The button is disabled while the word is empty, yet F3 still searches and lists all four
        // rows.
        press(Qt::Key_F3);   // empty word: everything, stays open
        found = column(1);
        typeInto(dlg->Word_Search, QStringLiteral("d'o"));
        enabledTyped = dlg->B_Localiza->isEnabled();
        dlg->RadioMaiuscula->setFocus();
        // "d'o" matches just Fundo D'Ouro, so this search accepts it and returns 40. The focus is
        // on a radio button, which shows that F3 does not depend on the word edit.
        press(Qt::Key_F3);
    });
    EXPECT_EQ(open().toInt(), 40);
    EXPECT_FALSE(enabledEmpty);
    EXPECT_TRUE(enabledTyped);
    EXPECT_EQ(found.size(), 4);
}

// Enter in a combo box accepts the current row here, whereas in TF_PesquisaGlobal2 it starts a
// search. Record 2 is LCI, hence 20.
TEST_F(Pesquisa5, EnterOutsideTheWordAcceptsAndEscCancels)
{
    whenModal(dialog(dlg.get()), [&] {
        dlg->Query->moveTo(2);
        dlg->ComboBox1->setFocus();
        press(Qt::Key_Return);
    });
    EXPECT_EQ(open().toInt(), 20);
    whenModal(dialog(dlg.get()), [&] {
        dlg->ComboBox2->setFocus();
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(open().isNull());
}

// The same dialog is opened twice. The kept word comes back fully selected, so the next typing
// replaces it instead of adding to it.
TEST_F(Pesquisa5, TheWordAndCaseModeStayForTheNextUseSelected)
{
    whenModal(dialog(dlg.get()), [&] {
        QTest::mouseClick(dlg->RadioIdentico, Qt::LeftButton);
        typeInto(dlg->Word_Search, QStringLiteral("Fundo"));
        press(Qt::Key_Escape);
    });
    open();
    QString word, selected;
    bool identico = false;
    QStringList listed;
    whenModal(dialog(dlg.get()), [&] {
        word = dlg->Word_Search->text();
        selected = dlg->Word_Search->selectedText();
        identico = dlg->RadioIdentico->isChecked();
        listed = column(1);
        press(Qt::Key_Escape);
    });
    open();
    EXPECT_EQ(word, QStringLiteral("Fundo"));
    EXPECT_EQ(selected, QStringLiteral("Fundo"));
    EXPECT_TRUE(identico);
    EXPECT_EQ(listed.size(), 4);   // the kept word is not applied until searched
}

// ROWID is hidden in the grid and missing from the field list, but it still counts as column 1:
// the 1 returns it and the 2 preselects NOME.
TEST_F(Pesquisa5, RowidIsNeitherShownNorOffered)
{
    const QString rowidSql = QStringLiteral("select ROWID, NOME, CODIGO from KUVRA_FIN.LK_ITEM");
    QStringList offered;
    QString selectedField;
    bool rowidHidden = false, othersShown = false;
    whenModal(dialog(dlg.get()), [&] {
        for (int i = 0; i < dlg->ComboBox1->count(); ++i)
            offered << dlg->ComboBox1->itemText(i);
        selectedField = dlg->ComboBox1->currentText();
        rowidHidden = dlg->DBGrid1->isColumnHidden(0);
        othersShown = !dlg->DBGrid1->isColumnHidden(1) && !dlg->DBGrid1->isColumnHidden(2);
        typeInto(dlg->Word_Search, QStringLiteral("cdb"));
        press(Qt::Key_Return);
    });
    // "cdb" finds one row, so Open returns the ROWID of a row the user never saw a ROWID for.
    // Using it as a key in the query below proves that it belongs to CDB.
    const QVariant rowid = dlg->Open(rowidSql, 1, 2, 3, pgWordSearch);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("NOME"), QStringLiteral("CODIGO")}));
    EXPECT_EQ(selectedField, QStringLiteral("NOME"));
    EXPECT_TRUE(rowidHidden);
    EXPECT_TRUE(othersShown);
    ASSERT_FALSE(rowid.isNull());
    EXPECT_EQ(session
                  ->scalar(QStringLiteral("select NOME from KUVRA_FIN.LK_ITEM where ROWID = :r"),
                           {{QStringLiteral("r"), rowid}})
                  .toString(),
              QStringLiteral("CDB"));
}

// CODIGO puts LCI (20) before LCA (30); the title click on the description puts LCA first. The
// spaces around the field name passed to Open do no harm.
TEST_F(Pesquisa5, OrderFieldOrdersUntilATitleClickReplacesIt)
{
    QStringList initial, clicked, lines;
    whenModal(dialog(dlg.get()), [&] {
        initial = column(1);
        typeInto(dlg->Word_Search, QStringLiteral("l"));
        dlg->Word_Search->setFocus();
        press(Qt::Key_Return);   // LCI and LCA: stays open
        clickTitle(dlg->DBGrid1->horizontalHeader(), 1);
        clicked = column(1);
        lines = dlg->Query->sql();
        press(Qt::Key_Escape);
    });
    open(QStringLiteral(" CODIGO "));
    EXPECT_EQ(initial,
              (QStringList{QStringLiteral("CDB"), QStringLiteral("LCI"), QStringLiteral("LCA"),
                           QStringLiteral("Fundo D'Ouro")}));
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("LCA"), QStringLiteral("LCI")}));
    EXPECT_EQ(
        lines.mid(3),
        (QStringList{QStringLiteral("/* Clausula WHERE */"), QStringLiteral("WHERE Upper(\"Descrição\") LIKE '%L%' "),
                     QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("ORDER BY \"Descrição\"")}));
}

TEST_F(Pesquisa5, AFailingSearchKeepsTheDialogOpen)
{
    bool visible = false;
    whenModal(dialog(dlg.get()), [&] {
        dlg->ComboBox2->setCurrentText(QStringLiteral("<"));
        dlg->RadioIdentico->setChecked(true);
        // Offers a column the statement does not have, so that the search fails in the database.
        dlg->ComboBox1->addItem(QStringLiteral("NAO_EXISTE"));
        dlg->ComboBox1->setCurrentText(QStringLiteral("NAO_EXISTE"));
        typeInto(dlg->Word_Search, QStringLiteral("x"));
        press(Qt::Key_Return);
        visible = dlg->isVisible();
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(open().isNull());
    EXPECT_TRUE(visible);
    ASSERT_EQ(recorded().errors.size(), 1);
    // The wait cursor must be released on the failing path as well, or it would stay on after the
    // error.
    EXPECT_FALSE(kui::WaitCursor::active());
}

TEST_F(Pesquisa5, AHundredThousandRowsOpenWithoutReadingThemAll)
{
    raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO KUVRA_FIN.LK_ITEM (CODIGO, NOME, ATIVO) SELECT 1000 + i, 'ITEM ' || i, 1 FROM n");
    // The counter is static and shared by all tests in the program, so it has to start from zero
    // here.
    rowsRead() = 0;
    long long atShow = -1, afterSearch = -1;
    QString firstCell;
    whenModal(dialog(dlg.get()), [&] {
        // ABS in the statement raises the counter once for each row produced. More than 0 proves
        // that it is counting; less than 2000 out of 100004 proves that opening reads just a part.
        atShow = rowsRead();
        firstCell = dlg->DBGrid1->queryModel()->cellText(0, 1);
        typeInto(dlg->Word_Search, QStringLiteral("item"));
        press(Qt::Key_Return);   // many rows: stays open
        afterSearch = rowsRead();
        press(Qt::Key_Escape);
    });
    dlg->Open(QStringLiteral("select ABS(CODIGO) CODIGO, NOME from KUVRA_FIN.LK_ITEM"), 1, 2, 3, pgWordSearch);
    EXPECT_EQ(firstCell, QStringLiteral("CDB"));
    EXPECT_GT(atShow, 0);
    EXPECT_LT(atShow, 2000);
    // The difference leaves out the rows read on opening, so the limit applies to the search
    // alone.
    EXPECT_LT(afterSearch - atShow, 2000);
}

}   // namespace
