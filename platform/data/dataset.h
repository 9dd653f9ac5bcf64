#pragma once
// The database access layer: connections found by alias, queries with named
// parameters and a row cursor, fields, cached updates with update sets, and
// data sources for the data-aware controls. Shared by the host program and the
// plug-in (one libkdata.so in the process), so a query made by the host can be
// read by the plug-in.

#include "platform/db/session.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kdata {

class Query;
class Database;

// Failures of this layer that do not come from the server ("Update failed",
// "Field 'X' not found"). Server failures are kdb::DbError.
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The silent abort: stops the current action; no handler ever shows it.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Process-wide text forms of dates and numbers.
struct FormatSettings {
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");   // Qt pattern; the library sets "dd/mm/yyyy"
    QString longTimeFormat = QStringLiteral("hh:mm:ss");
    QChar decimalSeparator = u'.';
    static FormatSettings &global();
    // Delphi-style setter: "dd/mm/yyyy" (m = month). Stored as the Qt pattern.
    void setShortDateFormat(const QString &delphiPattern);
    QString dateToText(const QDate &d) const;
    QString dateTimeToText(const QDateTime &dt) const;   // date, then the time unless it is 00:00:00
    QString numberToText(double v) const;   // plain: 1234, 12.5, no separators
    // Reverse conversions (false when the text is not a number / a date).
    bool textToNumber(const QString &text, double *out) const;
    bool textToDateTime(const QString &text, QDateTime *out) const;   // date, optionally a time
};

// ---------------------------------------------------------------- Database
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject *owner = nullptr);
    ~Database() override;

    QString databaseName() const;   // the alias, e.g. "Data_Base"
    void setDatabaseName(const QString &alias);   // registers it; found without regard to case
    static Database *findByAlias(const QString &alias);

    // name=value lines. Replaceable only while neither open nor attached.
    QStringList params() const;
    void setParams(const QStringList &lines);
    QString param(const QString &name) const;   // value of the first line of that name; empty if none

    // Attach to a session handle owned by someone else: no connect steps run.
    void attach(void *sessionHandle);
    void detach();
    bool isAttached() const;

    // Open by itself: "PATH" names the database folder (":memory:" for memory);
    // then the after-connect event runs. close() ends a session it opened.
    void open();
    void close();
    bool connected() const;   // open or attached
    std::function<void(Database *)> afterConnect;

    kdb::Session *session() const;   // throws DataError when not connected

    void closeDataSets();   // closes every query on this connection
    bool inTransaction() const;
    void startTransaction();
    void commit();
    void rollback();

private:
    friend class Query;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---------------------------------------------------------------- Param
enum class FieldType { Unknown, String, Integer, Float, DateTime, Blob };

struct Param {
    QString name;   // as written (without colon); compared without regard to case
    FieldType type = FieldType::Unknown;
    QVariant value;   // null = NULL
    void setAsString(const QString &v)
    {
        type = FieldType::String;
        value = v;
    }
    void setAsFloat(double v)
    {
        type = FieldType::Float;
        value = v;
    }
    void setAsInteger(qlonglong v)
    {
        type = FieldType::Integer;
        value = v;
    }
    void setAsDateTime(const QDateTime &v)
    {
        type = FieldType::DateTime;
        value = v;
    }
    void clear() { value = QVariant(); }
};

// ---------------------------------------------------------------- Field
class Field {
public:
    QString fieldName() const;
    int index() const;   // position from 0
    FieldType dataType() const;
    bool isBlob() const { return dataType() == FieldType::Blob; }

    QVariant value() const;   // current value; null QVariant = NULL
    QVariant oldValue() const;   // as read (or as last applied)
    bool isNull() const;
    QString asString() const;   // text form (FormatSettings); NULL = ""
    double asFloat() const;   // NULL = 0
    qlonglong asInteger() const;
    QDateTime asDateTime() const;
    QDate asDate() const;   // the day of asDateTime(); a stored date needs no time-zone lookup
    QByteArray asBytes() const;

    // Setting a value needs the query in edit or insert state (DataError otherwise).
    void setValue(const QVariant &v);
    void setAsString(const QString &v);   // converted to the field's type; "" = NULL
    void setAsInteger(qlonglong v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsDateTime(const QDateTime &v) { setValue(v); }
    void clear();
    bool modified() const;   // large objects: set by any change since read

    bool readOnly = false;
    bool required = false;
    QString displayLabel;
    QString displayFormat;
    int displayWidth = 0;
    bool visible = true;

private:
    friend class Query;
    Field(Query *q, int index, const QString &name, FieldType t);
    Query *q_;
    int index_;
    QString name_;
    FieldType type_;
};

// ---------------------------------------------------------------- UpdateSql
// The update set of a query in cached-updates mode: three statements whose
// parameters are the row's columns by name and, for values as read, "OLD_" + name.
class UpdateSql : public QObject {
    Q_OBJECT
public:
    explicit UpdateSql(QObject *owner = nullptr) : QObject(owner) {}
    QStringList modifySql, insertSql, deleteSql;
};

// ---------------------------------------------------------------- Query
// Wraps the first read of a query being opened, where a slow filter spends its
// time: the window layer sets it to offer "Cancelar" on long work. Unset, the
// work just runs.
using LongWork = std::function<void(kdb::Session *session, const std::function<void()> &work)>;
LongWork &longWorkHook();

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(QObject *owner = nullptr);
    ~Query() override;

    QString databaseName() const;   // alias; "Data_Base" by default
    void setDatabaseName(const QString &alias);
    Database *database() const;   // found by alias; DataError when none

    // The statement as lines. Changing it closes the query and re-parses the parameters,
    // keeping the values of parameters whose names stay.
    QStringList &sql();   // edit in place, then call sqlChanged() -- or use setSql
    void sqlChanged();   // closes and re-parses after an in-place edit (open() notices too)
    void setSql(const QStringList &lines);
    void setSql(const QString &text);
    void addSql(const QString &line);
    void clearSql();
    QString sqlText() const;   // lines joined with "\n"

    std::vector<Param> &params();
    Param &paramByName(const QString &name);   // DataError when absent
    Param *findParam(const QString &name);

    // Open/close; ExecSQL runs a statement that returns no rows.
    void open();
    void close();
    void execSql();
    qint64 rowsAffected() const;
    bool active() const;
    void setActive(bool on) { on ? open() : close(); }

    // Cursor. Rows are fetched as needed.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount();   // fetches all rows
    int recNo() const;   // current row from 1; 0 when none
    void moveTo(int recNo);   // from 1

    // Fields.
    int fieldCount() const;
    Field &field(int i);
    Field &fieldByName(const QString &name);   // DataError "Field 'X' not found"
    Field *findField(const QString &name);
    QStringList fieldNames() const;

    // Row states.
    DataSetState state() const;
    void edit();
    void insert();   // before the current row
    void append();   // after the last row
    void post();
    void cancel();
    void deleteRow();   // "Delete"
    bool modifiedRow() const;   // current row has unposted changes
    UpdateStatus updateStatus() const;   // of the current row

    // Cached updates.
    bool cachedUpdates = false;
    UpdateSql *updateObject = nullptr;
    bool updatesPending() const;
    void applyUpdates();   // "Update failed" unless every statement hits exactly one row
    void commitUpdates();   // clears the cache after a successful apply
    void cancelUpdates();   // back to the rows as read

    // Bookmarks.
    using Bookmark = qint64;
    Bookmark bookmark() const;
    void gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b) const;

    // Events (std::function so windows bind them by name).
    using Event = std::function<void(Query &)>;
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;

    // Read-only queries refuse edit/insert/delete.
    bool readOnly = false;

signals:
    // For data sources; not for business logic.
    void opened();
    void closed();
    void scrolled();
    void stateChanged();
    void fieldChanged(int fieldIndex);
    void rowsChanged();   // rows inserted, deleted or restored

private:
    friend class Field;
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---------------------------------------------------------------- DataSource
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *owner = nullptr) : QObject(owner) {}
    Query *dataSet() const { return ds_; }
    void setDataSet(Query *q);
    bool enabled = true;
signals:
    void activeChanged();   // opened or closed
    void scrolled();
    void stateChanged();
    void fieldChanged(int fieldIndex);
    void rowsChanged();

private:
    QPointer<Query> ds_;
};

}   // namespace kdata
