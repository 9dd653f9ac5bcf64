#pragma once
// TF_TipoCodBar: the editor of a barcode type of a bank (description, default
// flag) with the list of its payment-slip fields, grouped by kind (barcode or
// typeable line). It edits the current row of the bank detail window's
// Q_TipoCodBar; the fields are written through its own Q_Config_Boleto.
//
// Beside it, the barcode-type rules the bank detail window runs on its own
// Q_TipoCodBar: the new-row defaults, the one-default-per-bank check, the
// deletion of a type with its fields and the copy of a type to another bank.

#include "platform/ui/dbcontrols.h"
#include "screens/C_DetailGrid2.h"

#include <functional>

class QLabel;
class QTabWidget;

namespace kui {
class BandedTableView;
}

namespace kuvra {

class TF_Config_Boleto;
class TTesteCodigoBoleto;

class TF_TipoCodBar : public TF_DetailGrid2 {
    Q_OBJECT
public:
    // `dsTipoCodBar` is the bank detail window's DS_TipoCodBar.
    explicit TF_TipoCodBar(kdata::DataSource *dsTipoCodBar, QWidget *parent = nullptr);
    ~TF_TipoCodBar() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    kui::DBText *DBText1 = nullptr;   // ID_TIPO_CODBAR, display only
    kui::DBEdit *dbDescricaoTipo = nullptr;
    kui::DBCheckBox *Chk_Padrao = nullptr;
    kdata::Query *Q_Config_Boleto = nullptr;
    kdata::UpdateSql *Upd_Config_Boleto = nullptr;
    kdata::DataSource *DS_Config_Boleto = nullptr;
    kui::BandedTableView *grdCfgBoleto = nullptr;
    // The field list and, beside it, a panel that tries the type on a real slip.
    QTabWidget *pgcCfgBoleto = nullptr;
    QWidget *tsCampos = nullptr;
    TTesteCodigoBoleto *Pnl_Testar = nullptr;
    kui::BandedTableView *DBTVCfgBoleto = nullptr;   // the grid's view: the same widget
    kui::SpeedButton *bt_Adiciona = nullptr;
    kui::SpeedButton *bt_Modifica = nullptr;
    kui::SpeedButton *bt_Excluir = nullptr;
    TF_Config_Boleto *F_Config_Boleto = nullptr;

    // The three field buttons; Sender is the pressed one.
    void ChamaCadastroConfigBoleto(QObject *Sender);
    void Q_Config_BoletoAfterInsert(kdata::Query &q);
    void Q_Config_BoletoBeforePost(kdata::Query &q);

protected:
    void FormShow() override;
    void Retranslate() override;
};

extern TF_TipoCodBar *F_TipoCodBar;

// ---- rules of the bank detail window's Q_TipoCodBar

// Another type of the bank, other than this one, is its default.
bool ExisteTipoCodBarPadrao(double codigoBanco, double idTipoCodBar);
// New type: key from the sequence, the bank of `banco`'s current row, not default.
void TipoCodBarAfterInsert(kdata::Query &tipoCodBar, kdata::Query &banco);
// Refuses (message, then the silent abort) a second default type of a bank.
void TipoCodBarBeforePost(kdata::Query &tipoCodBar, QWidget *parent = nullptr);
// Makes `tipoCodBar` the bank detail's Q_TipoCodBar (the window and the tests use
// this one definition): the bank's types in key order (parameter codigo_banco),
// cached updates written through `upd`, new rows taking the bank of banco()
// (none: no defaults) and posts checked with parent() as the boxes' window.
void PreparaCursorTipoCodBar(kdata::Query &tipoCodBar, kdata::UpdateSql &upd, std::function<kdata::Query *()> banco,
                             std::function<QWidget *()> parent);
// Deletes the current type of `tipoCodBar` and, after asking, its fields;
// `banco` is the bank detail's row, put back into edit state.
void ExcluiTipoCodBar(kdata::Query &tipoCodBar, TF_TipoCodBar &editor, kdata::Query &banco, QWidget *parent = nullptr);
// Copies the current type of `tipoCodBar` with its fields to a bank the user
// chooses; the list is reread with the copied-from type current again.
void CopiaTipoCodBar(kdata::Query &tipoCodBar, kdata::Query &banco, QWidget *parent = nullptr);

}   // namespace kuvra
