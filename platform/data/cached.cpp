// Changing rows: edit, insert, post, delete, cached updates and bulk inserts.

#include "platform/data/bulk.h"
#include "platform/data/query_p.h"

namespace kdata {

// ---------------------------------------------------------------- row states

DataSetState Query::state() const { return d->state; }

// Copies the current row into d->buf and enters Edit. The row itself stays untouched until post(),
// so cancel() only has to drop the buffer. Calling it while already editing or inserting does
// nothing.
void Query::edit()
{
    d->checkActive();
    if (d->editing())
        return;
    d->checkCanModify();
    if (!d->current()) {
        // Editing an empty cursor starts a new row.
        insert();
        return;
    }
    Impl::fire(beforeEdit, *this);
    // Read after beforeEdit has run, because the handler may have moved the cursor.
    const Row *r = d->current();
    d->buf = d->valuesOf(*r);
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Edit);
    Impl::fire(afterEdit, *this);
}

// Starts a blank row in the buffer at the cursor's place. Nothing joins d->rows until post(), and
// a change already in progress is first posted or dropped by checkBrowseMode().
void Query::insert()
{
    d->checkBrowseMode();
    d->checkCanModify();
    Impl::fire(beforeInsert, *this);
    // The new row goes before the current one. With no current row it goes to index 0 if a visible
    // row exists, otherwise behind the cached deletions: three deleted rows and nothing else give
    // position 3.
    d->insertPos = d->cur >= 0 ? d->cur : (d->nextVisible(-1) < 0 ? int(d->rows.size()) : 0);
    d->buf.assign(size_t(fieldCount()), QVariant());
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Insert);
    Impl::fire(afterInsert, *this);
}

void Query::append()
{
    d->checkBrowseMode();
    d->checkCanModify();
    Impl::fire(beforeInsert, *this);
    // The end is known only when every row has been read; a row fetched later would otherwise land
    // behind the appended one.
    d->fetchAll();
    d->insertPos = int(d->rows.size());
    d->buf.assign(size_t(fieldCount()), QVariant());
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Insert);
    Impl::fire(afterInsert, *this);
}

// With cachedUpdates the buffer becomes the row's values and the row is queued in d->pending for
// applyUpdates(). Otherwise the update set's statement runs first and the cursor changes only once
// it has succeeded. A throw from a required field, beforePost or the statement leaves the dataset
// editing, with its buffer.
void Query::post()
{
    d->checkActive();
    if (!d->editing())
        return;
    for (const auto &f : d->fields) {
        if (f->required && !normalised(d->buf[size_t(f->index_)]).isValid())
            throw DataError(QStringLiteral("Field '%1' must have a value")
                                .arg(f->displayLabel.isEmpty() ? f->name_ : f->displayLabel));
    }
    Impl::fire(beforePost, *this);
    const bool inserting = d->state == DataSetState::Insert;

    if (cachedUpdates) {
        if (inserting) {
            Row *row = d->pool.emplace_back();
            row->cur = std::move(d->buf);
            row->touched = std::move(d->bufTouched);
            row->id = d->nextInsertId++;
            row->status = UpdateStatus::Inserted;
            d->pending.push_back(row);
            d->rows.insert(d->rows.begin() + d->insertPos, row);
            d->cur = d->insertPos;
        } else {
            Row *r = d->current();
            // Only the first change queues a row. A row edited twice, or an inserted row edited
            // again before it is applied, stays in pending once and keeps its status, so it costs
            // one statement.
            if (r->status == UpdateStatus::Unmodified) {
                if (!r->cells && r->old.empty())
                    r->old = r->cur;   // keep the values as applied
                r->status = UpdateStatus::Modified;
                d->pending.push_back(r);
            }
            r->cur = std::move(d->buf);
            if (r->touched.empty())
                r->touched = std::move(d->bufTouched);
            else
                for (size_t i = 0; i < r->touched.size(); ++i)
                    r->touched[i] |= d->bufTouched[i];
        }
    } else {
        // Live mode: the update set writes the row at once.
        d->fetchAll();
        if (inserting) {
            Row *row = d->pool.emplace_back();
            // Copied rather than moved: if the insert fails, the buffer is still there to be
            // corrected and posted again.
            row->cur = d->buf;
            row->status = UpdateStatus::Inserted;
            d->runUpdate(updateObject->insertSql, QStringLiteral("insert"), *row);
            row->status = UpdateStatus::Unmodified;
            row->id = d->nextInsertId++;
            d->rows.insert(d->rows.begin() + d->insertPos, row);
            d->cur = d->insertPos;
        } else {
            Row *r = d->current();
            // The new values come from the buffer while the row still holds its earlier ones,
            // which the OLD_ parameters need to find the record.
            d->runUpdate(updateObject->modifySql, QStringLiteral("modify"), *r, &d->buf);
            r->cur = std::move(d->buf);
            r->old = r->cur;
        }
    }
    d->buf.clear();
    d->bufTouched.clear();
    d->bufModified = false;
    d->bof = d->eof = false;
    d->setState(DataSetState::Browse);
    if (inserting)
        emit rowsChanged();
    Impl::fire(afterPost, *this);
}

void Query::cancel()
{
    if (!d->editing())
        return;
    Impl::fire(beforeCancel, *this);
    d->buf.clear();
    d->bufTouched.clear();
    d->bufModified = false;
    d->setState(DataSetState::Browse);
    emit scrolled();
    Impl::fire(afterCancel, *this);
}

// In Insert state this only abandons the new row; in Edit state the edit is dropped first and then
// the row is deleted. A cached deletion stays in d->rows, hidden by its status, so that
// applyUpdates() can write it and cancelUpdates() can bring it back.
void Query::deleteRow()
{
    d->checkActive();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->state == DataSetState::Edit)
        cancel();
    Row *r = d->current();
    if (!r)
        throw DataError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->checkCanModify();
    Impl::fire(beforeDelete, *this);
    r = d->current();
    const int at = d->cur;
    if (cachedUpdates) {
        if (r->status == UpdateStatus::Inserted) {
            // Never written: it simply goes.
            d->pending.erase(std::remove(d->pending.begin(), d->pending.end(), r), d->pending.end());
            d->rows.erase(d->rows.begin() + at);
            // One step back, so that the search below starts at the row that moved into the freed
            // index.
            d->cur = at - 1;
        } else {
            if (r->status == UpdateStatus::Unmodified)
                d->pending.push_back(r);
            r->status = UpdateStatus::Deleted;
            ++d->deleted;
            d->cur = at;
        }
    } else {
        d->fetchAll();
        d->runUpdate(updateObject->deleteSql, QStringLiteral("delete"), *r);
        d->rows.erase(d->rows.begin() + at);
        d->cur = at - 1;
    }
    // The next row becomes current; after the last one, the new last.
    int n = d->nextVisible(d->cur);
    if (n < 0)
        n = d->prevVisible(at);
    d->cur = n;
    d->bof = n < 0;
    d->eof = n < 0;
    emit rowsChanged();
    emit scrolled();
    Impl::fire(afterDelete, *this);
}

bool Query::modifiedRow() const { return d->editing() && d->bufModified; }

UpdateStatus Query::updateStatus() const
{
    if (d->state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const Row *r = d->current();
    return r ? r->status : UpdateStatus::Unmodified;
}

// ---------------------------------------------------------------- cached updates

bool Query::updatesPending() const { return !d->pending.empty(); }

// Writes the pending changes in the order they were first made, one statement each. The
// transaction belongs to the caller, who calls commitUpdates() after success or rolls back after a
// failure.
void Query::applyUpdates()
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->pending.empty())
        return;
    if (!updateObject)
        throw DataError(QStringLiteral("Query has no update set"));
    // Finish reading before writing the same tables through the same connection.
    d->fetchAll();
    // Nothing is marked as applied: on failure every change stays pending, and the
    // caller's rollback undoes what the earlier statements wrote.
    for (const Row *r : d->pending)
        d->applyRow(*r);
}

// Writes nothing to the database: it makes the applied values the new baseline and forgets the
// queue. It must follow a successful applyUpdates(), or the changes would count as saved without
// having been written.
void Query::commitUpdates()
{
    if (d->pending.empty())
        return;
    const Row *keep = d->current();
    for (Row *r : d->pending) {
        // What was applied is now the value as read.
        if (!r->cur.empty())
            r->old = r->cur;
        r->touched.clear();
    }
    std::vector<Row *> rows;
    rows.reserve(d->rows.size());
    int newCur = -1;
    for (Row *r : d->rows) {
        if (r->status == UpdateStatus::Deleted)
            continue;
        r->status = UpdateStatus::Unmodified;
        if (r == keep)
            newCur = int(rows.size());
        rows.push_back(r);
    }
    d->rows = std::move(rows);
    d->deleted = 0;
    d->pending.clear();
    // If the current row is gone, the old index is kept but pulled back to the last row, or to -1
    // when no row is left.
    d->cur = newCur >= 0 ? newCur : std::min(d->cur, int(d->rows.size()) - 1);
    emit rowsChanged();
}

// Puts every changed row back to its last applied values, shows deleted rows again and removes
// inserted ones, all in memory. An edit in progress is dropped too.
void Query::cancelUpdates()
{
    if (d->editing())
        cancel();
    if (d->pending.empty())
        return;
    const Row *keep = d->current();
    std::vector<Row *> rows;
    rows.reserve(d->rows.size());
    int newCur = -1;
    int at = -1;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        Row *r = d->rows[i];
        // Counts the rows kept before the current one, which is its place in the new list even if
        // the row itself is dropped.
        if (r == keep)
            at = int(rows.size());
        if (r->status == UpdateStatus::Inserted)
            continue;
        if (r->status != UpdateStatus::Unmodified) {
            if (!r->old.empty())
                r->cur = r->old;
            else
                r->cur.clear();   // back to the cells as read
            r->touched.clear();
            r->status = UpdateStatus::Unmodified;
        }
        if (r == keep)
            newCur = int(rows.size());
        rows.push_back(r);
    }
    d->rows = std::move(rows);
    d->deleted = 0;
    d->pending.clear();
    if (newCur >= 0) {
        d->cur = newCur;
    } else {
        // The current row was an inserted one: the row after it takes its place.
        d->cur = at - 1;
        int n = d->nextVisible(d->cur);
        if (n < 0)
            n = d->prevVisible(int(d->rows.size()));
        d->cur = n;
    }
    d->bof = d->eof = d->cur < 0;
    emit rowsChanged();
    emit scrolled();
}
// ---------------------------------------------------------------- bulk

void setUniDirectional(Query &q, bool on) { q.setProperty(kUniDirectionalProperty, on); }

// Checks everything before the first write, then prepares the statement once and runs it for each
// row that next() delivers. The transaction is the caller's, as rows written before a failure stay
// until a rollback.
qint64 insertRows(Query &q, const std::function<bool(std::vector<QVariant> &)> &next)
{
    if (!q.active())
        throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // As applyUpdates: a row being edited is posted first.
    if (q.state() != DataSetState::Browse)
        q.post();
    if (q.readOnly)
        throw DataError(QStringLiteral("Query is read-only"));
    if (!q.updateObject)
        throw DataError(QStringLiteral("Query has no update set"));
    const QString text = q.updateObject->insertSql.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        throw DataError(QStringLiteral("The update set has no insert statement"));
    // Finish reading before writing the same tables through the same connection.
    q.recordCount();
    std::unique_ptr<kdb::Statement> st = q.database()->session()->prepare(text);
    // Each parameter's field, found once; OLD_ values of a new row are null.
    const QStringList &names = st->paramNames();
    std::vector<Field *> field(size_t(names.size()), nullptr);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        field[size_t(i)] = q.findField(name);
        // An OLD_ parameter is accepted only if the rest of its name is a field, so a misspelt
        // name stops the import before any row is written.
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && q.findField(name.mid(4));
        if (!field[size_t(i)] && !old)
            throw DataError(QStringLiteral("Field '%1' not found").arg(name));
    }
    std::vector<QVariant> values;
    qint64 n = 0;
    for (;;) {
        values.assign(size_t(q.fieldCount()), QVariant());
        if (!next(values))
            break;
        st->reset();
        for (size_t i = 0; i < field.size(); ++i) {
            const Field *f = field[i];
            if (!f) {
                st->bind(int(i), QVariant());
                continue;
            }
            const FieldType t = f->dataType();
            st->bind(int(i), cellValue(t, convertTo(t, values[size_t(f->index())])));
        }
        st->step();
        // An insert that did not write exactly one row counts as a failure and ends the run.
        if (st->rowsAffected() != 1)
            throw DataError(QStringLiteral("Update failed"));
        ++n;
    }
    return n;
}

}   // namespace kdata
