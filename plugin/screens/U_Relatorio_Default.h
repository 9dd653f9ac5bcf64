#pragma once
// First-generation report template: A4 portrait, company logo and title in the
// page header, print date and page number in the page footer.

#include "platform/report/report.h"

namespace kuvra {

class TF_Relatorio_Default : public kreport::Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default(QObject *owner = nullptr);

    kreport::Band *QRBand2 = nullptr;   // page header
    kreport::Image *QRImage1 = nullptr;
    kreport::Label *QRLabel1 = nullptr;
    kreport::Shape *QRShape1 = nullptr;
    kreport::Band *QRBand4 = nullptr;   // page footer
    kreport::Shape *QRShape2 = nullptr;
    kreport::Label *QRLabel4 = nullptr;
    kreport::Label *QRLabel5 = nullptr;
    kreport::SysData *QRSysData1 = nullptr;
    kreport::Label *QRLabel6 = nullptr;
    kreport::SysData *QRSysData2 = nullptr;

    void F_Relatorio_DefaultBeforePrint();
    // Modal preview; returns when the user closes it.
    void Preview(QWidget *parent = nullptr);
};

// The logo step of both templates: once per report, the current company's
// logo into the image; no logo or any failure leaves it empty.
void CarregaLogotipo(kreport::Image *image);

}   // namespace kuvra
