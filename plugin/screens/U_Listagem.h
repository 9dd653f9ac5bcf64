#pragma once
// First-generation listing: the template plus a column header and a detail
// band built at run time from the visible columns of a database grid.

#include "screens/U_Relatorio_Default.h"

#include <vector>

namespace kui {
class DBGrid;
}

namespace kuvra {

class TF_Listagem : public TF_Relatorio_Default {
    Q_OBJECT
public:
    explicit TF_Listagem(QObject *owner = nullptr);

    kreport::Band *ColumnHeaderBand1 = nullptr;
    kreport::Band *DetailBand1 = nullptr;

    void CriaRelatorio(kui::DBGrid *Grid);
};

// How the listings of both generations lay out one column.
struct ColunaListagem {
    QString title;
    QString fieldName;
    int width = 0;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Adds the columns to the column header and detail bands: each one 10 pixels
// right of the rightmost element (left 1 in an empty band); the first column
// that does not fit turns the page to landscape once and moves the footer
// items; a column that still does not fit is left out.
void MontaColunas(kreport::Report &report, kreport::Band &header, kreport::Band &detail,
                  const std::vector<ColunaListagem> &columns, kdata::Query *dataSet,
                  const std::vector<kreport::Element *> &footerItems);

}   // namespace kuvra
