/*
 * Names and titles a modal dialog on construction.
 */
#include "screens/C_PesquisaGlobal5Report.h"

namespace kuvra {

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    // Set before showing; a visible window keeps its modality.
    setModal(true);
}

}  // namespace kuvra
