/*
 * Writes the checks of one custody batch to a remittance file and records the sending in the
 * database, from a dialog where the clerk picks the batch. The dialog derives from the data class,
 * so its grid, the sending and the plug-in's writer share the cursor of the batch query. A click
 * on Enviar leads from the selected row through a fresh read of the batch, the check for problems
 * and the questions to send(). send() works on the current row, so locate() has to succeed before
 * it. File and database record are kept in step: when the recording fails, the new file is taken
 * away or the earlier one put back, unless the server cannot say what happened.
 */
#include "suite/custody_remessa.h"

#include "iface/custody_texts.h"
#include "iface/erro_sessao.h"
#include "platform/data/bulk.h"
#include "platform/data/transaction.h"
#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/msgbox.h"
#include "routines/confere_lote.h"
#include "suite/confere_lote_window.h"
#include "suite/custody_format.h"
#include "suite/custody_grid.h"
#include "suite/custody_host.h"
#include "suite/custody_progress.h"
#include "suite/custody_sql.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>

#include <unistd.h>

namespace suite {

using namespace custody_host;
using kuvra::conexaoPerdida;

namespace {

// Where the last remittance file was saved (the next save dialog starts there).
const char *const kSettingsOrg = "Kuvra";
const char *const kSettingsApp = "kuvra-host";
// Holds a folder, not a file name: B_EnviarClick() stores the absolute folder of the chosen path
// and proposedPath() reads it back.
const char *const kPastaRemessa = "custodia/pastaRemessa";

}   // namespace

// ------------------------------------------------------------ RemessaCustodia
RemessaCustodia::RemessaCustodia()
{
    prepare(mainTable_, kSqlLotes);
    prepare(cheques_, kSqlChequesLote);
    // Written to the file in one pass: the rows behind go as it moves on.
    kdata::setUniDirectional(cheques_, true);
    // Only the three columns of the sending are written, and the row is found by the old value of
    // its key. A change to another field of the list would not reach the table through this
    // statement.
    upd_.modifySql = QStringList{
        QStringLiteral("UPDATE /*PRG# 8802*/ KUVRA_FIN.CUSTODIA_CHEQUE"),
        QStringLiteral("   SET USUARIO_ENVIO = :USUARIO_ENVIO, DATA_ENVIO = :DATA_ENVIO, SITUACAO = :SITUACAO"),
        QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE = :OLD_ID_CUSTODIA_CHEQUE")};
    // With cached updates, post() keeps the change in memory and applyUpdates() runs the statement
    // above. That lets send() place the write inside its transaction and take the row back with
    // cancelUpdates() when the transaction fails.
    mainTable_.cachedUpdates = true;
    mainTable_.updateObject = &upd_;
}

RemessaCustodia::~RemessaCustodia() = default;

// The query is closed before the parameter is set, so that open() runs it again for the new
// status. The list is a snapshot from then on, which is why decisions about a batch use
// readBatch() instead.
void RemessaCustodia::openBatches(const QString &situacao)
{
    mainTable_.close();
    mainTable_.paramByName(QStringLiteral("SITUACAO")).setAsString(situacao);
    mainTable_.open();
}

// Gives false both when the list is closed and when the batch is not in it; callers treat the two
// alike and reload the list.
bool RemessaCustodia::locate(qlonglong idLote)
{
    if (!mainTable_.active())
        return false;
    // Looked for without moving: a grid on the list follows only the batch found.
    int at = 0;
    {
        const kui::SilentCursor walk(&mainTable_);
        // The step of the loop still runs after a match: found on row 3, the cursor goes on to row
        // 4 before the test of at ends the walk. The row number is therefore saved and moved to
        // afterwards.
        for (mainTable_.first(); !mainTable_.eof() && at == 0; mainTable_.next())
            if (mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asInteger() == idLote)
                at = mainTable_.recNo();
    }
    if (at == 0)
        return false;
    mainTable_.moveTo(at);
    return true;
}

qlonglong RemessaCustodia::currentBatch()
{
    // A cursor beyond the last row has no batch either. Zero stands for "none", and send() turns
    // it into an error.
    if (!mainTable_.active() || mainTable_.isEmpty() || mainTable_.eof())
        return 0;
    return mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asInteger();
}

void RemessaCustodia::openChecks()
{
    // Closed before the tests below, so that without a current batch the checks of the previous
    // one do not stay open for the writer.
    cheques_.close();
    if (!mainTable_.active() || mainTable_.isEmpty())
        return;
    // The key passes through a double, which holds whole numbers exactly up to 2 to the 53rd
    // power.
    cheques_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE"))
        .setAsFloat(mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asFloat());
    cheques_.open();
}

// Runs its own statement on the host session, apart from the list's query, so it neither moves the
// cursor nor depends on what the list has loaded. A batch that is gone comes back with existe
// false and the other members at their defaults.
RemessaCustodia::Lote RemessaCustodia::readBatch(qlonglong idLote)
{
    Lote l;
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlLote));
    st->bind(QStringLiteral("ID"), idLote);
    if (!st->step())
        return l;
    l.existe = true;
    // The columns are taken by position: status, date, user, number of checks, total. The SELECT
    // has to keep this order. A status other than E, an empty one included, counts as not sent.
    l.enviado = st->value(0).toString() == QLatin1String("E");
    l.dataEnvio = st->value(1).toDateTime();
    l.usuarioEnvio = st->value(2).toString();
    l.cheques = st->value(3).toInt();
    l.total = st->value(4).toDouble();
    return l;
}

QString RemessaCustodia::alreadySentText(qlonglong idLote, const Lote &lote)
{
    // Date and user are added only when recorded, so batch 7 with neither reads "O lote 7 já foi
    // enviado."
    QString t = QStringLiteral("O lote %1 já foi enviado").arg(idLote);
    if (lote.dataEnvio.isValid())
        t += QStringLiteral(" em %1 às %2")
                 .arg(lote.dataEnvio.toString(QStringLiteral("dd/MM/yyyy")),
                      lote.dataEnvio.toString(QStringLiteral("HH:mm:ss")));
    if (!lote.usuarioEnvio.isEmpty())
        t += QStringLiteral(" por %1").arg(lote.usuarioEnvio);
    return t + QLatin1Char('.');
}

// Works in three stages: refusals that need no lock, the locked part up to the commit, and the
// catch block. The latter decides from written, committed and registro whether the new file stays,
// goes, or gives way to the earlier one.
void RemessaCustodia::send(const Plugin &plugin, const QString &path, const QDateTime &when, const QString &user,
                           bool resend)
{
    const qlonglong id = currentBatch();
    if (id == 0)
        throw kdata::DataError(QStringLiteral("Nenhum lote selecionado"));
    kdata::Database &db = hostDb();
    // Set before the plug-in is called, because the writer gets its path through targetFilePath()
    // and not as an argument.
    target_ = path;
    // The writer's own refusals, made before the batch is held: a box left open
    // must not keep other users waiting.
    const QString nome = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The name is tested first, so a bad one costs no query. A batch that does not exist passes
    // here and is refused below, when no row can be held.
    const char *recusa = nullptr;
    if (!kuvra::nomeArquivoRemessaValido(nome))
        recusa = kuvra::custody_msg::kNomeArquivo;
    else if (const Lote antes = readBatch(id); antes.existe && antes.cheques == 0)
        recusa = kuvra::custody_msg::kLoteVazio;
    if (recusa) {
        kui::messageBox(QString::fromUtf8(recusa), kui::MsgKind::Error, kui::mbOK);
        // The user has seen the message already; the exception keeps the caller from taking the
        // refusal for a finished sending.
        throw kdata::Abort();
    }
    // These two flags tell the failures apart: before the file is complete, with a complete file
    // that is not recorded, and after the commit, when nothing may be undone any more.
    bool written = false, committed = false;
    // The file at the target before this sending: kept under a second name (a link,
    // no copy) until the sending is recorded, and put back when it is not.
    const QString previous =
        QFileInfo(path).dir().filePath(QStringLiteral(".%1.anterior").arg(QFileInfo(path).fileName()));
    // For CUSTODIA_20261116.txt the second name is .CUSTODIA_20261116.txt.anterior. A leftover of
    // that name has to go first: neither link() nor QFile::copy() replaces an existing file.
    QFile::remove(previous);
    // True only when the second name really exists, so the code below puts back nothing it does
    // not have. A link shares its content with the target: it keeps the old file only as long as
    // the target is replaced by a rename and not written in place. The copy serves file systems
    // that refuse links.
    const bool hadPrevious = QFileInfo(path).isFile()
        && (::link(QFile::encodeName(path).constData(), QFile::encodeName(previous).constData()) == 0
            || QFile::copy(path, previous));
    // Runs on success and on every exception. After the old file has been renamed back there is
    // nothing left under the second name and the removal does nothing.
    const auto dropPrevious = qScopeGuard([&] {
        if (hadPrevious)
            QFile::remove(previous);
    });
    kdata::Transaction transacao(db, kdata::Transaction::Ends::Own);
    // Kept for the catch block, which asks the server about a lost COMMIT only when the
    // transaction was started here.
    const bool ownTransaction = transacao.started();
    try {
        // Held until the commit: a second sender waits here and then reads the
        // batch as this sending left it.
        if (db.session()->execute(QString::fromUtf8(kSqlPrendeLote), {{QStringLiteral("ID"), id}}) == 0)
            throw kdata::DataError(QStringLiteral("Lote de custódia %1 não encontrado").arg(id));
        // An AlreadySent thrown from here finds written still false, so the catch block rolls
        // back, which frees the batch, and rethrows it with its type. B_EnviarClick() depends on
        // that type to ask again.
        const Lote lote = readBatch(id);
        // A second sending would overwrite the record of the first one.
        if (lote.enviado && !resend)
            throw AlreadySent(id, lote);
        // The query runs forward only, so every attempt needs it opened anew; a resend after
        // AlreadySent could not start again from rows already passed.
        openChecks();
        // The row stays in edit state while the writer runs and is posted only when the file is
        // complete. A writer that fails is thus undone with cancel().
        mainTable_.edit();
        mainTable_.fieldByName(QStringLiteral("DATA_ENVIO")).setValue(when);
        mainTable_.fieldByName(QStringLiteral("USUARIO_ENVIO")).setValue(user);
        mainTable_.fieldByName(QStringLiteral("SITUACAO")).setValue(QStringLiteral("E"));
        kuvra::RemessaCustodiaWindow *self = this;
        {
            // The cast finds the dialog when this object is one and gives null when the data class
            // is used without a window.
            CustodyProgress progress(dynamic_cast<QWidget *>(self),
                                     QStringLiteral("%1 de %2 cheques gravados no arquivo de remessa"), false);
            progress_ = &progress;
            // Declared after the progress box, so it runs before the box is destroyed, also when
            // the writer throws; progresso() then never meets a dangling pointer.
            const auto done = qScopeGuard([this] { progress_ = nullptr; });
            plugin.ex_remessa_custodia_cheque_bradesco(&self);
        }
        // From here a complete file lies at the target, and a failure has to deal with it as well
        // as with the row.
        written = true;
        // The order matters: the statement runs inside the transaction, and the cached change is
        // accepted only after the commit. Accepted earlier, it could no longer be taken back from
        // the list by cancelUpdates().
        mainTable_.post();
        mainTable_.applyUpdates();
        transacao.commit();
        committed = true;
        mainTable_.commitUpdates();
    } catch (...) {
        // The sending is already stored, so the error goes on without a rollback and the file
        // stays beside its record.
        if (committed)
            throw;
        QString raw = textOf(std::current_exception());
        transacao.rollback();
        // A lost connection may have taken only the answer of the COMMIT: the
        // server tells whether this sending was recorded.
        Registro registro = Registro::Nao;
        // Asked only when the file was complete, the transaction was started here and the text
        // speaks of a lost connection. Any other failure leaves registro at Nao.
        if (written && ownTransaction && conexaoPerdida(raw))
            registro = perguntaAoServidor([&] {
                const Lote agora = readBatch(id);
                // User and time are compared as well as the status, so an earlier sending of a
                // batch being resent is not taken for this one. Whole seconds are compared:
                // 10:15:30.400 here matches a stored 10:15:30.
                return agora.enviado && agora.usuarioEnvio == user
                    && agora.dataEnvio.toSecsSinceEpoch() == when.toSecsSinceEpoch();
            });
        // The COMMIT had arrived and only its answer was lost. This ends as a success: the list
        // accepts the change and the new file stays.
        if (registro == Registro::Sim) {
            mainTable_.commitUpdates();
            return;
        }
        // The row leaves edit state before the cached changes are dropped, so that both the typed
        // and the posted values go back to what was read.
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.cancel();
        mainTable_.cancelUpdates();
        // The original exception goes on here, keeping its type. A file still at the target is
        // left alone; only a missing one is replaced by the earlier one.
        if (!written) {
            // the writer removed its file after the rename: the old one goes back
            if (hadPrevious && !QFileInfo::exists(path))
                ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(path).constData());
            throw;
        }
        // Removing the file here could destroy the remittance of a sending that was in fact
        // recorded, so it is kept and the clerk has to compare. Path and error text go into one
        // arg() call, so that a percent mark inside the path is not taken for a placeholder.
        if (registro == Registro::Desconhecido)
            throw kdata::DataError(
                QStringLiteral("A conexão com o banco de dados foi perdida ao registrar o envio do lote %1 e não foi "
                               "possível saber se o envio foi registrado; o arquivo de remessa %2 foi mantido: confira "
                               "a situação do lote antes de enviá-lo ao banco. %3")
                    .arg(id)
                    .arg(path, raw));
        // The batch stays pending: a file beside it would read as sent.
        if (registro == Registro::Nao && conexaoPerdida(raw))
            raw = QStringLiteral("ORA-03113: a conexão com o servidor foi perdida antes de o envio ser confirmado");
        QString kept;
        // The rename replaces the new file by the old one in a single step. Without an old file,
        // or when the rename fails, the new one is removed; one that is already absent counts as
        // removed. Only a file that resists brings the warning not to send it.
        if (hadPrevious && ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(path).constData()) == 0)
            kept = QStringLiteral("o arquivo que já estava em %1 foi mantido").arg(path);
        else if (QFile::remove(path) || !QFile::exists(path))
            kept = QStringLiteral("o arquivo de remessa %1 foi removido").arg(path);
        else
            kept = QStringLiteral("o arquivo de remessa %1 não pôde ser removido: não o envie ao banco").arg(path);
        throw kdata::DataError(
            QStringLiteral("O envio do lote %1 não foi registrado e o lote continua pendente; %2. %3")
                .arg(id)
                .arg(kept, raw));
    }
}

bool RemessaCustodia::progresso(qint64 feito, qint64 total)
{
    // The plug-in reaches the progress box only through this call. With no box open the answer is
    // simply true, so a caller does not need one.
    return progress_ ? progress_->update(feito, total) : true;
}

// ------------------------------------------------------------ TF_RemessaCustodiaCheque
TF_RemessaCustodiaCheque::TF_RemessaCustodiaCheque(const Plugin &plugin, QWidget *parent)
    : QDialog(parent), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RemessaCustodiaCheque"));
    setWindowTitle(QStringLiteral("Enviar Arquivo Cheques em Custódia"));
    // The grid has its own query for the checks: the one the writer uses runs forward only and
    // could not serve a list that scrolls.
    prepare(grade_, kSqlChequesGrade);
    askFileName = [](QWidget *w, const QString &proposta) {
        // an existing file is asked about by the window, saying what it holds
        return QFileDialog::getSaveFileName(w, QStringLiteral("Arquivo de remessa"), proposta,
                                            QStringLiteral("Arquivos texto (*.txt);;Todos os arquivos (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };

    auto *top = new QHBoxLayout;
    RB_Pendentes = new QRadioButton(QStringLiteral("Pendentes"), this);
    RB_Pendentes->setObjectName(QStringLiteral("RB_Pendentes"));
    RB_Enviados = new QRadioButton(QStringLiteral("Enviados"), this);
    RB_Enviados->setObjectName(QStringLiteral("RB_Enviados"));
    // Checked before its signal is connected further down, so building the window does not load
    // the list here as well as at the end.
    RB_Pendentes->setChecked(true);
    B_Enviar = newButton(QStringLiteral("&Enviar"), this, "B_Enviar");
    B_Conferir = newButton(QStringLiteral("&Conferir"), this, "B_Conferir");
    B_Sair = newButton(QStringLiteral("&Sair"), this, "B_Sair");
    runProblems = [](TF_ConfereLoteCustodia &d) { return d.exec(); };
    top->addWidget(RB_Pendentes);
    top->addWidget(RB_Enviados);
    top->addStretch();
    top->addWidget(B_Conferir);
    top->addWidget(B_Enviar);
    top->addWidget(B_Sair);

    using namespace custody_grid;
    kui::GridColumn situacao = text("Situação", "SITUACAO");
    situacao.valueTexts = {{QStringLiteral("E"), QStringLiteral("Enviado")},
                           {QStringLiteral("P"), QStringLiteral("Pendente")}};
    // The grid shows the very query that send() edits, so choosing a row and sending a batch work
    // on one cursor.
    DBGrid_Lotes =
        newGrid(this, "DBGrid_Lotes", Q_MainTable(),
                {number("Lote", "ID_CUSTODIA_CHEQUE"), date("Data", "DATA", "dd/MM/yyyy HH:mm"), situacao,
                 date("Data envio", "DATA_ENVIO", "dd/MM/yyyy HH:mm:ss"), text("Usuário envio", "USUARIO_ENVIO"),
                 number("Cheques", "QTDE_CHEQUES"), money("Valor total", "VALOR_TOTAL"),
                 number("Banco", "CODIGO_BANCO"), agencia("Agência", "CODIGO_AGENCIA"), number("Conta", "NUMERO_CONTA"),
                 text("Nome da conta", "CONTA"), text("Empresa", "EMPRESA")},
                "ID_CUSTODIA_CHEQUE");
    kui::GridColumn documento = text("CNPJ/CPF", "CGC");
    // The formatter needs the kind of person together with the number, so the text is made from
    // the whole row instead of one field.
    documento.text = [](const kui::RowFields &row) {
        return custody_text::cnpjCpf(kui::QueryModel::valueText(row(QStringLiteral("CGC"))),
                                     kui::QueryModel::valueText(row(QStringLiteral("TIPO_PESSOA"))));
    };
    DBGrid_Cheques = newGrid(this, "DBGrid_Cheques", &grade_,
                             {number("Item", "ID_CUSTODIA_CHEQUE_ITEM"), text("Emitente", "EMITENTE"), documento,
                              number("Banco", "CODIGO_BANCO"), agencia("Agência", "CODIGO_AGENCIA"),
                              number("Conta", "NUMERO_CONTA"), number("Cheque", "NUMERO_CHEQUE"), date("Data", "DATA"),
                              date("Vencimento", "VENCIMENTO"), money("Valor", "VALOR"), text("CMC-7", "CODIGO_BARRA")},
                             "ID_CUSTODIA_CHEQUE_ITEM");
    L_TotalCheques = new QLabel(this);
    L_TotalCheques->setObjectName(QStringLiteral("L_TotalCheques"));
    L_TotalCheques->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(DBGrid_Lotes, 2);
    lay->addWidget(new QLabel(QStringLiteral("Cheques do lote"), this));
    lay->addWidget(DBGrid_Cheques, 3);
    lay->addWidget(L_TotalCheques);
    resize(1100, 600);

    // One connection is enough: radio buttons with the same parent exclude each other, so choosing
    // either one toggles this one. Connecting both would load the list twice.
    connect(RB_Pendentes, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Enviar, &QPushButton::clicked, this, [this] { B_EnviarClick(); });
    connect(B_Conferir, &QPushButton::clicked, this, [this] { B_ConferirClick(); });
    // The grid moves the list's query to the row chosen; the checks follow it.
    connect(DBGrid_Lotes->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!selecting_)
            showChecks();
    });
    // Comes last because it uses the radio buttons, both grids and the total label.
    refresh();
}

QString TF_RemessaCustodiaCheque::proposedPath(const QDateTime &when) const
{
    const QSettings settings(QString::fromLatin1(kSettingsOrg), QString::fromLatin1(kSettingsApp));
    QString folder = settings.value(QString::fromLatin1(kPastaRemessa)).toString();
    // A remembered folder may have been deleted or unmounted since. Documents comes next, and the
    // home folder if that is missing too.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // A second batch of the day must not land on the first one's file: the
    // next free name, within the bank's 21 characters.
    const QString day = when.toString(QStringLiteral("yyyyMMdd"));
    QString name = QStringLiteral("CUSTODIA_%1.txt").arg(day);
    // With the plain name and _02 taken on 16/11/2026, the result is CUST_20261116_03.txt, 20
    // characters against the 21 of the first form. The loop ends at _99, which is proposed even
    // when taken; confirmReplace() then asks about it.
    for (int n = 2; n <= 99 && QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = QStringLiteral("CUST_%1_%2.txt").arg(day).arg(n, 2, 10, QLatin1Char('0'));
    return QDir(folder).filePath(name);
}

qlonglong TF_RemessaCustodiaCheque::selectedBatch() const { return custody_grid::selectedKey(DBGrid_Lotes); }

void TF_RemessaCustodiaCheque::selectRow(int row)
{
    {
        // Silences the selection signal, so the checks are read once by the call below. That call
        // also covers choosing the row already selected, where no signal would come.
        const QScopedValueRollback quiet(selecting_, true);
        custody_grid::selectRow(DBGrid_Lotes, row);
    }
    showChecks();
}

// Catches its own errors, so the handlers can call it outside their try blocks.
void TF_RemessaCustodiaCheque::refresh(qlonglong keep, bool tell)
{
    try {
        const bool enviados = RB_Enviados->isChecked();
        {
            const QScopedValueRollback quiet(selecting_, true);
            openBatches(enviados ? QStringLiteral("E") : QStringLiteral("P"));
            // every row read at once: no cursor left half read holds the database
            Q_MainTable()->recordCount();
            custody_grid::fit(DBGrid_Lotes);
        }
        // With keep 0 this is row 0, or -1 for an empty list. With keep 42 and no such batch the
        // row is negative too: nothing is selected, the checks are emptied and, if tell is set,
        // the user learns why.
        const int row =
            keep ? custody_grid::rowOfKey(DBGrid_Lotes, keep) : (DBGrid_Lotes->queryModel()->rowCount() > 0 ? 0 : -1);
        selectRow(row);
        if (keep && row < 0 && tell)
            kui::messageBox(QStringLiteral("O lote %1 não está mais entre os lotes %2. Nenhum lote está selecionado.")
                                .arg(keep)
                                .arg(enviados ? QStringLiteral("enviados") : QStringLiteral("pendentes")),
                            kui::MsgKind::Warning, kui::mbOK);
    } catch (...) {
        report(std::current_exception());
    }
}

void TF_RemessaCustodiaCheque::showChecks()
{
    // Closed first, so that without a selected batch the grid and the total become empty instead
    // of showing the previous batch.
    grade_.close();
    if (const qlonglong id = selectedBatch()) {
        grade_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).setAsFloat(double(id));
        grade_.open();
        grade_.recordCount();
    }
    custody_grid::fit(DBGrid_Cheques);
    custody_grid::selectRow(DBGrid_Cheques, -1);   // a list to read: no check is chosen
    L_TotalCheques->setText(grade_.active() ? custody_grid::footerOf(grade_, "VALOR") : QString());
}

bool TF_RemessaCustodiaCheque::confirmSend(qlonglong id, const Lote &lote)
{
    const QString figures = QStringLiteral("o lote %1: %2, %3?")
                                .arg(id)
                                .arg(custody_text::cheques(lote.cheques), custody_text::reais(lote.total));
    const QString question = lote.enviado ? alreadySentText(id, lote) + QStringLiteral("\nEnviar novamente ") + figures
                                          : QStringLiteral("Enviar ") + figures;
    // The button proposed is Yes for a first sending and No for a repeated one, so pressing Enter
    // without reading does not send a batch twice.
    return kui::messageBox(question, kui::MsgKind::Confirmation, kui::mbYesNo, QString(),
                           lote.enviado ? kui::MsgResult::No : kui::MsgResult::Yes, this)
        == kui::MsgResult::Yes;
}

namespace {
// The batch whose remittance a file holds (its first check's record), 0 when
// the file is no remittance.
qlonglong batchInFile(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return 0;
    // Reads at most 512 bytes, so a large file without line breaks is not loaded whole. Both CR
    // and LF are cut, which makes the length test below independent of the kind of line end.
    const auto line = [&f] {
        QByteArray l = f.readLine(512);
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        return l;
    };
    const QByteArray header = line();
    const QByteArray detail = line();
    // A remittance is recognised by a first line starting with 0 and a second one starting with 1
    // that is exactly 250 bytes long.
    if (!header.startsWith('0') || !detail.startsWith('1') || detail.size() != 250)
        return 0;
    bool ok = false;
    // The batch number fills twelve bytes from offset 119, counted from zero: 000000000042 gives
    // 42. Anything that is not a number makes the file count as no remittance.
    const qlonglong id = detail.mid(119, 12).toLongLong(&ok);
    return ok ? id : 0;
}
}   // namespace

bool TF_RemessaCustodiaCheque::confirmReplace(const QString &path, qlonglong id)
{
    // This question takes the place of the save dialog's own, which is switched off in the
    // constructor. A free name needs none.
    if (!QFileInfo::exists(path))
        return true;
    const QString name = QDir::toNativeSeparators(path);
    const qlonglong held = batchInFile(path);
    QString question;
    if (held == 0) {
        question =
            QStringLiteral("O arquivo %1 já existe e não é uma remessa de custódia. Substituí-lo pela remessa do "
                           "lote %2?")
                .arg(name)
                .arg(id);
    } else if (held == id) {
        question = QStringLiteral("O arquivo %1 já existe e contém a remessa deste mesmo lote %2. Substituí-lo?")
                       .arg(name)
                       .arg(id);
    } else {
        // Read from the database, since the other batch may not be in the list shown. Whether and
        // by whom it was sent tells the clerk what would be overwritten.
        const Lote outro = readBatch(held);
        QString sent;
        if (outro.enviado && outro.dataEnvio.isValid())
            sent = QStringLiteral(", enviado em %1 às %2")
                       .arg(outro.dataEnvio.toString(QStringLiteral("dd/MM/yyyy")),
                            outro.dataEnvio.toString(QStringLiteral("HH:mm:ss")));
        if (outro.enviado && !outro.usuarioEnvio.isEmpty())
            sent += QStringLiteral(" por %1").arg(outro.usuarioEnvio);
        question = QStringLiteral("O arquivo %1 contém a remessa de outro lote, o lote %2%3. Substituí-lo pela remessa "
                                  "do lote %4?")
                       .arg(name)
                       .arg(held)
                       .arg(sent)
                       .arg(id);
    }
    return kui::messageBox(question, kui::MsgKind::Confirmation, kui::mbYesNo, QString(), kui::MsgResult::No, this)
        == kui::MsgResult::Yes;
}

// Until send() is called no batch or file is touched, so each question can be answered with no and
// simply end the handler. Whatever fails is reported, and the list is then read again.
void TF_RemessaCustodiaCheque::B_EnviarClick()
{
    const Action action;
    const qlonglong id = selectedBatch();
    if (id == 0) {
        kui::messageBox(QStringLiteral("Selecione o lote a enviar."), kui::MsgKind::Warning, kui::mbOK);
        return;
    }
    bool sent = false;
    try {
        if (!locate(id)) {
            refresh(id, true);
            return;
        }
        // Read anew because the list may be old: the questions and the choice between sending and
        // resending rest on this state.
        const Lote lote = readBatch(id);
        if (!lote.existe) {
            refresh(id, true);
            return;
        }
        // The check comes first: a batch with problems goes only when the clerk says so.
        if (const kuvra::ConferenciaLote c =
                kuvra::ConfereLoteCustodia(QString::fromLatin1(kHostAlias), id, hostServerTime().date());
            !c.semProblemas()) {
            // The dialog is opened with true here and with false in B_ConferirClick(). Only
            // Accepted lets the sending go on.
            TF_ConfereLoteCustodia problemas(c, true, this);
            if (runProblems(problemas) != QDialog::Accepted)
                return;
        }
        if (!confirmSend(id, lote))
            return;
        // Taken once and used for the file name, for the recorded date and for a second attempt,
        // so the three agree.
        const QDateTime when = hostServerTime();
        const QString path = askFileName(this, proposedPath(when));
        if (path.isEmpty())
            return;
        if (!confirmReplace(path, id))
            return;
        // Remembered before the sending, so the folder is proposed again even when this attempt
        // fails.
        QSettings(QString::fromLatin1(kSettingsOrg), QString::fromLatin1(kSettingsApp))
            .setValue(QString::fromLatin1(kPastaRemessa), QFileInfo(path).absolutePath());
        // The list may have been read again meanwhile: send the batch the user chose.
        if (!locate(id)) {
            refresh(id, true);
            return;
        }
        try {
            const custody_grid::Frozen frozen(DBGrid_Lotes);
            // A batch known to be sent goes as a resend, since confirmSend() has already asked
            // about it.
            send(plugin_, path, when, hostUser(), lote.enviado);
        } catch (const AlreadySent &e) {
            // Another user sent it while this one was choosing: asked as for any batch already sent.
            if (!confirmSend(id, e.lote) || !locate(id)) {
                // Reached both when the clerk declines and when the batch has left the list; in
                // the second case the refresh says so.
                refresh(id, true);
                return;
            }
            const custody_grid::Frozen frozen(DBGrid_Lotes);
            // Resend is true now because the clerk has just agreed; with the old value send()
            // would refuse the batch again. The first attempt has been rolled back, so no batch
            // was held while the question was open.
            send(plugin_, path, when, hostUser(), true);
        }
        sent = true;
        kui::messageBox(
            QStringLiteral("Arquivo de remessa do lote %1 gravado:\n%2").arg(id).arg(QDir::toNativeSeparators(path)),
            kui::MsgKind::Information, kui::mbOK, QString(), kui::MsgResult::None, this);
    } catch (...) {
        report(std::current_exception());
    }
    // After a failure the chosen batch stays selected.
    refresh(sent ? 0 : id, !sent);
}

// Nothing is stored: the problems are only shown, to print or copy.
void TF_RemessaCustodiaCheque::B_ConferirClick()
{
    const qlonglong id = selectedBatch();
    if (id == 0) {
        kui::messageBox(QStringLiteral("Selecione o lote a conferir."), kui::MsgKind::Warning, kui::mbOK);
        return;
    }
    try {
        // Uses the server's date, as the check before a sending does, so a wrong clock on this
        // computer does not change the result.
        const kuvra::ConferenciaLote c =
            kuvra::ConfereLoteCustodia(QString::fromLatin1(kHostAlias), id, hostServerTime().date());
        if (c.semProblemas()) {
            kui::messageBox(c.resumo(), kui::MsgKind::Information, kui::mbOK, QString(), kui::MsgResult::None, this);
            return;
        }
        TF_ConfereLoteCustodia problemas(c, false, this);
        runProblems(problemas);
    } catch (...) {
        report(std::current_exception());
    }
}

}   // namespace suite
