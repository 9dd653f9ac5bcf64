#pragma once
// TF_FiltroGlobal: the filter window of the list screens. It wraps the list's
// initial statement with the user's criterion and sort order, proves the result
// against the database (so a faulty criterion is reported while the window is
// still open) and hands the statement back.

#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <vector>

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace kuvra {

// Delphi's TStrings.CommaText, both ways.
QString ToCommaText(const QStringList &items);
QStringList FromCommaText(const QString &text);

class TF_FiltroGlobal : public kui::Form {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal(QWidget *parent = nullptr);
    ~TF_FiltroGlobal() override;

    QString SQL_MAINTABLE;
    QString CONDICAO_EXTRA;
    kdata::Query *MTable = nullptr;
    QString StrWhere;
    QString ResultCommand;
    qint32 ParametersCount = 0;
    // Per parameter of MTable: value, name, data type (int of kdata::FieldType).
    std::vector<std::array<QVariant, 3>> ParametersValues;

    // Shows the window (or, when Oculto, confirms it at once) and returns the
    // composed statement, or MainTable's statement unchanged when cancelled.
    QString Filtro(kdata::Query *&MainTable, bool Oculto);

    // Pieces appended by the operator buttons.
    void Expressao(const QString &titulo, const QString &operador);
    void ExpressaoLike(int opcao);

    // The chosen sort entries as comma text (read and set by the list screen).
    QString OrderSelectCommaText() const;
    void SetOrderSelectCommaText(const QString &text);

    // Controls.
    QTabWidget *PageControl1 = nullptr;
    QListWidget *ListFieldWhere = nullptr;
    QPlainTextEdit *MemoWhere = nullptr;
    kui::SpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                     *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton8 = nullptr,
                     *SpeedButton9 = nullptr, *SpeedButton10 = nullptr, *SpeedButton11 = nullptr,
                     *SpeedButton12 = nullptr, *SpeedButton13 = nullptr, *SpeedButton14 = nullptr,
                     *SpeedButton15 = nullptr, *SpeedButton16 = nullptr;
    QListWidget *ListFieldOrder = nullptr;
    QListWidget *ListFieldOrderSelect = nullptr;
    QPushButton *B_adiciona = nullptr;
    QPushButton *B_Remove = nullptr;
    QCheckBox *ckDesc = nullptr;
    kui::SpeedButton *B_OK = nullptr;
    kui::SpeedButton *B_Cancela = nullptr;
    kdata::Query *Query1 = nullptr;
    kui::PopupMenu *PopupMenu1 = nullptr;
    kui::MenuItem *Cancela1 = nullptr;

    void B_OKClick();
    void B_CancelaClick();
    void PeriodoClick();
    void B_adicionaClick();
    void B_RemoveClick();

private:
    QString FormataValor(const QString &value);
    QString FormataOrderBy() const;
    QString SelectedField() const;
    void Append(const QString &piece);
};

}   // namespace kuvra
