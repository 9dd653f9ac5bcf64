#pragma once
// TF_Copia_Config_Boleto: copies a barcode type of a bank, with its fields, to
// another bank (or to the same one) in one block on the server, all or nothing.

#include "platform/data/dataset.h"
#include "screens/C_Filter.h"

#include <QLineEdit>

#include <functional>

class QLabel;

namespace kuvra {

// A whole-number edit shown with the format "0"; empty counts as 0.
class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);
    double value() const;
    void setValue(double v);
    std::function<void()> onExit;
    std::function<bool(QKeyEvent *)> onKeyDown;   // true = handled

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

class TF_Copia_Config_Boleto : public TFilter {
    Q_OBJECT
public:
    explicit TF_Copia_Config_Boleto(QWidget *parent = nullptr);

    double codigoBancoOrigem = 0;
    double idTipoCodBarOrigem = 0;

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLabel *L_BancoOrigem = nullptr;
    QLabel *L_TipoCodBarOrigem = nullptr;
    TNumEdit *edtBanco = nullptr;
    kui::SpeedButton *b_banco = nullptr;
    QLabel *Label36 = nullptr;
    kdata::Query *Q_ExecCopia = nullptr;

    void b_bancoClick();
    void edtBancoExit();
    bool edtBancoKeyDown(QKeyEvent *e);

protected:
    void B_OKClick() override;
};

}   // namespace kuvra
