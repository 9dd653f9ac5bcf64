/*
 * Sets up the page that second-generation reports start from, with the same division of work as
 * the first template: the constructor lays out header and footer, and derived reports adjust the
 * elements through the pointers. It descends from kreport::Report directly and shares only the
 * logo step, CarregaLogotipo, with the other template. That step hangs on two events, the start of
 * the report and the printing of the page header, and the image's tag makes whichever comes first
 * do the work.
 */
#include "screens/U_Relatorio_Default5.h"

#include "screens/U_Relatorio_Default.h"

namespace kuvra {

TF_Relatorio_Default5::TF_Relatorio_Default5(QObject *owner) : kreport::Report(owner)
{
    setObjectName(QStringLiteral("F_Relatorio_Default5"));
    setMargins(QMarginsF(10, 10, 10, 10));
    // Has to precede the two lines below, which are created as long as their band is wide at that
    // moment.
    setOrientation(kreport::Orientation::Portrait);
    font = QFont(QStringLiteral("Arial"), 10);
    // A query without rows still gives a page with header and footer.
    printIfEmpty = true;
    title = QStringLiteral("Visualização");

    QRBand2 = &band(kreport::BandKind::PageHeader);
    QRBand2->name = QStringLiteral("QRBand2");
    QRBand2->height = 56;
    QRImage1 = QRBand2->add<kreport::Image>(4, 2, 145, 47);
    QRImage1->name = QStringLiteral("QRImage1");
    QRImage1->stretch = true;
    QRLabel1 = QRBand2->add<kreport::Label>(0, 26, 200, 23);
    QRLabel1->name = QStringLiteral("QRLabel1");
    QRLabel1->caption = QStringLiteral("Título do Relatório");
    QRLabel1->font = QFont(QStringLiteral("Arial"), 14);
    QRLabel1->autoSize = true;
    QRLabel1->alignToBandRight = true;
    QRLabel1->alignment = Qt::AlignRight;
    // Logo (2 + 47) and title (26 + 23) both end at 49, so this line runs directly under the two.
    QRShape2 = QRBand2->add<kreport::Shape>(0, 49, QRBand2->width(), 1);
    QRShape2->name = QStringLiteral("QRShape2");
    QRShape2->kind = kreport::Shape::HorzLine;

    QRBand4 = &band(kreport::BandKind::PageFooter);
    QRBand4->name = QStringLiteral("QRBand4");
    QRBand4->height = 33;
    // At 4 the line stays clear of the footer texts, which start at 10.
    ShapeRodape = QRBand4->add<kreport::Shape>(0, 4, QRBand4->width(), 1);
    ShapeRodape->name = QStringLiteral("ShapeRodape");
    ShapeRodape->kind = kreport::Shape::HorzLine;
    QRLabel4 = QRBand4->add<kreport::Label>(0, 10, 220, 17);
    QRLabel4->name = QStringLiteral("QRLabel4");
    QRLabel4->caption = QStringLiteral(" KUVRA - Sistemas Corporativos");
    QRLabel4->autoSize = true;
    QRLabel5 = QRBand4->add<kreport::Label>(388, 10, 55, 17);
    QRLabel5->name = QStringLiteral("QRLabel5");
    QRLabel5->caption = QStringLiteral("Emissão:");
    QRLabel5->autoSize = true;
    QRSysData1 = QRBand4->add<kreport::SysData>(446, 10, 68, 17);
    QRSysData1->name = QStringLiteral("QRSysData1");
    QRSysData1->kind = kreport::SysData::DateTime;
    QRSysData1->autoSize = true;
    QRLabel6 = QRBand4->add<kreport::Label>(624, 10, 46, 17);
    QRLabel6->name = QStringLiteral("QRLabel6");
    QRLabel6->caption = QStringLiteral("Página:");
    QRLabel6->autoSize = true;
    // 672 + 46 ends at 718, the same right edge as in the first template.
    QRSysData2 = QRBand4->add<kreport::SysData>(672, 10, 46, 17);
    QRSysData2->name = QStringLiteral("QRSysData2");
    QRSysData2->kind = kreport::SysData::PageNumber;
    QRSysData2->alignToBandRight = true;
    QRSysData2->alignment = Qt::AlignRight;

    beforePrint = [this](kreport::Report &) { QuickRepBeforePrint(); };
    // Runs for every page header, yet after the first attempt the tag is 1 and the call returns at
    // once.
    QRBand2->beforePrint = [this](kreport::Band &) { QRBand2BeforePrint(); };
}

void TF_Relatorio_Default5::QuickRepBeforePrint() { CarregaLogotipo(QRImage1); }

void TF_Relatorio_Default5::QRBand2BeforePrint() { CarregaLogotipo(QRImage1); }

// Takes the caption as it is at this moment, so a title set afterwards does not reach the file
// name.
void TF_Relatorio_Default5::Preview(QWidget *parent)
{
    // Saved under the listing's own title rather than an empty name.
    fileName = QRLabel1->caption;
    preview(parent);
}

}   // namespace kuvra
