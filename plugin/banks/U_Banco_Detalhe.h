#pragma once
// TF_Banco_Detalhe: the bank detail window. Edits the current row of the bank
// list's cursor (through the list's DS_Banco) and what is kept per bank: the
// check layout, barcode types, statement history mappings and financial
// products. Created once by the bank list and reused for every bank.

#include "platform/data/dataset.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/querymodel.h"
#include "screens/C_DetailGrid2.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace kui {
class DBCheckBox;
class DBComboBox;
class DBEdit;
class DBGrid;
class GridTableView;
}   // namespace kui

namespace kuvra {

// The bank detail's program tag, in the statements of its cursors.
inline constexpr char kTagBancoDetalhe[] = "/*PRG# 3467*/";

class TF_Banco_Detalhe : public TF_DetailGrid2 {
    Q_OBJECT
public:
    // dsBanco: the bank list's data source; every bank field is bound to it.
    explicit TF_Banco_Detalhe(kdata::DataSource *dsBanco, QWidget *parent = nullptr);
    ~TF_Banco_Detalhe() override;

    kdata::DataSource *DS_Banco;

    // Header.
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    // Under the header: why code and name cannot be changed (hidden otherwise).
    QLabel *L_Bloqueio = nullptr;
    kui::DBEdit *DBEdit1 = nullptr;   // CODIGO_BANCO
    kui::DBEdit *DBEdit2 = nullptr;   // NOME
    kui::DBEdit *DBEdit3 = nullptr;   // HOME_PAGE
    kui::DBCheckBox *DBCheckBox1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TS_PagamentoEletronico = nullptr, *TS_Cheque = nullptr, *TS_TipoCodBar = nullptr,
            *TS_ExtratoBancario = nullptr, *TS_ProdutoFinanceiro = nullptr;

    // "Pagamento Eletrônico".
    kui::DBEdit *DBEdit9 = nullptr, *DBEdit10 = nullptr;
    kui::DBComboBox *cxDBComboBox1 = nullptr;
    kui::DBEdit *edtCodigoISPB = nullptr;
    kui::DBEdit *DBEditVersaoLayoutArquivoPagFor = nullptr, *DBEditDensidadeGravacaoPagfor = nullptr;
    kui::DBEdit *edtNumeroInicialRemessa = nullptr;

    // "Cheque": the drawn check and the form-wide values.
    QWidget *Panel_Cheque = nullptr;
    QPushButton *b_valor = nullptr, *b_extenso1 = nullptr, *b_extenso2 = nullptr, *b_nominal = nullptr,
                *b_cidade = nullptr, *b_ano = nullptr, *btVencimento = nullptr;
    // Beside the tab's own controls: the layout drawn on the printer's grid.
    QPushButton *b_visualizaCheque = nullptr;
    QLabel *L_Pague = nullptr, *L_Nominal = nullptr, *L_Assinatura = nullptr;
    // On each field's button: the line and column where it is printed.
    void AtualizaPosicoesCheque();
    kui::DBEdit *DBEdit15 = nullptr, *DBEdit12 = nullptr, *DBEdit13 = nullptr, *DBEdit14 = nullptr;

    // "Tipos de Códigos de Barra".
    kdata::Query *Q_TipoCodBar = nullptr;
    kdata::DataSource *DS_TipoCodBar = nullptr;
    kdata::UpdateSql *Upd_TipoCodBar = nullptr;
    kui::DBGrid *DBGrid1 = nullptr;
    kui::SpeedButton *bt_AdicionaTpCodBar = nullptr, *bt_ModificaTpCodBar = nullptr, *bt_ExcluirTpCodBar = nullptr,
                     *b_copiaTpCodBar = nullptr;
    QLabel *L_Padrao = nullptr;
    kui::PopupMenu *PopupMenu3 = nullptr;
    kui::MenuItem *Adiciona2 = nullptr, *Modifica2 = nullptr, *Exclui2 = nullptr, *N2 = nullptr, *Cpia1 = nullptr;

    // "Extrato Bancário".
    kdata::Query *Q_HistConcBanco = nullptr;
    kdata::DataSource *DS_HistConcBanco = nullptr;
    kdata::UpdateSql *Upd_HistConcBanco = nullptr;
    kui::DBGrid *DBGrid3 = nullptr;
    kui::SpeedButton *b_adiciona = nullptr, *b_modifica = nullptr, *b_exclui = nullptr;
    // Beside the tab's own buttons: the statement tester.
    kui::SpeedButton *b_testaExtrato = nullptr;
    kui::PopupMenu *PopupMenu4 = nullptr;
    kui::MenuItem *MenuItem1 = nullptr, *MenuItem2 = nullptr, *MenuItem3 = nullptr;

    // "Produtos Financeiros".
    kdata::Query *Q_ProdutoFinanceiro = nullptr;
    kdata::DataSource *DS_ProdutoFinanceiro = nullptr;
    kdata::UpdateSql *Upd_BancoProdutoFinanceiro = nullptr;
    kui::GridTableView *cxGrid1DBTableView1 = nullptr;
    kui::SpeedButton *SpeedButton2 = nullptr, *SpeedButton4 = nullptr;

    // The bank code of the bank row as a number (0 while it has none).
    qlonglong CodigoBanco() const;

protected:
    void FormCreate() override;
    void FormDestroy();
    void FormShow() override;
    void FormActivate() override;
    void Retranslate() override;

    void DBEdit1Exit();
    void edtCodigoISPBChange();
    bool edtCodigoISPBKeyPress(QKeyEvent *e);

    void b_valorClick();
    void b_extenso1Click();
    void b_extenso2Click();
    void b_nominalClick();
    void b_cidadeClick();
    void b_anoClick();
    void btVencimentoClick();
    void b_visualizaChequeClick();
    void b_testaExtratoClick();

    void bt_AdicionaTpCodBarClick();
    void bt_ModificaTpCodBarClick();
    void bt_ExcluirTpCodBarClick();
    void b_copiaTpCodBarClick();
    void Adiciona2Click();
    void Modifica2Click();
    void Exclui2Click();
    void Cpia1Click();
    void DBGrid1DblClick();
    void DBGrid1TitleClik(int column);
    void DBGrid1DrawColumnCell(const kui::CellInfo &cell, kui::CellStyle &style);

    void b_adicionaClick();
    void b_modificaClick();
    void b_excluiClick();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();
    void DBGrid3DblClick();
    void DBGrid3TitleClick(int column);

    void SpeedButton2Click();
    void SpeedButton4Click();
    void Q_ProdutoFinanceiroAfterInsert(kdata::Query &q);
    void Q_ProdutoFinanceiroAfterPost(kdata::Query &q);
    void Q_ProdutoFinanceiroAfterDelete(kdata::Query &q);

    // Where the barcode-type editor (TF_TipoCodBar) and the statement-history
    // editor (TF_Banco_Detalhe_Extrato_Bancario) are called; the bank row
    // already exists in the database when these run.
    enum class Operacao { Novo, Altera, Exclui };
    virtual void ChamaEditorTipoCodBar(Operacao op);
    virtual void ExcluiTipoCodBar();
    virtual void CopiaTipoCodBar();
    virtual void ChamaEditorExtrato(Operacao op);

private:
    class TF_TipoCodBar *editorTipoCodBar_ = nullptr;
    class TF_Banco_Detalhe_Extrato_Bancario *editorExtrato_ = nullptr;
    QString textoNovoMapeamento_;   // a statement line's text for the next new mapping
    // The code as it stood before the user typed into its edit; the exit rule
    // runs only for a code typed and changed (a focus passed on by a hidden tab
    // page must not reload the name and page).
    bool codigoDigitado_ = false;
    QVariant codigoAntes_;
    bool TemBoletoHomologado(qlonglong codigoBanco);
    void HabilitaEdicaoBanco(bool habilita);
    bool bloqueado_ = false;
    // A view-only run shows every field read-only; the tester, which changes nothing, stays at hand.
    void AparenciaConsulta(bool consulta);
    // Saves a new or changed bank before a sub-register acts and puts the
    // row back into edit state.
    void GravaBancoAntes();
    // A sub-register button acts only while it is enabled and not hidden.
    static bool Ativo(const kui::SpeedButton *b);
    template <class Dialogo> void AbreDialogoCheque();
    void ReabreSubCadastros();
    // The window is built part by part: the header, then each tab.
    void build();
    void buildCabecalho(QVBoxLayout *root);
    void buildPagamentoEletronico(QWidget *tab);
    void buildCheque(QWidget *tab);
    void buildTipoCodBar(QWidget *tab);
    void buildExtrato(QWidget *tab);
    void buildProdutoFinanceiro(QWidget *tab);
    kui::DBEdit *novoEdit(QWidget *parent, const QString &name, const QString &field, int maxLen = 0,
                          kui::CharCase cc = kui::CharCase::Normal);
    kui::SpeedButton *novoBotao(QWidget *parent, const QString &name);
    kui::MenuItem *novoItemMenu(kui::PopupMenu *m, const QString &name, const QString &shortCut);
};

}   // namespace kuvra
