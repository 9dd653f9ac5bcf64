#pragma once
// The row model behind the grids: rows of a kdata::Query read into a cache as
// the view needs them (canFetchMore/fetchMore), never all at once unless asked.
// Reading rows other than the current one walks the cursor silently (no scroll
// events, no signals) and puts it back, and only while the query browses: a row
// being edited is never posted by a repaint.

#include "platform/data/dataset.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QColor>
#include <QFont>
#include <QPointer>

#include <functional>
#include <vector>

namespace kui {

// Any field of a grid row, by name.
using RowFields = std::function<QVariant(const QString &fieldName)>;

// A grid column: the field it shows (by name; empty = by position `fieldIndex`),
// title, width in pixels, alignments, visibility, editability. A check box column
// stores valueChecked / valueUnchecked.
struct GridColumn {
    QString name;   // component name, e.g. "cxGrid1DBTableView1Column2"
    QString fieldName;
    int fieldIndex = -1;   // used when fieldName is empty
    QString title;
    int width = 64;
    Qt::Alignment alignment = {};   // none = by the field's type (numbers right)
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    bool visible = true;
    bool readOnly = false;
    bool checkBox = false;
    QString valueChecked = QStringLiteral("1");
    QString valueUnchecked = QStringLiteral("0");
    QString displayFormat;   // FormatFloat style for numbers
    QVariant tag;
    // Words shown for stored codes (a 0/1 flag, a choice); codes not listed show as they are.
    QMap<QString, QString> valueTexts;
    bool ellipsisButton = false;   // a "..." button at the right of each cell (grid table views)
    // The window's own text of a cell, from the fields of its row (a value written
    // its own way, several fields in one); unset, the field's text.
    std::function<QString(const RowFields &)> text;
    // A tool tip of a cell, likewise; unset, none.
    std::function<QString(const RowFields &)> toolTip;
};

// What a cell-drawing hook may change.
struct CellStyle {
    QColor text;   // invalid = the grid's usual colour
    QColor background;
    QFont font;
    bool fontSet = false;
};

// What it is told about the cell.
struct CellInfo {
    int row = 0;   // 0-based row of the grid
    int column = 0;   // index into the grid's columns
    bool selected = false;   // the row is the selected (current) row
    bool focused = false;
    RowFields value;   // any field of that row
};

// Moves over a query's rows without events or signals and returns to where it
// was, eof and bof included. Only for browsing queries.
class SilentCursor {
public:
    explicit SilentCursor(kdata::Query *q);
    ~SilentCursor();
    SilentCursor(const SilentCursor &) = delete;
    SilentCursor &operator=(const SilentCursor &) = delete;
    kdata::Query *query() const { return q_; }

private:
    kdata::Query *q_;
    bool blocked_;
    kdata::Query::Event before_, after_;
    kdata::Query::Bookmark mark_ = 0;
    bool eof_ = false, bof_ = false;
};

// Called with every item model the toolkit makes, as soon as it is made (the
// tests put each one under Qt's model tester).
std::function<void(QAbstractItemModel *)> &modelCreatedHook();

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);
    ~QueryModel() override;

    void setDataSource(kdata::DataSource *ds);
    kdata::DataSource *dataSource() const { return ds_; }
    kdata::Query *query() const;

    std::vector<GridColumn> &columns() { return columns_; }
    const std::vector<GridColumn> &columns() const { return columns_; }
    void setColumns(std::vector<GridColumn> cols);
    // Columns made from the query's visible fields (used when none were given).
    void setDefaultColumns(bool on) { defaultColumns_ = on; }
    void refreshHeaders();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    void fetchAll();
    bool allFetched() const { return atEnd_; }
    int batchSize = 64;
    bool readOnly = false;

    // The value of a field on a grid row (cache, or the live row being edited).
    QVariant rowValue(int row, const QString &fieldName) const;
    int fieldIndexOf(const GridColumn &c) const;
    QString columnFieldName(int column) const;
    kdata::FieldType columnFieldType(int column) const;
    QString cellText(int row, int column) const;
    int currentRow() const;   // the query's row, 0-based; -1 none

    // Text of a value the way the access layer writes it.
    static QString valueText(const QVariant &v, const QString &displayFormat = QString());

    // Reloads everything from the query (keeps as many rows as were loaded).
    void reload();

signals:
    void currentRowChanged(int row);

private:
    void load(int upto);
    std::vector<std::vector<QVariant>> readRows(int upto);   // the next rows up to `upto`, no signals
    void fitColumnsToContents();
    void attach();
    void onScrolled();
    void onStateChanged();
    void onFieldChanged(int fieldIndex);
    void onRowsChanged();
    void onActiveChanged();
    bool browsing() const;
    std::vector<QVariant> liveRow() const;

    QPointer<kdata::DataSource> ds_;
    std::vector<GridColumn> columns_;
    bool defaultColumns_ = true;
    QStringList fieldNames_;
    std::vector<kdata::FieldType> fieldTypes_;
    std::vector<std::vector<QVariant>> rows_;
    bool atEnd_ = true;
    int insertRow_ = -1;   // row shown for a record being inserted
    bool dirty_ = false;   // rows changed while editing: reload when browsing again
    bool announcing_ = false;   // inside the signals of an insertion or a reset
    struct Announcing {
        QueryModel *m;
        bool was;
        explicit Announcing(QueryModel *model) : m(model), was(model->announcing_) { m->announcing_ = true; }
        ~Announcing() { m->announcing_ = was; }
    };
};

}   // namespace kui
