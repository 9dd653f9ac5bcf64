#pragma once
// Preview of a bank's check layout on the check printer's character grid, from
// the bank row as it stands (saved or not), with its clashes listed beneath and
// a test print at the printer's real pitch.

#include "banks/LayoutCheque.h"
#include "platform/data/dataset.h"
#include "screens/C_Form.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QScrollArea;

namespace kui {
class SpeedButton;
}

namespace kuvra {

class TsiLang;

// The drawn grid: one grid per check, side by side on the shared lines.
class GradeCheque : public QWidget {
    Q_OBJECT
public:
    explicit GradeCheque(QWidget *parent = nullptr);
    void setLayoutCheque(const LayoutCheque &l);
    QSize sizeHint() const override;
    // Drawn at this fraction of its natural size (1: one column per kCelula pixels).
    void setEscala(double escala);
    double escala() const { return escala_; }
    QSize tamanhoNatural() const;
    static constexpr int kCelula = 9;   // pixels per column
    static constexpr int kMargem = 28;   // room for the line and column rulers

protected:
    void paintEvent(QPaintEvent *) override;

private:
    LayoutCheque layout_;
    double escala_ = 1.0;
    int alturaLinha() const { return layout_.oitavos ? 12 : 15; }
};

class TF_Banco_Cheque_Visualizar : public TF_Single_Form {
    Q_OBJECT
public:
    TF_Banco_Cheque_Visualizar(kdata::DataSource *dsBanco, QWidget *parent = nullptr);

    QLabel *L_Passo = nullptr;   // the pitches and the form's size
    QScrollArea *Scroll_Grade = nullptr;
    GradeCheque *Grade = nullptr;
    // Checked: the whole form fits the window's width (no scrolling for two or three checks).
    QCheckBox *CB_Ajustar = nullptr;
    QLabel *L_Conflitos = nullptr;
    QListWidget *List_Conflitos = nullptr;
    kui::SpeedButton *B_Imprime = nullptr;
    kui::SpeedButton *B_Pdf = nullptr;
    TsiLang *siLang = nullptr;

    const LayoutCheque &layoutCheque() const { return layout_; }
    // The sample values (tests fix the dates).
    void setAmostra(const AmostraCheque &a);

    void FormShow() override;
    void B_ImprimeClick();
    void B_PdfClick();
    // Writes the test print to a PDF file without asking (the button asks for the name).
    bool GravaPdf(const QString &caminho, bool umChequePorPagina = false);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Monta();
    void Retranslate();
    void AjustaEscala();
    kdata::DataSource *DS_Banco;
    AmostraCheque amostra_;
    LayoutCheque layout_;
};

}   // namespace kuvra
