#pragma once
// The host's check custody windows: sending the remittance file of a batch and
// importing the bank's return file. The queries run on the host's connection
// (alias "Kuvra_Host"); the files themselves are written and read by the plug-in.

#include "iface/custody_iface.h"
#include "platform/data/dataset.h"
#include "suite/plugin.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace suite {

inline const char *const kHostAlias = "Kuvra_Host";

// The statements of the host's custody queries.
namespace custody_sql {
inline const char *const kSqlLotes =
    "SELECT /*PRG# 8802*/ CH.ID_CUSTODIA_CHEQUE, CH.DATA, CH.SEQUENCIAL_CONTA_CORRENTE, CH.SITUACAO,\n"
    "       CH.ARQUIVO, CH.DATA_ENVIO, CH.USUARIO_ENVIO, AG.CODIGO_BANCO, AG.CODIGO_AGENCIA,\n"
    "       CC.NUMERO_CONTA, CC.NOME CONTA, CC.REMESSA_CUSTODIA_CHEQUE, EM.RAZAO_SOCIAL EMPRESA,\n"
    "       NVL((SELECT SUM(CP.VALOR)\n"
    "              FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP\n"
    "             WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "               AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE), 0) VALOR_TOTAL\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH, KUVRA_FIS.EMPRESA EM, KUVRA_FIN.BANCO BA,\n"
    "       KUVRA_FIN.AGENCIA AG, KUVRA_FIN.CONTA_CORRENTE CC\n"
    " WHERE EM.CODIGO_EMPRESA = CH.CODIGO_EMPRESA\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = CH.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND CC.ATIVA = 'S'\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    "   AND CH.SITUACAO = :SITUACAO\n"
    " ORDER BY CH.DATA DESC, CH.ID_CUSTODIA_CHEQUE DESC";

inline const char *const kSqlChequesLote =
    "SELECT /*PRG# 8802*/ CC.CODIGO_EMPRESA_CUSTODIA, CC.NUMERO_CONTA, CC.DIGITO,\n"
    "       CC.CODIGO_FILIAL_CUSTODIA, AG.CODIGO_AGENCIA, CP.CODIGO_BARRA,\n"
    "       TRIM(TO_CHAR(CP.VALOR, 'FM00000000000V00')) VALOR_CHEQUE, CP.DATA, CP.VENCIMENTO,\n"
    "       CP.CODIGO_CLIENTE_EMITENTE, EM.CGC, EM.TIPO_PESSOA, CH.ID_CUSTODIA_CHEQUE,\n"
    "       CI.ID_CUSTODIA_CHEQUE_ITEM, ROWNUM + 1 SEQUENCIAL_LINHA,\n"
    "       COUNT(1) OVER() + 2 TOTAL_LINHAS, COUNT(1) OVER() QTDE_REGISTROS,\n"
    "       TRIM(TO_CHAR(SUM(CP.VALOR) OVER(), 'FM00000000000V00')) VALOR_TOTAL\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI,\n"
    "       KUVRA_FIN.CHEQUE_PRE CP, KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG,\n"
    "       KUVRA_FIN.CLIENTE EM\n"
    " WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "   AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = CH.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND EM.CODIGO_CLIENTE(+) = CP.CODIGO_CLIENTE_EMITENTE\n"
    "   AND CH.ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE";

inline const char *const kSqlRetornos =
    "SELECT /*PRG #8804*/ R.ID_CUSTODIA_CHEQUE_RETORNO, R.SEQUENCIAL_CONTA_CORRENTE, R.DATA,\n"
    "       R.USUARIO, R.CODIGO_EMPRESA, R.NOME_ARQUIVO, CC.NUMERO_CONTA, CC.NOME CONTA,\n"
    "       AG.CODIGO_AGENCIA, AG.NOME AGENCIA, BA.CODIGO_BANCO, BA.NOME BANCO\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO R, KUVRA_FIN.CONTA_CORRENTE CC,\n"
    "       KUVRA_FIN.AGENCIA AG, KUVRA_FIN.BANCO BA\n"
    " WHERE CC.SEQUENCIAL_CONTA_CORRENTE = R.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    " ORDER BY R.ID_CUSTODIA_CHEQUE_RETORNO DESC";

inline const char *const kSqlItensRetorno =
    "SELECT /*PRG #8804*/ RI.ID_CUSTODIA_RETORNO_ITEM, RI.ID_CUSTODIA_CHEQUE_RETORNO,\n"
    "       RI.ID_CUSTODIA_CHEQUE_ITEM,\n"
    "       DECODE(CI.RETORNO, 'O', 'Ok', 'R', 'Rejeitado', NULL) STATUS,\n"
    "       CP.CODIGO_BANCO, CP.CODIGO_AGENCIA, CP.NUMERO_CONTA, CP.NUMERO_CHEQUE, CP.VALOR,\n"
    "       CP.VENCIMENTO\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI,\n"
    "       KUVRA_FIN.CHEQUE_PRE CP\n"
    " WHERE CI.ID_CUSTODIA_CHEQUE_ITEM(+) = RI.ID_CUSTODIA_CHEQUE_ITEM\n"
    "   AND CP.SEQUENCIAL_CHEQUE_PRE(+) = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND RI.ID_CUSTODIA_CHEQUE_RETORNO = :ID_CUSTODIA_CHEQUE_RETORNO\n"
    " ORDER BY RI.ID_CUSTODIA_RETORNO_ITEM";
}  // namespace custody_sql
using namespace custody_sql;

// ------------------------------------------------------------ remittance
// The batches and the checks of the current batch; what the writer reads.
class RemessaCustodia : public kuvra::RemessaCustodiaWindow {
public:
    RemessaCustodia();
    ~RemessaCustodia() override;

    QString targetFilePath() const override { return target_; }
    void setTargetFilePath(const QString &path) { target_ = path; }
    kdata::Query *Q_MainTable() override { return &mainTable_; }
    kdata::Query *Q_RemessaChequesCustodia() override { return &cheques_; }

    // 'P' pending or 'E' sent.
    void openBatches(const QString &situacao);
    bool locate(qlonglong idLote);
    // The checks of the current batch.
    void openChecks();
    // Writes the file of the current batch through the plug-in and, only when it
    // was written, records the sending and commits. Failures propagate (a refusal
    // as kdata::Abort, after its message) and leave the batch as it was.
    void send(const Plugin &plugin, const QString &path, const QDateTime &when, const QString &user);

private:
    QString target_;
    kdata::Query mainTable_;
    kdata::Query cheques_;
    kdata::UpdateSql upd_;
};

class TF_RemessaCustodiaCheque : public QDialog, public RemessaCustodia {
    Q_OBJECT
public:
    TF_RemessaCustodiaCheque(const Plugin &plugin, QWidget *parent = nullptr);

    // The save dialog; replaceable so that a test can answer it.
    std::function<QString(QWidget *)> askFileName;

    QRadioButton *RB_Pendentes;
    QRadioButton *RB_Enviados;
    QTableWidget *DBGrid_Lotes;
    QTableWidget *DBGrid_Cheques;
    QPushButton *B_Enviar;
    QPushButton *B_Sair;

    void refresh();

private:
    void showChecks();
    void B_EnviarClick();
    const Plugin &plugin_;
};

// ------------------------------------------------------------ return
// The return headers and the items of the current one; what the reader reads.
class RetornoCustodia : public kuvra::RetornoCustodiaWindow {
public:
    RetornoCustodia();
    ~RetornoCustodia() override;

    kdata::Query *MainTable() override { return &mainTable_; }
    kdata::Query *Q_RetornoCustodia() override { return &itens_; }

    void openReturns();
    void openItems();   // of the current header row
    // A new header row in insert state, for the account (its agency and number
    // looked up) and the file. Throws a clear error for an unknown account.
    void newHeader(qlonglong sequencialConta, const QString &path, const QDateTime &when,
                   const QString &user);
    // Sets the account of the header row being edited.
    void setAccount(qlonglong sequencialConta);
    // Stores the header row and the imported items in one transaction, committed
    // only when the whole file passed. On failure everything is rolled back, the
    // header row stays in edit state and the failure propagates.
    void process(const Plugin &plugin, kuvra::RetornoCustodiaWindow *window = nullptr);
    int itemCount();

private:
    kdata::Query mainTable_;
    kdata::Query itens_;
    kdata::UpdateSql updMain_;
    kdata::UpdateSql updItens_;
};

class TF_RetornoCustodiaChequeDetalhe : public QDialog, public kuvra::RetornoCustodiaWindow {
    Q_OBJECT
public:
    TF_RetornoCustodiaChequeDetalhe(RetornoCustodia &data, const Plugin &plugin, QWidget *parent = nullptr);

    kdata::Query *MainTable() override { return data_.MainTable(); }
    kdata::Query *Q_RetornoCustodia() override { return data_.Q_RetornoCustodia(); }

    std::function<QString(QWidget *)> askFileName;

    QComboBox *DBLookup_Conta;
    QLineEdit *DBEdit_NomeArquivo;
    QPushButton *B_Arquivo;
    QPushButton *B_ProcessarRetorno;
    QPushButton *B_Sair;
    QTableWidget *DBGrid_Itens;

    void showItems();

private:
    void B_ProcessarRetornoClick();
    RetornoCustodia &data_;
    const Plugin &plugin_;
};

class TF_RetornoCustodiaCheque : public QDialog {
    Q_OBJECT
public:
    TF_RetornoCustodiaCheque(const Plugin &plugin, QWidget *parent = nullptr);

    RetornoCustodia data;
    QTableWidget *DBGrid_Retornos;
    QPushButton *B_Novo;
    QPushButton *B_Sair;
    // Opens the detail window on a new header row (modal).
    std::function<void(TF_RetornoCustodiaChequeDetalhe &)> beforeShowDetail;

    void refresh();

private:
    void B_NovoClick();
    const Plugin &plugin_;
};

// Server time and user of the host's session.
QDateTime hostServerTime();
QString hostUser();

}  // namespace suite
