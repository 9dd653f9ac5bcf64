/*
 * Builds a listing from any of three grid kinds. Each CriaRelatorio overload takes the query from
 * its grid, lets the colunas template turn the grid's columns into ColunaListagem records, and
 * passes them to MontaColunas, the layout routine shared with the first generation. The overloads
 * differ only in whether hidden columns count and in which function maps a field type to an
 * alignment. The constructor must have made the two bands first, and they start out empty.
 */
#include "screens/U_Listagem5.h"

#include "platform/ui/dbgrid.h"
#include "screens/U_Listagem.h"

namespace kuvra {

namespace {

// A missing query or field gives Unknown, which both alignment functions send to the left.
kdata::FieldType typeOf(kdata::Query *ds, const QString &fieldName)
{
    const kdata::Field *f = ds ? ds->findField(fieldName) : nullptr;
    return f ? f->dataType() : kdata::FieldType::Unknown;
}

// Database grid: numbers right.
Qt::Alignment alignmentGrid(kdata::FieldType t)
{
    return t == kdata::FieldType::Integer || t == kdata::FieldType::Float ? Qt::AlignRight : Qt::AlignLeft;
}

// Table views: text, numbers and dates right.
Qt::Alignment alignmentView(kdata::FieldType t)
{
    return t == kdata::FieldType::String || t == kdata::FieldType::Integer || t == kdata::FieldType::Float
            || t == kdata::FieldType::DateTime
        ? Qt::AlignRight
        : Qt::AlignLeft;
}

// Works for any grid type that offers columnCount, columns and columnWidthOf, so the three classes
// need no common base here.
template <class Grid> std::vector<ColunaListagem> colunas(Grid *g, kdata::Query *ds, bool visibleOnly,
                                                          Qt::Alignment (*align)(kdata::FieldType))
{
    std::vector<ColunaListagem> out;
    for (int i = 0; i < g->columnCount(); ++i) {
        const kui::GridColumn &gc = g->columns()[size_t(i)];
        if (visibleOnly && !gc.visible)
            continue;
        ColunaListagem c;
        c.title = gc.title;
        c.fieldName = gc.fieldName;
        // The index counts hidden columns too, so it must be i and not the position in out.
        c.width = g->columnWidthOf(i);
        // Heading and cells share one alignment taken from the field type; what the grid column
        // itself says is not used.
        c.alignment = c.titleAlignment = align(typeOf(ds, gc.fieldName));
        out.push_back(c);
    }
    return out;
}

}   // namespace

TF_Listagem5::TF_Listagem5(QObject *owner) : TF_Relatorio_Default5(owner)
{
    setObjectName(QStringLiteral("F_Listagem5"));
    QRBand2->height = 66;
    // The logo now runs from 2 to 63, and the title, created 23 high, also ends at 63 when its top
    // is 40.
    QRImage1->height = 61;
    QRLabel1->top = 40;
    // This line lies at 49 and would cross the taller logo.
    QRShape2->enabled = false;

    QRBand4->frameTop = true;
    ShapeRodape->enabled = false;
    QRLabel5->left = 393;
    QRSysData1->left = 451;

    ColumnHeaderBand1 = &band(kreport::BandKind::ColumnHeader);
    ColumnHeaderBand1->name = QStringLiteral("ColumnHeaderBand1");
    ColumnHeaderBand1->height = 20;
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = &band(kreport::BandKind::Detail);
    DetailBand1->name = QStringLiteral("DetailBand1");
    DetailBand1->height = 17;
    DetailBand1->color = Qt::white;
}

void TF_Listagem5::CriaRelatorio(kui::DBGrid *Grid)
{
    kdata::Query *ds = Grid ? Grid->dataSet() : nullptr;
    if (!ds)
        return;
    dataSet = ds;
    // QRLabel4 is not in the list, so it stays at the left when the page turns to landscape.
    MontaColunas(*this, *ColumnHeaderBand1, *DetailBand1, colunas(Grid, ds, false, alignmentGrid), ds,
                 {QRLabel5, QRSysData1, QRLabel6, QRSysData2});
}

void TF_Listagem5::CriaRelatorio(kui::GridTableView *cxGridTV)
{
    kdata::Query *ds = cxGridTV ? cxGridTV->dataSet() : nullptr;
    if (!ds)
        return;
    dataSet = ds;
    MontaColunas(*this, *ColumnHeaderBand1, *DetailBand1, colunas(cxGridTV, ds, false, alignmentView), ds,
                 {QRLabel5, QRSysData1, QRLabel6, QRSysData2});
}

void TF_Listagem5::CriaRelatorio(kui::BandedTableView *cxGridBDTV)
{
    kdata::Query *ds = cxGridBDTV ? cxGridBDTV->dataSet() : nullptr;
    if (!ds)
        return;
    dataSet = ds;
    // Here hidden columns are skipped, so they take no width and cannot force the page to
    // landscape.
    MontaColunas(*this, *ColumnHeaderBand1, *DetailBand1, colunas(cxGridBDTV, ds, true, alignmentView), ds,
                 {QRLabel5, QRSysData1, QRLabel6, QRSysData2});
}

}   // namespace kuvra
