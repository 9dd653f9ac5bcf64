#pragma once
// The host's check custody windows: sending the remittance file of a batch and
// importing the bank's return file. The queries run on the host's connection
// (alias "Kuvra_Host"); the files themselves are written and read by the plug-in.

#include "host/custody_iface.h"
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

// ------------------------------------------------------------ remittance
// The batches and the checks of the current batch; what the writer reads.
class RemessaCustodia : public kuvra::RemessaCustodiaWindow {
public:
    RemessaCustodia();
    ~RemessaCustodia() override;

    QString targetFilePath() const override { return target_; }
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
