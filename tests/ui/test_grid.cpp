// The database grid and the table views over real queries.

#include "fixture.h"

#include "platform/ui/dbgrid.h"
#include "platform/ui/controls.h"
#include "platform/ui/guard.h"
#include "platform/ui/form.h"
#include "platform/ui/msgbox.h"

#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace kui;

namespace {

// Supplies a query over numbered rows and the source that feeds it to a grid. Each test calls
// open() with the rows it needs, builds a local form with a grid or table view on the source, and
// then acts from both ends: it moves or edits through the query and looks at the view's model, or
// clicks in the view and looks at the query's record. The form is local to the test and so is gone
// before these members. Query records count from 1 and model rows from 0, so the two differ by one
// throughout.
class UiGrid : public uitest::Db {
protected:
    // Fills the table before opening, since the query reads what is there at that moment. It hides
    // the inherited open() without arguments, which Db::SetUp has already called by then.
    void open(int rows)
    {
        addMany(rows);
        q = itemQuery();
        q->cachedUpdates = true;
        ds.setDataSet(q.get());
        q->open();
    }
    std::unique_ptr<kdata::Query> q;
    kdata::DataSource ds;
};

// Builds a column from the three values that the tests vary and leaves the rest at their defaults.
// The title is read as UTF-8 because titles carry accents, while field names here are plain ASCII.
GridColumn col(const char *field, const char *title, int width)
{
    GridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    return c;
}

}   // namespace

// The model grows as rows are needed: first for the visible area, then for scrolling, then for a
// jump of the cursor. Reading ahead for the view must not move the query off record 1.
TEST_F(UiGrid, ShowsTheFirstRowsOfALargeQueryWithoutReadingThemAll)
{
    open(3000);
    Form form;
    auto *grid = new DBGrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    grid->setColumns({col("CODIGO", "Código", 60), col("NOME", "Nome", 200)});
    grid->setDataSource(&ds);
    form.resize(400, 300);
    uitest::showActive(&form);
    QApplication::processEvents();

    QueryModel *m = grid->queryModel();
    const int loaded = m->rowCount();
    EXPECT_GT(loaded, 5);
    // A loose limit on purpose: far below 3000, without fixing the batch size.
    EXPECT_LT(loaded, 500) << "rows are read as the view needs them";
    EXPECT_FALSE(m->allFetched());
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Nome 1"));
    EXPECT_EQ(q->recNo(), 1) << "reading rows for the view leaves the cursor on its row";

    // The scroll bar covers only the rows loaded so far, so going to its end is what makes the
    // view ask for more.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(m->rowCount(), loaded);
    EXPECT_EQ(q->recNo(), 1);

    // The query's cursor drives the grid, and a click on a row drives the cursor.
    q->moveTo(1500);
    // Record 1500 is model row 1499, so the model has to hold at least 1500 rows before the grid
    // can select it.
    EXPECT_GE(m->rowCount(), 1500);
    EXPECT_EQ(grid->currentIndex().row(), 1499);
    // After the jump row 2 is out of sight, and a click needs a cell inside the viewport.
    grid->scrollToTop();
    QApplication::processEvents();
    const QRect r = grid->visualRect(m->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    // Model row 2 is record 3, and the clicked column becomes the selected index.
    EXPECT_EQ(q->recNo(), 3);
    EXPECT_EQ(grid->selectedIndex(), 1);
}

TEST_F(UiGrid, TitleClickDoubleClickSelectedColumnAndCellColours)
{
    open(5);
    Form form;
    auto *grid = new DBGrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    grid->setColumns({col("CODIGO", "Código", 60), col("NOME", "Nome", 150), col("FLAG", "Flag", 40)});
    grid->columns()[2].visible = false;
    // Changes made through columns() reach the header only with this call.
    grid->applyColumns();
    grid->setReadOnly(true);
    grid->setDataSource(&ds);
    int titleClicked = -1, dbl = 0;
    grid->onTitleClick = [&](int c) { titleClicked = c; };
    grid->onDblClick = [&] { ++dbl; };
    std::vector<std::pair<int, QVariant>> painted;
    // Runs for each painted cell. It reads FLAG by name from the row being painted, although that
    // column is hidden, and keeps what it saw for the check at the end.
    grid->onDrawCell = [&](const CellInfo &info, CellStyle &st) {
        const QVariant flag = info.value(QStringLiteral("FLAG"));
        painted.emplace_back(info.row, flag);
        st.text = info.selected ? QColor(Qt::white) : flag.toInt() == 1 ? QColor(Qt::blue) : QColor(Qt::black);
    };
    form.resize(400, 300);
    uitest::showActive(&form);
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_EQ(grid->columnWidth(1), 150);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    // The role holds combined flags, so the horizontal part is masked out. CODIGO is numeric and
    // is therefore set to the right.
    EXPECT_EQ(grid->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    // Ten pixels into the second section, clear of the border where a press could start a resize.
    const int x = grid->horizontalHeader()->sectionViewportPosition(1) + 10;
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(titleClicked, 1);

    const QRect r = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(q->recNo(), 2);
    // The double click ran the handler and moved the cursor to record 2, but must not have opened
    // the row for editing.
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse) << "a read-only grid does not edit";

    grid->setSelectedIndex(1);
    EXPECT_EQ(grid->selectedIndex(), 1);
    // Counts the hidden column too: three columns are defined and two are visible.
    EXPECT_EQ(grid->fieldCount(), 3);

    // Forgets the cells painted so far. repaint() draws at once, unlike update(), so the list is
    // filled again when the loop reads it.
    painted.clear();
    grid->viewport()->repaint();
    bool sawOdd = false, sawEven = false;
    for (auto &[row, flag] : painted) {
        // Row 0 is CODIGO 1 with FLAG 1, and row 1 is CODIGO 2 with FLAG 0. Seeing both shows that
        // the value comes from the painted row and not from the current record.
        sawOdd |= row == 0 && flag.toInt() == 1;
        sawEven |= row == 1 && flag.toInt() == 0;
    }
    EXPECT_TRUE(sawOdd && sawEven) << "the hook reads a hidden field of the row it paints";
}

TEST_F(UiGrid, TableViewFooterCountsRowsAndColumnsFit)
{
    open(10);
    Form form;
    auto *view = new GridTableView(&form);
    (new QVBoxLayout(&form))->addWidget(view);
    view->addColumn(col("CODIGO", "Empresa", 76));
    view->addColumn(col("NOME", "Nome", 146));
    GridColumn sel = col("FLAG", "", 30);
    // Shows the stored 1 or 0 as a tick, read and written through the check state role.
    sel.checkBox = true;
    view->addColumn(sel);
    view->setDataSource(&ds);
    view->setFooterCount(0, QStringLiteral("Total:,0"));
    form.resize(600, 400);
    uitest::showActive(&form);
    // The footer puts the row count through the number format, so ten rows read as "Total:10".
    EXPECT_EQ(view->footerText(0), QStringLiteral("Total:10"));
    EXPECT_EQ(view->queryModel()->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Ticking the check box column writes its stored value into the row.
    const QModelIndex cell = view->queryModel()->index(1, 2);
    EXPECT_TRUE(view->queryModel()->setData(cell, Qt::Checked, Qt::CheckStateRole));
    // Model row 1 is record 2. Ticking it has to move the cursor there first, or the value would
    // land in the current record.
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_EQ(q->fieldByName(QStringLiteral("FLAG")).asString(), QStringLiteral("1"));
    q->post();

    view->setColumnAutoWidth(true);
    const int sum = view->table()->columnWidth(0) + view->table()->columnWidth(1) + view->table()->columnWidth(2);
    // With automatic width the columns share the viewport exactly, leaving neither a gap nor a
    // horizontal scroll bar.
    EXPECT_EQ(sum, view->table()->viewport()->width());
    view->applyBestFit();
    EXPECT_LT(view->table()->columnWidth(1), 146) << "\"Nome 10\" needs less than the designed width";
}

// The six rows alternate, so "Impar" holds 1, 3 and 5 and "Par" holds 2, 4 and 6. In the tree the
// groups are the top level and their rows the children.
TEST_F(UiGrid, BandedViewGroupsRowsByAHiddenColumn)
{
    open(6);
    Form form;
    auto *view = new BandedTableView(&form);
    (new QVBoxLayout(&form))->addWidget(view);
    view->addColumn(col("TIPO", "Tipo", 80));
    view->addColumn(col("CODIGO", "Ordem", 53));
    view->addColumn(col("NOME", "Campo", 178));
    view->setDataSource(&ds);
    view->setGroupColumn(0);
    uitest::showActive(&form);
    // Grouping hides the column, since its value is already in the caption of the group.
    EXPECT_FALSE(view->columns()[0].visible);
    EXPECT_EQ(view->groupCaptions(), (QStringList{QStringLiteral("Tipo : Impar"), QStringLiteral("Tipo : Par")}));
    auto *items = view->tree()->model();
    ASSERT_EQ(items->rowCount(), 2);
    EXPECT_EQ(items->rowCount(items->index(0, 0)), 3);
    // The hidden TIPO takes no place in the tree, so column 0 is CODIGO. The second child of the
    // first group is therefore "3".
    EXPECT_EQ(items->index(1, 0, items->index(0, 0)).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(items->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Campo"));

    // Choosing a row moves the query to it.
    view->tree()->setCurrentIndex(items->index(2, 0, items->index(1, 0)));
    // The third row of "Par" has CODIGO 6, which is record 6 in the query although it is only
    // third in its group.
    EXPECT_EQ(q->recNo(), 6);
}

// Builds a typical list window and saves its picture for a person to look at. The checks cover
// only the footer text and the saving of the image, not its appearance.
TEST_F(UiGrid, AWindowWithToolBarGridAndFooterRendersForALook)
{
    open(12);
    Form form;
    form.setCaption(QStringLiteral("Inconsistências Contábeis"));
    auto *lay = new QVBoxLayout(&form);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *bar = new ToolBar(&form);
    bar->setFixedHeight(37);
    auto *sair = new SpeedButton(QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), bar);
    auto *imprime = new SpeedButton(QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), bar);
    bar->addControl(sair, 65);
    bar->addSeparator(4);
    bar->addControl(imprime, 65);
    lay->addWidget(bar);
    lay->addWidget(new Bevel(&form));
    auto *view = new GridTableView(&form);
    GridColumn c1 = col("CODIGO", "Empresa", 76), c2 = col("TIPO", "Espécie", 126), c3 = col("NOME", "Descrição", 300);
    // Goes through pointers so that the alignment reaches the three columns themselves. It has to
    // happen before addColumn hands them to the view.
    for (GridColumn *c : {&c1, &c2, &c3})
        c->titleAlignment = Qt::AlignHCenter;
    view->addColumn(c1);
    view->addColumn(c2);
    view->addColumn(c3);
    view->setReadOnly(true);
    view->setDataSource(&ds);
    view->setFooterCount(0, QStringLiteral("Total:,0"));
    view->onDrawCell = [](const CellInfo &info, CellStyle &st) {
        // Leaves the selected row's text colour alone. FLAG is not among this view's columns, yet
        // the hook can still read it from the query.
        if (!info.selected && info.value(QStringLiteral("FLAG")).toInt() == 0)
            st.text = Qt::red;
    };
    lay->addWidget(view, 1);
    form.resize(600, 360);
    uitest::showActive(&form);
    QApplication::processEvents();
    EXPECT_EQ(view->footerText(0), QStringLiteral("Total:12"));
    // Saving an image does not create missing folders. UI_TESTS_OUT must be a string literal,
    // because the next line joins it to the file name at compile time.
    QDir().mkpath(QStringLiteral(UI_TESTS_OUT));
    EXPECT_TRUE(form.grab().save(QStringLiteral(UI_TESTS_OUT "/window.png")));
}

TEST_F(UiGrid, ARowBeingInsertedShowsInTheGridUntilPostedOrCancelled)
{
    open(3);
    auto upd = std::make_unique<kdata::UpdateSql>();
    q->updateObject = upd.get();
    Form form;
    auto *grid = new DBGrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    grid->setColumns({col("CODIGO", "Código", 60), col("NOME", "Nome", 200)});
    grid->setDataSource(&ds);
    uitest::showActive(&form);
    QueryModel *m = grid->queryModel();
    ASSERT_EQ(m->rowCount(), 3);

    q->moveTo(2);
    // The new row opens in front of record 2, at model row 1, and pushes "Nome 2" down to row 2.
    // The fourth row is there before anything is posted.
    q->insert();
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    q->fieldByName(QStringLiteral("CODIGO")).setAsString(QStringLiteral("99"));
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Novo"));
    // Values set on the fields show in the grid at once, while the row is still being inserted.
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("Novo"));
    EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("Nome 2"));
    q->cancel();
    // Cancelling takes the row out of the model again, and "Nome 2" returns to row 1.
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("Nome 2"));

    // Unlike insert(), append() puts the row at the end, so after the post it is model row 3.
    q->append();
    q->fieldByName(QStringLiteral("CODIGO")).setAsString(QStringLiteral("98"));
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Último"));
    q->post();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(3, 1).data().toString(), QStringLiteral("Último"));
    EXPECT_EQ(grid->currentIndex().row(), q->recNo() - 1);

    q->moveTo(1);
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Mudado"));
    // An edit of an existing row also shows before the post. The row count has to stay at 4, as
    // nothing was added.
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Mudado"));
    q->post();
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Mudado"));
    EXPECT_EQ(m->rowCount(), 4);
}

// Every operation of the cursor keeps the grid's model consistent (Qt's model
// tester watches every model of these tests) and its row count true.
TEST_F(UiGrid, ReloadInsertDeleteAndCancelKeepTheRowsTrue)
{
    open(150);
    auto upd = std::make_unique<kdata::UpdateSql>();
    q->updateObject = upd.get();
    Form form;
    auto *grid = new DBGrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    // No columns are set here, so the grid works with the ones it derives from the query.
    grid->setDataSource(&ds);
    form.resize(400, 300);
    uitest::showActive(&form);
    QueryModel *m = grid->queryModel();
    // The model loads rows in batches, so its count is the true total only once everything has
    // been fetched.
    auto allRows = [&] {
        m->fetchAll();
        return m->rowCount();
    };
    EXPECT_EQ(allRows(), 150);

    struct Step {
        const char *what;
        std::function<void()> run;
        int rows;
    };
    // The steps share one query and run in this order, each starting from what the previous one
    // left. A new step changes the expected counts of those after it.
    const Step steps[] = {
        {"reload", [&] { m->reload(); }, 150},
        {"reopen",
         [&] {
             q->close();
             q->open();
         },
         150},
        {"insert",
         [&] {
             q->moveTo(100);
             // The row not yet posted counts as well: 150 read plus the new one makes 151.
             q->insert();
         },
         151},
        {"cancel", [&] { q->cancel(); }, 150},
        {"append and post",
         [&] {
             q->append();
             q->fieldByName(QStringLiteral("CODIGO")).setAsInteger(151);
             q->post();
         },
         151},
        {"delete",
         [&] {
             q->moveTo(3);
             // Removes one of the 151 rows left by the append, which brings the count back to 150.
             q->deleteRow();
         },
         150},
        {"cancel the cache", [&] { q->cancelUpdates(); }, 150},
        {"reload at the end",
         [&] {
             // Reloads with the cursor on the last row, the case where the position lies beyond
             // the first batch of the freshly read model.
             q->last();
             m->reload();
         },
         150},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        // Everything is fetched only in Browse. After "insert" the row is still open, so the count
        // is taken as it stands; the step before has already loaded all the rows.
        EXPECT_EQ(q->state() == kdata::DataSetState::Browse ? allRows() : m->rowCount(), s.rows);
    }
}

// A column's width comes from its declared size, otherwise from what it shows:
// long names are not cut.
TEST_F(UiGrid, ColumnsAreAsWideAsTheirDeclaredSizeOrTheirContents)
{
    // the longest the VARCHAR2(40) column keeps
    const QString longName = QStringLiteral("Banco Cooperativo do Brasil S.A. BANCOOB");
    addRow(1, QStringLiteral("Cooperativa"), longName);
    addRow(2, QStringLiteral("Banco"), QStringLiteral("Caixa Econômica Federal"));
    q = std::make_unique<kdata::Query>();
    // The quoted alias keeps its accent and mixed case. That column is an expression, so it has no
    // declared size.
    q->setSql(QStringLiteral("SELECT * FROM (SELECT CODIGO, TIPO, NOME, QTD, OBS, TIPO || ' ' || NOME \"Rótulo\" "
                             "FROM KUVRA_FIN.UI_ITEM) X ORDER BY CODIGO"));
    ds.setDataSet(q.get());
    q->open();

    struct Case {
        const char *field;
        int displayWidth;
    };
    // A numeric column is one wider than its precision: NUMBER(6) gives 7 and NUMBER(5) gives 6.
    // Text columns give their length, and the computed column gives 0, which leaves its width to
    // the contents.
    const Case declared[] = {{"CODIGO", 7}, {"TIPO", 20}, {"NOME", 40}, {"QTD", 6}, {"OBS", 2000}, {"Rótulo", 0}};
    for (const Case &c : declared)
        EXPECT_EQ(q->fieldByName(QString::fromUtf8(c.field)).displayWidth, c.displayWidth) << c.field;

    Form form;
    auto *grid = new DBGrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    grid->setDataSource(&ds);
    form.resize(900, 300);
    uitest::showActive(&form);
    const QFontMetrics fm(grid->font());
    QueryModel *m = grid->queryModel();
    ASSERT_EQ(grid->columnCount(), 6);
    // The loop variable hides the helper col() inside this block.
    for (int col = 0; col < grid->columnCount(); ++col) {
        SCOPED_TRACE(m->columnFieldName(col).toStdString());
        // Strictly greater, because a cell needs some margin around the text or the last letter
        // would be cut.
        EXPECT_GT(grid->columnWidthOf(col), fm.horizontalAdvance(m->headerData(col, Qt::Horizontal).toString()));
        for (int row = 0; row < 2; ++row)
            EXPECT_GT(grid->columnWidthOf(col), fm.horizontalAdvance(m->cellText(row, col)));
    }
    // A text column of 2000 characters does not push every other one off the screen.
    EXPECT_LE(grid->columnWidthOf(4), 500);
    QDir().mkpath(QStringLiteral(UI_TESTS_OUT));
    form.grab().save(QStringLiteral(UI_TESTS_OUT "/grid_widths.png"));
}

// Rows that cannot be read reach the error handler whether they are in the first
// batch (the list opens empty) or in a later one.
TEST_F(UiGrid, RowsThatFailToReadReachTheErrorHandlerInAnyBatch)
{
    // With badRow 2 only the first TIPO is numeric, so the first batch already fails. With 400 the
    // first 399 rows convert, and the error appears only while reading on.
    struct Case {
        int badRow;   // the first row whose TIPO is no number
        bool scroll;   // read further than the first batch
    };
    const Case cases[] = {{2, false}, {400, true}};
    for (const Case &c : cases) {
        // The loop uses the same table twice, and CODIGO is a primary key, so the old rows have to
        // go before they are added again.
        session->execute(QStringLiteral("DELETE FROM KUVRA_FIN.UI_ITEM"));
        addMany(500);
        session->execute(QStringLiteral("UPDATE KUVRA_FIN.UI_ITEM SET TIPO = TO_CHAR(CODIGO) WHERE CODIGO < :b"),
                         {{QStringLiteral("b"), c.badRow}});
        QStringList seen;
        setExceptionHandler([&](QObject *, const std::exception &e) { seen << QString::fromUtf8(e.what()); });
        kdata::Query bad;
        // TO_NUMBER fails on "Par" and "Impar" while rows are being fetched, so the trouble comes
        // up in the middle of reading.
        bad.setSql(QStringLiteral("SELECT CODIGO, TO_NUMBER(TIPO) N FROM KUVRA_FIN.UI_ITEM ORDER BY CODIGO"));
        kdata::DataSource src;
        src.setDataSet(&bad);
        bad.open();
        Form form;
        auto *grid = new DBGrid(&form);
        (new QVBoxLayout(&form))->addWidget(grid);
        grid->setColumns({col("CODIGO", "Código", 60), col("N", "N", 60)});
        grid->setDataSource(&src);
        form.resize(300, 200);
        uitest::showActive(&form);
        QApplication::processEvents();
        // With scroll false the condition is false at once and nothing more is read. Otherwise the
        // loop runs until the model says there is no more, so a model that has failed must stop
        // offering rows, or this would not end.
        for (QueryModel *m = grid->queryModel(); c.scroll && m->canFetchMore(QModelIndex());)
            m->fetchMore(QModelIndex());
        setExceptionHandler(nullptr);
        // One message for each failure: the view may ask for rows several times, but the user is
        // told once.
        ASSERT_EQ(seen.size(), 1) << c.badRow;
        EXPECT_TRUE(seen.first().startsWith(QLatin1String("ORA-01722"))) << seen.first().toStdString();
    }
}

// A filter that makes the list's statement run long: after a second the
// "Aguarde" box offers Cancelar (a click, or Esc); the statement ends with
// ORA-01013 through the error path, nothing else reaches the database meanwhile,
// and the window goes on working.
TEST_F(UiGrid, LongFilterOffersCancelAndTheWindowGoesOn)
{
    open(400);
    const QString plain = q->sql().join(QLatin1Char('\n'));
    // Slow by design: each outer row tries up to 400 × 400 × 400 combinations. The three codes add
    // up to at most 1200 while the right side starts at 10000, so no match ever ends the search
    // early.
    const QString slow =
        QStringLiteral("SELECT CODIGO, TIPO, NOME, FLAG, QTD, OBS FROM KUVRA_FIN.UI_ITEM A WHERE EXISTS ("
                       "SELECT 1 FROM KUVRA_FIN.UI_ITEM B, KUVRA_FIN.UI_ITEM C, KUVRA_FIN.UI_ITEM D "
                       "WHERE B.CODIGO + C.CODIGO + D.CODIGO = A.CODIGO * 10000) ORDER BY CODIGO");
    session->setStatementTimeLimit(120000);   // a cancel that never came still ends
    Form form;
    // The waiting box names the window it belongs to, so this title is part of the text expected
    // below.
    form.setWindowTitle(QStringLiteral("Itens"));
    auto *grid = new DBGrid(&form);
    auto *filtrar = new QPushButton(QStringLiteral("Filtrar"), &form);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(grid);
    layout->addWidget(filtrar);
    grid->setColumns({col("CODIGO", "Código", 60), col("NOME", "Nome", 120)});
    grid->setDataSource(&ds);
    QObject::connect(filtrar, &QPushButton::clicked, &form, [&] {
        // The cancelled open() ends in an exception. guard() takes it to the exception handler
        // instead of letting it out of the click.
        guard(&form, [&] {
            q->close();
            q->setSql(slow);
            q->open();
        });
    });
    form.resize(300, 300);
    uitest::showActive(&form);
    QApplication::processEvents();
    QueryModel *model = grid->queryModel();
    ASSERT_GT(model->rowCount(), 0);

    // Batch mode is on for the whole run, and this test needs a real box to click on.
    setBatchMode(false);
    QStringList seen;
    setExceptionHandler([&](QObject *, const std::exception &e) { seen << QString::fromUtf8(e.what()); });
    // Two rounds: first the button, then Esc. The second also shows that the window can be
    // cancelled again after it has recovered.
    for (const bool esc : {false, true}) {
        seen.clear();
        uitest::showActive(&form);
        QString boxText, refused;
        // Starts as true so that the check fails if the timer never gets to look at the model.
        bool fetchWhileBusy = true;
        // The click below does not return until the statement ends, so the test watches for the
        // box from a timer that fires while the query is being opened.
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("longWorkBox") || !box->isVisible())
                return;
            // Stopped first, so that the work below cannot be entered a second time.
            watch.stop();
            for (QLabel *l : box->findChildren<QLabel *>())
                boxText += l->text();
            try {
                // A second statement on the busy session must be refused with ORA-03127 and not
                // wait or mix with the running one.
                session->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.UI_ITEM"));
            } catch (const kdb::DbError &e) {
                refused = e.message();
            }
            try {
                q->close();   // a refresh by a timer: the statement being read stays
            } catch (const kdata::DataError &e) {
                refused += QStringLiteral(" / ") + QString::fromUtf8(e.what());
            }
            // The model must not offer more rows while its query is being opened, or a repaint
            // behind the box would start a fetch.
            fetchWhileBusy = model->canFetchMore(QModelIndex());
            if (esc)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("btnCancelar")), Qt::LeftButton);
        });
        watch.start();
        // Returns only after the box has been cancelled and the statement has ended.
        QTest::mouseClick(filtrar, Qt::LeftButton);
        watch.stop();
        EXPECT_EQ(boxText, QStringLiteral("Aguarde… consultando os dados de «Itens».")) << esc;
        EXPECT_TRUE(refused.startsWith(QLatin1String("ORA-03127"))) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith(QLatin1String(" / The query is still being opened"))) << refused.toStdString();
        EXPECT_FALSE(fetchWhileBusy);
        // Only the cancellation reaches the handler. The two refusals were caught inside the
        // timer.
        ASSERT_EQ(seen.size(), 1) << esc;
        EXPECT_TRUE(seen.first().startsWith(QLatin1String("ORA-01013"))) << seen.first().toStdString();
        EXPECT_FALSE(q->active());
        // The old rows are gone with the closed query, so the grid shows nothing rather than
        // outdated data.
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // The window works afterwards: the plain list opens again, quickly and without a box.
        q->setSql(plain);
        // Also prepares the next round, which has to start from an open list again.
        q->open();
        QApplication::processEvents();
        EXPECT_GT(model->rowCount(), 0);
        EXPECT_EQ(model->cellText(0, 0), QStringLiteral("1"));
        // The session itself accepts statements again, not only the query behind the grid.
        EXPECT_EQ(session->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.UI_ITEM")).toInt(), 400);
    }
    setExceptionHandler(nullptr);
    // Both settings are global. The handler refers to a local list, and later tests count on batch
    // mode to keep unexpected boxes from stopping the run.
    setBatchMode(true);
}
