#pragma once
// Queries the server plans and runs itself.
//
// A query of the dialect whose every construct PostgreSQL gives exactly the
// dialect's meaning (plain columns of the suite's tables, comparisons, LIKE,
// IN, BETWEEN, IS NULL, UPPER/LOWER of text, COUNT, ORDER BY) is rendered as the
// server's own SQL and read through a cursor, a page at a time, as the caller
// steps. Anything else keeps running in the session's engine.

#include "platform/db/pgbackend.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace kdb::pg {

struct NativePlan {
    QByteArray sql;   // the server's text; $k are parameters
    std::vector<int> params;   // for $k: the index of its bind in the statement's bind names
    std::vector<Kind> paramKinds;   // for $k: the kind of what it is compared with
    std::vector<Kind> columns;   // the kind of each output column
};

// What the server's text functions do (probed once per connection).
struct NativeAbilities {
    // A collation of the server whose upper()/lower() map letters as the session
    // does (accents included), quoted; empty when there is none.
    QByteArray caseCollation;
    // What makes text compare in binary order: nothing when the database's own
    // collation does (its indexes then serve the order), else COLLATE "C".
    QByteArray binaryOrder = " COLLATE \"C\"";
};

// The plan of a query, or nothing when some construct is not one the server runs
// with the dialect's meaning. paramNames: the statement's bind names, upper case.
std::optional<NativePlan> planNative(const QString &sql, const QStringList &paramNames,
                                     const std::vector<Table> &tables, const NativeAbilities &abilities);

// The parameters for the bound values, or nothing when a value would not mean on
// the server what it means in the engine (a text compared with a number column).
std::optional<std::vector<Param>> nativeParams(const NativePlan &plan, const std::vector<QVariant> &values);

// The rows of an open cursor, a page at a time. The server's transaction must stay
// open while it reads: before it ends, Server drains the cursor into memory.
class NativeCursor {
public:
    // begin: in a repeatable-read transaction begun with it, whose end closes it.
    NativeCursor(Server &server, const NativePlan &plan, const std::vector<Param> &params, bool begin);
    ~NativeCursor();
    NativeCursor(const NativeCursor &) = delete;
    NativeCursor &operator=(const NativeCursor &) = delete;

    bool next();   // to the next row; false past the last
    bool isNull(int col) const;
    const char *raw(int col) const;
    int length(int col) const;
    Kind kind(int col) const { return plan_.columns[size_t(col)]; }

    void drain();   // the rest of the rows into memory; the cursor closes
    void detach()   // its transaction ended without it being read
    {
        server_ = nullptr;
        broken_ = open_;
    }

private:
    void fetch();
    void take(Result page);
    Server *server_;
    NativePlan plan_;
    QByteArray name_;
    std::vector<std::shared_ptr<Result>> pages_;   // the current page, or all drained
    size_t page_ = 0;
    int at_ = -1;
    int fetchSize_ = 64;
    bool open_ = false, atEnd_ = false, broken_ = false;
    bool closedByTransaction_ = false;   // the transaction ends with the query: no CLOSE of its own
};

}   // namespace kdb::pg
