/*
 * Configures a modal dialog entirely on construction.
 */
#include "screens/C_PesquisaGlobal2.h"

namespace kuvra {

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    // Makes even show() block the application's other windows.
    setModal(true);
}

}  // namespace kuvra
