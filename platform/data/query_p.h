#pragma once
// What a connection and a query keep: for a query its text, parameters, fields, rows read, changes cached.

#include "platform/data/dataset.h"
#include "platform/data/rowstore.h"

namespace kdata {

// The dynamic property setUniDirectional() sets; open() takes it.
inline const char *const kUniDirectionalProperty = "kdata_uniDirectional";

inline const QString kDefaultAlias = QStringLiteral("Data_Base");

struct Database::Impl {
    QString alias;
    QStringList params;
    std::unique_ptr<kdb::Session> owned;
    kdb::Session *session = nullptr;
    bool attached = false;
    std::vector<Query *> open;   // queries with an open cursor on this connection
};

struct Query::Impl {
    Query *q = nullptr;
    QString alias = kDefaultAlias;
    QStringList sql;
    QString parsedText;   // text the parameters were parsed from
    bool parsed = false;
    std::vector<Param> params;

    QPointer<Database> db;   // connection of the open cursor
    std::unique_ptr<kdb::Statement> stmt;   // still fetching while set
    qint64 fetched = 0;   // rows read so far (their bookmarks are 1..fetched)
    qint64 nextInsertId = qint64(1) << 40;   // bookmarks of inserted rows never repeat
    qint64 rowsAffected = -1;

    std::vector<std::unique_ptr<Field>> fields;
    std::vector<char> dateColumn;   // fields[i] is a date: its cells keep the stored text
    std::vector<std::unique_ptr<Field>> retired;   // fields of earlier opens, kept so references stay valid

    RowPool pool;   // every row of the open cursor (addresses stay put)
    std::vector<Row *> rows;   // cursor order, cached deletions included
    CellStore store;   // cells and texts of the rows read
    int deleted = 0;
    bool uni = false;   // unidirectional (taken from the property at open)
    bool reading = false;   // open() is reading the first row (events may run meanwhile)
    bool dropped = false;   // a unidirectional cursor let rows go
    int cur = -1;   // index into rows, -1 = no current row
    bool bof = true, eof = true;
    DataSetState state = DataSetState::Inactive;

    std::vector<QVariant> buf;   // the row being edited or inserted
    std::vector<char> bufTouched;
    bool bufModified = false;
    int insertPos = 0;

    std::vector<Row *> pending;   // cached changes, in the order they were first made

    int columnCount() const { return int(fields.size()); }

    void ensureParsed()
    {
        const QString text = sql.join(QLatin1Char('\n'));
        if (parsed && text == parsedText)
            return;
        const QStringList names = kdb::parseBindNames(text);
        std::vector<Param> fresh;
        fresh.reserve(size_t(names.size()));
        for (const QString &n : names) {
            Param p;
            p.name = n;
            for (const Param &old : params) {
                if (sameName(old.name, n)) {
                    p.type = old.type;
                    p.value = old.value;
                    break;
                }
            }
            fresh.push_back(std::move(p));
        }
        params = std::move(fresh);
        parsedText = text;
        parsed = true;
    }

    bool fetchOne()
    {
        if (!stmt)
            return false;
        if (!stmt->step()) {
            stmt.reset();
            return false;
        }
        Row *row = pool.emplace_back();
        const int n = columnCount();
        Cell *cells = store.newRow(n);
        for (int i = 0; i < n; ++i) {
            if (dateColumn[size_t(i)]) {
                const QString t = stmt->rawText(i);
                if (t.isNull()) {
                    cells[i].tag = Cell::Null;
                    continue;
                }
                if (storedDateShape(t)) {
                    store.store(cells[i], t, true);
                    continue;
                }
            }
            store.store(cells[i], stmt->value(i), false);
        }
        row->cells = cells;
        row->id = ++fetched;
        rows.push_back(row);
        return true;
    }

    // A unidirectional cursor forgets the rows read so far once the current row is
    // the last of them (or always, when all): the next row starts a fresh store.
    void dropPassedRows(bool all = false)
    {
        constexpr size_t kKeep = 512;
        if (!uni || rows.size() < kKeep || (!all && cur + 1 != int(rows.size())))
            return;
        rows.clear();
        pool.clear();
        store.clear();
        deleted = 0;
        cur = -1;
        dropped = true;
    }

    void fetchAll()
    {
        while (fetchOne()) {
        }
    }

    bool ensureRow(int idx)
    {
        while (int(rows.size()) <= idx) {
            if (!fetchOne())
                return false;
        }
        return idx >= 0;
    }

    int nextVisible(int from)
    {
        for (int i = from + 1;; ++i) {
            if (!ensureRow(i))
                return -1;
            if (rows[size_t(i)]->status != UpdateStatus::Deleted)
                return i;
        }
    }

    int prevVisible(int from) const
    {
        for (int i = std::min(from, int(rows.size())) - 1; i >= 0; --i) {
            if (rows[size_t(i)]->status != UpdateStatus::Deleted)
                return i;
        }
        return -1;
    }

    int indexOfId(qint64 id) const
    {
        // Rows read keep their order, so the guess is usually right.
        if (id > 0 && id <= qint64(rows.size())) {
            const size_t g = size_t(id - 1);
            if (rows[g]->id == id)
                return int(g);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->id == id)
                return int(i);
        }
        return -1;
    }

    Row *current() const { return cur >= 0 && cur < int(rows.size()) ? rows[size_t(cur)] : nullptr; }

    // Values of a row: the current ones, and the ones as read or last applied.
    QVariant curAt(const Row &r, int i) const
    {
        if (!r.cur.empty())
            return r.cur[size_t(i)];
        return r.cells ? store.value(r.cells[i]) : QVariant();
    }

    QVariant oldAt(const Row &r, int i) const
    {
        if (r.status == UpdateStatus::Inserted)
            return QVariant();
        if (!r.old.empty())
            return r.old[size_t(i)];
        return r.cells ? store.value(r.cells[i]) : curAt(r, i);
    }

    std::vector<QVariant> valuesOf(const Row &r) const
    {
        if (!r.cur.empty())
            return r.cur;
        std::vector<QVariant> v(static_cast<size_t>(columnCount()));
        for (int i = 0; i < columnCount(); ++i)
            v[size_t(i)] = curAt(r, i);
        return v;
    }

    QString textAt(const Row &r, int i) const
    {
        const FieldType t = fields[size_t(i)]->type_;
        if (!r.cur.empty() || !r.cells)
            return cellText(t, curAt(r, i));
        const Cell &c = r.cells[i];
        switch (c.tag) {
        case Cell::Null: return QString();
        case Cell::Int: return QString::number(c.i);
        case Cell::Float: return FormatSettings::global().numberToText(c.f);
        case Cell::Text: return QString(reinterpret_cast<const QChar *>(c.p), qsizetype(c.len));
        case Cell::Date: return packedDateText(c.i);
        default: return cellText(t, store.value(c));
        }
    }

    // The day of a stored date read as it is, without a local QDateTime.
    bool storedDayAt(const Row &r, int i, QDate *out) const
    {
        if (!r.cur.empty() || !r.cells || r.cells[i].tag != Cell::Date)
            return false;
        int y, mo, d, h, mi, s;
        unpackDate(r.cells[i].i, &y, &mo, &d, &h, &mi, &s);
        *out = QDate(y, mo, d);
        return out->isValid() && QTime(h, mi, s).isValid();
    }

    bool nullAt(const Row &r, int i) const
    {
        if (!r.cur.empty() || !r.cells)
            return !normalised(curAt(r, i)).isValid();
        const Cell &c = r.cells[i];
        return c.tag == Cell::Null || (c.tag == Cell::Text && c.len == 0);
    }

    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }

    void checkActive() const
    {
        if (state == DataSetState::Inactive)
            throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    void checkCanModify() const
    {
        if (q->readOnly || uni || (!q->cachedUpdates && !q->updateObject))
            throw DataError(QStringLiteral("Query is read-only"));
    }

    void setState(DataSetState s)
    {
        if (state == s)
            return;
        state = s;
        emit q->stateChanged();
    }

    static void fire(const Event &e, Query &q)
    {
        if (e)
            e(q);
    }

    // Navigation leaves edit and insert state first: posting what was changed.
    void checkBrowseMode()
    {
        checkActive();
        if (!editing())
            return;
        if (bufModified)
            q->post();
        else
            q->cancel();
    }

    // values: the row's new values; none = its current ones.
    void runUpdate(const QStringList &lines, const QString &what, const Row &r,
                   const std::vector<QVariant> *values = nullptr)
    {
        const QString text = lines.join(QLatin1Char('\n')).trimmed();
        if (text.isEmpty())
            throw DataError(QStringLiteral("The update set has no %1 statement").arg(what));
        kdb::Session *s = db ? db->session() : q->database()->session();
        std::unique_ptr<kdb::Statement> st = s->prepare(text);
        const QStringList &names = st->paramNames();
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            int col = -1;
            bool useOld = false;
            for (int c = 0; c < columnCount(); ++c) {
                if (sameName(fields[size_t(c)]->name_, name)) {
                    col = c;
                    break;
                }
            }
            if (col < 0 && name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
                const QString base = name.mid(4);
                for (int c = 0; c < columnCount(); ++c) {
                    if (sameName(fields[size_t(c)]->name_, base)) {
                        col = c;
                        useOld = true;
                        break;
                    }
                }
            }
            if (col < 0)
                throw DataError(QStringLiteral("Field '%1' not found").arg(name));
            const FieldType t = fields[size_t(col)]->type_;
            st->bind(i, cellValue(t, useOld ? oldAt(r, col) : values ? (*values)[size_t(col)] : curAt(r, col)));
        }
        st->step();
        if (st->rowsAffected() != 1)
            throw DataError(QStringLiteral("Update failed"));
    }

    void applyRow(const Row &r)
    {
        UpdateSql *u = q->updateObject;
        switch (r.status) {
        case UpdateStatus::Modified: runUpdate(u->modifySql, QStringLiteral("modify"), r); break;
        case UpdateStatus::Inserted: runUpdate(u->insertSql, QStringLiteral("insert"), r); break;
        case UpdateStatus::Deleted: runUpdate(u->deleteSql, QStringLiteral("delete"), r); break;
        case UpdateStatus::Unmodified: break;
        }
    }

    void closeCursor()
    {
        stmt.reset();
        rows.clear();
        pool.clear();
        store.clear();
        pending.clear();
        buf.clear();
        bufTouched.clear();
        bufModified = false;
        deleted = 0;
        dropped = false;
        cur = -1;
        bof = eof = true;
        fetched = 0;
    }

    void detachFromDb();
};

}   // namespace kdata
