/*
 * Sets up an empty modal dialog: the constructor gives name and title only.
 */
#include "screens/C_PesquisaGlobal5.h"

namespace kuvra {

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
}

}  // namespace kuvra
