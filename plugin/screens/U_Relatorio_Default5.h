#pragma once
// Second-generation report template: as the first, printed also without rows,
// titled "Visualização".

#include "platform/report/report.h"

namespace kuvra {

class TF_Relatorio_Default5 : public kreport::Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject *owner = nullptr);

    kreport::Band *QRBand2 = nullptr;   // page header
    kreport::Image *QRImage1 = nullptr;
    kreport::Label *QRLabel1 = nullptr;
    kreport::Shape *QRShape2 = nullptr;
    kreport::Band *QRBand4 = nullptr;   // page footer
    kreport::Shape *ShapeRodape = nullptr;
    kreport::Label *QRLabel4 = nullptr;
    kreport::Label *QRLabel5 = nullptr;
    kreport::SysData *QRSysData1 = nullptr;
    kreport::Label *QRLabel6 = nullptr;
    kreport::SysData *QRSysData2 = nullptr;

    void QuickRepBeforePrint();
    void QRBand2BeforePrint();
    void Preview(QWidget *parent = nullptr);
};

}   // namespace kuvra
