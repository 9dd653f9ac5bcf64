#pragma once
// The grids of the host's custody windows: a kui::DBGrid over a query, read
// only, whole rows selected, its columns fitted to what they hold; the key of
// each row (a field named when the grid is made) tells which record it shows.

#include "platform/data/dataset.h"
#include "platform/ui/dbgrid.h"

#include <QString>

namespace suite::custody_grid {

// Columns: a title and how a row of the query reads in it.
kui::GridColumn text(const char *title, const char *field);
kui::GridColumn number(const char *title, const char *field);
kui::GridColumn money(const char *title, const char *field);
kui::GridColumn date(const char *title, const char *field, const char *format = "dd/MM/yyyy");
// Agencies with their four digits, as the bank writes them.
kui::GridColumn agencia(const char *title, const char *field);

// A grid named `name` over q with these columns; `key` is the field of the record's key.
kui::DBGrid *newGrid(QWidget *parent, const char *name, kdata::Query *q, std::vector<kui::GridColumn> columns,
                     const char *key);

// Shows every row of the query and fits the columns to them (kept when the grid
// reads its query again).
void fit(kui::DBGrid *grid);

// The row showing the record `key`; -1 when none.
int rowOfKey(const kui::DBGrid *grid, qlonglong key);
// The key of the row the user sees selected; 0 when none.
qlonglong selectedKey(const kui::DBGrid *grid);
// Selects a row (and moves the query there); -1 leaves nothing selected.
void selectRow(kui::DBGrid *grid, int row);

// "7 cheques · Total R$ 10.742,10" of the rows of a query, read without moving it.
QString footerOf(kdata::Query &q, const char *valor);

// Keeps a grid as it is shown while its query works under a dialog above it
// (a batch being sent, a return being imported): the window reads the query
// again afterwards.
class Frozen {
public:
    explicit Frozen(kui::DBGrid *grid);
    ~Frozen();
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;

private:
    kui::DBGrid *grid_;
    bool was_;
};

}   // namespace suite::custody_grid
