#pragma once
// Line and column of the due date on the check, and the text printed before it.

#include "banks/U_Detalhe_Banco_Cheque.h"

namespace kui {
class DBEdit;
}

namespace kuvra {

class TF_Detalhe_Banco_Cheque_Vencimento : public TDetalheBancoCheque {
    Q_OBJECT
public:
    explicit TF_Detalhe_Banco_Cheque_Vencimento(kdata::DataSource *dsBanco, QWidget *parent = nullptr);

    QLabel *Label3 = nullptr;   // "Descrição"
    kui::DBEdit *DbDescricao = nullptr;

protected:
    void Retranslate() override;
};

}   // namespace kuvra
