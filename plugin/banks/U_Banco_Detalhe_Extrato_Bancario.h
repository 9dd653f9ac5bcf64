#pragma once
// The editor of one statement mapping of a bank: a text found in the bank's
// statements, how it is matched, and the history codes its credit and debit
// entries take. It edits the current row of the bank detail's cursor of
// mappings; the cursor's new-row defaults and its check before posting are
// free functions below, which the bank detail binds to that cursor's events.

#include "screens/C_DetailGrid2.h"

#include <QVariant>

#include <functional>

class QLabel;

namespace kui {
class DBCheckBox;
class DBEdit;
class DBRadioGroup;
class DBText;
class SpeedButton;
}   // namespace kui

namespace kuvra {

// Defaults of a new mapping: the next key of its sequence, the bank it belongs
// to (the current bank of the bank list), exact matching, statement updated.
void HistConcBancoAfterInsert(kdata::Query &q, const QVariant &codigoBanco);
// A mapping without statement text is refused with a message and stops the
// save silently; the history codes are optional.
void HistConcBancoBeforePost(kdata::Query &q, QWidget *parent = nullptr);
// Makes `q` the bank detail's Q_HistConcBanco (the window and the tests use this
// one definition): the bank's mappings with their history descriptions
// (parameter CODIGO_BANCO), cached updates written through `upd`, new rows of
// the bank codigoBanco() and posts checked with parent() as the boxes' window.
void PreparaCursorHistConcBanco(kdata::Query &q, kdata::UpdateSql &upd, std::function<QVariant()> codigoBanco,
                                std::function<QWidget *()> parent);

class TF_Banco_Detalhe_Extrato_Bancario : public TF_DetailGrid2 {
    Q_OBJECT
public:
    // ds is the bank detail's data source of mappings; every control is bound to it.
    explicit TF_Banco_Detalhe_Extrato_Bancario(kdata::DataSource *ds, QWidget *parent = nullptr);
    ~TF_Banco_Detalhe_Extrato_Bancario() override;

    // Controls, in tab order.
    kui::DBRadioGroup *rdgFormaBuscaHist = nullptr;
    kui::DBEdit *DBEdit1 = nullptr;   // statement text
    kui::DBEdit *DBEdit2 = nullptr;   // credit history code
    kui::SpeedButton *b_banco = nullptr;
    kui::DBText *DBText1 = nullptr;   // its description
    kui::DBEdit *DBEdit3 = nullptr;   // debit history code
    kui::SpeedButton *b_bancoDeb = nullptr;
    kui::DBText *DBText2 = nullptr;
    kui::DBCheckBox *DBCheckBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;

    void b_bancoClick();
    void b_bancoDebClick();
    void DBEdit2Exit(kui::DBEdit *Sender);
    void DBEdit3Exit(kui::DBEdit *Sender);
    bool DBEdit2KeyDown(QKeyEvent *e);
    bool DBEdit3KeyDown(QKeyEvent *e);

protected:
    void FormShow() override;
    void B_NovoClick() override;
    void Retranslate() override;

private:
    // The credit (false) and debit (true) code fields share these.
    void Pesquisa(bool debito);
    void Saida(bool debito);
    void DevolveFoco(kui::DBEdit *edit);
    kdata::Query *Tabela() const;
    kdata::DataSource *ds_;
    // Set while the focus is being put back on a refused code, so that the
    // control it passes through does not run its own exit check.
    bool devolvendoFoco_ = false;
};

extern TF_Banco_Detalhe_Extrato_Bancario *F_Banco_Detalhe_Extrato_Bancario;

}   // namespace kuvra
