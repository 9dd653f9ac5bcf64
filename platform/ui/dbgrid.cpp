/*
 * Shows the rows of a query in three widgets: two flat tables and a tree that can group its rows
 * by one column. Each owns a QueryModel fed from a data source; when that model resets, the tables
 * apply their stored column widths and visibility again and the tree is rebuilt. In the tables a
 * new current row in the query moves the current cell, and in all three a move by the user calls
 * the query's moveTo(). The syncing_ flag marks changes the widget makes itself, so they are not
 * sent back to the query. Click and key handlers run through guard().
 */
#include "platform/ui/dbgrid.h"

#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kui {

// Paints a cell with the colours a window's drawing hook chose.
class CellDelegate : public QStyledItemDelegate {
public:
    // Takes the address of the owner's hook, not a copy, so a hook assigned after the delegate was
    // built is used at the next paint. The owner must outlive the delegate, which holds because it
    // is also the parent.
    CellDelegate(QueryModel *m, std::function<void(const CellInfo &, CellStyle &)> *hook, QObject *parent)
        : QStyledItemDelegate(parent), model_(m), hook_(hook)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        // The base fills in the model's text, font and colours first; the hook's choices are then
        // laid over them.
        QStyledItemDelegate::initStyleOption(opt, index);
        if (!hook_ || !*hook_)
            return;
        CellInfo info;
        info.row = index.row();
        info.column = index.column();
        info.selected = opt->state & QStyle::State_Selected;
        info.focused = opt->state & QStyle::State_HasFocus;
        const QueryModel *m = model_;
        const int row = index.row();
        // Lets the hook read any field of the same row, so one cell can be coloured by the value
        // of another column.
        info.value = [m, row](const QString &f) { return m->rowValue(row, f); };
        // The hook writes to a separate style that starts from the cell's own font. If it throws
        // halfway, nothing it has set so far reaches the cell.
        CellStyle st;
        st.font = opt->font;
        try {
            (*hook_)(info, st);
        } catch (...) {
            return;   // a failing colour rule leaves the usual colours
        }
        if (st.text.isValid()) {
            // The colour goes to both the normal and the selected text role; with only the first,
            // a selected cell would fall back to the usual highlight text.
            opt->palette.setColor(QPalette::Text, st.text);
            opt->palette.setColor(QPalette::HighlightedText, st.text);
        }
        if (st.background.isValid()) {
            opt->backgroundBrush = st.background;
            // The chosen background also replaces the selection colour, so a coloured cell looks
            // the same when selected unless the hook tests info.selected and picks another colour.
            opt->palette.setColor(QPalette::Highlight, st.background);
        }
        // The font is taken over only when the hook says it changed it.
        if (st.fontSet)
            opt->font = st.font;
    }

public:
    // The "..." button of a cell whose column asks for one: the right end of the cell.
    static QRect buttonRect(const QRect &cell)
    {
        // QRect::right() is left + width - 1. For a cell at x 0 and 100 wide it is 99, so the
        // button covers x 82 to 98. Painting, click testing and ellipsisRect() all use this one
        // rectangle and so agree on where the button is.
        return QRect(cell.right() - 17, cell.top() + 1, 17, cell.height() - 2);
    }
    // Depends on the column alone, so each valid cell of such a column has the button, even one
    // with an empty value.
    bool hasButton(const QModelIndex &index) const
    {
        return index.isValid() && index.column() < int(model_->columns().size())
            && model_->columns()[size_t(index.column())].ellipsisButton;
    }
    // Points at the owner's click handler. While it is null or the handler is empty, a click on
    // the button is treated like one on the rest of the cell.
    std::function<void(int column)> *ellipsis_ = nullptr;

protected:
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!hasButton(index)) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem text(option);
        const QRect b = buttonRect(option.rect);
        // The text area ends just left of the button, so long text is cut short there and not
        // painted under it. In the 100 wide cell above it ends at x 81.
        text.rect.setRight(b.left() - 1);
        QStyledItemDelegate::paint(p, text, index);
        QStyleOptionButton button;
        button.rect = b;
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, p, w);
    }
    bool editorEvent(QEvent *e, QAbstractItemModel *m, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Acts on release, not on press, and only for the left button inside the button's
        // rectangle; other events go to the base class.
        if (hasButton(index) && e->type() == QEvent::MouseButtonRelease && ellipsis_ && *ellipsis_) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint())) {
                const int column = index.column();
                guard(parent(), [&] { (*ellipsis_)(column); });
                // True tells the view that the release is used up; otherwise it could go on and
                // open the cell's editor.
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(e, m, option, index);
    }

private:
    QueryModel *model_;
    std::function<void(const CellInfo &, CellStyle &)> *hook_;
};

// ---------------------------------------------------------------- DBGrid
DBGrid::DBGrid(QWidget *parent) : QTableView(parent), model_(new QueryModel(this))
{
    delegate_ = new CellDelegate(model_, &onDrawCell, this);
    setItemDelegate(delegate_);
    // The view connects itself to the model here, before the connections further down. On a reset
    // it therefore clears its own state first, and applyColumns() then sets widths and the current
    // cell on a view that is ready for them.
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setVisible(false);
    // The row height follows the font: a font 16 pixels high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        emit titleClicked(col);
        if (onTitleClick)
            guard(this, [&] { onTitleClick(col); });
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (onDblClick)
            guard(this, onDblClick);
    });
    connect(model_, &QueryModel::currentRowChanged, this, &DBGrid::followQuery);
    connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumns);
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(kdata::DataSource *ds) { model_->setDataSource(ds); }

// The first column added by code replaces the columns the model had until then; later ones are
// appended. With three columns in the model at the start, the first call leaves one and returns 0,
// the second returns 1. The kuiOwnColumns property remembers that the list now belongs to the
// caller.
int DBGrid::addColumn(const GridColumn &c)
{
    auto cols = model_->columns();
    if (model_->columns().empty() || !property("kuiOwnColumns").toBool())
        cols.clear();
    setProperty("kuiOwnColumns", true);
    cols.push_back(c);
    model_->setColumns(std::move(cols));
    model_->reload();
    return int(columns().size()) - 1;
}

void DBGrid::setColumns(std::vector<GridColumn> cols)
{
    setProperty("kuiOwnColumns", true);
    model_->setColumns(std::move(cols));
    model_->reload();
}

// Runs after each model reset and takes widths and visibility from the column list, so a width the
// user dragged in the header lasts only until the next reset.
void DBGrid::applyColumns()
{
    const auto &cols = columns();
    for (int i = 0; i < int(cols.size()); ++i) {
        setColumnHidden(i, !cols[size_t(i)].visible);
        setColumnWidth(i, cols[size_t(i)].width);
    }
    // A reset also drops the view's current cell, so it is put back on the query's row.
    followQuery(model_->currentRow());
}

void DBGrid::setColumnVisible(int column, bool on)
{
    if (column < 0 || column >= columnCount())
        return;
    // The flag is stored as well as shown, because applyColumns() reads it again after the next
    // reset.
    columns()[size_t(column)].visible = on;
    setColumnHidden(column, !on);
}

int DBGrid::columnWidthOf(int column) const
{
    // Qt reports a width of 0 for a hidden column, so the stored width is given for it instead; a
    // column out of range gives 0.
    return column >= 0 && column < columnCount() && !isColumnHidden(column) ? columnWidth(column)
        : column >= 0 && column < columnCount()                             ? columns()[size_t(column)].width
                                                                            : 0;
}

void DBGrid::setReadOnly(bool on)
{
    // The model's flag and the view's edit triggers are changed together, so that no key or click
    // tries to open an editor in a read-only grid.
    model_->readOnly = on;
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
}

void DBGrid::setRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int DBGrid::selectedIndex() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell, as in an empty grid, this gives the last column remembered in
    // kuiSelectedIndex, or 0 when none was.
    return i.isValid() ? i.column() : property("kuiSelectedIndex").toInt();
}

void DBGrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // Remembered before the row is looked at, so a column chosen while there are no rows is used
    // by followQuery() once a row appears.
    setProperty("kuiSelectedIndex", column);
    // Keeps the row of the current cell; only without one does it take the query's row.
    int row = currentIndex().isValid() ? currentIndex().row() : model_->currentRow();
    if (row < 0)
        return;
    syncing_ = true;
    setCurrentIndex(model_->index(row, column));
    syncing_ = false;
}

// Moves the current cell to the query's row and keeps the column. After a reset there is no
// current cell, and the column comes from kuiSelectedIndex. A column that no longer exists becomes
// 0, and a row outside the model is ignored.
void DBGrid::followQuery(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    int col = currentIndex().isValid() ? currentIndex().column() : property("kuiSelectedIndex").toInt();
    if (col < 0 || col >= columnCount())
        col = 0;
    if (columnCount() == 0)
        return;
    // setCurrentIndex() calls currentChanged() before it returns; the flag stops that call from
    // moving the query.
    syncing_ = true;
    setCurrentIndex(model_->index(row, col));
    syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The column is noted for moves made by code too. An invalid index, such as the one a reset
    // brings, leaves the remembered column as it was.
    if (current.isValid())
        setProperty("kuiSelectedIndex", current.column());
    // A move within the same row, say from column 1 to column 2, ends here and does not touch the
    // query.
    if (syncing_ || !current.isValid() || current.row() == model_->currentRow())
        return;
    kdata::Query *q = model_->query();
    if (!q || !q->active())
        return;
    const int row = current.row();
    // Grid rows count from 0 and moveTo() from 1, so grid row 4 asks for record 5. When guard()
    // returns false, the current cell goes back to the row the model holds as current, so that
    // grid and query do not show different rows.
    if (!guard(this, [&] { q->moveTo(row + 1); }))
        followQuery(model_->currentRow());
}

void DBGrid::keyPressEvent(QKeyEvent *e)
{
    if (onKeyDown) {
        // Stays false when the handler fails before it returns, and the key then goes on to the
        // table as usual.
        bool handled = false;
        guard(this, [&] { handled = onKeyDown(e); });
        if (handled)
            return;
    }
    QTableView::keyPressEvent(e);
}

// ---------------------------------------------------------------- Footer
class Footer : public QWidget {
public:
    Footer(QTableView *view, QWidget *parent) : QWidget(parent), view_(view)
    {
        setFixedHeight(fontMetrics().height() + 8);
        // The boxes are placed from the header's positions, so the footer must repaint when a
        // column is resized or the table is scrolled sideways.
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { update(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    }
    // One text for each model column, hidden ones included; an empty text draws no box.
    std::vector<QString> texts;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        QHeaderView *h = view_->horizontalHeader();
        // Section positions count from the header's own left edge, which lies inside the table's
        // frame and right of a visible row header. This offset turns them into footer coordinates.
        const int x0 =
            view_->frameWidth() + (view_->verticalHeader()->isVisible() ? view_->verticalHeader()->width() : 0);
        p.setPen(palette().color(QPalette::ButtonText));
        for (int c = 0; c < int(texts.size()); ++c) {
            if (texts[size_t(c)].isEmpty() || h->isSectionHidden(c))
                continue;
            // With x0 = 1, a section at position 100 and 80 wide gets a box from x 103 that is 74
            // wide, which leaves a gap between neighbours.
            const QRect r(x0 + h->sectionViewportPosition(c) + 2, 3, h->sectionSize(c) - 6, height() - 6);
            p.drawRect(r.adjusted(0, 0, 0, -1));
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, texts[size_t(c)]);
        }
    }

private:
    QTableView *view_;
};

// ---------------------------------------------------------------- GridTableView
GridTableView::GridTableView(QWidget *parent)
    : QWidget(parent), model_(new QueryModel(this)), view_(new QTableView(this))
{
    model_->setDefaultColumns(false);
    delegate_ = new CellDelegate(model_, &onDrawCell, this);
    // Gives the delegate the handler's address, so onEllipsisClick may be assigned at any time
    // later.
    delegate_->ellipsis_ = &onEllipsisClick;
    view_->setItemDelegate(delegate_);
    view_->setModel(model_);
    view_->verticalHeader()->setVisible(false);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setWordWrap(false);
    footer_ = new Footer(view_, this);
    footer_->hide();
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(view_, 1);
    lay->addWidget(footer_);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this] {
        if (onDblClick)
            guard(this, onDblClick);
    });
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (onTitleClick)
            guard(this, [&] { onTitleClick(col); });
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        refreshFooter();
    });
    connect(model_, &QueryModel::currentRowChanged, this, [this](int row) {
        // Without columns there is no valid cell to make current, so the change is passed over.
        if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
            return;
        syncing_ = true;
        const int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : 0;
        view_->setCurrentIndex(model_->index(row, col));
        syncing_ = false;
    });
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &cur) {
        if (syncing_ || !cur.isValid() || cur.row() == model_->currentRow())
            return;
        kdata::Query *q = model_->query();
        if (q && q->active())
            guard(this, [&] { q->moveTo(cur.row() + 1); });
    });
    setReadOnly(false);
}

GridTableView::~GridTableView() = default;

// The button's rectangle in the coordinates of the table's viewport, or an empty one when the cell
// has no button.
QRect GridTableView::ellipsisRect(int row, int column) const
{
    const QModelIndex index = model_->index(row, column);
    return delegate_->hasButton(index) ? CellDelegate::buttonRect(view_->visualRect(index)) : QRect();
}

void GridTableView::setDataSource(kdata::DataSource *ds) { model_->setDataSource(ds); }

int GridTableView::addColumn(const GridColumn &c)
{
    auto cols = model_->columns();
    cols.push_back(c);
    model_->setColumns(std::move(cols));
    model_->reload();
    return int(columns().size()) - 1;
}

void GridTableView::applyColumns()
{
    const auto &cols = columns();
    for (int i = 0; i < int(cols.size()); ++i) {
        view_->setColumnHidden(i, !cols[size_t(i)].visible);
        view_->setColumnWidth(i, cols[size_t(i)].width);
    }
    // Has to follow the loop above, which puts the stored widths back and would undo the sharing.
    if (autoWidth_)
        distributeWidths();
}

void GridTableView::setColumnVisible(int column, bool on)
{
    if (column < 0 || column >= columnCount())
        return;
    columns()[size_t(column)].visible = on;
    view_->setColumnHidden(column, !on);
    if (autoWidth_)
        distributeWidths();
}

int GridTableView::columnWidthOf(int column) const
{
    if (column < 0 || column >= columnCount())
        return 0;
    return view_->isColumnHidden(column) ? columns()[size_t(column)].width : view_->columnWidth(column);
}

// Switching off goes through applyColumns(), which restores the stored widths.
void GridTableView::setColumnAutoWidth(bool on)
{
    autoWidth_ = on;
    if (on)
        distributeWidths();
    else
        applyColumns();
}

// Starts from the stored widths, not the ones on screen, so repeated resizing does not let
// rounding errors build up. Hidden columns take no part, and a stored width below 1 counts as 1.
void GridTableView::distributeWidths()
{
    // Shares the visible width among the visible columns in proportion to their widths.
    const auto &cols = columns();
    int total = 0;
    for (int i = 0; i < int(cols.size()); ++i)
        if (cols[size_t(i)].visible)
            total += std::max(cols[size_t(i)].width, 1);
    const int avail = view_->viewport()->width();
    // Nothing to share without visible columns or before the view has a width; resizeEvent() calls
    // again when the size changes.
    if (total <= 0 || avail <= 0)
        return;
    int used = 0, last = -1;
    for (int i = 0; i < int(cols.size()); ++i) {
        if (!cols[size_t(i)].visible)
            continue;
        // Whole-number division rounds down. Widths 50, 100 and 50 in 333 pixels give 83, 166 and
        // 83, together 332.
        const int w = std::max(cols[size_t(i)].width, 1) * avail / total;
        view_->setColumnWidth(i, w);
        used += w;
        last = i;
    }
    // The last visible column takes the pixels lost to rounding, 1 in that example, so no gap is
    // left at the right edge.
    if (last >= 0)
        view_->setColumnWidth(last, view_->columnWidth(last) + avail - used);
}

void GridTableView::applyBestFit()
{
    // Switched off first, as the next resize would otherwise share out the widths again and lose
    // the fit. The fitted widths are not stored, so the next model reset brings the stored ones
    // back.
    autoWidth_ = false;
    for (int i = 0; i < columnCount(); ++i)
        if (!view_->isColumnHidden(i))
            view_->resizeColumnToContents(i);
}

void GridTableView::setReadOnly(bool on)
{
    model_->readOnly = on;
    view_->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                              : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::SelectedClicked);
}

// A negative column hides the footer. The format is applied to the record count, and an empty one
// is taken as "0".
void GridTableView::setFooterCount(int column, const QString &displayFormat)
{
    footerColumn_ = column;
    footerFormat_ = displayFormat;
    footer_->setVisible(column >= 0);
    refreshFooter();
}

QString GridTableView::footerText(int column) const
{
    return column >= 0 && column < int(footer_->texts.size()) ? footer_->texts[size_t(column)] : QString();
}

void GridTableView::refreshFooter()
{
    // Emptied and sized to the present columns each time, so no text stays behind under a column
    // that held the count before.
    footer_->texts.assign(size_t(std::max(columnCount(), 0)), QString());
    if (footerColumn_ < 0 || footerColumn_ >= columnCount())
        return;
    kdata::Query *q = model_->query();
    // Remains 0 for a closed query, or when counting fails before it gives a result.
    int n = 0;
    if (q && q->active())
        guard(this, [&] { n = q->recordCount(); });
    footer_->texts[size_t(footerColumn_)] =
        formatFloat(footerFormat_.isEmpty() ? QStringLiteral("0") : footerFormat_, n);
    footer_->update();
}

void GridTableView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (autoWidth_)
        distributeWidths();
}

// ---------------------------------------------------------------- BandedTableView
BandedTableView::BandedTableView(QWidget *parent)
    : QWidget(parent), model_(new QueryModel(this)), tree_(new QTreeView(this)), items_(new QStandardItemModel(this))
{
    // The hook receives the item model while it is still empty and not yet attached to the tree.
    if (modelCreatedHook())
        modelCreatedHook()(items_);
    model_->setDefaultColumns(false);
    model_->readOnly = true;
    tree_->setModel(items_);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(tree_);
    connect(model_, &QAbstractItemModel::modelReset, this, &BandedTableView::rebuild);
    // The tree holds copies of the cell texts, so a changed value calls for a rebuild just as a
    // reset does.
    connect(model_, &QAbstractItemModel::dataChanged, this, &BandedTableView::rebuild);
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.data(Qt::UserRole + 1).isValid() && onDblClick)
            guard(this, onDblClick);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &cur) {
        // Only the first cell of a line carries the row number, so it is read from column 0
        // whichever column is current. A group heading has none, and choosing it leaves the query
        // where it is.
        const QVariant r = cur.siblingAtColumn(0).data(Qt::UserRole + 1);
        kdata::Query *q = model_->query();
        if (syncing_ || !r.isValid() || !q || !q->active() || r.toInt() == model_->currentRow())
            return;
        guard(this, [&] { q->moveTo(r.toInt() + 1); });
    });
}

BandedTableView::~BandedTableView() = default;

void BandedTableView::setDataSource(kdata::DataSource *ds) { model_->setDataSource(ds); }

int BandedTableView::addColumn(const GridColumn &c)
{
    auto cols = model_->columns();
    cols.push_back(c);
    model_->setColumns(std::move(cols));
    model_->reload();
    return int(columns().size()) - 1;
}

int BandedTableView::columnWidthOf(int column) const
{
    return column >= 0 && column < columnCount() ? columns()[size_t(column)].width : 0;
}

void BandedTableView::setGroupColumn(int column)
{
    groupColumn_ = column;
    // The group's value stands in its heading, so its own column is taken out of the lines. A
    // column of -1 ends the grouping.
    if (column >= 0 && column < columnCount())
        columns()[size_t(column)].visible = false;
    rebuild();
}

// Builds the tree anew: collects a line of items for each row, adds the headings, then hangs the
// lines under them. The order matters, since the headings can be sorted only when the values of
// all rows are known.
void BandedTableView::rebuild()
{
    // Clearing and filling the tree can change its current item; the flag keeps such changes from
    // moving the query.
    syncing_ = true;
    items_->clear();
    // A tree with headings needs every row at once, so the rows are fetched in full before
    // rowCount() is read.
    guard(this, [&] { model_->fetchAll(); });
    const auto &cols = columns();
    std::vector<int> shown;
    QStringList headers;
    for (int i = 0; i < int(cols.size()); ++i)
        if (cols[size_t(i)].visible && i != groupColumn_) {
            shown.push_back(i);
            headers << cols[size_t(i)].title;
        }
    items_->setHorizontalHeaderLabels(headers);
    const bool grouped = groupColumn_ >= 0 && groupColumn_ < int(cols.size());
    // Groups come in the order of their values, each row under its own.
    QMap<QString, QStandardItem *> groups;
    std::vector<std::pair<QString, QList<QStandardItem *>>> lines;
    const int rows = model_->rowCount();
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> line;
        for (int c : shown) {
            auto *it = new QStandardItem(model_->cellText(r, c));
            it->setData(model_->data(model_->index(r, c), Qt::TextAlignmentRole), Qt::TextAlignmentRole);
            line << it;
        }
        // With no column shown there is no first item to carry the row number.
        if (line.isEmpty())
            continue;
        // The model row behind this line, counted from 0. Both selecting a line and telling lines
        // from headings rest on it.
        line.first()->setData(r, Qt::UserRole + 1);
        lines.emplace_back(grouped ? model_->cellText(r, groupColumn_) : QString(), line);
    }
    if (grouped) {
        // Collects the distinct values with empty places. QMap keeps its keys sorted as text, so
        // "10" comes before "9".
        for (const auto &l : lines)
            if (!groups.contains(l.first))
                groups.insert(l.first, nullptr);
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            auto *g = new QStandardItem(cols[size_t(groupColumn_)].title + QStringLiteral(" : ") + it.key());
            QFont f = g->font();
            f.setBold(true);
            g->setFont(f);
            items_->appendRow(g);
            it.value() = g;
        }
    }
    for (auto &l : lines) {
        // Each key was entered above, so the heading exists. Lines are added in row order and keep
        // the query's order within their group.
        if (grouped)
            groups.value(l.first)->appendRow(l.second);
        else
            items_->appendRow(l.second);
    }
    for (int i = 0; i < int(shown.size()); ++i)
        tree_->setColumnWidth(i, cols[size_t(shown[size_t(i)])].width);
    tree_->expandAll();
    // A heading has a single item, so it is stretched over all columns and not cut off at the
    // width of the first.
    if (grouped)
        for (int g = 0; g < items_->rowCount(); ++g)
            tree_->setFirstColumnSpanned(g, QModelIndex(), true);
    syncing_ = false;
}

QStringList BandedTableView::groupCaptions() const
{
    QStringList out;
    // Top-level items with a row number are plain lines, so the list is empty when the tree is not
    // grouped.
    for (int g = 0; g < items_->rowCount(); ++g)
        if (!items_->item(g)->data(Qt::UserRole + 1).isValid())
            out << items_->item(g)->text();
    return out;
}

}   // namespace kui
