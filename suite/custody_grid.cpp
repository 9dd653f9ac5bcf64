/*
 * Builds read-only grids over queries and gives the operations that work on their rows. newGrid
 * stores the name of the key field in the grid as a property, and rowOfKey and selectedKey read it
 * back, so callers can find a record again after its row has moved. The column makers share one
 * base and add a text function where the raw value needs formatting. Frozen disables the grid's
 * data source for as long as it lives.
 */
#include "suite/custody_grid.h"

#include "suite/custody_format.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace suite::custody_grid {

namespace {

const char *const kKeyProperty = "custodyKey";

kui::GridColumn column(const char *title, const char *field, Qt::Alignment alignment = Qt::AlignLeft)
{
    kui::GridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.alignment = alignment;
    c.titleAlignment = Qt::AlignHCenter;
    c.readOnly = true;
    return c;
}

}   // namespace

kui::GridColumn text(const char *title, const char *field) { return column(title, field); }

kui::GridColumn number(const char *title, const char *field) { return column(title, field, Qt::AlignRight); }

kui::GridColumn money(const char *title, const char *field)
{
    kui::GridColumn c = column(title, field, Qt::AlignRight);
    // The lambda holds its own copy of the field name, as it outlives this local column. A null
    // shows as an empty cell, not as 0,00.
    c.text = [name = c.fieldName](const kui::RowFields &row) {
        const QVariant v = row(name);
        return v.isNull() ? QString() : custody_text::valor(v.toDouble());
    };
    return c;
}

kui::GridColumn date(const char *title, const char *field, const char *format)
{
    kui::GridColumn c = column(title, field);
    c.text = [name = c.fieldName, format = QString::fromLatin1(format)](const kui::RowFields &row) {
        const QVariant v = row(name);
        return v.isNull() ? QString() : v.toDateTime().toString(format);
    };
    return c;
}

kui::GridColumn agencia(const char *title, const char *field)
{
    kui::GridColumn c = column(title, field);
    c.text = [name = c.fieldName](const kui::RowFields &row) {
        const QVariant v = row(name);
        return v.isNull() ? QString() : custody_text::agencia(kui::QueryModel::valueText(v));
    };
    return c;
}

kui::DBGrid *newGrid(QWidget *parent, const char *name, kdata::Query *q, std::vector<kui::GridColumn> columns,
                     const char *key)
{
    auto *g = new kui::DBGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setProperty(kKeyProperty, QString::fromLatin1(key));
    g->setReadOnly(true);
    g->setRowSelect(true);
    g->setWordWrap(true);
    g->horizontalHeader()->setHighlightSections(true);
    g->horizontalHeader()->setStretchLastSection(true);
    // The grid owns the data source, so both go together; the query is only pointed to and stays
    // with the caller.
    auto *ds = new kdata::DataSource(g);
    ds->setDataSet(q);
    g->setDataSource(ds);
    g->setColumns(std::move(columns));
    return g;
}

void fit(kui::DBGrid *grid)
{
    // Rows not fetched yet would not count in the widths, so all are read first.
    grid->queryModel()->fetchAll();
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
    auto &cols = grid->columns();
    for (int c = 0; c < int(cols.size()); ++c)
        cols[size_t(c)].width = grid->columnWidth(c);
    // Rows laid out later take the first row's height; an empty grid has no row to measure.
    if (grid->queryModel()->rowCount() > 0)
        grid->verticalHeader()->setDefaultSectionSize(grid->rowHeight(0));
}

int rowOfKey(const kui::DBGrid *grid, qlonglong key)
{
    const QString field = grid->property(kKeyProperty).toString();
    const kui::QueryModel *m = grid->queryModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        // A null key would read as 0 through toLongLong, so it is ruled out before comparing.
        const QVariant v = m->rowValue(r, field);
        if (!v.isNull() && v.toLongLong() == key)
            return r;
    }
    return -1;
}

qlonglong selectedKey(const kui::DBGrid *grid)
{
    const QModelIndex current = grid->currentIndex();
    // The current index can remain after the selection is cleared, so a row counts only when it is
    // also selected.
    if (!current.isValid() || !grid->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return 0;
    return grid->queryModel()->rowValue(current.row(), grid->property(kKeyProperty).toString()).toLongLong();
}

void selectRow(kui::DBGrid *grid, int row)
{
    if (row < 0 || row >= grid->queryModel()->rowCount()) {
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
    } else {
        grid->setCurrentIndex(grid->queryModel()->index(row, 0));
        grid->selectRow(row);
    }
}

QString footerOf(kdata::Query &q, const char *valor)
{
    if (!q.active())
        return QString();
    int n = 0;
    double total = 0;
    {
        const kui::SilentCursor walk(&q);
        for (q.first(); !q.eof(); q.next()) {
            ++n;
            if (kdata::Field *f = q.findField(QLatin1String(valor)))
                total += f->asFloat();
        }
    }
    return QStringLiteral("%1 · Total %2").arg(custody_text::cheques(n), custody_text::reais(total));
}

// The earlier state is kept rather than assumed: with two nested on one grid, the inner one saves
// and restores false, and only the outer one enables the grid again. The grid must outlive this
// object.
Frozen::Frozen(kui::DBGrid *grid) : grid_(grid), was_(grid->dataSource()->enabled)
{
    grid->dataSource()->enabled = false;
}

Frozen::~Frozen() { grid_->dataSource()->enabled = was_; }

}   // namespace suite::custody_grid
