/*
 * The constructor only names, titles and makes modal a dialog with no content.
 */
#include "screens/C_PesquisaGlobal.h"

namespace kuvra {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    setModal(true);
}

}  // namespace kuvra
