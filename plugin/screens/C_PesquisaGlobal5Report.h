#pragma once
// TF_PesquisaGlobal5Report, the multiple-choice lookup dialog: wraps the
// caller's statement as the composing lookups do, can restrict the list by an
// active flag, lets the user tick several rows and returns the chosen values as
// texts. One instance, created at load and owned by the application object.

#include "platform/data/dataset.h"
#include "platform/ui/form.h"
#include "screens/C_PesquisaGlobalCompose.h"

#include <QStringList>
#include <QVariant>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace kui {
class GridTableView;
class MenuItem;
class Panel;
class PopupMenu;
class SpeedButton;
class ToolBar;
struct CellInfo;
struct CellStyle;
}   // namespace kui

namespace kuvra {

struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;   // over the columns after SEL with multiple selection
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3;   // "Contendo"
    QString nomeCampoAtivo;   // upper case; the statement's last column, 1 = active
    pgStyle Style = pgWordSearch;   // not consulted: the search panel is always offered
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public kui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // The chosen values as texts (one per ticked row, or one), or no list when
    // the user did not accept or the dialog could not be prepared.
    std::unique_ptr<QStringList> Open();
    QString Predicado(const QString &operador, const QString &valor) const { return kuvra::Predicado(operador, valor); }
    void LimpaParametros();

    // Designed grid columns, by position.
    enum { ColSelecionado = 0, ColLastText = 9, ColAtivo = 10 };

    kdata::Query *Query;
    kdata::UpdateSql *UPD_Query;
    kdata::DataSource *DataSource1;
    kui::ToolBar *ToolBar1;
    kui::SpeedButton *B_OK;
    kui::SpeedButton *B_Cancela;
    kui::SpeedButton *B_Localiza;
    kui::Panel *Panel1;
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;
    kui::Panel *pnlAtivo;
    QCheckBox *chkAtivos;
    QCheckBox *chkInativos;
    kui::GridTableView *cxGrid1DBTableView1;
    kui::Panel *pnlMultiplasSelecao;
    kui::SpeedButton *B_SelecionarTodos;
    kui::SpeedButton *B_DesmarcarTodos;
    kui::SpeedButton *B_InverterSelecao;
    kui::PopupMenu *PopupMenu1;   // the form's: Localizar F3, OK Enter, Cancela Esc
    kui::MenuItem *Localizar1;
    kui::MenuItem *OK1;
    kui::MenuItem *Cancela1;
    kui::PopupMenu *PopupMenu2;   // the word edit's: Enter searches, then the grid
    kui::MenuItem *Localizar2;

    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void Localizar2Click();
    void B_SelecionarTodosClick();
    void B_DesmarcarTodosClick();
    void B_InverterSelecaoClick();
    void cxGrid1DBTableView1DblClick();
    void cxGrid1DBTableView1CustomDrawCell(const kui::CellInfo &info, kui::CellStyle &style);
    void FormShow();

private:
    enum class Tick { All, None, Invert };
    void tickRows(Tick how);
    QStringList wrappedLines() const;
    void MontaConsulta();
    void prepare();
    std::unique_ptr<QStringList> collect();
    bool activePanelShown() const;

    QString campoAtivo_;   // the flag column of the current use, for drawing
    bool multipla_ = false;
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;

}   // namespace kuvra
