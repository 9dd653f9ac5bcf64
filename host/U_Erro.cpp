/*
 * Shows an exception's text, read as UTF-8, in a separate error message box rather than in this
 * dialog itself.
 */
#include "host/U_Erro.h"

#include "platform/ui/msgbox.h"

namespace kuvra {

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
}

void TF_Erro::Translate(QObject *, const std::exception &e)
{
    kui::messageBox(QString::fromUtf8(e.what()), kui::MsgKind::Error, kui::mbOK);
}

}  // namespace kuvra
