#pragma once
// The host's import of a custody return file: the return headers and the items
// of the current one (what the plug-in's reader fills), the import in one
// transaction, and the list and detail windows the clerk imports from.

#include "iface/custody_iface.h"
#include "platform/data/dataset.h"
#include "suite/plugin.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kui {
class DBGrid;
}

namespace suite {

class CustodyProgress;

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
    void newHeader(qlonglong sequencialConta, const QString &path, const QDateTime &when, const QString &user);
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
    kui::DBGrid *DBGrid_Itens;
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
    kui::DBGrid *DBGrid_Retornos;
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

}   // namespace suite
