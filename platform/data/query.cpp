// Queries: text and parameters, opening, the cursor, fields, bookmarks, data sources.

#include "platform/data/query_p.h"

namespace kdata {

// Runs a statement and keeps a cursor over its rows, with all state in the Impl, whose helpers
// signal and post through the back pointer set here. Changing the text closes the cursor and
// parses the parameters again; open() then prepares, binds, matches the fields and reads the first
// row. Navigation first leaves edit or insert state, then moves over rows that are fetched as
// needed and skips cached deletions. DataSource passes a query's signals on while it is enabled.
Query::Query(QObject *owner) : QObject(owner), d(std::make_unique<Impl>()) { d->q = this; }

Query::~Query()
{
    // The statement is released before the query leaves its connection. close() is not called, so
    // no closing events or signals go out.
    d->stmt.reset();
    d->detachFromDb();
}

QString Query::databaseName() const { return d->alias; }

void Query::setDatabaseName(const QString &alias)
{
    if (sameName(alias, d->alias))
        return;
    // Closing comes first because it can throw while the first row is being read; the alias is
    // then unchanged.
    close();
    d->alias = alias;
}

Database *Query::database() const
{
    Database *db = Database::findByAlias(d->alias);
    if (!db)
        throw DataError(QStringLiteral("Database '%1' not found").arg(d->alias));
    return db;
}

// After editing the list through this reference, call sqlChanged() to close the open cursor.
// Without it the new text is noticed only when the parameters are next parsed, for example by
// params().
QStringList &Query::sql() { return d->sql; }

void Query::sqlChanged()
{
    close();
    d->ensureParsed();
}

void Query::setSql(const QStringList &lines)
{
    close();
    d->sql = lines;
    // A parameter whose name is still in the new text keeps its type and value; the others are
    // dropped.
    d->ensureParsed();
}

void Query::setSql(const QString &text) { setSql(text.split(QLatin1Char('\n'))); }

void Query::addSql(const QString &line)
{
    close();
    d->sql.append(line);
    d->ensureParsed();
}

void Query::clearSql() { setSql(QStringList()); }

QString Query::sqlText() const { return d->sql.join(QLatin1Char('\n')); }

// References into this vector, and pointers from findParam(), last only until the text changes,
// because parsing builds a new vector.
std::vector<Param> &Query::params()
{
    d->ensureParsed();
    return d->params;
}

Param *Query::findParam(const QString &name)
{
    d->ensureParsed();
    for (Param &p : d->params) {
        if (sameName(p.name, name))
            return &p;
    }
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    Param *p = findParam(name);
    if (!p)
        throw DataError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

namespace {

std::unique_ptr<kdb::Statement> prepareBound(kdb::Session *s, const QString &text, std::vector<Param> &params)
{
    std::unique_ptr<kdb::Statement> st = s->prepare(text);
    const QStringList &names = st->paramNames();
    for (int i = 0; i < names.size(); ++i) {
        const Param *found = nullptr;
        for (const Param &p : params) {
            if (sameName(p.name, names[i])) {
                found = &p;
                break;
            }
        }
        // A parameter with a known type but no value still goes to bindValue(); one with neither
        // type nor value is refused, as is a name with no parameter.
        if (!found || (found->type == FieldType::Unknown && !found->value.isValid()))
            throw DataError(QStringLiteral("No value for parameter '%1'").arg(found ? found->name : names[i]));
        st->bind(i, bindValue(*found));
    }
    return st;
}

}   // namespace

// When set, the hook receives the session and the job of reading the first row. It must have run
// that job by the time it returns, since open() uses the resulting position right after.
LongWork &longWorkHook()
{
    static LongWork hook;
    return hook;
}

void Query::open()
{
    if (active())
        return;
    d->ensureParsed();
    if (d->parsedText.trimmed().isEmpty())
        throw DataError(QStringLiteral("No SQL statement available"));
    Database *db = database();
    if (!db->connected())
        db->open();
    // Fired before the parameters are bound, so a handler can still set their values.
    Impl::fire(beforeOpen, *this);

    // Preparing and binding may throw, so they come before the fields and the cursor are touched.
    std::unique_ptr<kdb::Statement> st = prepareBound(db->session(), d->parsedText, d->params);
    if (!st->returnsRows())
        throw DataError(QStringLiteral("The statement returns no rows; run it with ExecSQL"));

    // Fields keep their objects (and display settings) across reopens, by name.
    std::vector<std::unique_ptr<Field>> old = std::move(d->fields);
    d->fields.clear();
    const int n = st->columnCount();
    for (int i = 0; i < n; ++i) {
        const QString name = st->columnName(i);
        const FieldType t = typeOf(st->columnKind(i));
        std::unique_ptr<Field> f;
        for (auto &o : old) {
            // A field already taken leaves a null entry. With two columns of the same name, the
            // second therefore takes the next old field of that name, or gets a new one.
            if (o && sameName(o->name_, name)) {
                f = std::move(o);
                break;
            }
        }
        if (f) {
            // The same object follows its column to a new position, say from 0 to 2, so callers'
            // pointers stay usable. Its display width is left as it was.
            f->index_ = i;
            f->name_ = name;
            f->type_ = t;
        } else {
            f.reset(new Field(this, i, name, t));
            f->displayWidth = declaredWidth(st->declaredType(i));
        }
        d->fields.push_back(std::move(f));
    }
    // fetchOne() looks here for each column, so this must be filled before the first row is read.
    d->dateColumn.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        d->dateColumn[size_t(i)] = d->fields[size_t(i)]->type_ == FieldType::DateTime;
    for (auto &o : old) {
        if (o) {
            // Marks the field as having no column. Retired fields are not searched by later opens:
            // if the column returns, it gets a new Field.
            o->index_ = -1;
            d->retired.push_back(std::move(o));
        }
    }

    // Must come before the new statement is stored, because closeCursor() also resets the
    // statement.
    d->closeCursor();
    d->uni = property(kUniDirectionalProperty).toBool();
    d->stmt = std::move(st);
    d->db = db;
    db->d->open.push_back(this);
    // Set before the first read, so that an open() called meanwhile returns at once and a close()
    // is refused through the reading flag.
    d->state = DataSetState::Browse;
    try {
        const auto first = [this] { d->cur = d->nextVisible(-1); };
        d->reading = true;
        if (const LongWork &hook = longWorkHook())
            hook(db->session(), first);
        else
            first();
        d->reading = false;
    } catch (...) {
        d->reading = false;
        // Takes the cursor down again before the error goes on; neither the signals nor afterOpen
        // have been sent yet.
        d->state = DataSetState::Inactive;
        d->closeCursor();
        d->detachFromDb();
        throw;
    }
    d->bof = true;
    d->eof = d->cur < 0;
    emit stateChanged();
    emit opened();
    Impl::fire(afterOpen, *this);
}

void Query::close()
{
    if (!active())
        return;
    // The statement being read must outlive the read.
    if (d->reading)
        throw DataError(QStringLiteral("The query is still being opened"));
    // The rows can still be read in this event; after it they are gone.
    Impl::fire(beforeClose, *this);
    d->state = DataSetState::Inactive;
    // Cached changes that were not applied and an unposted edit are discarded here. The Field
    // objects remain, but read as null while the query is inactive.
    d->closeCursor();
    d->detachFromDb();
    emit stateChanged();
    emit closed();
    Impl::fire(afterClose, *this);
}

void Query::execSql()
{
    d->ensureParsed();
    if (d->parsedText.trimmed().isEmpty())
        throw DataError(QStringLiteral("No SQL statement available"));
    Database *db = database();
    if (!db->connected())
        db->open();
    std::unique_ptr<kdb::Statement> st = prepareBound(db->session(), d->parsedText, d->params);
    // Uses a statement of its own, so an open cursor is not disturbed. Any rows returned are
    // stepped over and dropped, and the affected count is taken after the last step.
    while (st->step()) {
    }
    d->rowsAffected = st->rowsAffected();
}

qint64 Query::rowsAffected() const { return d->rowsAffected; }

bool Query::active() const { return d->state != DataSetState::Inactive; }

// ---------------------------------------------------------------- cursor

void Query::first()
{
    d->checkBrowseMode();
    // A unidirectional cursor can still return to its start until dropPassedRows() has let rows
    // go, which happens only once at least 512 are held.
    if (d->dropped)
        throw DataError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    Impl::fire(beforeScroll, *this);
    d->cur = d->nextVisible(-1);
    d->bof = true;
    d->eof = d->cur < 0;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::next()
{
    d->checkBrowseMode();
    if (d->eof)
        return;
    Impl::fire(beforeScroll, *this);
    // Has to run before the search: after dropping rows it sets the position to -1, and the search
    // from there puts the next row at index 0.
    d->dropPassedRows();
    const int n = d->nextVisible(d->cur);
    if (n < 0) {
        d->eof = true;
    } else {
        d->cur = n;
        d->bof = false;
    }
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::prior()
{
    d->checkBrowseMode();
    if (d->uni)
        throw DataError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    if (d->bof)
        return;
    Impl::fire(beforeScroll, *this);
    // Looks only at rows already read. If none is left before this one, the position stays and
    // only bof is set.
    const int p = d->prevVisible(d->cur);
    if (p < 0) {
        d->bof = true;
    } else {
        d->cur = p;
        d->eof = false;
    }
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::last()
{
    d->checkBrowseMode();
    Impl::fire(beforeScroll, *this);
    d->fetchAll();
    // Starting one past the end makes the last row the first candidate; the result is -1 when
    // every row is deleted.
    d->cur = d->prevVisible(int(d->rows.size()));
    d->eof = true;
    d->bof = d->cur < 0;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

bool Query::eof() const { return d->state == DataSetState::Insert ? false : d->eof; }
bool Query::bof() const { return d->state == DataSetState::Insert ? false : d->bof; }

bool Query::isEmpty() const
{
    if (!active())
        return true;
    if (d->state == DataSetState::Insert)
        return false;
    // May fetch rows until it meets a visible one, but does not move the cursor.
    return d->nextVisible(-1) < 0;
}

int Query::recordCount()
{
    d->checkActive();
    if (d->uni) {
        // Counted as read, none of them kept.
        while (d->stmt) {
            // Rows are thrown away whenever 512 are held, while the fetched counter keeps running.
            // The count therefore uses up a unidirectional cursor, which is left at eof with no
            // current row.
            d->dropPassedRows(true);
            d->fetchOne();
        }
        d->cur = -1;
        d->eof = true;
        return int(d->fetched);
    }
    d->fetchAll();
    // Inserted rows are in the list and count; cached deletions are in it too and are subtracted,
    // so 10 rows with 2 deleted give 8.
    return int(d->rows.size()) - d->deleted;
}

int Query::recNo() const
{
    if (!active())
        return 0;
    const int upto = d->state == DataSetState::Insert ? d->insertPos : d->cur;
    if (upto < 0)
        return 0;
    int n = 0;
    if (d->deleted == 0) {
        n = upto;
    } else {
        // Numbers run over visible rows only: at index 4 with one deleted row before it, n is 3
        // and the result 4.
        for (int i = 0; i < upto; ++i)
            n += d->rows[size_t(i)]->status != UpdateStatus::Deleted;
    }
    return n + 1;
}

void Query::moveTo(int recNo)
{
    d->checkBrowseMode();
    if (recNo < 1)
        throw DataError(QStringLiteral("Record not found"));
    int idx = -1;
    for (int k = 0; k < recNo; ++k) {
        // The target is found before the position changes, so a missing record leaves the cursor
        // where it was. With index 1 deleted, record 3 is index 3.
        idx = d->nextVisible(idx);
        if (idx < 0)
            throw DataError(QStringLiteral("Record not found"));
    }
    Impl::fire(beforeScroll, *this);
    d->cur = idx;
    d->bof = d->eof = false;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

// ---------------------------------------------------------------- fields

int Query::fieldCount() const { return int(d->fields.size()); }

Field &Query::field(int i)
{
    if (i < 0 || i >= fieldCount())
        throw DataError(QStringLiteral("Field index out of range: %1").arg(i));
    return *d->fields[size_t(i)];
}

Field *Query::findField(const QString &name)
{
    for (auto &f : d->fields) {
        if (sameName(f->name_, name))
            return f.get();
    }
    return nullptr;
}

Field &Query::fieldByName(const QString &name)
{
    Field *f = findField(name);
    if (!f)
        throw DataError(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const auto &f : d->fields)
        names << f->name_;
    return names;
}

// ---------------------------------------------------------------- bookmarks
// A bookmark names a row of the cursor: the n-th row read has bookmark n, an
// inserted row gets a number that is never reused. After a reopen, bookmark n
// names whatever row is read n-th now (valid while there are that many rows);
// bookmarks of inserted rows die with their cursor.

Query::Bookmark Query::bookmark() const
{
    // The row being inserted has no bookmark yet, and bookmarkValid() rejects 0.
    if (d->state == DataSetState::Insert)
        return 0;
    const Row *r = d->current();
    return r ? r->id : 0;
}

bool Query::bookmarkValid(Bookmark b) const
{
    if (!active() || b <= 0)
        return false;
    // Reads ahead until row b has been read: with 10 rows read, bookmark 30 fetches up to 20 more.
    // Numbers from 2^40 up belong to inserted rows, which fetching cannot produce.
    while (b < (qint64(1) << 40) && d->fetched < b && d->fetchOne()) {
    }
    const int idx = d->indexOfId(b);
    return idx >= 0 && d->rows[size_t(idx)]->status != UpdateStatus::Deleted;
}

void Query::gotoBookmark(Bookmark b)
{
    d->checkBrowseMode();
    if (!bookmarkValid(b))
        throw DataError(QStringLiteral("Record not found"));
    Impl::fire(beforeScroll, *this);
    // The check above has already fetched the row, so it is found here.
    d->cur = d->indexOfId(b);
    d->bof = d->eof = false;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

// ======================================================================= DataSource

void DataSource::setDataSet(Query *q)
{
    // Setting the same query again must not connect twice, or each signal would be passed on
    // twice.
    if (ds_ == q)
        return;
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = q;
    if (!q)
        return;
    // The enabled flag is tested when a signal arrives, so it can be switched without connecting
    // again. Opening and closing both arrive as activeChanged.
    connect(q, &Query::opened, this, [this] {
        if (enabled)
            emit activeChanged();
    });
    connect(q, &Query::closed, this, [this] {
        if (enabled)
            emit activeChanged();
    });
    connect(q, &Query::scrolled, this, [this] {
        if (enabled)
            emit scrolled();
    });
    connect(q, &Query::stateChanged, this, [this] {
        if (enabled)
            emit stateChanged();
    });
    connect(q, &Query::fieldChanged, this, [this](int i) {
        if (enabled)
            emit fieldChanged(i);
    });
    connect(q, &Query::rowsChanged, this, [this] {
        if (enabled)
            emit rowsChanged();
    });
}

}   // namespace kdata
