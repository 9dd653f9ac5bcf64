#pragma once
// Line and column of the amount on the check (first check).

#include "banks/U_Detalhe_Banco_Cheque.h"

namespace kuvra {

class TF_Detalhe_Banco_Cheque_Valores : public TDetalheBancoCheque {
    Q_OBJECT
public:
    explicit TF_Detalhe_Banco_Cheque_Valores(kdata::DataSource *dsBanco, QWidget *parent = nullptr);
};

}   // namespace kuvra
