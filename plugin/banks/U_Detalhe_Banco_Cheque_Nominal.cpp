/*
 * Binds the shared dialog to LINHA_NOMINAL and COLUNA_NOMINAL under its own form name and caption;
 * Traduz then attaches translation and runs FormCreate.
 */
#include "banks/U_Detalhe_Banco_Cheque_Nominal.h"

namespace kuvra {

TF_Detalhe_Banco_Cheque_Nominal::TF_Detalhe_Banco_Cheque_Nominal(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Nominal"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes do Nominal..."),
                          QStringLiteral("LINHA_NOMINAL"), QStringLiteral("COLUNA_NOMINAL"), parent)
{
    Traduz();
}

}   // namespace kuvra
