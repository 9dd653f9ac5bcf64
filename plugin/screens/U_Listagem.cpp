/*
 * Turns the visible columns of a database grid into a printed listing. The constructor adjusts the
 * template's header and footer and adds two empty bands; CriaRelatorio then reads the grid into
 * ColunaListagem records, and MontaColunas places a heading and a data field for each one that
 * fits. Columns are added to the right of whatever the bands already hold, so CriaRelatorio is
 * meant to run once per report, before printing.
 */
#include "screens/U_Listagem.h"

#include "platform/ui/dbgrid.h"

namespace kuvra {

namespace {
const int kFooterShift = 328;   // landscape band width less portrait band width
const int kGap = 10;
}   // namespace

void MontaColunas(kreport::Report &report, kreport::Band &header, kreport::Band &detail,
                  const std::vector<ColunaListagem> &columns, kdata::Query *dataSet,
                  const std::vector<kreport::Element *> &footerItems)
{
    for (const ColunaListagem &c : columns) {
        // A rightmost edge of 101 puts the next column at 111.
        const int left = header.elements().empty() ? 1 : header.rightmostEdge() + kGap;
        auto *label = header.add<kreport::Label>(left, 1, c.width, std::max(header.height - 2, 1));
        label->caption = c.title;
        label->autoSize = false;
        label->font = report.font;
        label->font.setBold(true);
        label->alignment = c.titleAlignment;
        label->background = QColor();

        auto *text = detail.add<kreport::DataText>(0, 0, 0, std::max(detail.height - 1, 1));
        text->autoSize = false;
        text->dataSet = dataSet;
        text->fieldName = c.fieldName;
        // The data field takes its place from the heading, so the two stay aligned whatever the
        // widths.
        text->width = label->width;
        text->left = label->left;
        text->alignment = c.alignment;

        // The test for portrait lets the switch happen once only; otherwise each further wide
        // column would push the footer items another 328 to the right.
        if (text->right() > detail.width() && report.orientation() == kreport::Orientation::Portrait) {
            report.setOrientation(kreport::Orientation::Landscape);
            for (kreport::Element *e : footerItems)
                e->left += kFooterShift;
        }
        // The band width is read again because the page may just have turned. Heading and field go
        // together, so the column leaves no gap and a narrower one after it can still take the
        // place.
        if (text->right() > detail.width()) {
            header.remove(label);
            detail.remove(text);
        }
    }
}

TF_Listagem::TF_Listagem(QObject *owner) : TF_Relatorio_Default(owner)
{
    setObjectName(QStringLiteral("F_Listagem"));
    QRBand2->height = 49;
    QRImage1->height = 41;
    QRShape1->enabled = false;

    QRBand4->frameTop = true;
    QRShape2->enabled = false;
    QRLabel4->left = -2;
    QRLabel5->left = 435;
    QRSysData1->left = 496;
    QRLabel6->left = 624;
    QRSysData2->left = 676;
    // 676 + 42 ends at 718, where the template's 688 + 30 ends too.
    QRSysData2->width = 42;
    QRSysData2->alignToBandRight = false;

    ColumnHeaderBand1 = &band(kreport::BandKind::ColumnHeader);
    ColumnHeaderBand1->name = QStringLiteral("ColumnHeaderBand1");
    ColumnHeaderBand1->height = 18;
    ColumnHeaderBand1->color = QColor(192, 192, 192);
    DetailBand1 = &band(kreport::BandKind::Detail);
    DetailBand1->name = QStringLiteral("DetailBand1");
    DetailBand1->height = 14;
    DetailBand1->color = Qt::white;
}

void TF_Listagem::CriaRelatorio(kui::DBGrid *Grid)
{
    kdata::Query *ds = Grid ? Grid->dataSet() : nullptr;
    // Without a grid or a query the report keeps its empty bands.
    if (!ds)
        return;
    dataSet = ds;
    std::vector<ColunaListagem> cols;
    for (int i = 0; i < Grid->columnCount(); ++i) {
        const kui::GridColumn &gc = Grid->columns()[size_t(i)];
        if (!gc.visible)
            continue;
        ColunaListagem c;
        c.title = gc.title;
        c.fieldName = gc.fieldName;
        c.width = Grid->columnWidthOf(i);
        c.titleAlignment = gc.titleAlignment & Qt::AlignHorizontal_Mask;
        // A column without an alignment of its own follows its field: numbers right.
        Qt::Alignment a = gc.alignment & Qt::AlignHorizontal_Mask;
        // No horizontal flag is set. A field that the query does not have counts as not numeric
        // and goes left.
        if (!a) {
            const kdata::Field *f = ds->findField(gc.fieldName);
            const bool numeric =
                f && (f->dataType() == kdata::FieldType::Integer || f->dataType() == kdata::FieldType::Float);
            a = numeric ? Qt::AlignRight : Qt::AlignLeft;
        }
        c.alignment = a;
        cols.push_back(c);
    }
    QFont detailFont(QStringLiteral("Arial"), 9);
    MontaColunas(*this, *ColumnHeaderBand1, *DetailBand1, cols, ds, {QRLabel5, QRSysData1, QRLabel6, QRSysData2});
    // Must follow MontaColunas, which creates the fields; the headings keep the report's own font
    // in bold.
    for (const auto &e : DetailBand1->elements())
        e->font = detailFont;
}

}   // namespace kuvra
