/*
 * Binds the shared dialog to LINHA_VALOR and COLUNA_VALOR; the base does the rest once Traduz is
 * called at the end.
 */
#include "banks/U_Detalhe_Banco_Cheque_Valores.h"

namespace kuvra {

TF_Detalhe_Banco_Cheque_Valores::TF_Detalhe_Banco_Cheque_Valores(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Valores"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes do Valor..."),
                          QStringLiteral("LINHA_VALOR"), QStringLiteral("COLUNA_VALOR"), parent)
{
    Traduz();
}

}   // namespace kuvra
