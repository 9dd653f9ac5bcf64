#pragma once
// The host's remittance of a custody batch: the batches and the checks of the
// current one (what the plug-in's writer reads), the sending in one
// transaction, and the window the clerk sends from.

#include "iface/custody_iface.h"
#include "platform/data/dataset.h"
#include "suite/plugin.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;

namespace kui {
class DBGrid;
}

namespace suite {

class CustodyProgress;
class TF_ConfereLoteCustodia;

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
    kui::DBGrid *DBGrid_Lotes;
    kui::DBGrid *DBGrid_Cheques;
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
    bool selecting_ = false;   // the window itself chooses the row: the checks are read once after
};

}   // namespace suite
