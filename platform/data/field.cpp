// Fields: a column's value in the current row, read and set.

#include "platform/data/query_p.h"

namespace kdata {

// Reads and sets one column of a query's current row, working directly on the query's Impl. In
// edit and insert state the current value comes from the edit buffer, otherwise from the current
// row. The number, date-time and byte reads convert what value() returns, and every write goes
// through setValue(), which changes only the buffer.
Field::Field(Query *q, int index, const QString &name, FieldType t) : q_(q), index_(index), name_(name), type_(t) {}

QString Field::fieldName() const { return name_; }
int Field::index() const { return index_; }
FieldType Field::dataType() const { return type_; }

QVariant Field::value() const
{
    const Query::Impl &d = *q_->d;
    // open() gives index -1 to a field whose column is gone from the new result, so a Field still
    // held by a caller reads as null here.
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return QVariant();
    if (d.editing())
        return cellValue(type_, d.buf[size_t(index_)]);
    const Row *r = d.current();
    return r ? cellValue(type_, d.curAt(*r, index_)) : QVariant();
}

QVariant Field::oldValue() const
{
    const Query::Impl &d = *q_->d;
    // A new row has no earlier value. In edit state the row is read instead of the buffer, giving
    // the value as read or last applied.
    if (index_ < 0 || d.state == DataSetState::Inactive || d.state == DataSetState::Insert)
        return QVariant();
    const Row *r = d.current();
    return r ? cellValue(type_, d.oldAt(*r, index_)) : QVariant();
}

bool Field::isNull() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return true;
    if (d.editing())
        return !normalised(d.buf[size_t(index_)]).isValid();
    const Row *r = d.current();
    return !r || d.nullAt(*r, index_);
}

QString Field::asString() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return QString();
    if (d.editing())
        return cellText(type_, d.buf[size_t(index_)]);
    const Row *r = d.current();
    return r ? d.textAt(*r, index_) : QString();
}

double Field::asFloat() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return 0;
    return convertTo(FieldType::Float, v).toDouble();
}

qlonglong Field::asInteger() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return 0;
    const QVariant n = convertTo(FieldType::Integer, v);
    // A Double left by the conversion is rounded to the nearest integer: 2.5 gives 3, 2.4 gives 2.
    if (n.typeId() == QMetaType::Double)
        return qRound64(n.toDouble());
    return n.toLongLong();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return QDateTime();
    return convertTo(FieldType::DateTime, v).toDateTime();
}

QDate Field::asDate() const
{
    const Query::Impl &d = *q_->d;
    if (index_ >= 0 && d.state != DataSetState::Inactive && !d.editing()) {
        const Row *r = d.current();
        QDate day;
        // Takes the day straight from a stored date cell. A row that holds changed values makes
        // this return false, and asDateTime() supplies the day.
        if (r && d.storedDayAt(*r, index_, &day))
            return day;
    }
    return asDateTime().date();
}

QByteArray Field::asBytes() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return textOf(v).toLatin1();
}

void Field::setValue(const QVariant &v)
{
    Query::Impl &d = *q_->d;
    if (!d.editing())
        throw DataError(QStringLiteral("Dataset not in edit or insert mode"));
    if (index_ < 0)
        throw DataError(QStringLiteral("Field '%1' not found").arg(name_));
    if (readOnly)
        throw DataError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    d.buf[size_t(index_)] = convertTo(type_, v);
    d.bufTouched[size_t(index_)] = 1;
    // checkBrowseMode() posts the row on navigation when this is set and cancels the edit when it
    // is not.
    d.bufModified = true;
    emit q_->fieldChanged(index_);
}

// An empty string is stored as null, the same as clear().
void Field::setAsString(const QString &v) { setValue(v.isEmpty() ? QVariant() : QVariant(v)); }

void Field::clear() { setValue(QVariant()); }

bool Field::modified() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return false;
    if (d.editing() && d.bufTouched[size_t(index_)])
        return true;
    // In insert state only the buffer's flags count; the touched flags below belong to a row
    // already in the cursor.
    if (d.state == DataSetState::Insert)
        return false;
    const Row *r = d.current();
    return r && !r->touched.empty() && r->touched[size_t(index_)];
}

}   // namespace kdata
