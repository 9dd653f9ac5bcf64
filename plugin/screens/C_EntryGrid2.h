#pragma once
// TF_EntryGrid2: the base of every list screen. It shows the rows of one main
// query in the descendant's grid under a toolbar, reads the user's rights when
// shown, rewrites the list's query for the filter window and for ordering by a
// clicked column title, and prints the grid as a listing. Creating, changing
// and deleting rows is done by the descendant's detail editor on MainTable.

#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QPointer>
#include <QString>

namespace kui {
class DBGrid;
class GridTableView;
class BandedTableView;
}   // namespace kui

namespace kuvra {

// Orders the query behind a grid by the clicked column, always ascending.
void OrdenaPorColuna(kui::DBGrid *grid, int column);

class TF_EntryGrid2 : public kui::Form {
    Q_OBJECT
public:
    explicit TF_EntryGrid2(QWidget *parent = nullptr);
    ~TF_EntryGrid2() override;

    QString SQL_INICIAL_Filtro;
    QString ULTIMO_CRITERIO_Filtro;
    QString ULTIMO_ORDER_BY_Filtro;
    QString ULTIMA_CONDICAO_EXTRA;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    QPointer<kdata::Query> MainTableFiltro;
    QPointer<kui::DBGrid> Grid;
    QPointer<kui::GridTableView> cxGridTV;
    QPointer<kui::BandedTableView> cxGridBandTV;
    QPointer<kdata::Query> MainTable;

    void SetMaintableFiltro(kdata::Query *Query);
    QString GetCriterioFiltro() const { return ULTIMO_CRITERIO_Filtro; }
    QString GetSQLPrincipal() const { return SQL_INICIAL_Filtro; }
    void AplicaFiltro(const QString &Condicao);
    void AtualizaValueFields(const QString &pChaveUnica);

    // Bound by the descendant to its grid's title click.
    void OnCliqueTitulo(kui::DBGrid *grid, int column);

    // Components.
    kui::Panel *Panel_ToolBar = nullptr;
    kui::Panel *Panel_TopToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::Bevel *Bevel_Panel = nullptr;
    kui::SpeedButton *B_Novo = nullptr, *B_Altera = nullptr, *B_Exclui = nullptr, *B_Filtro = nullptr,
                     *B_Print = nullptr, *B_Sair = nullptr;
    QWidget *ToolButton5 = nullptr, *ToolButton6 = nullptr;
    kui::PopupMenu *PopupMenu1 = nullptr;
    kui::MenuItem *Novo1 = nullptr, *Altera1 = nullptr, *Exclui1 = nullptr, *N1 = nullptr, *Filtro1 = nullptr,
                  *Imprime1 = nullptr, *N2 = nullptr, *Sair1 = nullptr, *N3 = nullptr, *Permisses1 = nullptr;
    // Where the descendant puts its grid.
    QWidget *ClientArea = nullptr;

protected:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormDestroy();
    virtual void FormKeyPress(QKeyEvent *e, QWidget *focused, bool &handled);
    virtual void B_AlteraClick();
    virtual void B_ExcluiClick();
    virtual void B_FiltroClick();
    virtual void B_PrintClick();
    virtual void B_SairClick();
    void Novo1Click();
    void Altera1Click();
    void Exclui1Click();
    void Filtro1Click();
    void Imprime1Click();
    void Sair1Click();

private:
    void Filtra(const QString &condicao, bool oculto, bool guardaCondicao);
};

}   // namespace kuvra
