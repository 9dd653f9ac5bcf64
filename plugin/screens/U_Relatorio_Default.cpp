/*
 * Sets up the page that first-generation reports start from and loads the company logo just before
 * printing. The constructor creates the header and footer bands and keeps pointers to their
 * elements, so that a derived report can move, resize or disable them instead of building its own.
 * Printing calls back into the report through beforePrint, which fills the logo image. The title
 * is the caption of QRLabel1 and has to be set before Preview, which also uses it as the file
 * name.
 */
#include "screens/U_Relatorio_Default.h"

#include "data/shared_routines.h"

namespace kuvra {

// The image's tag serves as the "already tried" flag: 0 means not yet. A disabled image is left
// alone and keeps its 0, so it can still be loaded if it is enabled later.
void CarregaLogotipo(kreport::Image *image)
{
    if (!image || !image->enabled || image->tag != 0)
        return;
    // Set before the attempt, so a failed load is not repeated on the next call.
    image->tag = 1;
    try {
        // A null pointer means there is no logo, and the image stays as it was.
        if (std::unique_ptr<QImage> logo = LogotipoDaEmpresa())
            image->picture = *logo;
    } catch (...) {
        // A report without a logo is still a report.
    }
}

TF_Relatorio_Default::TF_Relatorio_Default(QObject *owner) : kreport::Report(owner)
{
    setObjectName(QStringLiteral("F_Relatorio_Default"));
    setMargins(QMarginsF(10, 10, 10, 10));
    // Margins and orientation come before the bands because the lines below take their length from
    // the band width.
    setOrientation(kreport::Orientation::Portrait);
    font = QFont(QStringLiteral("Arial"), 10);
    printIfEmpty = false;

    QRBand2 = &band(kreport::BandKind::PageHeader);
    QRBand2->name = QStringLiteral("QRBand2");
    QRBand2->height = 56;
    QRImage1 = QRBand2->add<kreport::Image>(2, 2, 146, 47);
    QRImage1->name = QStringLiteral("QRImage1");
    QRImage1->stretch = true;
    QRLabel1 = QRBand2->add<kreport::Label>(0, 20, 200, 23);
    QRLabel1->name = QStringLiteral("QRLabel1");
    QRLabel1->caption = QStringLiteral("Título do Relatório");
    QRLabel1->font = QFont(QStringLiteral("Tahoma"), 14);
    QRLabel1->autoSize = true;
    QRLabel1->alignToBandRight = true;
    QRLabel1->alignment = Qt::AlignRight;
    // The line sits at 49, right where the logo ends (2 + 47).
    QRShape1 = QRBand2->add<kreport::Shape>(0, 49, QRBand2->width(), 1);
    QRShape1->name = QStringLiteral("QRShape1");
    QRShape1->kind = kreport::Shape::HorzLine;

    QRBand4 = &band(kreport::BandKind::PageFooter);
    QRBand4->name = QStringLiteral("QRBand4");
    QRBand4->height = 34;
    QRShape2 = QRBand4->add<kreport::Shape>(0, 0, QRBand4->width(), 1);
    QRShape2->name = QStringLiteral("QRShape2");
    QRShape2->kind = kreport::Shape::HorzLine;
    QRLabel4 = QRBand4->add<kreport::Label>(2, 10, 220, 17);
    QRLabel4->name = QStringLiteral("QRLabel4");
    QRLabel4->caption = QStringLiteral("KUVRA - Sistemas Corporativos");
    QRLabel4->autoSize = true;
    QRLabel5 = QRBand4->add<kreport::Label>(425, 10, 55, 17);
    QRLabel5->name = QStringLiteral("QRLabel5");
    QRLabel5->caption = QStringLiteral("Emissão:");
    QRLabel5->autoSize = true;
    QRSysData1 = QRBand4->add<kreport::SysData>(484, 10, 120, 17);
    QRSysData1->name = QStringLiteral("QRSysData1");
    QRSysData1->kind = kreport::SysData::DateTime;
    QRLabel6 = QRBand4->add<kreport::Label>(632, 10, 50, 17);
    QRLabel6->name = QStringLiteral("QRLabel6");
    QRLabel6->caption = QStringLiteral("Página:");
    QRLabel6->autoSize = true;
    QRSysData2 = QRBand4->add<kreport::SysData>(688, 10, 30, 17);
    QRSysData2->name = QStringLiteral("QRSysData2");
    QRSysData2->kind = kreport::SysData::PageNumber;
    QRSysData2->alignToBandRight = true;
    QRSysData2->alignment = Qt::AlignRight;

    // The callback captures this and is itself a member of the report, so it does not outlive the
    // object it calls.
    beforePrint = [this](kreport::Report &) { F_Relatorio_DefaultBeforePrint(); };
}

void TF_Relatorio_Default::F_Relatorio_DefaultBeforePrint() { CarregaLogotipo(QRImage1); }

void TF_Relatorio_Default::Preview(QWidget *parent)
{
    // Saved under the listing's own title rather than an empty name.
    fileName = QRLabel1->caption;
    // The base class does the showing; fileName must be set by now.
    preview(parent);
}

}   // namespace kuvra
