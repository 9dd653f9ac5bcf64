#pragma once
// The database grid and the grid toolkit's two views, all over a kdata::DataSource.
//  - DBGrid ("TDBGrid"): columns with field, title, width, alignment, visibility;
//    title click, double click, selected column, read-only, per-cell colours,
//    key hooks; rows fetched as needed. Its current row is the query's row.
//  - GridTableView: a table view with captions, widths, visibility, editability,
//    check box columns, a footer summary (row count with a display format) and
//    automatic column width or fit to content.
//  - BandedTableView: a read-only view that groups its rows by a hidden column.

#include "platform/ui/querymodel.h"

#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QStandardItemModel;
class QLabel;

namespace kui {

class CellDelegate;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(kdata::DataSource *ds);
    kdata::DataSource *dataSource() const { return model_->dataSource(); }
    kdata::Query *dataSet() const { return model_->query(); }
    QueryModel *queryModel() const { return model_; }

    // Columns: once any is added the grid stops making its own from the fields.
    std::vector<GridColumn> &columns() { return model_->columns(); }
    const std::vector<GridColumn> &columns() const { return model_->columns(); }
    int addColumn(const GridColumn &c);
    void setColumns(std::vector<GridColumn> cols);
    void applyColumns();   // after changing columns() in place
    int columnCount() const { return int(columns().size()); }
    void setColumnVisible(int column, bool on);
    // Width of a column as shown (follows the user's resizing).
    int columnWidthOf(int column) const;

    bool isReadOnly() const { return model_->readOnly; }
    void setReadOnly(bool on);
    void setRowSelect(bool on);

    // The selected column (index into columns()) and the number of grid fields.
    int selectedIndex() const;
    void setSelectedIndex(int column);
    int fieldCount() const { return columnCount(); }

    // Events. onKeyDown returns true when it handled the key.
    std::function<void(int column)> onTitleClick;
    std::function<void()> onDblClick;
    std::function<void(const CellInfo &, CellStyle &)> onDrawCell;
    std::function<bool(QKeyEvent *)> onKeyDown;

signals:
    void titleClicked(int column);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followQuery(int row);
    QueryModel *model_;
    CellDelegate *delegate_;
    bool syncing_ = false;
};

// The grid toolkit's table view bound to a query, with a footer.
class GridTableView : public QWidget {
    Q_OBJECT
public:
    explicit GridTableView(QWidget *parent = nullptr);
    ~GridTableView() override;

    void setDataSource(kdata::DataSource *ds);
    kdata::DataSource *dataSource() const { return model_->dataSource(); }
    kdata::Query *dataSet() const { return model_->query(); }
    QueryModel *queryModel() const { return model_; }
    QTableView *table() const { return view_; }

    std::vector<GridColumn> &columns() { return model_->columns(); }
    const std::vector<GridColumn> &columns() const { return model_->columns(); }
    int addColumn(const GridColumn &c);
    void applyColumns();
    int columnCount() const { return int(columns().size()); }
    void setColumnVisible(int column, bool on);
    int columnWidthOf(int column) const;

    // Column widths: automatic (columns share the view's width) or fitted to content.
    void setColumnAutoWidth(bool on);
    bool columnAutoWidth() const { return autoWidth_; }
    void applyBestFit();

    void setReadOnly(bool on);

    // Footer: a count of the rows under a column, written with a display format
    // ("Total:,0"). The footer shows when a summary is set.
    void setFooterCount(int column, const QString &displayFormat);
    QString footerText(int column) const;
    void refreshFooter();

    std::function<void()> onDblClick;
    std::function<void(const CellInfo &, CellStyle &)> onDrawCell;
    std::function<void(int column)> onTitleClick;
    // A click on the "..." button of a cell (columns with ellipsisButton); the row is current then.
    std::function<void(int column)> onEllipsisClick;
    // Where a cell's "..." button is drawn (empty when the column has none).
    QRect ellipsisRect(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void distributeWidths();
    QueryModel *model_;
    QTableView *view_;
    CellDelegate *delegate_;
    class Footer *footer_;
    bool autoWidth_ = false;
    int footerColumn_ = -1;
    QString footerFormat_;
    bool syncing_ = false;
};

// The banded table view: rows grouped under the values of a hidden column.
class BandedTableView : public QWidget {
    Q_OBJECT
public:
    explicit BandedTableView(QWidget *parent = nullptr);
    ~BandedTableView() override;

    void setDataSource(kdata::DataSource *ds);
    kdata::DataSource *dataSource() const { return model_->dataSource(); }
    kdata::Query *dataSet() const { return model_->query(); }

    std::vector<GridColumn> &columns() { return model_->columns(); }
    const std::vector<GridColumn> &columns() const { return model_->columns(); }
    int addColumn(const GridColumn &c);
    int columnCount() const { return int(columns().size()); }
    int columnWidthOf(int column) const;

    // Groups by this column (made invisible); -1 for no grouping.
    void setGroupColumn(int column);
    int groupColumn() const { return groupColumn_; }
    void rebuild();

    // What the view shows, for code that reads it: group captions in order and
    // the rows (0-based query rows) under each.
    QStringList groupCaptions() const;
    QTreeView *tree() const { return tree_; }

    std::function<void()> onDblClick;

private:
    QueryModel *model_;
    QTreeView *tree_;
    QStandardItemModel *items_;
    int groupColumn_ = -1;
    bool syncing_ = false;
};

}   // namespace kui
