#pragma once
// The problems the check of a custody batch found, in a grid the clerk can
// print or copy; before a sending it also asks whether to send anyway.

#include "routines/confere_lote.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace suite {

class TF_ConfereLoteCustodia : public QDialog {
    Q_OBJECT
public:
    // pergunta: the dialog ends with "&Sim" (accepted: send anyway) or "&Não"
    // (the default, as are Enter and Esc); otherwise with "&Fechar".
    TF_ConfereLoteCustodia(const kuvra::ConferenciaLote &conferencia, bool pergunta, QWidget *parent = nullptr);

    // The printer to print on, asked of the user; false when they cancel.
    // Replaceable so that a test can answer it.
    std::function<bool(QWidget *, QPrinter &)> askPrinter;

    // What "&Copiar" puts on the clipboard: a heading line, one line per
    // problem (tab-separated) and the summary.
    QString texto() const;
    // The problems as a printable page.
    QString html() const;

    QLabel *L_Resumo;
    QTableWidget *DBGrid_Problemas;
    QPushButton *B_Imprimir;
    QPushButton *B_Copiar;
    QLabel *L_Pergunta = nullptr;
    QPushButton *B_Sim = nullptr;
    QPushButton *B_Nao = nullptr;
    QPushButton *B_Fechar = nullptr;

private:
    void B_ImprimirClick();
    kuvra::ConferenciaLote conferencia_;
};

}   // namespace suite
