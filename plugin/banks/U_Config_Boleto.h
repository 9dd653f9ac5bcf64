#pragma once
// TF_Config_Boleto: the editor of one payment-slip field of a barcode type (where
// a value lies in the barcode or in the typeable line, and which column of the
// payable-title modality table it fills). It edits the current row of the
// barcode-type editor's Q_Config_Boleto.

#include "platform/ui/dbcontrols.h"
#include "screens/C_DetailGrid2.h"

#include <QString>

class QLabel;

namespace kuvra {

// True when `nome` is a column of KUVRA_FIN.TITULO_PAGAR_MODALIDADE; `tag` is
// the program tag the statement carries. A failing test answers false.
bool NomeCampoValido(const QString &nome, const QString &tag);

class TF_Config_Boleto : public TF_DetailGrid2 {
    Q_OBJECT
public:
    // `ds` is the barcode-type editor's DS_Config_Boleto.
    explicit TF_Config_Boleto(kdata::DataSource *ds, QWidget *parent = nullptr);
    ~TF_Config_Boleto() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    kui::DBEdit *DBEdit1 = nullptr;   // ORDEM
    kui::DBEdit *DBEdit2 = nullptr;   // NOME_CAMPO
    kui::DBEdit *DBEdit3 = nullptr;   // DESCRICAO
    kui::DBEdit *DBEdit4 = nullptr;   // POSICAO
    kui::DBEdit *DBEdit5 = nullptr;   // TAMANHO
    kui::SpeedButton *B_Campo = nullptr;
    kui::DBRadioGroup *DBRadioGroup1 = nullptr;

    void DBEdit2Exit();
    bool DBEdit2KeyDown(QKeyEvent *e);
    void B_CampoClick();

protected:
    void FormShow() override;
    void Retranslate() override;
};

extern TF_Config_Boleto *F_Config_Boleto;

}   // namespace kuvra
