#pragma once
// Line and column of the city and date on the check (first check).

#include "banks/U_Detalhe_Banco_Cheque.h"

namespace kuvra {

class TF_Detalhe_Banco_Cheque_Data : public TDetalheBancoCheque {
    Q_OBJECT
public:
    explicit TF_Detalhe_Banco_Cheque_Data(kdata::DataSource *dsBanco, QWidget *parent = nullptr);
};

}   // namespace kuvra
