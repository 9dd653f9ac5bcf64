// TF_PesquisaGlobal5Report: the active-flag panel, multiple selection with its
// three tick buttons, the result list, the reset of the parameters, the columns.

#include "lookup_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_PesquisaGlobal5Report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

using namespace kuvra;
using namespace lookups;

namespace {

// Exercises a search dialog that takes its settings from parametrosPesquisa and returns a list of
// result values, or a null pointer when cancelled or failed. It runs a first search by itself once
// the modal loop has started, so steps go through whenShown, which waits for that search. A single
// row found is accepted at once, ending Open. After each use the parameters return to their
// defaults, so a test sets them again before every Open.
class Report : public LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        items({{1, "ALFA", 1}, {2, "BETA", 0}, {3, "GAMA", 1}, {4, "DELTA", 1}});
        dlg = std::make_unique<TF_PesquisaGlobal5Report>();
    }
    void TearDown() override
    {
        dlg.reset();
        LookupTest::TearDown();
    }
    QTableView *table() { return dlg->cxGrid1DBTableView1->table(); }
    // Does not fetch further rows; the tables here are small enough to be complete.
    QStringList column(int c)
    {
        QStringList r;
        auto *m = dlg->cxGrid1DBTableView1->queryModel();
        for (int i = 0; i < m->rowCount(); ++i)
            r << m->cellText(i, c);
        return r;
    }
    // After the first search, which runs once the modal loop has started.
    void whenShown(std::function<void()> fn)
    {
        whenModal(
            dialog(dlg.get(),
                   [this] { return dlg->Query->sql().join(QLatin1Char('\n')).contains(QStringLiteral("\nWHERE ")); }),
            std::move(fn));
    }
    QStringList sel()
    {
        QStringList r;
        kdata::Query *q = dlg->Query;
        // Reading SEL moves the query through all rows, so the position is saved and put back; the
        // tests check the current row after calling this.
        const auto mark = q->bookmark();
        for (q->first(); !q->eof(); q->next())
            r << q->fieldByName(QStringLiteral("SEL")).asString();
        q->gotoBookmark(mark);
        return r;
    }
    std::unique_ptr<TF_PesquisaGlobal5Report> dlg;
};

// ALFA, GAMA and DELTA are active and BETA is not. The panel starts with active rows alone;
// ticking the inactive box lists all four, and unticking the active box then leaves BETA, which is
// accepted as a single row.
TEST_F(Report, ActiveFlagPanelNarrowsAndOneInactiveRowIsAccepted)
{
    const QString sql = QStringLiteral("select CODIGO, NOME, ATIVO from KUVRA_FIN.LK_ITEM");
    dlg->parametrosPesquisa.Sql = sql;
    QStringList firstLines, activeRows, bothRows;
    bool panel = false, flagHidden = false;
    whenShown([&] {
        panel = dlg->pnlAtivo->isVisible();
        flagHidden = dlg->ComboBox1->findText(QStringLiteral("ATIVO")) < 0;
        firstLines = dlg->Query->sql();
        // NOME is the second column of the statement but index 2 in the grid, because the check
        // box column takes index 0.
        activeRows = column(2);
        QTest::mouseClick(dlg->chkInativos, Qt::LeftButton);   // both: everything
        bothRows = column(2);
        QTest::mouseClick(dlg->chkAtivos, Qt::LeftButton);   // inactive only: one row, accepted
    });
    std::unique_ptr<QStringList> result = dlg->Open();
    EXPECT_TRUE(panel);
    EXPECT_TRUE(flagHidden);
    EXPECT_EQ(firstLines,
              (QStringList{QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "),
                           QStringLiteral("/* Clausula WHERE */"), QStringLiteral("WHERE Upper(\"NOME\") LIKE '%%' "),
                           QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral(" AND ATIVO = 1 ")}));
    EXPECT_EQ(activeRows, (QStringList{QStringLiteral("ALFA"), QStringLiteral("GAMA"), QStringLiteral("DELTA")}));
    EXPECT_EQ(bothRows.size(), 4);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringList{QStringLiteral("2")});
    EXPECT_FALSE(dlg->Query->active());
}

TEST_F(Report, NeitherSituationTickedTellsAndDoesNotSearch)
{
    dlg->parametrosPesquisa.Sql = QStringLiteral("select CODIGO, NOME, ATIVO from KUVRA_FIN.LK_ITEM");
    QStringList before, after;
    whenShown([&] {
        before = dlg->Query->sql();
        // Only the active box was ticked, so this leaves neither. The statement staying the same
        // shows that the search stops before it is rebuilt.
        QTest::mouseClick(dlg->chkAtivos, Qt::LeftButton);
        after = dlg->Query->sql();
        press(Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg->Open());
    EXPECT_EQ(recorded().boxes, QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
    EXPECT_EQ(before, after);
}

// The panel is switched on by the letters ATIVO anywhere in the statement, here inside the literal
// 'INATIVO'. The search then filters on a column ATIVO that is not there and fails.
TEST_F(Report, AnyTextWithAtivoSwitchesThePanelOnForTheColumnAtivo)
{
    dlg->parametrosPesquisa.Sql = QStringLiteral("select CODIGO, NOME from KUVRA_FIN.LK_ITEM where NOME <> 'INATIVO'");
    bool panel = false, visible = false;
    whenShown([&] {
        panel = dlg->pnlAtivo->isVisible();
        visible = dlg->isVisible();
        press(Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg->Open());
    EXPECT_TRUE(panel);
    EXPECT_TRUE(visible);
    // The statement returns no ATIVO: the search fails in the open dialog.
    EXPECT_EQ(recorded().errors.size(), 1);
}

// Each stage changes the ticks of the one before: all four on, the second off by hand, then
// inverted to leave just the second. The final double click ticks the fourth row and accepts, so
// the codes 2 and 4 come back.
TEST_F(Report, TickingWalksEveryRowAndKeepsTheCurrentOne)
{
    TParametrosPesquisa &p = dlg->parametrosPesquisa;
    p.Sql = QStringLiteral("select 0 SEL, CODIGO, NOME from KUVRA_FIN.LK_ITEM order by CODIGO");
    p.utilizaMultiplasSelecao = true;
    QStringList all, unticked, inverted, offered;
    int recNo = 0;
    bool checkColumn = false, bottom = false;
    whenShown([&] {
        // With multiple selection on, column 0 is the visible check box column bound to SEL; SEL
        // itself is not offered as a field to search.
        checkColumn = !table()->isColumnHidden(0);
        bottom = dlg->pnlMultiplasSelecao->isVisible();
        for (int i = 0; i < dlg->ComboBox1->count(); ++i)
            offered << dlg->ComboBox1->itemText(i);
        QTest::mouseClick(dlg->B_SelecionarTodos, Qt::LeftButton);
        all = sel();
        // The user unticks the second row in the check box column.
        table()->setFocus();
        table()->setCurrentIndex(table()->model()->index(1, 0));
        QTest::keyClick(table(), Qt::Key_Space);
        unticked = sel();
        QTest::mouseClick(dlg->B_InverterSelecao, Qt::LeftButton);
        inverted = sel();
        // Making the second row current by hand set record 2. The invert button visits all the
        // rows and has to return here.
        recNo = dlg->Query->recNo();
        doubleClickRow(table(), 3, 2);   // adds the fourth row and accepts
    });
    std::unique_ptr<QStringList> result = dlg->Open();
    EXPECT_TRUE(checkColumn);
    EXPECT_TRUE(bottom);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")}));
    EXPECT_EQ(all, (QStringList{"1", "1", "1", "1"}));
    EXPECT_EQ(unticked, (QStringList{"1", "0", "1", "1"}));
    EXPECT_EQ(inverted, (QStringList{"0", "1", "0", "0"}));
    EXPECT_EQ(recNo, 2);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    EXPECT_TRUE(recorded().errors.isEmpty()) << recorded().errors.join(u'\n').toStdString();
    // Nothing was written: the ticks lived in the cached rows only.
    EXPECT_EQ(session->scalar(QStringLiteral("select count(*) from KUVRA_FIN.LK_ITEM")).toInt(), 4);
}

TEST_F(Report, ASingleRowIsTheResultEvenUnticked)
{
    TParametrosPesquisa &p = dlg->parametrosPesquisa;
    p.Sql = QStringLiteral("select 0 SEL, CODIGO, NOME from KUVRA_FIN.LK_ITEM where CODIGO = 3");
    p.utilizaMultiplasSelecao = true;
    // SEL is left out of the numbering: 1 is CODIGO and 2 is NOME, so the result is GAMA.
    p.ResultField = 2;
    // No steps are queued, as the first search closes the dialog by itself. If it found more than
    // one row, Open would wait for a user.
    std::unique_ptr<QStringList> result = dlg->Open();   // the first search accepts it
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringList{QStringLiteral("GAMA")});
    EXPECT_TRUE(p.Sql.isEmpty());   // reset after an accepted use too
    EXPECT_FALSE(p.utilizaMultiplasSelecao);
}

// Sets the fields away from their defaults first, so that the values 1, 2 and 3 checked after the
// cancel can come only from the reset.
TEST_F(Report, CancelResetsTheParametersAndASecondOpenFails)
{
    TParametrosPesquisa &p = dlg->parametrosPesquisa;
    // SITUACAO is joined in as a constant 1, which gives the renamed flag column something to
    // filter on without changing the table.
    p.Sql = QStringLiteral("select 0 SEL, CODIGO, NOME, SITUACAO from KUVRA_FIN.LK_ITEM, "
                           "(select 1 SITUACAO from DUAL)");
    p.utilizaMultiplasSelecao = true;
    p.ResultField = 2;
    p.DefaultField = 1;
    p.DefaultOperator = 1;
    p.nomeCampoAtivo = QStringLiteral("SITUACAO");
    whenShown([&] { press(Qt::Key_Escape); });
    EXPECT_FALSE(dlg->Open());
    EXPECT_TRUE(p.Sql.isEmpty());
    EXPECT_EQ(p.ResultField.toInt(), 1);
    EXPECT_EQ(p.DefaultField.toInt(), 2);
    EXPECT_EQ(p.DefaultOperator.toInt(), 3);
    EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
    EXPECT_EQ(p.Style, pgWordSearch);
    EXPECT_FALSE(p.utilizaMultiplasSelecao);

    EXPECT_TRUE(recorded().errors.isEmpty()) << recorded().errors.join(u'\n').toStdString();
    // The cancel has emptied the statement, so this use fails. It shows up as a null result: Open
    // does not throw, and the handler records nothing.
    EXPECT_FALSE(dlg->Open());   // empty statement: fails before showing, unreported
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(recorded().errors.isEmpty());
    EXPECT_FALSE(dlg->Query->active());
}

// Opens one dialog with two, five and four columns in turn, so columns left over from a wider
// statement would be counted. The last case shows three because ATIVO is hidden. Columns fit the
// grid's width for the small sets and keep their own width for five.
TEST_F(Report, ColumnsFollowEachUse)
{
    struct Use {
        QString sql;
        int shown;
        bool autoWidth;
    } uses[] = {
        {QStringLiteral("select CODIGO, NOME from KUVRA_FIN.LK_ITEM"), 2, true},
        {QStringLiteral(
             "select CODIGO, NOME, CODIGO * 2 DOBRO, CODIGO * 3 TRIPLO, NOME || '!' GRITO from KUVRA_FIN.LK_ITEM"),
         5, false},
        {QStringLiteral("select CODIGO, NOME, CODIGO * 2 DOBRO, ATIVO from KUVRA_FIN.LK_ITEM"), 3, true},
    };
    for (const Use &u : uses) {
        SCOPED_TRACE(u.sql.toStdString());
        // Set inside the loop because the previous Open has reset it.
        dlg->parametrosPesquisa.Sql = u.sql;
        QStringList titles;
        // Starts as the opposite of the expected value, so the check fails if the steps never run.
        bool autoWidth = !u.autoWidth;
        whenShown([&] {
            for (int i = 0; i < table()->model()->columnCount(); ++i)
                if (!table()->isColumnHidden(i))
                    titles << table()->model()->headerData(i, Qt::Horizontal).toString();
            autoWidth = dlg->cxGrid1DBTableView1->columnAutoWidth();
            press(Qt::Key_Escape);
        });
        dlg->Open();
        EXPECT_EQ(titles.size(), u.shown) << titles.join(u',').toStdString();
        EXPECT_EQ(autoWidth, u.autoWidth);
    }
}

// Checks the painted colours. With both boxes ticked and the statement ordered by CODIGO, the rows
// are ALFA (current), BETA (inactive) and GAMA (active), so fixed row indexes can be used.
TEST_F(Report, InactiveRowsInRedAndTheSelectedRowOnNavy)
{
    dlg->parametrosPesquisa.Sql = QStringLiteral("select CODIGO, NOME, ATIVO from KUVRA_FIN.LK_ITEM order by CODIGO");
    QImage shot;
    QRect selectedRow, inactiveRow, activeRow;
    whenShown([&] {
        QTest::mouseClick(dlg->chkInativos, Qt::LeftButton);
        dlg->Query->first();
        // Lets the event loop repaint the new list and selection before the picture is taken.
        QTest::qWait(20);
        shot = table()->viewport()->grab().toImage();
        // The rectangles are in viewport coordinates, like the picture, and must be taken while
        // the dialog is still open with these rows.
        selectedRow = cellRect(table(), 0, 2);
        inactiveRow = cellRect(table(), 1, 2);
        activeRow = cellRect(table(), 2, 2);
        press(Qt::Key_Escape);
    });
    dlg->Open();
    ASSERT_FALSE(shot.isNull());
    // True if at least one pixel in the rectangle fits. Rectangles are in logical pixels and the
    // picture in device pixels, so at a ratio of 2 the point (10, 5) is read at (20, 10).
    auto has = [&](const QRect &r, auto pred) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (pred(QColor(shot.pixel(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()))))
                    return true;
        return false;
    };
    // A range and not one exact colour, because the smoothed edges of the letters blend with the
    // background. The navy below is a flat fill and can be compared exactly.
    auto red = [](const QColor &c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    auto navy = [](const QColor &c) { return c == QColor(10, 36, 106); };
    EXPECT_TRUE(has(selectedRow, navy));
    EXPECT_TRUE(has(inactiveRow, red));
    EXPECT_FALSE(has(activeRow, red));
}

}   // namespace
