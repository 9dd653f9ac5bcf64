#pragma once
// Line and column of the year on the check, and how many digits it takes.

#include "banks/U_Detalhe_Banco_Cheque.h"

namespace kui {
class DBLookupComboBox;
}

namespace kuvra {

class TF_Detalhe_Banco_Cheque_Ano : public TDetalheBancoCheque {
    Q_OBJECT
public:
    explicit TF_Detalhe_Banco_Cheque_Ano(kdata::DataSource *dsBanco, QWidget *parent = nullptr);

    QLabel *Label3 = nullptr;   // "Qtd. Caracteres"
    kui::DBLookupComboBox *DBLookupComboBox1 = nullptr;
    kdata::Query *Q_Caracteres = nullptr;
    kdata::DataSource *DS_Caracteres = nullptr;

    void FormShow() override;

protected:
    void Retranslate() override;
};

}   // namespace kuvra
