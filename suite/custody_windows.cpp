#include "suite/custody_windows.h"

#include "iface/custody_texts.h"
#include "iface/erro_sessao.h"
#include "platform/data/bulk.h"
#include "platform/data/transaction.h"
#include "routines/confere_lote.h"
#include "suite/confere_lote_window.h"
#include "platform/db/session.h"
#include "platform/ui/msgbox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include <unistd.h>

namespace suite {

namespace {

const char *const kSqlConta =
    "SELECT /*PRG #8804*/ CC.SEQUENCIAL_CONTA_CORRENTE, CC.NUMERO_CONTA, CC.NOME CONTA,\n"
    "       CC.CODIGO_EMPRESA, AG.CODIGO_AGENCIA, AG.NOME AGENCIA, BA.CODIGO_BANCO, BA.NOME BANCO\n"
    "  FROM KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG, KUVRA_FIN.BANCO BA\n"
    " WHERE AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = :CONTA";

// The accounts whose custody returns this window imports.
const char *const kSqlContasRetorno =
    "SELECT /*PRG #8804*/ CC.SEQUENCIAL_CONTA_CORRENTE, CC.NUMERO_CONTA, CC.DIGITO, CC.NOME,\n"
    "       AG.CODIGO_AGENCIA, BA.CODIGO_BANCO, BA.NOME BANCO\n"
    "  FROM KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG, KUVRA_FIN.BANCO BA\n"
    " WHERE AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    "   AND CC.ATIVA = 'S'\n"
    "   AND LOWER(CC.RETORNO_CUSTODIA_CHEQUE) = 'ex_retorno_custodia_cheque_bradesco'\n"
    " ORDER BY BA.CODIGO_BANCO, AG.CODIGO_AGENCIA, CC.NUMERO_CONTA";

const char *const kSqlLote =
    "SELECT /*PRG# 8802*/ CH.SITUACAO, CH.DATA_ENVIO, CH.USUARIO_ENVIO,\n"
    "       (SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI\n"
    "         WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE) QTDE_CHEQUES,\n"
    "       NVL((SELECT SUM(CP.VALOR)\n"
    "              FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP\n"
    "             WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "               AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE), 0) VALOR_TOTAL\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH\n"
    " WHERE CH.ID_CUSTODIA_CHEQUE = :ID";

// Holds the batch row for the sending under way (a row lock on the server).
const char *const kSqlPrendeLote =
    "UPDATE /*PRG# 8802*/ KUVRA_FIN.CUSTODIA_CHEQUE SET SITUACAO = SITUACAO WHERE ID_CUSTODIA_CHEQUE = :ID";

const char *const kSqlChequesDaLinha =
    "SELECT /*PRG #8804*/ COUNT(1) FROM KUVRA_FIN.CHEQUE_PRE WHERE CODIGO_BARRA = :CODIGO_BARRA";

// Where the last remittance file was saved (the next save dialog starts there).
const char *const kSettingsOrg = "Kuvra";
const char *const kSettingsApp = "kuvra-host";
const char *const kPastaRemessa = "custodia/pastaRemessa";

kdata::Database &hostDb()
{
    kdata::Database *db = kdata::Database::findByAlias(QString::fromLatin1(kHostAlias));
    if (!db)
        throw kdata::DataError(QStringLiteral("Conexão do host não encontrada"));
    return *db;
}

// What the server recorded of work whose connection was lost before the answer
// of its COMMIT came back.
enum class Registro { Sim, Nao, Desconhecido };

QString textOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

bool conexaoPerdida(const QString &raw)
{
    return raw.contains(QLatin1String("ORA-03113")) || raw.contains(QLatin1String("ORA-03114"));
}

// Connects again and asks: does the row key of table exist (for the sending: was it
// recorded by this sending)?
template <class Pergunta> Registro perguntaAoServidor(Pergunta &&pergunta)
{
    try {
        if (!hostDb().session()->reconnect())
            return Registro::Desconhecido;
        return pergunta() ? Registro::Sim : Registro::Nao;
    } catch (const std::exception &) {
        return Registro::Desconhecido;
    }
}

void prepare(kdata::Query &q, const char *sql)
{
    q.setDatabaseName(QString::fromLatin1(kHostAlias));
    q.setSql(QString::fromUtf8(sql));
}

const QLocale &brasil()
{
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br;
}

// ---- grid columns: a title and how a row of the query reads in it.
struct Col {
    QString title;
    std::function<QString(kdata::Query &)> text;
    bool right = false;
};
using Cols = std::vector<Col>;

kdata::Field *fieldOf(kdata::Query &q, const char *name) { return q.findField(QLatin1String(name)); }

Col text(const char *title, const char *field)
{
    return {QString::fromUtf8(title), [field](kdata::Query &q) {
                kdata::Field *f = fieldOf(q, field);
                return f ? f->asString() : QString();
            }};
}

Col number(const char *title, const char *field)
{
    Col c = text(title, field);
    c.right = true;
    return c;
}

Col money(const char *title, const char *field)
{
    return {QString::fromUtf8(title),
            [field](kdata::Query &q) {
                kdata::Field *f = fieldOf(q, field);
                return !f || f->isNull() ? QString() : brasil().toString(f->asFloat(), 'f', 2);
            },
            true};
}

Col date(const char *title, const char *field, const char *format = "dd/MM/yyyy")
{
    return {QString::fromUtf8(title), [field, format](kdata::Query &q) {
                kdata::Field *f = fieldOf(q, field);
                return !f || f->isNull() ? QString() : f->asDateTime().toString(QLatin1String(format));
            }};
}

// Agencies with their four digits, as the bank writes them.
Col agencia(const char *title, const char *field)
{
    return {QString::fromUtf8(title), [field](kdata::Query &q) {
                kdata::Field *f = fieldOf(q, field);
                return !f || f->isNull() ? QString() : f->asString().rightJustified(4, QLatin1Char('0'));
            }};
}

// Shows every row of a query, keeping its current row; the key field of each
// row goes with the row (Qt::UserRole of its first cell).
void fillGrid(QTableWidget *grid, kdata::Query &q, const Cols &cols, const char *key)
{
    grid->clearContents();
    grid->setColumnCount(int(cols.size()));
    QStringList titles;
    for (const Col &c : cols)
        titles << c.title;
    grid->setHorizontalHeaderLabels(titles);
    if (!q.active()) {
        grid->setRowCount(0);
        return;
    }
    const int keep = q.recNo();
    const int n = q.recordCount();
    grid->setRowCount(n);
    int row = 0;
    for (q.first(); !q.eof(); q.next(), ++row) {
        for (int c = 0; c < int(cols.size()); ++c) {
            auto *item = new QTableWidgetItem(cols[size_t(c)].text(q));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (cols[size_t(c)].right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 0) {
                kdata::Field *k = fieldOf(q, key);
                item->setData(Qt::UserRole, k ? QVariant(k->asInteger()) : QVariant());
            }
            grid->setItem(row, c, item);
        }
    }
    if (keep > 0 && keep <= n)
        q.moveTo(keep);
    else if (n > 0)
        q.first();
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
}

int rowOfKey(const QTableWidget *grid, qlonglong key)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->data(Qt::UserRole).toLongLong() == key)
            return r;
    return -1;
}

qlonglong selectedKey(const QTableWidget *grid)
{
    const int row = grid->currentRow();
    if (row < 0 || !grid->item(row, 0) || !grid->selectionModel()->isRowSelected(row, QModelIndex()))
        return 0;
    return grid->item(row, 0)->data(Qt::UserRole).toLongLong();
}

void selectKeyRow(QTableWidget *grid, int row)
{
    if (row < 0) {
        grid->clearSelection();
        grid->setCurrentCell(-1, -1);
    } else {
        grid->setCurrentCell(row, 0);
        grid->selectRow(row);
    }
}

QTableWidget *newGrid(QWidget *parent, const char *name)
{
    auto *g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Buttons act only when pressed (mouse, Alt+letter or Space): Enter on a grid
// or a field never sends or opens anything.
QPushButton *newButton(const QString &caption, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// "7 cheques · Total R$ 10.742,10" of the rows of a query.
QString footerOf(kdata::Query &q, const char *valor)
{
    if (!q.active())
        return QString();
    const int keep = q.recNo();
    int n = 0;
    double total = 0;
    for (q.first(); !q.eof(); q.next()) {
        ++n;
        if (kdata::Field *f = fieldOf(q, valor))
            total += f->asFloat();
    }
    if (keep > 0)
        q.moveTo(keep);
    return QStringLiteral("%1 · Total %2").arg(custody_text::cheques(n), custody_text::reais(total));
}

// One user action: after a lost connection, the reading again that follows a
// failure fails the same way, and the user is told once.
struct Action {
    Action() : outer(current) { current = this; }
    ~Action() { current = outer; }
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;
    Action *outer;
    bool lostShown = false;
    static inline Action *current = nullptr;
};

// Shows a failure that escaped an action; a silent abort already showed its own.
void report(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const kdata::Abort &) {
    } catch (const std::exception &ex) {
        const QString raw = QString::fromUtf8(ex.what());
        if (kuvra::conexaoPerdida(raw) && Action::current) {
            if (Action::current->lostShown)
                return;
            Action::current->lostShown = true;
        }
        kui::messageBox(kuvra::comExplicacao(raw), kui::MsgKind::Error, kui::mbOK);
    }
}

template <class W> W *openOnce(const Plugin &plugin, QWidget *parent)
{
    if (parent) {
        for (W *w : parent->findChildren<W *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;   // closed, on its way out
            if (w->isMinimized())
                w->showNormal();
            w->raise();
            w->activateWindow();
            return w;
        }
    }
    auto *w = new W(plugin, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

}  // namespace

namespace custody_text {

QString cheques(qlonglong n)
{
    return n == 1 ? QStringLiteral("1 cheque") : QStringLiteral("%1 cheques").arg(brasil().toString(n));
}

QString reais(double valor) { return QStringLiteral("R$ ") + brasil().toString(valor, 'f', 2); }

QString cnpjCpf(const QString &digits, const QString &tipoPessoa)
{
    const QString d = digits.trimmed();
    const bool empresa = tipoPessoa.trimmed() == QLatin1String("J");
    // An alphanumeric CNPJ: 12 digits or capital letters, then 2 digits.
    static const QRegularExpression alfanumerico(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
    if (empresa && alfanumerico.match(d).hasMatch())
        return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
    for (QChar c : d)
        if (!c.isDigit())
            return d;
    const int width = empresa ? 14 : 11;
    if (d.isEmpty() || d.size() > width)
        return d;
    const QString v = d.rightJustified(width, QLatin1Char('0'));
    if (empresa)
        return QStringLiteral("%1.%2.%3/%4-%5")
            .arg(v.mid(0, 2), v.mid(2, 3), v.mid(5, 3), v.mid(8, 4), v.mid(12, 2));
    return QStringLiteral("%1.%2.%3-%4").arg(v.mid(0, 3), v.mid(3, 3), v.mid(6, 3), v.mid(9, 2));
}

QString fileNameOnly(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

}  // namespace custody_text

QDateTime hostServerTime()
{
    const QVariant v = hostDb().session()->scalar(QStringLiteral("SELECT SYSDATE FROM DUAL"));
    const QDateTime t = v.toDateTime();
    return t.isValid() ? t : QDateTime::currentDateTime();
}

QString hostUser()
{
    QString u = hostDb().session()->userName();
    for (const char *env : {"USER", "LOGNAME"})
        if (u.isEmpty())
            u = QString::fromLocal8Bit(qgetenv(env));
    return u.isEmpty() ? QStringLiteral("KUVRA") : u;
}

TF_RemessaCustodiaCheque *openRemessaCustodia(const Plugin &plugin, QWidget *parent)
{
    return openOnce<TF_RemessaCustodiaCheque>(plugin, parent);
}

TF_RetornoCustodiaCheque *openRetornoCustodia(const Plugin &plugin, QWidget *parent)
{
    return openOnce<TF_RetornoCustodiaCheque>(plugin, parent);
}

// ------------------------------------------------------------ progress
namespace {
// Esc is "Cancelar" where there is one, and nothing where there is none.
class ProgressDialog : public QProgressDialog {
public:
    ProgressDialog(QWidget *parent, bool cancellable) : QProgressDialog(parent), cancellable_(cancellable) {}
    void reject() override
    {
        if (cancellable_)
            cancel();
    }

private:
    bool cancellable_;
};
}  // namespace

CustodyProgress::CustodyProgress(QWidget *window, QString label, bool cancellable)
    : window_(window), label_(std::move(label)), cancellable_(cancellable)
{
}

CustodyProgress::~CustodyProgress()
{
    if (lineShown_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    delete dialog_;
}

bool CustodyProgress::update(qint64 done, qint64 total)
{
    if (cancelled_)
        return false;
    if (total <= kProgressoMinimo)
        return true;
    const QString text = label_.arg(brasil().toString(done), brasil().toString(total));
    if (kui::batchMode() || !window_) {
        if (!kui::batchMode() || !::isatty(STDERR_FILENO))
            return true;
        // One line rewritten in place; the end of the job closes it.
        std::fprintf(stderr, "\r%s", text.toLocal8Bit().constData());
        std::fflush(stderr);
        lineShown_ = true;
        return true;
    }
    if (!dialog_) {
        dialog_ = new ProgressDialog(window_, cancellable_);
        dialog_->setObjectName(QStringLiteral("ProgressoCustodia"));
        dialog_->setWindowTitle(window_->windowTitle());
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(420);
        if (cancellable_)
            dialog_->setCancelButtonText(QStringLiteral("Cancelar"));
        else
            dialog_->setCancelButton(nullptr);
    }
    dialog_->setMaximum(int(qMin<qint64>(total, INT_MAX)));
    dialog_->setLabelText(text);
    dialog_->setValue(int(qMin<qint64>(done, INT_MAX)));
    if (!dialog_->isVisible())
        dialog_->show();
    // The dialog is painted and "Cancelar" answered only while events go through.
    QCoreApplication::processEvents();
    if (cancellable_ && dialog_->wasCanceled())
        cancelled_ = true;
    return !cancelled_;
}

// ------------------------------------------------------------ RemessaCustodia
RemessaCustodia::RemessaCustodia()
{
    prepare(mainTable_, kSqlLotes);
    prepare(cheques_, kSqlChequesLote);
    // Written to the file in one pass: the rows behind go as it moves on.
    kdata::setUniDirectional(cheques_, true);
    upd_.modifySql = QStringList{
        QStringLiteral("UPDATE /*PRG# 8802*/ KUVRA_FIN.CUSTODIA_CHEQUE"),
        QStringLiteral("   SET USUARIO_ENVIO = :USUARIO_ENVIO, DATA_ENVIO = :DATA_ENVIO, SITUACAO = :SITUACAO"),
        QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE = :OLD_ID_CUSTODIA_CHEQUE")};
    mainTable_.cachedUpdates = true;
    mainTable_.updateObject = &upd_;
}

RemessaCustodia::~RemessaCustodia() = default;

void RemessaCustodia::openBatches(const QString &situacao)
{
    mainTable_.close();
    mainTable_.paramByName(QStringLiteral("SITUACAO")).setAsString(situacao);
    mainTable_.open();
}

bool RemessaCustodia::locate(qlonglong idLote)
{
    if (!mainTable_.active())
        return false;
    for (mainTable_.first(); !mainTable_.eof(); mainTable_.next())
        if (mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asInteger() == idLote)
            return true;
    return false;
}

qlonglong RemessaCustodia::currentBatch()
{
    if (!mainTable_.active() || mainTable_.isEmpty() || mainTable_.eof())
        return 0;
    return mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asInteger();
}

void RemessaCustodia::openChecks()
{
    cheques_.close();
    if (!mainTable_.active() || mainTable_.isEmpty())
        return;
    cheques_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE"))
        .setAsFloat(mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asFloat());
    cheques_.open();
}

RemessaCustodia::Lote RemessaCustodia::readBatch(qlonglong idLote)
{
    Lote l;
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlLote));
    st->bind(QStringLiteral("ID"), idLote);
    if (!st->step())
        return l;
    l.existe = true;
    l.enviado = st->value(0).toString() == QLatin1String("E");
    l.dataEnvio = st->value(1).toDateTime();
    l.usuarioEnvio = st->value(2).toString();
    l.cheques = st->value(3).toInt();
    l.total = st->value(4).toDouble();
    return l;
}

QString RemessaCustodia::alreadySentText(qlonglong idLote, const Lote &lote)
{
    QString t = QStringLiteral("O lote %1 já foi enviado").arg(idLote);
    if (lote.dataEnvio.isValid())
        t += QStringLiteral(" em %1 às %2")
                 .arg(lote.dataEnvio.toString(QStringLiteral("dd/MM/yyyy")),
                      lote.dataEnvio.toString(QStringLiteral("HH:mm:ss")));
    if (!lote.usuarioEnvio.isEmpty())
        t += QStringLiteral(" por %1").arg(lote.usuarioEnvio);
    return t + QLatin1Char('.');
}

void RemessaCustodia::send(const Plugin &plugin, const QString &path, const QDateTime &when,
                           const QString &user, bool resend)
{
    const qlonglong id = currentBatch();
    if (id == 0)
        throw kdata::DataError(QStringLiteral("Nenhum lote selecionado"));
    kdata::Database &db = hostDb();
    target_ = path;
    // The writer's own refusals, made before the batch is held: a box left open
    // must not keep other users waiting.
    const QString nome = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const char *recusa = nullptr;
    if (!kuvra::nomeArquivoRemessaValido(nome))
        recusa = kuvra::custody_msg::kNomeArquivo;
    else if (const Lote antes = readBatch(id); antes.existe && antes.cheques == 0)
        recusa = kuvra::custody_msg::kLoteVazio;
    if (recusa) {
        kui::messageBox(QString::fromUtf8(recusa), kui::MsgKind::Error, kui::mbOK);
        throw kdata::Abort();
    }
    bool written = false, committed = false;
    // The file at the target before this sending: kept under a second name (a link,
    // no copy) until the sending is recorded, and put back when it is not.
    const QString previous = QFileInfo(path).dir().filePath(QStringLiteral(".%1.anterior").arg(QFileInfo(path).fileName()));
    QFile::remove(previous);
    const bool hadPrevious = QFileInfo(path).isFile()
        && (::link(QFile::encodeName(path).constData(), QFile::encodeName(previous).constData()) == 0
            || QFile::copy(path, previous));
    const auto dropPrevious = qScopeGuard([&] {
        if (hadPrevious)
            QFile::remove(previous);
    });
    kdata::Transaction transacao(db, kdata::Transaction::Ends::Own);
    const bool ownTransaction = transacao.started();
    try {
        // Held until the commit: a second sender waits here and then reads the
        // batch as this sending left it.
        if (db.session()->execute(QString::fromUtf8(kSqlPrendeLote), {{QStringLiteral("ID"), id}}) == 0)
            throw kdata::DataError(QStringLiteral("Lote de custódia %1 não encontrado").arg(id));
        const Lote lote = readBatch(id);
        // A second sending would overwrite the record of the first one.
        if (lote.enviado && !resend)
            throw AlreadySent(id, lote);
        openChecks();
        mainTable_.edit();
        mainTable_.fieldByName(QStringLiteral("DATA_ENVIO")).setValue(when);
        mainTable_.fieldByName(QStringLiteral("USUARIO_ENVIO")).setValue(user);
        mainTable_.fieldByName(QStringLiteral("SITUACAO")).setValue(QStringLiteral("E"));
        kuvra::RemessaCustodiaWindow *self = this;
        {
            CustodyProgress progress(dynamic_cast<QWidget *>(self), QStringLiteral("%1 de %2 cheques gravados no arquivo de remessa"),
                                     false);
            progress_ = &progress;
            const auto done = qScopeGuard([this] { progress_ = nullptr; });
            plugin.ex_remessa_custodia_cheque_bradesco(&self);
        }
        written = true;
        mainTable_.post();
        mainTable_.applyUpdates();
        transacao.commit();
        committed = true;
        mainTable_.commitUpdates();
    } catch (...) {
        if (committed)
            throw;
        QString raw = textOf(std::current_exception());
        transacao.rollback();
        // A lost connection may have taken only the answer of the COMMIT: the
        // server tells whether this sending was recorded.
        Registro registro = Registro::Nao;
        if (written && ownTransaction && conexaoPerdida(raw))
            registro = perguntaAoServidor([&] {
                const Lote agora = readBatch(id);
                return agora.enviado && agora.usuarioEnvio == user
                       && agora.dataEnvio.toSecsSinceEpoch() == when.toSecsSinceEpoch();
            });
        if (registro == Registro::Sim) {
            mainTable_.commitUpdates();
            return;
        }
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.cancel();
        mainTable_.cancelUpdates();
        if (!written) {
            // the writer removed its file after the rename: the old one goes back
            if (hadPrevious && !QFileInfo::exists(path))
                ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(path).constData());
            throw;
        }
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
        if (hadPrevious && ::rename(QFile::encodeName(previous).constData(), QFile::encodeName(path).constData()) == 0)
            kept = QStringLiteral("o arquivo que já estava em %1 foi mantido").arg(path);
        else if (QFile::remove(path) || !QFile::exists(path))
            kept = QStringLiteral("o arquivo de remessa %1 foi removido").arg(path);
        else
            kept = QStringLiteral("o arquivo de remessa %1 não pôde ser removido: não o envie ao banco").arg(path);
        throw kdata::DataError(QStringLiteral("O envio do lote %1 não foi registrado e o lote continua pendente; %2. %3")
                                   .arg(id)
                                   .arg(kept, raw));
    }
}

bool RemessaCustodia::progresso(qint64 feito, qint64 total)
{
    return progress_ ? progress_->update(feito, total) : true;
}

// ------------------------------------------------------------ TF_RemessaCustodiaCheque
TF_RemessaCustodiaCheque::TF_RemessaCustodiaCheque(const Plugin &plugin, QWidget *parent)
    : QDialog(parent), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RemessaCustodiaCheque"));
    setWindowTitle(QStringLiteral("Enviar Arquivo Cheques em Custódia"));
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

    DBGrid_Lotes = newGrid(this, "DBGrid_Lotes");
    DBGrid_Cheques = newGrid(this, "DBGrid_Cheques");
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

    connect(RB_Pendentes, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Enviar, &QPushButton::clicked, this, [this] { B_EnviarClick(); });
    connect(B_Conferir, &QPushButton::clicked, this, [this] { B_ConferirClick(); });
    connect(DBGrid_Lotes, &QTableWidget::itemSelectionChanged, this, [this] {
        if (const qlonglong id = selectedBatch())
            locate(id);
        showChecks();
    });
    refresh();
}

QString TF_RemessaCustodiaCheque::proposedPath(const QDateTime &when) const
{
    const QSettings settings(QString::fromLatin1(kSettingsOrg), QString::fromLatin1(kSettingsApp));
    QString folder = settings.value(QString::fromLatin1(kPastaRemessa)).toString();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // A second batch of the day must not land on the first one's file: the
    // next free name, within the bank's 21 characters.
    const QString day = when.toString(QStringLiteral("yyyyMMdd"));
    QString name = QStringLiteral("CUSTODIA_%1.txt").arg(day);
    for (int n = 2; n <= 99 && QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = QStringLiteral("CUST_%1_%2.txt").arg(day).arg(n, 2, 10, QLatin1Char('0'));
    return QDir(folder).filePath(name);
}

qlonglong TF_RemessaCustodiaCheque::selectedBatch() const { return selectedKey(DBGrid_Lotes); }

void TF_RemessaCustodiaCheque::selectRow(int row)
{
    {
        const QSignalBlocker block(DBGrid_Lotes);
        selectKeyRow(DBGrid_Lotes, row);
    }
    if (const qlonglong id = selectedBatch())
        locate(id);
    showChecks();
}

void TF_RemessaCustodiaCheque::refresh(qlonglong keep, bool tell)
{
    try {
        const bool enviados = RB_Enviados->isChecked();
        openBatches(enviados ? QStringLiteral("E") : QStringLiteral("P"));
        {
            const QSignalBlocker block(DBGrid_Lotes);
            fillGrid(DBGrid_Lotes, *Q_MainTable(),
                     {number("Lote", "ID_CUSTODIA_CHEQUE"),
                      date("Data", "DATA", "dd/MM/yyyy HH:mm"),
                      {QStringLiteral("Situação"),
                       [](kdata::Query &q) {
                           const QString s = q.fieldByName(QStringLiteral("SITUACAO")).asString();
                           return s == QLatin1String("E")   ? QStringLiteral("Enviado")
                                  : s == QLatin1String("P") ? QStringLiteral("Pendente")
                                                            : s;
                       }},
                      date("Data envio", "DATA_ENVIO", "dd/MM/yyyy HH:mm:ss"),
                      text("Usuário envio", "USUARIO_ENVIO"),
                      number("Cheques", "QTDE_CHEQUES"),
                      money("Valor total", "VALOR_TOTAL"),
                      number("Banco", "CODIGO_BANCO"),
                      agencia("Agência", "CODIGO_AGENCIA"),
                      number("Conta", "NUMERO_CONTA"),
                      text("Nome da conta", "CONTA"),
                      text("Empresa", "EMPRESA")},
                     "ID_CUSTODIA_CHEQUE");
        }
        int row = keep ? rowOfKey(DBGrid_Lotes, keep) : (DBGrid_Lotes->rowCount() > 0 ? 0 : -1);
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
    grade_.close();
    if (const qlonglong id = selectedBatch()) {
        grade_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).setAsFloat(double(id));
        grade_.open();
    }
    fillGrid(DBGrid_Cheques, grade_,
             {number("Item", "ID_CUSTODIA_CHEQUE_ITEM"),
              text("Emitente", "EMITENTE"),
              {QStringLiteral("CNPJ/CPF"),
               [](kdata::Query &q) {
                   return custody_text::cnpjCpf(q.fieldByName(QStringLiteral("CGC")).asString(),
                                                q.fieldByName(QStringLiteral("TIPO_PESSOA")).asString());
               }},
              number("Banco", "CODIGO_BANCO"),
              agencia("Agência", "CODIGO_AGENCIA"),
              number("Conta", "NUMERO_CONTA"),
              number("Cheque", "NUMERO_CHEQUE"),
              date("Data", "DATA"),
              date("Vencimento", "VENCIMENTO"),
              money("Valor", "VALOR"),
              text("CMC-7", "CODIGO_BARRA")},
             "ID_CUSTODIA_CHEQUE_ITEM");
    L_TotalCheques->setText(grade_.active() ? footerOf(grade_, "VALOR") : QString());
}

bool TF_RemessaCustodiaCheque::confirmSend(qlonglong id, const Lote &lote)
{
    const QString figures = QStringLiteral("o lote %1: %2, %3?")
                                .arg(id)
                                .arg(custody_text::cheques(lote.cheques), custody_text::reais(lote.total));
    const QString question = lote.enviado
                                 ? alreadySentText(id, lote) + QStringLiteral("\nEnviar novamente ") + figures
                                 : QStringLiteral("Enviar ") + figures;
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
    const auto line = [&f] {
        QByteArray l = f.readLine(512);
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        return l;
    };
    const QByteArray header = line();
    const QByteArray detail = line();
    if (!header.startsWith('0') || !detail.startsWith('1') || detail.size() != 250)
        return 0;
    bool ok = false;
    const qlonglong id = detail.mid(119, 12).toLongLong(&ok);
    return ok ? id : 0;
}
}  // namespace

bool TF_RemessaCustodiaCheque::confirmReplace(const QString &path, qlonglong id)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString name = QDir::toNativeSeparators(path);
    const qlonglong held = batchInFile(path);
    QString question;
    if (held == 0) {
        question = QStringLiteral("O arquivo %1 já existe e não é uma remessa de custódia. Substituí-lo pela remessa do "
                                  "lote %2?")
                       .arg(name)
                       .arg(id);
    } else if (held == id) {
        question = QStringLiteral("O arquivo %1 já existe e contém a remessa deste mesmo lote %2. Substituí-lo?")
                       .arg(name)
                       .arg(id);
    } else {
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
        const Lote lote = readBatch(id);
        if (!lote.existe) {
            refresh(id, true);
            return;
        }
        // The check comes first: a batch with problems goes only when the clerk says so.
        if (const kuvra::ConferenciaLote c =
                kuvra::ConfereLoteCustodia(QString::fromLatin1(kHostAlias), id, hostServerTime().date());
            !c.semProblemas()) {
            TF_ConfereLoteCustodia problemas(c, true, this);
            if (runProblems(problemas) != QDialog::Accepted)
                return;
        }
        if (!confirmSend(id, lote))
            return;
        const QDateTime when = hostServerTime();
        const QString path = askFileName(this, proposedPath(when));
        if (path.isEmpty())
            return;
        if (!confirmReplace(path, id))
            return;
        QSettings(QString::fromLatin1(kSettingsOrg), QString::fromLatin1(kSettingsApp))
            .setValue(QString::fromLatin1(kPastaRemessa), QFileInfo(path).absolutePath());
        // The list may have been read again meanwhile: send the batch the user chose.
        if (!locate(id)) {
            refresh(id, true);
            return;
        }
        try {
            send(plugin_, path, when, hostUser(), lote.enviado);
        } catch (const AlreadySent &e) {
            // Another user sent it while this one was choosing: asked as for any batch already sent.
            if (!confirmSend(id, e.lote) || !locate(id)) {
                refresh(id, true);
                return;
            }
            send(plugin_, path, when, hostUser(), true);
        }
        sent = true;
        kui::messageBox(QStringLiteral("Arquivo de remessa do lote %1 gravado:\n%2").arg(id).arg(QDir::toNativeSeparators(path)),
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

// ------------------------------------------------------------ RetornoCustodia
RetornoCustodia::RetornoCustodia()
{
    prepare(mainTable_, kSqlRetornos);
    updMain_.insertSql = QStringList{
        QStringLiteral("INSERT /*PRG #8804*/ INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
        QStringLiteral("  (ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, DATA, USUARIO, CODIGO_EMPRESA, NOME_ARQUIVO)"),
        QStringLiteral("VALUES (:ID_CUSTODIA_CHEQUE_RETORNO, :SEQUENCIAL_CONTA_CORRENTE, :DATA, :USUARIO, :CODIGO_EMPRESA, :NOME_ARQUIVO)")};
    updMain_.modifySql = QStringList{
        QStringLiteral("UPDATE /*PRG #8804*/ KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
        QStringLiteral("   SET SEQUENCIAL_CONTA_CORRENTE = :SEQUENCIAL_CONTA_CORRENTE, NOME_ARQUIVO = :NOME_ARQUIVO"),
        QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE_RETORNO = :OLD_ID_CUSTODIA_CHEQUE_RETORNO")};
    updMain_.deleteSql = QStringList{
        QStringLiteral("DELETE /*PRG #8804*/ FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"),
        QStringLiteral(" WHERE ID_CUSTODIA_CHEQUE_RETORNO = :OLD_ID_CUSTODIA_CHEQUE_RETORNO")};
    mainTable_.cachedUpdates = true;
    mainTable_.updateObject = &updMain_;

    prepare(itens_, kSqlItensRetorno);
    updItens_.insertSql = QStringList{
        QStringLiteral("INSERT /*PRG #8804*/ INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"),
        QStringLiteral("  (ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM)"),
        QStringLiteral("VALUES (:ID_CUSTODIA_RETORNO_ITEM, :ID_CUSTODIA_CHEQUE_RETORNO, :ID_CUSTODIA_CHEQUE_ITEM)")};
    updItens_.deleteSql = QStringList{
        QStringLiteral("DELETE /*PRG #8804*/ FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"),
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
    if (!mainTable_.active())
        openReturns();
    for (mainTable_.first(); !mainTable_.eof(); mainTable_.next())
        if (mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger() == idRetorno)
            return true;
    return false;
}

void RetornoCustodia::openItems()
{
    itens_.close();
    const kdata::Field *id = mainTable_.active() ? mainTable_.findField(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")) : nullptr;
    kdata::Param &p = itens_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO"));
    if (id && !id->isNull())
        p.setAsFloat(id->asFloat());
    else
        p.setAsFloat(-1);
    itens_.open();
}

void RetornoCustodia::setAccount(qlonglong sequencialConta)
{
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlConta));
    st->bind(QStringLiteral("CONTA"), sequencialConta);
    if (!st->step())
        throw kdata::DataError(QStringLiteral("Conta corrente %1 não encontrada").arg(sequencialConta));
    for (const char *c : {"SEQUENCIAL_CONTA_CORRENTE", "NUMERO_CONTA", "CONTA", "CODIGO_AGENCIA",
                          "AGENCIA", "CODIGO_BANCO", "BANCO"}) {
        for (int i = 0; i < st->columnCount(); ++i)
            if (st->columnName(i) == QLatin1String(c))
                mainTable_.fieldByName(QLatin1String(c)).setValue(st->value(i));
    }
    kdata::Field &empresa = mainTable_.fieldByName(QStringLiteral("CODIGO_EMPRESA"));
    if (empresa.isNull()) {
        double atual = hostDb().session()->currentCompany();
        if (atual <= 0) {
            for (int i = 0; i < st->columnCount(); ++i)
                if (st->columnName(i) == QLatin1String("CODIGO_EMPRESA"))
                    atual = st->value(i).toDouble();
        }
        empresa.setValue(qlonglong(atual > 0 ? atual : 1));
    }
}

void RetornoCustodia::newHeader(qlonglong sequencialConta, const QString &path, const QDateTime &when,
                                const QString &user)
{
    if (!mainTable_.active())
        openReturns();
    const QVariant id = hostDb().session()->scalar(
        QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL"));
    mainTable_.append();
    try {
        mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setValue(id.toLongLong());
        mainTable_.fieldByName(QStringLiteral("DATA")).setValue(when);
        mainTable_.fieldByName(QStringLiteral("USUARIO")).setValue(user);
        mainTable_.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(path);
        setAccount(sequencialConta);
    } catch (...) {
        mainTable_.cancel();
        throw;
    }
    openItems();
}

bool RetornoCustodia::headerIsNew() const
{
    return mainTable_.active() && !mainTable_.isEmpty()
           && (mainTable_.state() == kdata::DataSetState::Insert
               || mainTable_.updateStatus() == kdata::UpdateStatus::Inserted);
}

int RetornoCustodia::process(const Plugin &plugin, kuvra::RetornoCustodiaWindow *window)
{
    kdata::Database &db = hostDb();
    // Each file has its own header: a stored one is never reused for another file.
    if (!headerIsNew())
        throw kdata::DataError(QStringLiteral("Este retorno já foi processado. Use um novo retorno para outro arquivo."));
    const qlonglong idRetorno = mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger();
    kdata::Transaction transacao(db, kdata::Transaction::Ends::Own);
    const bool ownTransaction = transacao.started();
    try {
        // The header first: the items refer to it.
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.post();
        mainTable_.applyUpdates();
        if (!itens_.active())
            openItems();
        kuvra::RetornoCustodiaWindow *w = window ? window : this;
        {
            CustodyProgress progress(dynamic_cast<QWidget *>(w), QStringLiteral("%1 de %2 linhas do arquivo de retorno lidas"),
                                     true);
            progress_ = &progress;
            const auto done = qScopeGuard([this] { progress_ = nullptr; });
            plugin.ex_retorno_custodia_cheque_bradesco(&w);
        }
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
        if (registro == Registro::Sim) {
            mainTable_.commitUpdates();
            itens_.commitUpdates();
            openItems();
            return itemCount();
        }
        if (itens_.active()) {
            if (itens_.state() != kdata::DataSetState::Browse)
                itens_.cancel();
            itens_.cancelUpdates();
        }
        // The header stays pending, in edit state, to be corrected and processed again.
        if (mainTable_.active() && mainTable_.state() == kdata::DataSetState::Browse && !mainTable_.isEmpty())
            mainTable_.edit();
        if (registro == Registro::Desconhecido)
            throw kdata::DataError(
                QStringLiteral("A conexão com o banco de dados foi perdida ao registrar a importação do arquivo e não "
                               "foi possível saber se ela foi registrada: confira a lista de retornos antes de importar "
                               "o arquivo novamente. %1")
                    .arg(raw));
        if (ownTransaction && conexaoPerdida(raw))
            throw kdata::DataError(QStringLiteral("A conexão com o banco de dados foi perdida e a importação do arquivo "
                                                  "não foi registrada: nenhum item foi gravado. Importe o arquivo "
                                                  "novamente.\n%1")
                                       .arg(raw));
        throw;
    }
    // The header is new, so its items are those of this file: counted where they
    // are, rather than read back whole.
    const int count = db.session()
        ->scalar(QStringLiteral("SELECT /*PRG #8804*/ COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                                "WHERE ID_CUSTODIA_CHEQUE_RETORNO = :ID"),
                 {{QStringLiteral("ID"), mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).asInteger()}})
        .toInt();
    // A cursor left half read would hold a read lock on the embedded database and
    // keep every other user from committing: a command shows no items, a window
    // reads them all.
    if (kui::batchMode()) {
        itens_.close();
    } else {
        openItems();
        itemCount();
    }
    return count;
}

bool RetornoCustodia::progresso(qint64 feito, qint64 total)
{
    return progress_ ? progress_->update(feito, total) : true;
}

int RetornoCustodia::itemCount()
{
    return itens_.active() ? itens_.recordCount() : 0;
}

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
    DBGrid_Itens = newGrid(this, "DBGrid_Itens");
    L_TotalItens = new QLabel(this);
    L_TotalItens->setObjectName(QStringLiteral("L_TotalItens"));
    L_TotalItens->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto contaText = [](const QVariant &banco, const QVariant &nomeBanco, const QVariant &agencia,
                        const QString &conta, const QVariant &nome) {
        return QStringLiteral("%1 %2 - Ag. %3 - C/C %4 - %5")
            .arg(banco.toString(), nomeBanco.toString(),
                 agencia.toString().rightJustified(4, QLatin1Char('0')), conta, nome.toString());
    };
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlContasRetorno));
    while (st->step()) {
        const QString digito = st->value(2).toString();
        const QString conta = st->value(1).toString() + (digito.isEmpty() ? QString() : QLatin1Char('-') + digito);
        DBLookup_Conta->addItem(contaText(st->value(5), st->value(6), st->value(4), conta, st->value(3)),
                                st->value(0));
    }

    kdata::Query &main = *MainTable();
    if (main.active() && !main.isEmpty()) {
        const QVariant conta = main.fieldByName(QStringLiteral("SEQUENCIAL_CONTA_CORRENTE")).value();
        if (!conta.isNull()) {
            int at = DBLookup_Conta->findData(QVariant(conta.toLongLong()));
            if (at < 0) {
                // A past return of an account no longer offered: shown as it was.
                DBLookup_Conta->addItem(
                    contaText(main.fieldByName(QStringLiteral("CODIGO_BANCO")).value(),
                              main.fieldByName(QStringLiteral("BANCO")).value(),
                              main.fieldByName(QStringLiteral("CODIGO_AGENCIA")).value(),
                              main.fieldByName(QStringLiteral("NUMERO_CONTA")).asString(),
                              main.fieldByName(QStringLiteral("CONTA")).value()),
                    QVariant(conta.toLongLong()));
                at = DBLookup_Conta->count() - 1;
            }
            DBLookup_Conta->setCurrentIndex(at);
        } else {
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
    if (readOnly)
        setReadOnly();
    showItems();
}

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
    fillGrid(DBGrid_Itens, *Q_RetornoCustodia(),
             {text("Status", "STATUS"), number("Banco", "CODIGO_BANCO"), agencia("Agência", "CODIGO_AGENCIA"),
              number("Conta", "NUMERO_CONTA"), number("Número", "NUMERO_CHEQUE"), money("Valor", "VALOR"),
              date("Vencimento", "VENCIMENTO")},
             "ID_CUSTODIA_RETORNO_ITEM");
    L_TotalItens->setText(footerOf(*Q_RetornoCustodia(), "VALOR"));
}

void TF_RetornoCustodiaChequeDetalhe::reject()
{
    const QString file = DBEdit_NomeArquivo->text().trimmed();
    if (!readOnly_ && !file.isEmpty() && data_.headerIsNew()
        && kui::messageBox(QStringLiteral("O arquivo %1 não foi processado. Sair sem processar?")
                               .arg(custody_text::fileNameOnly(file)),
                           kui::MsgKind::Confirmation, kui::mbYesNo, QString(), kui::MsgResult::No, this)
               != kui::MsgResult::Yes)
        return;
    QDialog::reject();
}

int TF_RetornoCustodiaChequeDetalhe::lineOfRepeatedCheck(const QString &path, QString *cheque) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Line ends as CR LF, LF or CR alike.
    QByteArray all = f.readAll();
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    const QList<QByteArray> lines = all.split('\n');
    auto st = hostDb().session()->prepare(QString::fromUtf8(kSqlChequesDaLinha));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const QByteArray lead = line.left(47).trimmed();
        if (lead.isEmpty() || lead.count('9') == lead.size())
            continue;   // trailer or filler
        QByteArray numero = line.mid(131, 13).trimmed();
        while (numero.startsWith('0'))
            numero.remove(0, 1);
        if (!numero.isEmpty())
            continue;   // found by its item number, not by the check
        const QString t = QString::fromLatin1(line.left(53).trimmed());
        const QString cmc7 = t.mid(3, 3) + t.mid(6, 4) + t.mid(10, 1) + t.mid(0, 3) + t.mid(24, 6) +
                             t.mid(50, 1) + t.mid(23, 1) + t.mid(13, 10) + t.mid(30, 1);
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
        if (main.state() == kdata::DataSetState::Browse)
            main.edit();
        data_.setAccount(DBLookup_Conta->currentData().toLongLong());
        main.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(path);
        const int n = data_.process(plugin_, this);
        // This header is done: another file needs a new return.
        setReadOnly();
        showItems();
        kui::messageBox(QStringLiteral("Retorno processado: %1 %2 do arquivo %3.")
                            .arg(custody_text::cheques(n), n == 1 ? QStringLiteral("importado") : QStringLiteral("importados"),
                                 custody_text::fileNameOnly(path)),
                        kui::MsgKind::Information, kui::mbOK);
        return;
    } catch (const kdb::DbError &e) {
        if (e.code() != 1427) {
            report(std::current_exception());
        } else {
            // Two checks share the magnetic line of a line of the file.
            QString cheque;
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
    showItems();
}

// ------------------------------------------------------------ TF_RetornoCustodiaCheque
TF_RetornoCustodiaCheque::TF_RetornoCustodiaCheque(const Plugin &plugin, QWidget *parent)
    : QDialog(parent), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RetornoCustodiaCheque"));
    setWindowTitle(QStringLiteral("Arquivo de Retorno de Custódia de Cheque"));
    DBGrid_Retornos = newGrid(this, "DBGrid_Retornos");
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
    connect(DBGrid_Retornos, &QTableWidget::cellDoubleClicked, this, [this] { B_VisualizaClick(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

qlonglong TF_RetornoCustodiaCheque::selectedReturn() const { return selectedKey(DBGrid_Retornos); }

void TF_RetornoCustodiaCheque::refresh(qlonglong keep)
{
    try {
        data.openReturns();
        fillGrid(DBGrid_Retornos, *data.MainTable(),
                 {number("Retorno", "ID_CUSTODIA_CHEQUE_RETORNO"),
                  date("Data", "DATA", "dd/MM/yyyy HH:mm"),
                  text("Usuário", "USUARIO"),
                  number("Banco", "CODIGO_BANCO"),
                  agencia("Agência", "CODIGO_AGENCIA"),
                  number("Conta", "NUMERO_CONTA"),
                  number("Cheques", "QTDE_ITENS"),
                  money("Valor total", "VALOR_TOTAL"),
                  {QStringLiteral("Arquivo"),
                   [](kdata::Query &q) {
                       return custody_text::fileNameOnly(q.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
                   }}},
                 "ID_CUSTODIA_CHEQUE_RETORNO");
        // The whole path where the name alone is shown.
        const int arquivo = DBGrid_Retornos->columnCount() - 1;
        int row = 0;
        kdata::Query &q = *data.MainTable();
        for (q.first(); !q.eof(); q.next(), ++row)
            if (QTableWidgetItem *it = DBGrid_Retornos->item(row, arquivo))
                it->setToolTip(q.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
        const int at = keep ? rowOfKey(DBGrid_Retornos, keep) : -1;
        selectKeyRow(DBGrid_Retornos, at >= 0 ? at : (DBGrid_Retornos->rowCount() > 0 ? 0 : -1));
    } catch (...) {
        report(std::current_exception());
    }
}

void TF_RetornoCustodiaCheque::B_NovoClick()
{
    const Action action;
    kdata::Query &main = *data.MainTable();
    qlonglong id = 0;
    try {
        if (!main.active())
            data.openReturns();
        id = hostDb().session()->scalar(
            QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL")).toLongLong();
        main.append();
        main.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setValue(id);
        main.fieldByName(QStringLiteral("DATA")).setValue(hostServerTime());
        main.fieldByName(QStringLiteral("USUARIO")).setValue(hostUser());
        data.openItems();
    } catch (...) {
        if (main.active() && main.state() != kdata::DataSetState::Browse)
            main.cancel();
        report(std::current_exception());
        return;
    }
    try {
        TF_RetornoCustodiaChequeDetalhe detail(data, plugin_, this);
        if (beforeShowDetail)
            beforeShowDetail(detail);
        else
            detail.exec();
    } catch (...) {
        report(std::current_exception());
    }
    // Whatever was not processed is dropped.
    const bool stored = !data.headerIsNew();
    if (main.state() != kdata::DataSetState::Browse)
        main.cancel();
    main.cancelUpdates();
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
        if (!data.locate(id)) {
            refresh();
            kui::messageBox(QStringLiteral("O retorno %1 não foi encontrado.").arg(id), kui::MsgKind::Warning,
                            kui::mbOK);
            return;
        }
        data.openItems();
        TF_RetornoCustodiaChequeDetalhe detail(data, plugin_, this, true);
        if (beforeShowDetail)
            beforeShowDetail(detail);
        else
            detail.exec();
    } catch (...) {
        report(std::current_exception());
    }
    refresh(id);
}

}  // namespace suite
