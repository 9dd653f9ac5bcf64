/*
 * Binds the shared dialog to LINHA_EXTENSO1 and COLUNA_EXTENSO1; all behaviour comes from the
 * base, and Traduz must close the constructor to complete the setup.
 */
#include "banks/U_Detalhe_Banco_Cheque_Extenso.h"

namespace kuvra {

TF_Detalhe_Banco_Cheque_Extenso::TF_Detalhe_Banco_Cheque_Extenso(kdata::DataSource *dsBanco, QWidget *parent)
    : TDetalheBancoCheque(dsBanco, QStringLiteral("F_Detalhe_Banco_Cheque_Extenso"),
                          QT_TRANSLATE_NOOP("TDetalheBancoCheque", "Detalhes do Extenso 1..."),
                          QStringLiteral("LINHA_EXTENSO1"), QStringLiteral("COLUNA_EXTENSO1"), parent)
{
    Traduz();
}

}   // namespace kuvra
