#pragma once
// The error window: every failure of the library's windows ends in Translate.

#include <QDialog>

#include <exception>

namespace kuvra {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);
    // The application's exception handler. The sender is ignored.
    void Translate(QObject *sender, const std::exception &e);
};

}  // namespace kuvra
