#pragma once
// Second-generation listing: built from a database grid, a grid table view or
// a banded grid table view.

#include "screens/U_Relatorio_Default5.h"

namespace kui {
class DBGrid;
class GridTableView;
class BandedTableView;
}   // namespace kui

namespace kuvra {

class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject *owner = nullptr);

    kreport::Band *ColumnHeaderBand1 = nullptr;
    kreport::Band *DetailBand1 = nullptr;

    // Every column, visible or not; numbers right-justified.
    void CriaRelatorio(kui::DBGrid *Grid);
    // Every column, visible or not; text, numbers and dates right-justified.
    void CriaRelatorio(kui::GridTableView *cxGridTV);
    // The visible columns; alignment as for the table view.
    void CriaRelatorio(kui::BandedTableView *cxGridBDTV);
};

}   // namespace kuvra
