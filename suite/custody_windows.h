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
class QProgressDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace suite {

class TF_ConfereLoteCustodia;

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
    "               AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE), 0) VALOR_TOTAL,\n"
    "       (SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI\n"
    "         WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE) QTDE_CHEQUES\n"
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
    "       AG.CODIGO_AGENCIA, AG.NOME AGENCIA, BA.CODIGO_BANCO, BA.NOME BANCO,\n"
    "       (SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI\n"
    "         WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = R.ID_CUSTODIA_CHEQUE_RETORNO) QTDE_ITENS,\n"
    "       NVL((SELECT SUM(CP.VALOR)\n"
    "              FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI,\n"
    "                   KUVRA_FIN.CHEQUE_PRE CP\n"
    "             WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = R.ID_CUSTODIA_CHEQUE_RETORNO\n"
    "               AND CI.ID_CUSTODIA_CHEQUE_ITEM = RI.ID_CUSTODIA_CHEQUE_ITEM\n"
    "               AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE), 0) VALOR_TOTAL\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO R, KUVRA_FIN.CONTA_CORRENTE CC,\n"
    "       KUVRA_FIN.AGENCIA AG, KUVRA_FIN.BANCO BA\n"
    " WHERE CC.SEQUENCIAL_CONTA_CORRENTE = R.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    " ORDER BY R.ID_CUSTODIA_CHEQUE_RETORNO DESC";

// The checks of a batch as the clerk reads them (the file's own columns are
// in the statement above).
inline const char *const kSqlChequesGrade =
    "SELECT /*PRG# 8802*/ CI.ID_CUSTODIA_CHEQUE_ITEM, EM.NOME EMITENTE, EM.CGC, EM.TIPO_PESSOA,\n"
    "       CP.CODIGO_BANCO, CP.CODIGO_AGENCIA, CP.NUMERO_CONTA, CP.NUMERO_CHEQUE, CP.DATA,\n"
    "       CP.VENCIMENTO, CP.VALOR, CP.CODIGO_BARRA\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP, KUVRA_FIN.CLIENTE EM\n"
    " WHERE CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND EM.CODIGO_CLIENTE(+) = CP.CODIGO_CLIENTE_EMITENTE\n"
    "   AND CI.ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE\n"
    " ORDER BY CI.ID_CUSTODIA_CHEQUE_ITEM";

// An item stored by an import is a check the bank took into custody: "Ok",
// unless its custody item was marked rejected since.
inline const char *const kSqlItensRetorno =
    "SELECT /*PRG #8804*/ RI.ID_CUSTODIA_RETORNO_ITEM, RI.ID_CUSTODIA_CHEQUE_RETORNO,\n"
    "       RI.ID_CUSTODIA_CHEQUE_ITEM,\n"
    "       DECODE(CI.RETORNO, 'R', 'Rejeitado', DECODE(CI.ID_CUSTODIA_CHEQUE_ITEM, NULL, NULL, 'Ok')) STATUS,\n"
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


// Texts the windows and the commands share.
namespace custody_text {
// "1 cheque", "7 cheques".
QString cheques(qlonglong n);
// "R$ 10.742,10".
QString reais(double valor);
// "12.345.678/0001-99" or "12.ABC.345/01DE-35" for a company ('J'), "123.456.789-01" for a
// person; other texts as they are.
QString cnpjCpf(const QString &digits, const QString &tipoPessoa);
// The file name without its folder, for '/' and '\' alike.
QString fileNameOnly(const QString &path);
}  // namespace custody_text

// Progress of a long custody job past kProgressoMinimo items: a dialog modal to
// the window, or without a window in batch mode a line on standard error when
// it is a terminal (scripts reading it get nothing extra). One per job.
class CustodyProgress {
public:
    static constexpr qint64 kProgressoMinimo = 300;

    // label: "%1 de %2 cheques gravados"; cancellable: the dialog has "Cancelar".
    CustodyProgress(QWidget *window, QString label, bool cancellable);
    ~CustodyProgress();
    CustodyProgress(const CustodyProgress &) = delete;
    CustodyProgress &operator=(const CustodyProgress &) = delete;

    // False once the user cancelled.
    bool update(qint64 done, qint64 total);

private:
    QWidget *window_;
    QString label_;
    bool cancellable_;
    bool cancelled_ = false;
    bool lineShown_ = false;
    QProgressDialog *dialog_ = nullptr;
};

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
    bool progresso(qint64 feito, qint64 total) override;

    // 'P' pending or 'E' sent.
    void openBatches(const QString &situacao);
    bool locate(qlonglong idLote);
    // The batch of the current row; 0 when there is none.
    qlonglong currentBatch();
    // The checks of the current batch.
    void openChecks();

    // How a batch stands in the database now, not as the list read it.
    struct Lote {
        bool existe = false;
        bool enviado = false;
        QDateTime dataEnvio;
        QString usuarioEnvio;
        int cheques = 0;
        double total = 0;
    };
    static Lote readBatch(qlonglong idLote);
    // "O lote 1 já foi enviado em 16/11/2026 às 10:15:30 por MARIANA."
    static QString alreadySentText(qlonglong idLote, const Lote &lote);

    // A batch found already sent once it was held for this sending.
    class AlreadySent : public kdata::DataError {
    public:
        AlreadySent(qlonglong idLote, const Lote &l) : kdata::DataError(alreadySentText(idLote, l)), lote(l) {}
        Lote lote;
    };

    // Sends the current batch in one transaction: the batch row is held first
    // (another user sending it waits), read again, the file written through the
    // plug-in, the sending recorded, then committed. A batch already sent is
    // refused (AlreadySent, nothing written) unless resend is given. Failures
    // propagate (a refusal of the writer as kdata::Abort, after its message) and
    // leave the batch as it was, without a file: one written before the sending
    // failed to be recorded is removed again.
    void send(const Plugin &plugin, const QString &path, const QDateTime &when, const QString &user,
              bool resend = false);

private:
    QString target_;
    CustodyProgress *progress_ = nullptr;   // while a file is written
    kdata::Query mainTable_;
    kdata::Query cheques_;
    kdata::UpdateSql upd_;
};

class TF_RemessaCustodiaCheque : public QDialog, public RemessaCustodia {
    Q_OBJECT
public:
    TF_RemessaCustodiaCheque(const Plugin &plugin, QWidget *parent = nullptr);

    // The save dialog, given the proposed path; replaceable so that a test can answer it.
    std::function<QString(QWidget *, const QString &proposta)> askFileName;
    // CUSTODIA_AAAAMMDD.txt (within the bank's 21 characters) in the last folder used.
    QString proposedPath(const QDateTime &when) const;

    QRadioButton *RB_Pendentes;
    QRadioButton *RB_Enviados;
    QTableWidget *DBGrid_Lotes;
    QTableWidget *DBGrid_Cheques;
    QLabel *L_TotalCheques;
    QPushButton *B_Enviar;
    QPushButton *B_Conferir;
    QPushButton *B_Sair;
    // Runs the dialog of a batch's problems modally and gives its result;
    // replaceable so that a test can drive it.
    std::function<int(TF_ConfereLoteCustodia &)> runProblems;

    // Reopens the list on the batch keep (0: the first row). When keep is gone
    // and tell is set, nothing stays selected and the user is told.
    void refresh(qlonglong keep = 0, bool tell = false);
    // The batch whose row the user sees selected; 0 when none.
    qlonglong selectedBatch() const;

private:
    // The question before a sending, with the batch as it stands.
    bool confirmSend(qlonglong id, const Lote &lote);
    // The question before an existing file is replaced, saying which batch it holds.
    bool confirmReplace(const QString &path, qlonglong id);
    void selectRow(int row);
    void showChecks();
    void B_EnviarClick();
    void B_ConferirClick();
    const Plugin &plugin_;
    kdata::Query grade_;
};

// ------------------------------------------------------------ return
// The return headers and the items of the current one; what the reader reads.
class RetornoCustodia : public kuvra::RetornoCustodiaWindow {
public:
    RetornoCustodia();
    ~RetornoCustodia() override;

    kdata::Query *MainTable() override { return &mainTable_; }
    kdata::Query *Q_RetornoCustodia() override { return &itens_; }
    bool progresso(qint64 feito, qint64 total) override;

    void openReturns();
    bool locate(qlonglong idRetorno);
    void openItems();   // of the current header row
    // A new header row in insert state, for the account (its agency and number
    // looked up) and the file. Throws a clear error for an unknown account.
    void newHeader(qlonglong sequencialConta, const QString &path, const QDateTime &when,
                   const QString &user);
    // Sets the account of the header row being edited.
    void setAccount(qlonglong sequencialConta);
    // True while the current header row is new: not yet stored by a successful import.
    bool headerIsNew() const;
    // Stores the new header row and the items of its file in one transaction,
    // committed only when the whole file passed; returns the number of items of
    // the file. A header already stored is refused: each file has its own. On
    // failure everything is rolled back, the header row stays in edit state and
    // the failure propagates.
    int process(const Plugin &plugin, kuvra::RetornoCustodiaWindow *window = nullptr);
    int itemCount();

private:
    CustodyProgress *progress_ = nullptr;   // while a file is imported
    kdata::Query mainTable_;
    kdata::Query itens_;
    kdata::UpdateSql updMain_;
    kdata::UpdateSql updItens_;
};

class TF_RetornoCustodiaChequeDetalhe : public QDialog, public kuvra::RetornoCustodiaWindow {
    Q_OBJECT
public:
    // readOnly: a return already stored, shown as it is.
    TF_RetornoCustodiaChequeDetalhe(RetornoCustodia &data, const Plugin &plugin, QWidget *parent = nullptr,
                                    bool readOnly = false);

    kdata::Query *MainTable() override { return data_.MainTable(); }
    kdata::Query *Q_RetornoCustodia() override { return data_.Q_RetornoCustodia(); }
    bool progresso(qint64 feito, qint64 total) override { return data_.progresso(feito, total); }

    std::function<QString(QWidget *)> askFileName;

    QComboBox *DBLookup_Conta;
    QLineEdit *DBEdit_NomeArquivo;
    QPushButton *B_Arquivo;
    QPushButton *B_ProcessarRetorno;
    QPushButton *B_Sair;
    QTableWidget *DBGrid_Itens;
    QLabel *L_TotalItens;

    void showItems();
    bool isReadOnly() const { return readOnly_; }
    // Asks before dropping a chosen file that was not processed.
    void reject() override;

private:
    void setReadOnly();
    void B_ProcessarRetornoClick();
    // The line of the file whose magnetic line names more than one check; 0 when none.
    int lineOfRepeatedCheck(const QString &path, QString *cheque) const;
    RetornoCustodia &data_;
    const Plugin &plugin_;
    bool readOnly_ = false;
};

class TF_RetornoCustodiaCheque : public QDialog {
    Q_OBJECT
public:
    TF_RetornoCustodiaCheque(const Plugin &plugin, QWidget *parent = nullptr);

    RetornoCustodia data;
    QTableWidget *DBGrid_Retornos;
    QPushButton *B_Novo;
    QPushButton *B_Visualiza;
    QPushButton *B_Sair;
    // Replaces the modal run of the detail window (tests drive it instead).
    std::function<void(TF_RetornoCustodiaChequeDetalhe &)> beforeShowDetail;

    // Reopens the list on the return keep (0: the first row).
    void refresh(qlonglong keep = 0);
    qlonglong selectedReturn() const;

private:
    void B_NovoClick();
    void B_VisualizaClick();
    const Plugin &plugin_;
};

// One window of each kind at a time: a second call brings the open one forward.
TF_RemessaCustodiaCheque *openRemessaCustodia(const Plugin &plugin, QWidget *parent);
TF_RetornoCustodiaCheque *openRetornoCustodia(const Plugin &plugin, QWidget *parent);

// Server time and user of the host's session.
QDateTime hostServerTime();
QString hostUser();

}  // namespace suite
