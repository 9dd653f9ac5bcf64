/*
 * Shows a dataset to Qt views as a table, although the dataset has a single cursor that must move
 * for rows to be read. Rows are copied in batches into a cache while a SilentCursor hides the
 * movement and puts the cursor back; cells come from that cache, except for the row being edited
 * or inserted, which is read live. Signals of the data source keep the cache in step, by a full
 * reload, by appending rows or by refreshing one row. When rows change while the dataset cannot be
 * read, the model is marked dirty and reloads on a later state change to Browse.
 */
#include "platform/ui/querymodel.h"

#include "platform/ui/guard.h"
#include "platform/ui/longwork.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>

namespace kui {

namespace {
// Columns made from fields grow no wider than this many characters.
constexpr int kMaxDisplayChars = 60;
}   // namespace

using kdata::DataSetState;
using kdata::FieldType;

// ---------------------------------------------------------------- SilentCursor
SilentCursor::SilentCursor(kdata::Query *q)
    : q_(q), blocked_(q->blockSignals(true)), before_(std::move(q->beforeScroll)), after_(std::move(q->afterScroll))
{
    // A moved-from std::function may still hold a target, so both are emptied explicitly;
    // otherwise the scroll handlers could run for the hidden moves.
    q->beforeScroll = nullptr;
    q->afterScroll = nullptr;
    // The bookmark gives the row only. The two flags are kept beside it because a cursor on the
    // last row may or may not have reached eof.
    mark_ = q->bookmark();
    eof_ = q->eof();
    bof_ = q->bof();
}

SilentCursor::~SilentCursor()
{
    try {
        // Outside Browse, or with the query closed, the cursor stays where it is; the handlers and
        // the signal state are restored all the same.
        if (q_->active() && q_->state() == DataSetState::Browse) {
            if (mark_ > 0 && q_->bookmarkValid(mark_)) {
                q_->gotoBookmark(mark_);
                // After the jump to the row, an extra step brings back the eof or bof mark that
                // stood with it.
                if (eof_)
                    q_->next();
                else if (bof_)
                    q_->first();
            } else if (bof_) {
                // Without a usable bookmark, only a cursor that stood at the start has a known
                // place to return to.
                q_->first();
            }
        }
    } catch (...) {
        // Putting the cursor back must not throw out of a paint; the row stays valid.
    }
    q_->beforeScroll = std::move(before_);
    q_->afterScroll = std::move(after_);
    // Restores the earlier state instead of unblocking, so a caller that had already blocked the
    // signals keeps them blocked. It comes last, after the cursor is back in place.
    q_->blockSignals(blocked_);
}

// ---------------------------------------------------------------- QueryModel
std::function<void(QAbstractItemModel *)> &modelCreatedHook()
{
    // Only the model's constructor calls the hook, so it must be set before the models it is to
    // see are created.
    static std::function<void(QAbstractItemModel *)> hook;
    return hook;
}

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent)
{
    installLongWork();
    if (modelCreatedHook())
        modelCreatedHook()(this);
}
QueryModel::~QueryModel() = default;

kdata::Query *QueryModel::query() const { return ds_ ? ds_->dataSet() : nullptr; }

void QueryModel::setDataSource(kdata::DataSource *ds)
{
    if (ds_ == ds)
        return;
    // Without this the old source would go on driving the model after the switch.
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds) {
        connect(ds, &kdata::DataSource::activeChanged, this, &QueryModel::onActiveChanged);
        connect(ds, &kdata::DataSource::scrolled, this, &QueryModel::onScrolled);
        connect(ds, &kdata::DataSource::stateChanged, this, &QueryModel::onStateChanged);
        connect(ds, &kdata::DataSource::fieldChanged, this, &QueryModel::onFieldChanged);
        connect(ds, &kdata::DataSource::rowsChanged, this, &QueryModel::onRowsChanged);
        connect(ds, &QObject::destroyed, this, [this] { reload(); });
    }
    reload();
}

void QueryModel::setColumns(std::vector<GridColumn> cols)
{
    beginResetModel();
    columns_ = std::move(cols);
    // From here on attach and fitColumnsToContents leave the columns alone, so the caller's set
    // survives a reopening of the query.
    defaultColumns_ = false;
    endResetModel();
}

bool QueryModel::browsing() const
{
    // Not while a statement waits on the "Aguarde" box: views must not read then.
    kdata::Query *q = query();
    return q && q->active() && q->state() == DataSetState::Browse && !longWorkRunning();
}

void QueryModel::attach()
{
    // Names and types are kept in field order, so one index serves both lists and the cached rows.
    // With a closed query they stay empty, while the columns keep their last layout.
    fieldNames_.clear();
    fieldTypes_.clear();
    kdata::Query *q = query();
    if (!q || !q->active())
        return;
    for (int i = 0; i < q->fieldCount(); ++i) {
        fieldNames_ << q->field(i).fieldName();
        fieldTypes_.push_back(q->field(i).dataType());
    }
    if (defaultColumns_) {
        columns_.clear();
        for (int i = 0; i < q->fieldCount(); ++i) {
            kdata::Field &f = q->field(i);
            GridColumn c;
            c.fieldName = f.fieldName();
            c.title = f.displayLabel.isEmpty() ? f.fieldName() : f.displayLabel;
            c.visible = f.visible;
            // Reckons 7 pixels a character plus 4: a width of 10 gives 74, and 200 is cut to 60
            // and gives 424. Zero leaves the size to fitColumnsToContents.
            c.width = f.displayWidth > 0 ? std::min(f.displayWidth, kMaxDisplayChars) * 7 + 4 : 0;
            c.displayFormat = f.displayFormat;
            columns_.push_back(c);
        }
    }
}

void QueryModel::reload()
{
    // Reads back at least as many rows as were loaded, so a view that had scrolled far down does
    // not lose them. The current record extends this further: with 100 rows kept and record 400
    // current, 400 are read.
    const int keep = std::max(int(rows_.size()), batchSize);
    beginResetModel();
    rows_.clear();
    insertRow_ = -1;
    dirty_ = false;
    attach();
    kdata::Query *q = query();
    // A closed query counts as read to its end, which keeps canFetchMore from asking for more.
    atEnd_ = !q || !q->active();
    std::exception_ptr failure;
    if (!atEnd_) {
        if (browsing()) {
            // Inside the reset the rows are simply there: no insertions of their own.
            try {
                // Relies on rows_ being empty and atEnd_ being false by now, so that reading
                // starts at the first record.
                rows_ = readRows(std::max(keep, q->recNo()));
            } catch (...) {
                rows_.clear();
                atEnd_ = true;
                // Held back until the reset is over: the handler may open a box that processes
                // events, and views must not be served from a half-reset model.
                failure = std::current_exception();
            }
        } else {
            // A row being edited cannot be left to read others: show it alone for now.
            dirty_ = true;
            // An insert shows one row that has no cached copy; an edit puts a copy of its row into
            // the cache. In Browse during long work neither applies, and the list stays empty but
            // dirty.
            if (q->state() == DataSetState::Insert)
                insertRow_ = 0;
            else if (q->state() == DataSetState::Edit)
                rows_.push_back(liveRow());
        }
    }
    // Done before the reset ends, so whoever reacts to it finds the final widths.
    fitColumnsToContents();
    {
        // The inner block ends the announcement before currentRowChanged goes out, so a listener
        // that asks for more rows then is not turned away.
        const Announcing a(this);
        endResetModel();
    }
    emit currentRowChanged(currentRow());
    // The list is empty because its rows could not be read: say so, as for a later batch.
    if (failure)
        handleException(this, failure);
}

// Returns the records that follow the cached ones until upto rows exist in total, and leaves
// placing them to the caller. An empty result means there was nothing to read or reading is not
// possible now.
std::vector<std::vector<QVariant>> QueryModel::readRows(int upto)
{
    std::vector<std::vector<QVariant>> got;
    kdata::Query *q = query();
    if (!q || atEnd_ || !browsing() || upto <= int(rows_.size()))
        return got;
    const int have = int(rows_.size());
    SilentCursor sc(q);
    if (have == 0) {
        q->first();
    } else {
        // Record numbers start at 1, so with 100 cached rows moveTo(100) lands on the last of them
        // and next reaches record 101, the first one missing.
        q->moveTo(have);
        q->next();
    }
    while (!q->eof() && have + int(got.size()) < upto) {
        got.push_back(liveRow());
        q->next();
    }
    // Must be asked before sc goes out of scope and puts the cursor back.
    if (q->eof())
        atEnd_ = true;
    return got;
}

void QueryModel::load(int upto)
{
    // Views and testers ask for more rows while a change is being announced;
    // the rows are not in place yet then, and reading again would add them twice.
    if (announcing_)
        return;
    // Reading comes first because beginInsertRows needs the count, and because a failed read then
    // leaves rows and views untouched.
    std::vector<std::vector<QVariant>> got = readRows(upto);
    if (got.empty())
        return;
    // Positions are those the views see. With 50 cached rows the new ones start at 50, or at 51
    // while an inserted row is shown too.
    const int first = int(rows_.size()) + (insertRow_ >= 0 ? 1 : 0);
    const Announcing a(this);
    beginInsertRows(QModelIndex(), first, first + int(got.size()) - 1);
    for (auto &r : got)
        rows_.push_back(std::move(r));
    endInsertRows();
}

void QueryModel::fitColumnsToContents()
{
    if (!defaultColumns_)
        return;
    // Wide enough for the title and for what the first rows hold (one batch),
    // so nothing read at first sight is cut; the declared size counts when larger.
    const QFontMetrics fm(QApplication::font("QTableView"));
    const int most = kMaxDisplayChars * 7 + 4;
    for (size_t c = 0; c < columns_.size(); ++c) {
        GridColumn &col = columns_[c];
        int w = fm.horizontalAdvance(col.title) + 16;
        const int sample = std::min(int(rows_.size()), batchSize);
        // Stops measuring once the limit is reached, since wider text cannot change the result.
        for (int r = 0; r < sample && w < most; ++r)
            w = std::max(w, fm.horizontalAdvance(cellText(r, int(c))) + 10);
        // Keeps the width between 24 and the limit of 424. A title 5 pixels wide asks for 21 and
        // gets 24; one that asks for 516 gets 424.
        col.width = std::clamp(std::max(col.width, w), 24, std::max(most, col.width));
    }
}

// Copies the record under the cursor, in the field order that attach recorded. It does not move
// the cursor, so callers must stand on the right record.
std::vector<QVariant> QueryModel::liveRow() const
{
    std::vector<QVariant> r;
    kdata::Query *q = query();
    if (!q)
        return r;
    r.reserve(size_t(q->fieldCount()));
    for (int i = 0; i < q->fieldCount(); ++i)
        r.push_back(q->field(i).value());
    return r;
}

// The bound is out of reach, so reading goes on to eof. Unlike fetchMore, a failure passes through
// to the caller.
void QueryModel::fetchAll() { load(std::numeric_limits<int>::max()); }

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !atEnd_ && !announcing_ && browsing();
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    try {
        load(int(rows_.size()) + batchSize);
    } catch (...) {
        // Stops the view from asking again and repeating the same error. The rows already read
        // stay, and a reload clears the mark.
        atEnd_ = true;
        handleException(this, std::current_exception());
    }
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size()) + (insertRow_ >= 0 ? 1 : 0);
}

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

int QueryModel::currentRow() const
{
    kdata::Query *q = query();
    if (!q || !q->active())
        return -1;
    // recNo counts from 1 and model rows from 0, so record 1 is row 0 and a recNo of 0 gives -1,
    // no current row.
    return q->recNo() - 1;
}

int QueryModel::fieldIndexOf(const GridColumn &c) const
{
    // A column without a field name is bound by position instead, and an index outside the field
    // list counts as no field.
    if (c.fieldName.isEmpty())
        return c.fieldIndex >= 0 && c.fieldIndex < fieldNames_.size() ? c.fieldIndex : -1;
    for (int i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i].compare(c.fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString QueryModel::columnFieldName(int column) const
{
    if (column < 0 || column >= int(columns_.size()))
        return QString();
    const int fi = fieldIndexOf(columns_[size_t(column)]);
    // With the query closed or the field missing, the declared name still identifies the column.
    return fi >= 0 ? fieldNames_[fi] : columns_[size_t(column)].fieldName;
}

kdata::FieldType QueryModel::columnFieldType(int column) const
{
    if (column < 0 || column >= int(columns_.size()))
        return FieldType::Unknown;
    const int fi = fieldIndexOf(columns_[size_t(column)]);
    return fi >= 0 ? fieldTypes_[size_t(fi)] : FieldType::Unknown;
}

QVariant QueryModel::rowValue(int row, const QString &fieldName) const
{
    int fi = -1;
    for (int i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i].compare(fieldName, Qt::CaseInsensitive) == 0) {
            fi = i;
            break;
        }
    if (fi < 0 || row < 0)
        return QVariant();
    kdata::Query *q = query();
    // The row being edited, or the new row once the grid shows it (not while its
    // insertion is being announced: the rows are then still as they were).
    const bool live = q && q->active()
        && ((q->state() == DataSetState::Edit && insertRow_ < 0 && row == currentRow())
            || (q->state() == DataSetState::Insert && row == insertRow_));
    // Live values bypass the cache, so text typed but not yet posted shows at once.
    if (live && fi < q->fieldCount())
        return q->field(fi).value();
    // Rows below the inserted one are shifted by one against the cache: with an insert at row 3,
    // view row 2 is cached row 2 and view row 4 is cached row 3.
    int r = row;
    if (insertRow_ >= 0 && row > insertRow_)
        --r;
    // Rows or fields beyond the cache give an invalid value, which valueText shows as blank.
    if (r >= int(rows_.size()) || fi >= int(rows_[size_t(r)].size()))
        return QVariant();
    return rows_[size_t(r)][size_t(fi)];
}

QString QueryModel::valueText(const QVariant &v, const QString &displayFormat)
{
    if (!v.isValid() || v.isNull())
        return QString();
    const auto &fs = kdata::FormatSettings::global();
    switch (v.typeId()) {
    case QMetaType::QDateTime: return fs.dateTimeToText(v.toDateTime());
    case QMetaType::QDate: return fs.dateToText(v.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
        return displayFormat.isEmpty() ? fs.numberToText(v.toDouble()) : formatFloat(displayFormat, v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt: return displayFormat.isEmpty() ? v.toString() : formatFloat(displayFormat, v.toDouble());
    default: return v.toString();
    }
}

QString QueryModel::cellText(int row, int column) const
{
    if (column < 0 || column >= int(columns_.size()))
        return QString();
    const GridColumn &c = columns_[size_t(column)];
    // The column's own function gets a field lookup bound to this row, so it can combine several
    // fields; displayFormat is not applied to its result.
    if (c.text)
        return c.text([this, row](const QString &f) { return rowValue(row, f); });
    return valueText(rowValue(row, columnFieldName(column)), c.displayFormat);
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return QVariant();
    const GridColumn &c = columns_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        if (c.checkBox)
            return QVariant();
        const QString t = cellText(index.row(), index.column());
        // A value without an entry in valueTexts is shown as it is.
        return c.valueTexts.isEmpty() ? t : c.valueTexts.value(t, t);
    }
    // The editor gets the text without the valueTexts mapping, because setData writes what comes
    // back straight into the field.
    case Qt::EditRole: return cellText(index.row(), index.column());
    case Qt::CheckStateRole:
        if (!c.checkBox)
            return QVariant();
        // Anything but the exact checked text counts as unchecked, a null field included.
        return cellText(index.row(), index.column()) == c.valueChecked ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = c.alignment;
        // Without an alignment of its own, a column follows its field type: numbers to the right,
        // the rest to the left. A check box is centred whatever was set.
        if (!a) {
            const FieldType t = columnFieldType(index.column());
            a = (t == FieldType::Integer || t == FieldType::Float) ? Qt::AlignRight : Qt::AlignLeft;
        }
        if (c.checkBox)
            a = Qt::AlignHCenter;
        return int(a | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
        if (!c.toolTip)
            return QVariant();
        const int row = index.row();
        return c.toolTip([this, row](const QString &f) { return rowValue(row, f); });
    }
    default: return QVariant();
    }
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return false;
    const GridColumn &c = columns_[size_t(index.column())];
    QString text;
    if (c.checkBox && role == Qt::CheckStateRole)
        text = value.toInt() == Qt::Checked ? c.valueChecked : c.valueUnchecked;
    else if (role == Qt::EditRole)
        text = value.toString();
    else
        return false;
    kdata::Query *q = query();
    if (!q || !q->active())
        return false;
    const QString fieldName = columnFieldName(index.column());
    // The dataset edits its current record, so the cursor moves first, then editing starts, then
    // the field is set. The state is checked after the move, which may have changed it. A failure
    // reaches the exception handler and makes setData return false. The repaint comes through the
    // data source's signals.
    return guard(this, [&] {
        if (currentRow() != index.row())
            q->moveTo(index.row() + 1);
        if (q->state() == DataSetState::Browse)
            q->edit();
        q->fieldByName(fieldName).setAsString(text);
    });
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return QVariant();
    const GridColumn &c = columns_[size_t(section)];
    if (role == Qt::DisplayRole)
        return c.title;
    if (role == Qt::TextAlignmentRole)
        return int(c.titleAlignment | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = columns_[size_t(index.column())];
    kdata::Query *q = query();
    // Model, column and dataset can each forbid editing, and the field below as well. A column
    // that matches no field is not editable, whatever its own flag says.
    bool editable = !readOnly && !c.readOnly && q && !q->readOnly;
    if (editable && q) {
        const int fi = fieldIndexOf(c);
        editable = fi >= 0 && fi < q->fieldCount() && !q->field(fi).readOnly;
    }
    // A check box is toggled in place and gets no text editor.
    if (editable)
        f |= c.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

void QueryModel::refreshHeaders()
{
    // With no columns the last section would be -1, which is not a valid range.
    if (!columns_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
}

void QueryModel::onActiveChanged() { reload(); }

void QueryModel::onRowsChanged()
{
    if (browsing())
        reload();
    else
        dirty_ = true;
}

void QueryModel::onScrolled()
{
    if (browsing()) {
        try {
            // The cursor may have gone past the cached rows: at record 130 with 100 cached, 30
            // more are read. For a row already cached nothing is read.
            load(query()->recNo());
        } catch (...) {
            handleException(this, std::current_exception());
        }
    }
    emit currentRowChanged(currentRow());
}

void QueryModel::onStateChanged()
{
    kdata::Query *q = query();
    if (!q || !q->active())
        return;
    const DataSetState st = q->state();
    if (st == DataSetState::Insert && insertRow_ < 0) {
        // The new row goes to the current position, held within the cached rows: with 50 cached
        // and row 80 current it goes to 50, and with no current row to 0.
        const int r = std::min(currentRow(), int(rows_.size()));
        beginInsertRows(QModelIndex(), std::max(r, 0), std::max(r, 0));
        // Set between begin and end, because this index is what makes rowCount grow by one.
        insertRow_ = std::max(r, 0);
        endInsertRows();
        emit currentRowChanged(insertRow_);
        return;
    }
    // When an insert ends, the cache cannot tell whether and where the record stayed, so it is
    // read again. The same holds for changes noted while reading was not possible.
    if (st == DataSetState::Browse && (insertRow_ >= 0 || dirty_)) {
        reload();
        return;
    }
    const int r = currentRow();
    // After an edit ends, the cached copy takes the record's present values, whether the edit was
    // posted or cancelled.
    if (st == DataSetState::Browse && r >= 0 && r < int(rows_.size()) && insertRow_ < 0)
        rows_[size_t(r)] = liveRow();
    if (r >= 0 && r < rowCount() && !columns_.empty())
        emit dataChanged(index(r, 0), index(r, int(columns_.size()) - 1));
}

void QueryModel::onFieldChanged(int)
{
    kdata::Query *q = query();
    if (!q || !q->active())
        return;
    const int r = currentRow();
    // During an edit the cache keeps the old values, since rowValue reads that row live; the
    // signal below only makes the views ask again.
    if (q->state() == DataSetState::Browse && r >= 0 && r < int(rows_.size()) && insertRow_ < 0)
        rows_[size_t(r)] = liveRow();
    if (r >= 0 && r < rowCount() && !columns_.empty())
        emit dataChanged(index(r, 0), index(r, int(columns_.size()) - 1));
}

}   // namespace kui
