#pragma once
// The error window: every failure of the library's windows ends in Translate,
// which asks the database for the text to show. Accounting failures
// (CTB_ONLINE) open the list of accounting inconsistencies instead.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <exception>

namespace kuvra {

class TF_Erro : public kui::Form {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    kui::SpeedButton *SpeedButton1 = nullptr;
    kui::PopupMenu *PopupMenu1 = nullptr;
    kui::MenuItem *Copiarinformaestcnicas1 = nullptr;
    kui::MenuItem *Fechar1 = nullptr;

    // Raw text of the last error shown through the window.
    QString sMensagemTecnica;

    // The application's exception handler. The sender is ignored. Never throws:
    // when the message cannot be translated the raw text is shown.
    void Translate(QObject *Sender, const std::exception &E);
    void Translate(QObject *Sender, const QString &message);

    void SpeedButton1Click(QObject *Sender);
    void Copiarinformaestcnicas1Click(QObject *Sender);

    // The text Copiarinformaestcnicas1Click puts on the clipboard.
    QString informacoesTecnicas() const;

private:
    void showMessage(const QString &shown);
    void accountingPath(const QString &message);
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_Erro *F_Erro;

}   // namespace kuvra
