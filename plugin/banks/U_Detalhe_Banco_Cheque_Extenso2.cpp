/*
 * Binds the shared dialog to the second pair of columns, LINHA_EXTENSO2 and COLUNA_EXTENSO2, and
 * adds no widget before Traduz completes the setup.
 */
#include "banks/U_Detalhe_Banco_Cheque_Extenso2.h"

namespace kuvra {

TF_Detalhe_Banco_Cheque_Extenso2::TF_Detalhe_Banco_Cheque_Extenso2(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Extenso2"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes do Extenso 2..."),
                          QStringLiteral("LINHA_EXTENSO2"), QStringLiteral("COLUNA_EXTENSO2"), parent)
{
    Traduz();
}

}   // namespace kuvra
