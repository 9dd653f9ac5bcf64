#pragma once
// Line and column of the first line of the amount in words on the check (first check).

#include "banks/U_Detalhe_Banco_Cheque.h"

namespace kuvra {

class TF_Detalhe_Banco_Cheque_Extenso : public TDetalheBancoCheque {
    Q_OBJECT
public:
    explicit TF_Detalhe_Banco_Cheque_Extenso(kdata::DataSource *dsBanco, QWidget *parent = nullptr);
};

}   // namespace kuvra
