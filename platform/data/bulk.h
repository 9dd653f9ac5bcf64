#pragma once
// Queries over more rows than a cache should hold: a file written from a query
// walked once, an import inserting a whole file through an update set.

#include "platform/data/dataset.h"

#include <QVariant>

#include <functional>
#include <vector>

namespace kdata {

// Set before open(): the query is walked once from the first row to the last and
// lets go of the rows behind it as it moves on, so that its memory does not grow
// with the rows. Moving back (prior, first after the rows went) or changing rows
// is refused; recordCount() reads the rest and lets it go; past the last row there
// is no current row.
void setUniDirectional(Query &q, bool on);

// Each row goes straight through the query's update set insert statement,
// prepared once and bound as applyUpdates() binds an appended row (values
// converted to the field's type, OLD_ values null), and is not kept in the
// cache; no row events fire. next(values) sets the values of the next row by
// field index (all null on entry) and returns false when there is none. A
// failure stops there: the caller's rollback undoes the rows written. Returns
// the rows inserted.
qint64 insertRows(Query &q, const std::function<bool(std::vector<QVariant> &)> &next);

}   // namespace kdata
