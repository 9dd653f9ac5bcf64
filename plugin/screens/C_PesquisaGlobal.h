#pragma once
// TF_PesquisaGlobal, the parameter lookup dialog: the caller writes the whole
// statement, comparing a column with the bound parameter WordSearch; the dialog
// only fills the parameter from the search word and mode. One instance per
// process, created at load and reused by every screen.

#include "platform/data/dataset.h"
#include "platform/ui/form.h"

#include <QVariant>
#include <QVector>

class QLineEdit;
class QRadioButton;
class QLabel;

namespace kui {
class DBGrid;
class MenuItem;
class Panel;
class PopupMenu;
class SpeedButton;
class ToolBar;
}   // namespace kui

namespace kuvra {

// Orders a grid's query by the clicked column, keeping its WHERE condition and
// parameters; repeated clicks on one column toggle the direction. A statement
// that no longer opens is put back after the box "Erro no filtro!".
void OrdenaGridPorTitulo(kui::DBGrid *grid, int column);

class TF_PesquisaGlobal : public kui::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal() override;

    // Set by the caller before Open.
    qint32 ResultField = 1;   // 1-based column whose value Open returns
    bool WordSearch = false;   // the statement binds :WordSearch; offer the search panel
    QVector<QVariant> Results;   // every column of the last accepted row

    // The value of column ResultField of the accepted row, or a null variant.
    QVariant Open();
    // Column i (1-based) of the last accepted row; DataError outside the range.
    QVariant GetResults(int i) const;

    // Components.
    kdata::Query *Query;
    kdata::DataSource *DataSource1;
    kui::ToolBar *ToolBar1;
    kui::SpeedButton *B_OK;
    kui::SpeedButton *B_Cancela;
    kui::Panel *Panel1;
    QLabel *Label1;
    QLineEdit *Word_Search;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    kui::SpeedButton *B_Pesquisa;
    kui::DBGrid *DBGrid1;
    kui::PopupMenu *PopupMenu1;   // on the grid: OK, Pesquisar, Cancela
    kui::MenuItem *OK1;
    kui::MenuItem *Pesquisar1;
    kui::MenuItem *Cancela1;
    kui::PopupMenu *PopupMenu2;   // on the search panel: Localizar
    kui::MenuItem *Localizar1;

    // Handlers.
    void B_OKClick();
    void B_CancelaClick();
    void B_PesquisaClick();
    void Localizar1Click();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void FormShow();

private:
    void bindWord();
    void reopen();
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_PesquisaGlobal *F_PesquisaGlobal;

}   // namespace kuvra
