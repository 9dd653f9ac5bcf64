#pragma once
// The accounting inconsistencies of a failed on-line accounting run: a grid
// with a row count and a report printed directly.

#include "platform/data/dataset.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_Form5.h"
#include "screens/C_Global_Form.h"

#include <QString>

class QPrinter;

namespace kuvra {

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    kui::SpeedButton *B_Imprime = nullptr;
    kdata::Query *Q_Inconsistencia = nullptr;
    kdata::DataSource *DS_Inconsistencia = nullptr;
    QWidget *cxGrid1 = nullptr;
    kui::GridTableView *cxGrid1DBTableView1 = nullptr;

    // Header texts of the report.
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    void FormCreate() override;
    void FormShow() override;
    void B_ImprimeClick(QObject *Sender);

    // The report over all rows of Q_Inconsistencia, in the query's order, on a
    // printer set up by the caller (PDF or a real one).
    void Relatorio(QPrinter &printer);
    // Header labels of the report, set by RelatorioBeforePrint.
    QString pplbEmpresa, pplbPeriodo;
    void RelatorioBeforePrint();
};

extern TF_ProcessarContabilizacaoInconsistencia *F_ProcessarContabilizacaoInconsistencia;

}   // namespace kuvra
