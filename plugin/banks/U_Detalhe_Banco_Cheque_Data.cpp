/*
 * Gives the shared dialog its caption and the columns LINHA_DATA and COLUNA_DATA, then calls
 * Traduz to finish the construction the base deferred.
 */
#include "banks/U_Detalhe_Banco_Cheque_Data.h"

namespace kuvra {

TF_Detalhe_Banco_Cheque_Data::TF_Detalhe_Banco_Cheque_Data(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Data"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes da Cidade e Data..."),
                          QStringLiteral("LINHA_DATA"), QStringLiteral("COLUNA_DATA"), parent)
{
    Traduz();
}

}   // namespace kuvra
