/*
 * Imports a bank's return file as one header row with its items, and lets the clerk list past
 * returns and open them for reading. A new return begins as a header that exists only in memory;
 * the detail dialog gives it an account and a file, and process() stores it together with what the
 * plug-in reads, in one transaction. Both dialogs work on the same RetornoCustodia object, so the
 * header being made is a row of the list's own query. headerIsNew() separates a header still to be
 * processed from a stored one, and decides what may be edited, processed or dropped.
 */
#include "suite/custody_retorno.h"

#include "iface/custody_texts.h"
#include "iface/erro_sessao.h"
#include "platform/data/transaction.h"
#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/msgbox.h"
#include "suite/custody_format.h"
#include "suite/custody_grid.h"
#include "suite/custody_host.h"
#include "suite/custody_progress.h"
#include "suite/custody_sql.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <exception>

namespace suite {

using namespace custody_host;
using kuvra::conexaoPerdida;

// ------------------------------------------------------------ RetornoCustodia
RetornoCustodia::RetornoCustodia()
{
    prepare(mainTable_, kSqlRetornos);
    updMain_.insertSql = QStringList{
        QStringLiteral("INSERT /*PRG #8804*/ INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
        QStringLiteral(
            "  (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, DATA, USUARIO, CODIGO_EMPRESA, NOME_ARQUIVO)"),
        QStringLiteral("VALUES (:ID_CUSTODIA_CHEQUE_RETORNO, :SEQUENCIAL_CONTA_CORRENTE, :DATA, :USUARIO, "
                       ":CODIGO_EMPRESA, :NOME_ARQUIVO)")};
    // Only account and file name can change after the insert; date, user and company keep the
    // values the header was created with.
    updMain_.modifySql = QStringList{
        QStringLiteral("UPDATE /*PRG #8804*/ KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
        QStringLiteral("   SET SEQUENCIAL_CONTA_CORRENTE = :SEQUENCIAL_CONTA_CORRENTE, NOME_ARQUIVO = :NOME_ARQUIVO"),
        QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE_RETORNO = :OLD_ID_CUSTODIA_CHEQUE_RETORNO")};
    updMain_.deleteSql =
        QStringList{QStringLiteral("DELETE /*PRG #8804*/ FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
                    QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE_RETORNO = :OLD_ID_CUSTODIA_CHEQUE_RETORNO")};
    // Cached, so that a new header can be filled in, corrected after a failure or dropped without
    // touching the table. Its statement runs only when process() applies the updates.
    mainTable_.cachedUpdates = true;
    mainTable_.updateObject = &updMain_;

    prepare(itens_, kSqlItensRetorno);
    // Items have statements for inserting and deleting but none for changing.
    updItens_.insertSql = QStringList{
        QStringLiteral("INSERT /*PRG #8804*/ INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"),
        QStringLiteral("  (ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM)"),
        QStringLiteral("VALUES (:ID_CUSTODIA_RETORNO_ITEM, :ID_CUSTODIA_CHEQUE_RETORNO, :ID_CUSTODIA_CHEQUE_ITEM)")};
    updItens_.deleteSql =
        QStringList{QStringLiteral("DELETE /*PRG #8804*/ FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"),
                    QStringLiteral(" WHERE ID_CUSTODIA_RETORNO_ITEM = :OLD_ID_CUSTODIA_RETORNO_ITEM")};
    itens_.cachedUpdates = true;
    itens_.updateObject = &updItens_;
}

RetornoCustodia::~RetornoCustodia() = default;

void RetornoCustodia::openReturns()
{
    mainTable_.close();
    mainTable_.open();
}

bool RetornoCustodia::locate(qlonglong idRetorno)
{
    // Opens the list when it is closed, so a caller can look for a return without loading it
    // first.
    if (!mainTable_.active())
        openReturns();
    // Looked for without moving: a grid on the list follows only the return found.
    int at = 0;
    {
        const kui::SilentCursor walk(&mainTable_);
        // The cursor has already gone one row past the match when the walk ends, hence the saved
        // row number.
        for (mainTable_.first(); !mainTable_.eof() && at == 0; mainTable_.next())
            if (mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger() == idRetorno)
                at = mainTable_.recNo();
    }
    if (at == 0)
        return false;
    mainTable_.moveTo(at);
    return true;
}

void RetornoCustodia::openItems()
{
    itens_.close();
    // Works with a header that has not been posted yet: its number is set when it is created, and
    // the items are looked up by that number.
    const kdata::Field *id =
        mainTable_.active() ? mainTable_.findField(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")) : nullptr;
    kdata::Param &p = itens_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO"));
    if (id && !id->isNull())
        p.setAsFloat(id->asFloat());
    else
        p.setAsFloat(-1);
    itens_.open();
}

// Writes into the current header, which has to be in insert or edit state. Besides the key it
// copies the names and numbers of bank, branch and account, so the list shows them without being
// read again.
void RetornoCustodia::setAccount(qlonglong sequencialConta)
{
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlConta));
    st->bind(QStringLiteral("CONTA"), sequencialConta);
    // Thrown before any field is set, so an unknown account leaves the header as it was.
    if (!st->step())
        throw kdata::DataError(QStringLiteral("Conta corrente %1 não encontrada").arg(sequencialConta));
    for (const char *c :
         {"SEQUENCIAL_CONTA_CORRENTE", "NUMERO_CONTA", "CONTA", "CODIGO_AGENCIA", "AGENCIA", "CODIGO_BANCO", "BANCO"}) {
        // Columns are matched by name, so their order in the SELECT does not matter; a name it
        // does not return leaves the field alone.
        for (int i = 0; i < st->columnCount(); ++i)
            if (st->columnName(i) == QLatin1String(c))
                mainTable_.fieldByName(QLatin1String(c)).setValue(st->value(i));
    }
    kdata::Field &empresa = mainTable_.fieldByName(QStringLiteral("CODIGO_EMPRESA"));
    // Filled only while empty, so a second call with another account keeps the company of the
    // first.
    if (empresa.isNull()) {
        double atual = hostDb().session()->currentCompany();
        // The company of the session comes first, then that of the account, then 1. With a session
        // value of 0 and an account of company 3 the header gets 3; with neither it gets 1.
        if (atual <= 0) {
            for (int i = 0; i < st->columnCount(); ++i)
                if (st->columnName(i) == QLatin1String("CODIGO_EMPRESA"))
                    atual = st->value(i).toDouble();
        }
        empresa.setValue(qlonglong(atual > 0 ? atual : 1));
    }
}

// Makes in one call the header that the dialogs build step by step, ready for process().
void RetornoCustodia::newHeader(qlonglong sequencialConta, const QString &path, const QDateTime &when,
                                const QString &user)
{
    if (!mainTable_.active())
        openReturns();
    // Drawn before the row is appended, so a failing query leaves no half-made row. A number drawn
    // and not used is lost, since a sequence does not go back.
    const QVariant id =
        hostDb().session()->scalar(QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL"));
    mainTable_.append();
    try {
        mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setValue(id.toLongLong());
        mainTable_.fieldByName(QStringLiteral("DATA")).setValue(when);
        mainTable_.fieldByName(QStringLiteral("USUARIO")).setValue(user);
        mainTable_.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(path);
        setAccount(sequencialConta);
    } catch (...) {
        // Takes the appended row away again, for example when the account does not exist;
        // otherwise headerIsNew() would go on reporting a header nobody finished.
        mainTable_.cancel();
        throw;
    }
    // Comes after the header has its number, which openItems() binds.
    openItems();
}

bool RetornoCustodia::headerIsNew() const
{
    // Two states count as new: a row still being filled in, and one posted but not yet accepted by
    // commitUpdates(). The second covers a header put back into edit state after a failed import,
    // which may therefore be processed again.
    return mainTable_.active() && !mainTable_.isEmpty()
        && (mainTable_.state() == kdata::DataSetState::Insert
            || mainTable_.updateStatus() == kdata::UpdateStatus::Inserted);
}

// The dialog passes itself as window so that the plug-in works with it; with null this object
// stands in. On failure the items are dropped but the header is kept, so the user can correct it
// and try again.
int RetornoCustodia::process(const Plugin &plugin, kuvra::RetornoCustodiaWindow *window)
{
    kdata::Database &db = hostDb();
    // Each file has its own header: a stored one is never reused for another file.
    if (!headerIsNew())
        throw kdata::DataError(
            QStringLiteral("Este retorno já foi processado. Use um novo retorno para outro arquivo."));
    // Kept apart from the row, for the question to the server after a lost connection.
    const qlonglong idRetorno = mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger();
    kdata::Transaction transacao(db, kdata::Transaction::Ends::Own);
    const bool ownTransaction = transacao.started();
    try {
        // The header first: the items refer to it.
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.post();
        // The insert runs inside the transaction, but the cached change is not accepted until
        // after the commit. A failed import can thus insert the same header a second time.
        mainTable_.applyUpdates();
        if (!itens_.active())
            openItems();
        kuvra::RetornoCustodiaWindow *w = window ? window : this;
        {
            // The cast gives null when the object is not a widget, as when no dialog is involved.
            CustodyProgress progress(dynamic_cast<QWidget *>(w),
                                     QStringLiteral("%1 de %2 linhas do arquivo de retorno lidas"), true);
            progress_ = &progress;
            // Clears the pointer before the progress box is destroyed, also when the plug-in
            // throws.
            const auto done = qScopeGuard([this] { progress_ = nullptr; });
            plugin.ex_retorno_custodia_cheque_bradesco(&w);
        }
        // Both caches are accepted only once the commit has succeeded; until then they are what
        // the catch block needs to take the items back.
        transacao.commit();
        mainTable_.commitUpdates();
        itens_.commitUpdates();
    } catch (...) {
        const QString raw = textOf(std::current_exception());
        transacao.rollback();
        // A lost connection may have taken only the answer of the COMMIT: the
        // server tells whether the header, and with it the items, were stored.
        Registro registro = Registro::Nao;
        if (ownTransaction && conexaoPerdida(raw))
            registro = perguntaAoServidor([&] {
                return hostDb()
                           .session()
                           ->scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO "
                                                   "WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID"),
                                    {{QStringLiteral("ID"), idRetorno}})
                           .toInt()
                    > 0;
            });
        // The import was stored and only the answer was lost, so this returns like a normal
        // success. The items are read again from the table to give the count.
        if (registro == Registro::Sim) {
            mainTable_.commitUpdates();
            itens_.commitUpdates();
            openItems();
            return itemCount();
        }
        // An item still being edited is cancelled before the cached ones are dropped. What was
        // read from the file must not remain, or a second attempt would start with the items of
        // the first.
        if (itens_.active()) {
            if (itens_.state() != kdata::DataSetState::Browse)
                itens_.cancel();
            itens_.cancelUpdates();
        }
        // The header stays pending, in edit state, to be corrected and processed again.
        if (mainTable_.active() && mainTable_.state() == kdata::DataSetState::Browse && !mainTable_.isEmpty())
            mainTable_.edit();
        // Kept apart from a plain loss because importing again at once could store the same file
        // twice.
        if (registro == Registro::Desconhecido)
            throw kdata::DataError(
                QStringLiteral(
                    "A conexão com o banco de dados foi perdida ao registrar a importação do arquivo e não "
                    "foi possível saber se ela foi registrada: confira a lista de retornos antes de importar "
                    "o arquivo novamente. %1")
                    .arg(raw));
        // By now the server has been asked and the answer was no, so the message can promise that
        // nothing was stored.
        if (ownTransaction && conexaoPerdida(raw))
            throw kdata::DataError(
                QStringLiteral("A conexão com o banco de dados foi perdida e a importação do arquivo "
                               "não foi registrada: nenhum item foi gravado. Importe o arquivo "
                               "novamente.\n%1")
                    .arg(raw));
        // Other errors keep their type: B_ProcessarRetornoClick() looks at the code of a database
        // error.
        throw;
    }
    // The header is new, so its items are those of this file: counted where they
    // are, rather than read back whole.
    const int count =
        db.session()
            ->scalar(QStringLiteral("SELECT /*PRG #8804*/ COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                                    "WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID"),
                     {{QStringLiteral("ID"),
                       mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger()}})
            .toInt();
    // A cursor left half read would hold a read lock on the embedded database and
    // keep every other user from committing: a command shows no items, a window
    // reads them all.
    if (kui::batchMode()) {
        itens_.close();
    } else {
        openItems();
        // Called for its effect and not its result: counting reads the rows to the end.
        itemCount();
    }
    return count;
}

bool RetornoCustodia::progresso(qint64 feito, qint64 total)
{
    return progress_ ? progress_->update(feito, total) : true;
}

// A closed query counts as no items. Counting an open one fetches its rows.
int RetornoCustodia::itemCount() { return itens_.active() ? itens_.recordCount() : 0; }

// ------------------------------------------------------------ TF_RetornoCustodiaChequeDetalhe
TF_RetornoCustodiaChequeDetalhe::TF_RetornoCustodiaChequeDetalhe(RetornoCustodia &data, const Plugin &plugin,
                                                                 QWidget *parent, bool readOnly)
    : QDialog(parent), data_(data), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RetornoCustodiaChequeDetalhe"));
    setWindowTitle(QStringLiteral("Processar Arquivo Retorno Inclusão Cheques em Custódia"));
    askFileName = [](QWidget *w) {
        return QFileDialog::getOpenFileName(w, QStringLiteral("Arquivo de retorno"), QString(),
                                            QStringLiteral("Arquivos texto (*.txt *.ret);;Todos os arquivos (*)"));
    };

    DBLookup_Conta = new QComboBox(this);
    DBLookup_Conta->setObjectName(QStringLiteral("DBLookup_Conta"));
    DBEdit_NomeArquivo = new QLineEdit(this);
    DBEdit_NomeArquivo->setObjectName(QStringLiteral("DBEdit_NomeArquivo"));
    B_Arquivo = newButton(QStringLiteral("..."), this, "B_Arquivo");
    B_Arquivo->setToolTip(QStringLiteral("Escolher o arquivo de retorno"));
    B_ProcessarRetorno = newButton(QStringLiteral("&Processar Retorno"), this, "B_ProcessarRetorno");
    B_Sair = newButton(QStringLiteral("&Sair"), this, "B_Sair");
    {
        using namespace custody_grid;
        DBGrid_Itens =
            newGrid(this, "DBGrid_Itens", data_.Q_RetornoCustodia(),
                    {text("Status", "STATUS"), number("Banco", "CODIGO_BANCO"), agencia("Agência", "CODIGO_AGENCIA"),
                     number("Conta", "NUMERO_CONTA"), number("Número", "NUMERO_CHEQUE"), money("Valor", "VALOR"),
                     date("Vencimento", "VENCIMENTO")},
                    "ID_CUSTODIA_RETORNO_ITEM");
    }
    L_TotalItens = new QLabel(this);
    L_TotalItens->setObjectName(QStringLiteral("L_TotalItens"));
    L_TotalItens->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto contaText = [](const QVariant &banco, const QVariant &nomeBanco, const QVariant &agencia, const QString &conta,
                        const QVariant &nome) {
        // All five values go into one arg() call, so a percent mark in a bank or account name is
        // not taken for a placeholder. Branch 123 is shown as 0123.
        return QStringLiteral("%1 %2 - Ag. %3 - C/C %4 - %5")
            .arg(banco.toString(), nomeBanco.toString(), agencia.toString().rightJustified(4, QLatin1Char('0')), conta,
                 nome.toString());
    };
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlContasRetorno));
    while (st->step()) {
        const QString digito = st->value(2).toString();
        // The check digit is joined by a hyphen only when there is one: 12345 and 6 give 12345-6,
        // and without a digit it stays 12345.
        const QString conta = st->value(1).toString() + (digito.isEmpty() ? QString() : QLatin1Char('-') + digito);
        // The columns are taken by position, so the SELECT has to keep its order. Column 0 travels
        // as the item's data and is what setAccount() later receives.
        DBLookup_Conta->addItem(contaText(st->value(5), st->value(6), st->value(4), conta, st->value(3)), st->value(0));
    }

    kdata::Query &main = *MainTable();
    // Serves both uses of the dialog: a past return brings its account and file, while a new
    // header still has neither.
    if (main.active() && !main.isEmpty()) {
        const QVariant conta = main.fieldByName(QStringLiteral("SEQUENCIAL_CONTA_CORRENTE")).value();
        if (!conta.isNull()) {
            int at = DBLookup_Conta->findData(QVariant(conta.toLongLong()));
            if (at < 0) {
                // A past return of an account no longer offered: shown as it was.
                DBLookup_Conta->addItem(contaText(main.fieldByName(QStringLiteral("CODIGO_BANCO")).value(),
                                                  main.fieldByName(QStringLiteral("BANCO")).value(),
                                                  main.fieldByName(QStringLiteral("CODIGO_AGENCIA")).value(),
                                                  main.fieldByName(QStringLiteral("NUMERO_CONTA")).asString(),
                                                  main.fieldByName(QStringLiteral("CONTA")).value()),
                                        QVariant(conta.toLongLong()));
                at = DBLookup_Conta->count() - 1;
            }
            DBLookup_Conta->setCurrentIndex(at);
        } else {
            // A single account is chosen at once. With several, none is preselected and the clerk
            // has to pick one, which is tested before processing.
            DBLookup_Conta->setCurrentIndex(DBLookup_Conta->count() == 1 ? 0 : -1);
        }
        DBEdit_NomeArquivo->setText(main.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
    }

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Conta corrente"), this), 0, 0);
    form->addWidget(DBLookup_Conta, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Arquivo"), this), 1, 0);
    form->addWidget(DBEdit_NomeArquivo, 1, 1);
    form->addWidget(B_Arquivo, 1, 2);
    form->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(L_TotalItens, 1);
    buttons->addWidget(B_ProcessarRetorno);
    buttons->addWidget(B_Sair);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(DBGrid_Itens, 1);
    lay->addLayout(buttons);
    resize(900, 500);

    connect(B_Arquivo, &QPushButton::clicked, this, [this] {
        const QString path = askFileName(this);
        // Cancelling the file dialog gives an empty path; the name already in the field is then
        // kept.
        if (!path.isEmpty())
            DBEdit_NomeArquivo->setText(path);
    });
    // Enter in the file field chooses a file only while none is chosen.
    connect(DBEdit_NomeArquivo, &QLineEdit::returnPressed, this, [this] {
        if (readOnly_)
            return;
        if (DBEdit_NomeArquivo->text().trimmed().isEmpty())
            B_Arquivo->click();
        else
            B_ProcessarRetorno->setFocus();
    });
    connect(B_ProcessarRetorno, &QPushButton::clicked, this, [this] { B_ProcessarRetornoClick(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the buttons and fields above to exist, so it comes after they are made.
    if (readOnly)
        setReadOnly();
    showItems();
}

// Used for a past return and after a successful import. The file field is made read-only instead
// of disabled, so its path can still be selected and copied.
void TF_RetornoCustodiaChequeDetalhe::setReadOnly()
{
    readOnly_ = true;
    DBLookup_Conta->setEnabled(false);
    DBEdit_NomeArquivo->setReadOnly(true);
    B_Arquivo->setEnabled(false);
    B_ProcessarRetorno->setEnabled(false);
    B_Sair->setFocus();
}

void TF_RetornoCustodiaChequeDetalhe::showItems()
{
    // process() closes and reopens the query of the items, so the model is loaded again before the
    // columns are fitted and the total is made.
    DBGrid_Itens->queryModel()->reload();
    custody_grid::fit(DBGrid_Itens);
    custody_grid::selectRow(DBGrid_Itens, -1);   // a list to read: no item is chosen
    L_TotalItens->setText(custody_grid::footerOf(*Q_RetornoCustodia(), "VALOR"));
}

void TF_RetornoCustodiaChequeDetalhe::reject()
{
    const QString file = DBEdit_NomeArquivo->text().trimmed();
    // The Sair button, Esc and closing the window all come through here. The question appears only
    // when a file was named and not processed. Leaving does not drop the header: B_NovoClick()
    // does that once the dialog has returned.
    if (!readOnly_ && !file.isEmpty() && data_.headerIsNew()
        && kui::messageBox(QStringLiteral("O arquivo %1 não foi processado. Sair sem processar?")
                               .arg(custody_text::fileNameOnly(file)),
                           kui::MsgKind::Confirmation, kui::mbYesNo, QString(), kui::MsgResult::No, this)
            != kui::MsgResult::Yes)
        return;
    QDialog::reject();
}

// Gives the first line whose check is registered more than once, counted from 1 as a text editor
// does, and its CMC-7 in cheque. Zero means that none was found or the file could not be opened.
int TF_RetornoCustodiaChequeDetalhe::lineOfRepeatedCheck(const QString &path, QString *cheque) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Line ends as CR LF, LF or CR alike.
    QByteArray all = f.readAll();
    // CR LF is replaced before single CRs. The other way round each CR LF would become two line
    // breaks and the line numbers would be wrong.
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    const QList<QByteArray> lines = all.split('\n');
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlChequesDaLinha));
    // Starts at index 1 because the first line is the file's header.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const QByteArray lead = line.left(47).trimmed();
        if (lead.isEmpty() || lead.count('9') == lead.size())
            continue;   // trailer or filler
        // Thirteen bytes from offset 131. All zeros leave nothing, and the line goes on to the
        // search by magnetic line; 0000000000042 leaves 42, and the line is skipped.
        QByteArray numero = line.mid(131, 13).trimmed();
        while (numero.startsWith('0'))
            numero.remove(0, 1);
        if (!numero.isEmpty())
            continue;   // found by its item number, not by the check
        const QString t = QString::fromLatin1(line.left(53).trimmed());
        // Rearranges the magnetic line into the order used for the search, 30 characters from a
        // full line. When it begins with 11123456789, characters 3 to 10 come first and 0 to 2
        // follow, so the result begins with 23456789111. Offsets count from the first character
        // that is not blank; a short line gives a shorter text.
        const QString cmc7 = t.mid(3, 3) + t.mid(6, 4) + t.mid(10, 1) + t.mid(0, 3) + t.mid(24, 6) + t.mid(50, 1)
            + t.mid(23, 1) + t.mid(13, 10) + t.mid(30, 1);
        // One prepared statement serves all lines, so it is reset before each new value is bound.
        st->reset();
        st->bind(QStringLiteral("CODIGO_BARRA"), cmc7);
        if (st->step() && st->value(0).toInt() > 1) {
            if (cheque)
                *cheque = cmc7;
            return i + 1;
        }
    }
    return 0;
}

void TF_RetornoCustodiaChequeDetalhe::B_ProcessarRetornoClick()
{
    const Action action;
    kdata::Query &main = *MainTable();
    // A second click on a header already stored ends here without a message.
    if (readOnly_ || !data_.headerIsNew())
        return;
    const QString path = DBEdit_NomeArquivo->text().trimmed();
    try {
        if (DBLookup_Conta->currentIndex() < 0) {
            kui::messageBox(QStringLiteral("Informe a conta corrente."), kui::MsgKind::Warning, kui::mbOK);
            DBLookup_Conta->setFocus();
            return;
        }
        if (path.isEmpty()) {
            kui::messageBox(QStringLiteral("Informe o arquivo de retorno."), kui::MsgKind::Warning, kui::mbOK);
            DBEdit_NomeArquivo->setFocus();
            return;
        }
        // A header still being filled in is in insert state and needs nothing. One that rests in
        // browse state has to be opened for editing before account and file can be set.
        if (main.state() == kdata::DataSetState::Browse)
            main.edit();
        data_.setAccount(DBLookup_Conta->currentData().toLongLong());
        main.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(path);
        // The lambda limits how long the grid is frozen: it is released before showItems() loads
        // it again, also when process() throws.
        const int n = [&] {
            const custody_grid::Frozen frozen(DBGrid_Itens);
            return data_.process(plugin_, this);
        }();
        // This header is done: another file needs a new return.
        setReadOnly();
        showItems();
        kui::messageBox(QStringLiteral("Retorno processado: %1 %2 do arquivo %3.")
                            .arg(custody_text::cheques(n),
                                 n == 1 ? QStringLiteral("importado") : QStringLiteral("importados"),
                                 custody_text::fileNameOnly(path)),
                        kui::MsgKind::Information, kui::mbOK);
        return;
    } catch (const kdb::DbError &e) {
        // Only this code gets the explanation about a repeated check; other database errors are
        // reported as they are.
        if (e.code() != 1427) {
            report(std::current_exception());
        } else {
            // Two checks share the magnetic line of a line of the file.
            QString cheque;
            // The error does not say which line of the file caused it, so the file is searched for
            // it. When no line is found, the message goes without check and line number.
            const int linha = lineOfRepeatedCheck(path, &cheque);
            QString detail = QStringLiteral("Há mais de um cheque cadastrado com a mesma linha magnética (CMC-7)");
            if (linha > 0)
                detail += QStringLiteral(": %1. Linha: %2").arg(cheque).arg(linha);
            else
                detail += QLatin1Char('.');
            kui::messageBox(QString::fromUtf8(kuvra::custody_msg::kFalha) + detail, kui::MsgKind::Error, kui::mbOK);
        }
    } catch (...) {
        report(std::current_exception());
    }
    // Reached after a failure only. The items have been dropped, so grid and total are brought
    // back in step, while the fields stay open for another attempt.
    showItems();
}

// ------------------------------------------------------------ TF_RetornoCustodiaCheque
TF_RetornoCustodiaCheque::TF_RetornoCustodiaCheque(const Plugin &plugin, QWidget *parent)
    : QDialog(parent), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RetornoCustodiaCheque"));
    setWindowTitle(QStringLiteral("Arquivo de Retorno de Custódia de Cheque"));
    {
        using namespace custody_grid;
        kui::GridColumn arquivo = text("Arquivo", "NOME_ARQUIVO");
        arquivo.text = [](const kui::RowFields &row) {
            return custody_text::fileNameOnly(kui::QueryModel::valueText(row(QStringLiteral("NOME_ARQUIVO"))));
        };
        // The whole path where the name alone is shown.
        arquivo.toolTip = [](const kui::RowFields &row) {
            return kui::QueryModel::valueText(row(QStringLiteral("NOME_ARQUIVO")));
        };
        // The grid shows the query in which a new header is created, which is why B_NovoClick()
        // freezes it meanwhile.
        DBGrid_Retornos =
            newGrid(this, "DBGrid_Retornos", data.MainTable(),
                    {number("Retorno", "ID_CUSTODIA_CHEQUE_RETORNO"), date("Data", "DATA", "dd/MM/yyyy HH:mm"),
                     text("Usuário", "USUARIO"), number("Banco", "CODIGO_BANCO"), agencia("Agência", "CODIGO_AGENCIA"),
                     number("Conta", "NUMERO_CONTA"), number("Cheques", "QTDE_ITENS"),
                     money("Valor total", "VALOR_TOTAL"), arquivo},
                    "ID_CUSTODIA_CHEQUE_RETORNO");
    }
    B_Novo = newButton(QStringLiteral("&Novo"), this, "B_Novo");
    B_Visualiza = newButton(QStringLiteral("&Visualiza"), this, "B_Visualiza");
    B_Sair = newButton(QStringLiteral("&Sair"), this, "B_Sair");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(B_Novo);
    buttons->addWidget(B_Visualiza);
    buttons->addStretch();
    buttons->addWidget(B_Sair);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(buttons);
    lay->addWidget(DBGrid_Retornos, 1);
    resize(900, 450);
    connect(B_Novo, &QPushButton::clicked, this, [this] { B_NovoClick(); });
    connect(B_Visualiza, &QPushButton::clicked, this, [this] { B_VisualizaClick(); });
    // A double click opens the selected return just as the button does.
    DBGrid_Retornos->onDblClick = [this] { B_VisualizaClick(); };
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

qlonglong TF_RetornoCustodiaCheque::selectedReturn() const { return custody_grid::selectedKey(DBGrid_Retornos); }

void TF_RetornoCustodiaCheque::refresh(qlonglong keep)
{
    try {
        data.openReturns();
        // every row read at once: no cursor left half read holds the database
        data.MainTable()->recordCount();
        custody_grid::fit(DBGrid_Retornos);
        // When keep is no longer in the list, the first row is chosen without a message: keep 42
        // missing among five returns gives row 0, and an empty list gives -1.
        const int at = keep ? custody_grid::rowOfKey(DBGrid_Retornos, keep) : -1;
        custody_grid::selectRow(DBGrid_Retornos,
                                at >= 0 ? at : (DBGrid_Retornos->queryModel()->rowCount() > 0 ? 0 : -1));
    } catch (...) {
        report(std::current_exception());
    }
}

void TF_RetornoCustodiaCheque::B_NovoClick()
{
    const Action action;
    kdata::Query &main = *data.MainTable();
    qlonglong id = 0;
    bool stored = false;
    {
        // The list stays as the clerk left it while the new return is made.
        const custody_grid::Frozen frozen(DBGrid_Retornos);
        try {
            // A row can be appended only to an open query, and an earlier failure may have left it
            // closed.
            if (!main.active())
                data.openReturns();
            id = hostDb()
                     .session()
                     ->scalar(QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL"))
                     .toLongLong();
            // Filled in here and not by newHeader(), because account and file are not known until
            // the clerk enters them in the dialog.
            main.append();
            main.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setValue(id);
            main.fieldByName(QStringLiteral("DATA")).setValue(hostServerTime());
            main.fieldByName(QStringLiteral("USUARIO")).setValue(hostUser());
            // A new header has no items, so this empties the item query of whatever return was
            // opened last.
            data.openItems();
        } catch (...) {
            // The list must not keep the unfinished row; the test avoids a cancel when the failure
            // came before the append.
            if (main.active() && main.state() != kdata::DataSetState::Browse)
                main.cancel();
            report(std::current_exception());
            return;
        }
        try {
            TF_RetornoCustodiaChequeDetalhe detail(data, plugin_, this);
            // When set, the callback takes the place of exec(), so the dialog can be used without
            // being shown.
            if (beforeShowDetail)
                beforeShowDetail(detail);
            else
                detail.exec();
        } catch (...) {
            report(std::current_exception());
        }
        // Whatever was not processed is dropped.
        stored = !data.headerIsNew();
        // The line above has to come before this: once the unprocessed row is cancelled,
        // headerIsNew() would be false for it as well and it would pass for a stored return.
        if (main.state() != kdata::DataSetState::Browse)
            main.cancel();
        // Drops a header that was posted but never stored. After a successful import the cache has
        // been accepted already and there is nothing to drop.
        main.cancelUpdates();
    }
    // A stored return becomes the selected one; otherwise the selection stays where it was before
    // Novo.
    refresh(stored ? id : selectedReturn());
}

void TF_RetornoCustodiaCheque::B_VisualizaClick()
{
    const Action action;
    const qlonglong id = selectedReturn();
    if (id == 0) {
        kui::messageBox(QStringLiteral("Selecione o retorno a visualizar."), kui::MsgKind::Warning, kui::mbOK);
        return;
    }
    try {
        // The return may be gone from the list; it is then loaded again before the message, so the
        // clerk no longer sees the row.
        if (!data.locate(id)) {
            refresh();
            kui::messageBox(QStringLiteral("O retorno %1 não foi encontrado.").arg(id), kui::MsgKind::Warning,
                            kui::mbOK);
            return;
        }
        // Uses the header that locate() has just made current, so it has to follow it. The dialog
        // then shows these items.
        data.openItems();
        TF_RetornoCustodiaChequeDetalhe detail(data, plugin_, this, true);
        if (beforeShowDetail)
            beforeShowDetail(detail);
        else
            detail.exec();
    } catch (...) {
        report(std::current_exception());
    }
    // Also runs after a failure, and returns to the same row if it is still there.
    refresh(id);
}

}   // namespace suite
