#include "suite/custody_windows.h"

#include "platform/ui/msgbox.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>
#include <vector>

namespace suite {

namespace {

const char *const kSqlConta =
    "SELECT /*PRG #8804*/ CC.SEQUENCIAL_CONTA_CORRENTE, CC.NUMERO_CONTA, CC.NOME CONTA,\n"
    "       CC.CODIGO_EMPRESA, AG.CODIGO_AGENCIA, AG.NOME AGENCIA, BA.CODIGO_BANCO, BA.NOME BANCO\n"
    "  FROM KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG, KUVRA_FIN.BANCO BA\n"
    " WHERE AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND BA.CODIGO_BANCO = AG.CODIGO_BANCO\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = :CONTA";

kdata::Database &hostDb()
{
    kdata::Database *db = kdata::Database::findByAlias(QString::fromLatin1(kHostAlias));
    if (!db)
        throw kdata::DataError(QStringLiteral("Conexão do host não encontrada"));
    return *db;
}

void prepare(kdata::Query &q, const char *sql)
{
    q.setDatabaseName(QString::fromLatin1(kHostAlias));
    q.setSql(QString::fromUtf8(sql));
}

using Columns = std::vector<std::pair<const char *, const char *>>;

// Amounts as the user reads them ("1.234,56"); the file's own columns carry
// them as whole cents in zero-padded text.
QString moneyText(const kdata::Field &f, bool cents)
{
    if (f.isNull())
        return QString();
    bool ok = false;
    double v = cents ? f.asString().toDouble(&ok) / 100.0 : f.asFloat();
    if (cents && !ok)
        return f.asString();
    static const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    return br.toString(v, 'f', 2);
}

// Shows every row of a query; its current row is kept. Columns named in
// `money` (or `cents`, for the file's zero-padded cents) show as amounts.
void fillGrid(QTableWidget *grid, kdata::Query &q, const Columns &cols, const QStringList &money = {},
              const QStringList &cents = {})
{
    grid->clear();
    grid->setColumnCount(int(cols.size()));
    QStringList titles;
    for (const auto &c : cols)
        titles << QString::fromUtf8(c.second);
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
            const QString name = QString::fromLatin1(cols[size_t(c)].first);
            const kdata::Field *f = q.findField(name);
            const bool isCents = cents.contains(name), isMoney = isCents || money.contains(name);
            auto *item = new QTableWidgetItem(!f ? QString() : isMoney ? moneyText(*f, isCents) : f->asString());
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (isMoney)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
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

QTableWidget *newGrid(QWidget *parent, const char *name)
{
    auto *g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    return g;
}

// Shows a failure that escaped an action; a silent abort already showed its own.
void report(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const kdata::Abort &) {
    } catch (const std::exception &ex) {
        kui::messageBox(QString::fromUtf8(ex.what()), kui::MsgKind::Error, kui::mbOK);
    }
}

}  // namespace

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

// ------------------------------------------------------------ RemessaCustodia
RemessaCustodia::RemessaCustodia()
{
    prepare(mainTable_, kSqlLotes);
    prepare(cheques_, kSqlChequesLote);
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
    for (mainTable_.first(); !mainTable_.eof(); mainTable_.next())
        if (mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asInteger() == idLote)
            return true;
    return false;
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

void RemessaCustodia::send(const Plugin &plugin, const QString &path, const QDateTime &when,
                           const QString &user)
{
    if (!mainTable_.active() || mainTable_.isEmpty())
        throw kdata::DataError(QStringLiteral("Nenhum lote selecionado"));
    kdata::Database &db = hostDb();
    target_ = path;
    openChecks();
    mainTable_.edit();
    const bool ownTransaction = !db.inTransaction();
    try {
        mainTable_.fieldByName(QStringLiteral("DATA_ENVIO")).setValue(when);
        mainTable_.fieldByName(QStringLiteral("USUARIO_ENVIO")).setValue(user);
        mainTable_.fieldByName(QStringLiteral("SITUACAO")).setValue(QStringLiteral("E"));
        kuvra::RemessaCustodiaWindow *self = this;
        plugin.ex_remessa_custodia_cheque_bradesco(&self);
        // Recorded only once the file is complete on disk; a failure from here on
        // must not read as if the file were not written.
        try {
            if (ownTransaction)
                db.startTransaction();
            mainTable_.post();
            mainTable_.applyUpdates();
            if (ownTransaction)
                db.commit();
        } catch (const std::exception &e) {
            throw kdata::DataError(QStringLiteral("O arquivo de remessa %1 foi gravado por completo, mas o envio do lote %2 "
                                                  "não foi registrado: %3")
                                       .arg(path, mainTable_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asString(),
                                            QString::fromUtf8(e.what())));
        }
        mainTable_.commitUpdates();
    } catch (...) {
        if (ownTransaction && db.inTransaction())
            db.rollback();
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.cancel();
        mainTable_.cancelUpdates();
        throw;
    }
}

// ------------------------------------------------------------ TF_RemessaCustodiaCheque
TF_RemessaCustodiaCheque::TF_RemessaCustodiaCheque(const Plugin &plugin, QWidget *parent)
    : QDialog(parent), plugin_(plugin)
{
    setObjectName(QStringLiteral("F_RemessaCustodiaCheque"));
    setWindowTitle(QStringLiteral("Enviar Arquivo Cheques em Custódia"));
    askFileName = [](QWidget *w) {
        return QFileDialog::getSaveFileName(w, QStringLiteral("Arquivo de remessa"), QString(),
                                            QStringLiteral("Arquivos texto (*.txt);;Todos os arquivos (*)"));
    };

    auto *top = new QHBoxLayout;
    RB_Pendentes = new QRadioButton(QStringLiteral("Pendentes"), this);
    RB_Enviados = new QRadioButton(QStringLiteral("Enviados"), this);
    RB_Pendentes->setChecked(true);
    B_Enviar = new QPushButton(QStringLiteral("&Enviar"), this);
    B_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    top->addWidget(RB_Pendentes);
    top->addWidget(RB_Enviados);
    top->addStretch();
    top->addWidget(B_Enviar);
    top->addWidget(B_Sair);

    DBGrid_Lotes = newGrid(this, "DBGrid_Lotes");
    DBGrid_Cheques = newGrid(this, "DBGrid_Cheques");
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(DBGrid_Lotes, 2);
    lay->addWidget(new QLabel(QStringLiteral("Cheques do lote"), this));
    lay->addWidget(DBGrid_Cheques, 3);
    resize(900, 600);

    connect(RB_Pendentes, &QRadioButton::toggled, this, [this] { refresh(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_Enviar, &QPushButton::clicked, this, [this] { B_EnviarClick(); });
    connect(DBGrid_Lotes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && Q_MainTable()->active() && row < Q_MainTable()->recordCount()) {
            Q_MainTable()->moveTo(row + 1);
            showChecks();
        }
    });
    refresh();
}

void TF_RemessaCustodiaCheque::refresh()
{
    try {
        openBatches(RB_Enviados->isChecked() ? QStringLiteral("E") : QStringLiteral("P"));
        const QSignalBlocker block(DBGrid_Lotes);
        fillGrid(DBGrid_Lotes, *Q_MainTable(),
                 {{"ID_CUSTODIA_CHEQUE", "Lote"}, {"DATA", "Data"}, {"EMPRESA", "Empresa"},
                  {"CODIGO_BANCO", "Banco"}, {"CODIGO_AGENCIA", "Agência"}, {"NUMERO_CONTA", "Conta"},
                  {"CONTA", "Nome da conta"}, {"VALOR_TOTAL", "Valor total"}, {"SITUACAO", "Situação"},
                  {"DATA_ENVIO", "Data envio"}, {"USUARIO_ENVIO", "Usuário envio"}},
                 {QStringLiteral("VALOR_TOTAL")});
        if (DBGrid_Lotes->rowCount() > 0)
            DBGrid_Lotes->setCurrentCell(Q_MainTable()->recNo() - 1, 0);
        showChecks();
    } catch (...) {
        report(std::current_exception());
    }
}

void TF_RemessaCustodiaCheque::showChecks()
{
    openChecks();
    fillGrid(DBGrid_Cheques, *Q_RemessaChequesCustodia(),
             {{"ID_CUSTODIA_CHEQUE_ITEM", "Item"}, {"CODIGO_BARRA", "Código de barras"},
              {"VALOR_CHEQUE", "Valor"}, {"DATA", "Data"}, {"VENCIMENTO", "Vencimento"},
              {"CGC", "CNPJ/CPF"}, {"TIPO_PESSOA", "Tipo"}, {"SEQUENCIAL_LINHA", "Linha"},
              {"QTDE_REGISTROS", "Registros"}, {"TOTAL_LINHAS", "Total de linhas"},
              {"VALOR_TOTAL", "Valor total"}},
             {}, {QStringLiteral("VALOR_CHEQUE"), QStringLiteral("VALOR_TOTAL")});
}

void TF_RemessaCustodiaCheque::B_EnviarClick()
{
    if (!Q_MainTable()->active() || Q_MainTable()->isEmpty())
        return;
    const QString path = askFileName(this);
    if (path.isEmpty())
        return;
    try {
        send(plugin_, path, hostServerTime(), hostUser());
    } catch (...) {
        report(std::current_exception());
    }
    refresh();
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

void RetornoCustodia::process(const Plugin &plugin, kuvra::RetornoCustodiaWindow *window)
{
    kdata::Database &db = hostDb();
    if (mainTable_.state() == kdata::DataSetState::Browse && !mainTable_.updatesPending())
        throw kdata::DataError(QStringLiteral("Nenhum retorno em edição"));
    const bool ownTransaction = !db.inTransaction();
    if (ownTransaction)
        db.startTransaction();
    try {
        // The header first: the items refer to it.
        if (mainTable_.state() != kdata::DataSetState::Browse)
            mainTable_.post();
        mainTable_.applyUpdates();
        if (!itens_.active())
            openItems();
        kuvra::RetornoCustodiaWindow *w = window ? window : this;
        plugin.ex_retorno_custodia_cheque_bradesco(&w);
        if (ownTransaction)
            db.commit();
        mainTable_.commitUpdates();
        itens_.commitUpdates();
    } catch (...) {
        if (ownTransaction && db.inTransaction())
            db.rollback();
        if (itens_.active()) {
            if (itens_.state() != kdata::DataSetState::Browse)
                itens_.cancel();
            itens_.cancelUpdates();
        }
        // The header stays pending, in edit state, to be corrected and processed again.
        if (mainTable_.active() && mainTable_.state() == kdata::DataSetState::Browse && !mainTable_.isEmpty())
            mainTable_.edit();
        throw;
    }
    openItems();
}

int RetornoCustodia::itemCount()
{
    return itens_.active() ? itens_.recordCount() : 0;
}

// ------------------------------------------------------------ TF_RetornoCustodiaChequeDetalhe
TF_RetornoCustodiaChequeDetalhe::TF_RetornoCustodiaChequeDetalhe(RetornoCustodia &data, const Plugin &plugin,
                                                                 QWidget *parent)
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
    B_Arquivo = new QPushButton(QStringLiteral("..."), this);
    B_ProcessarRetorno = new QPushButton(QStringLiteral("&Processar Retorno"), this);
    B_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    DBGrid_Itens = newGrid(this, "DBGrid_Itens");

    // The accounts to choose from.
    auto st = hostDb().session()->prepare(QStringLiteral(
        "SELECT /*PRG #8804*/ CC.SEQUENCIAL_CONTA_CORRENTE, CC.NUMERO_CONTA, CC.DIGITO, AG.CODIGO_AGENCIA, CC.NOME\n"
        "  FROM KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG\n"
        " WHERE AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA AND CC.ATIVA = 'S'\n"
        " ORDER BY CC.NUMERO_CONTA"));
    while (st->step())
        DBLookup_Conta->addItem(QStringLiteral("%1-%2  Ag. %3  %4")
                                    .arg(st->value(1).toString(), st->value(2).toString(),
                                         st->value(3).toString(), st->value(4).toString()),
                                st->value(0));

    kdata::Query &main = *MainTable();
    if (main.active() && !main.isEmpty()) {
        const QVariant conta = main.fieldByName(QStringLiteral("SEQUENCIAL_CONTA_CORRENTE")).value();
        const int at = DBLookup_Conta->findData(conta.isNull() ? QVariant() : QVariant(conta.toLongLong()));
        DBLookup_Conta->setCurrentIndex(at);
        DBEdit_NomeArquivo->setText(main.fieldByName(QStringLiteral("NOME_ARQUIVO")).asString());
    }

    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Conta corrente"), this));
    form->addWidget(DBLookup_Conta, 1);
    form->addWidget(new QLabel(QStringLiteral("Arquivo"), this));
    form->addWidget(DBEdit_NomeArquivo, 2);
    form->addWidget(B_Arquivo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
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
    connect(B_ProcessarRetorno, &QPushButton::clicked, this, [this] { B_ProcessarRetornoClick(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    showItems();
}

void TF_RetornoCustodiaChequeDetalhe::showItems()
{
    fillGrid(DBGrid_Itens, *Q_RetornoCustodia(),
             {{"STATUS", "Status"}, {"CODIGO_BANCO", "Banco"}, {"CODIGO_AGENCIA", "Agência"},
              {"NUMERO_CONTA", "Conta"}, {"NUMERO_CHEQUE", "Número"}, {"VALOR", "Valor"},
              {"VENCIMENTO", "Vencimento"}},
             {QStringLiteral("VALOR")});
}

void TF_RetornoCustodiaChequeDetalhe::B_ProcessarRetornoClick()
{
    kdata::Query &main = *MainTable();
    try {
        if (main.state() == kdata::DataSetState::Browse)
            main.edit();
        if (DBLookup_Conta->currentIndex() < 0) {
            kui::messageBox(QStringLiteral("Informe a conta corrente."), kui::MsgKind::Warning, kui::mbOK);
            return;
        }
        if (DBEdit_NomeArquivo->text().trimmed().isEmpty()) {
            kui::messageBox(QStringLiteral("Informe o arquivo de retorno."), kui::MsgKind::Warning, kui::mbOK);
            return;
        }
        data_.setAccount(DBLookup_Conta->currentData().toLongLong());
        main.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(DBEdit_NomeArquivo->text());
        data_.process(plugin_, this);
        kui::messageBox(QStringLiteral("Retorno processado: %1 cheque(s) importado(s).").arg(data_.itemCount()),
                        kui::MsgKind::Information, kui::mbOK);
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
    B_Novo = new QPushButton(QStringLiteral("&Novo"), this);
    B_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(B_Novo);
    buttons->addStretch();
    buttons->addWidget(B_Sair);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(buttons);
    lay->addWidget(DBGrid_Retornos, 1);
    resize(800, 450);
    connect(B_Novo, &QPushButton::clicked, this, [this] { B_NovoClick(); });
    connect(B_Sair, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void TF_RetornoCustodiaCheque::refresh()
{
    try {
        data.openReturns();
        fillGrid(DBGrid_Retornos, *data.MainTable(),
                 {{"ID_CUSTODIA_CHEQUE_RETORNO", "Retorno"}, {"DATA", "Data"}, {"USUARIO", "Usuário"},
                  {"CODIGO_BANCO", "Banco"}, {"CODIGO_AGENCIA", "Agência"}, {"NUMERO_CONTA", "Conta"},
                  {"NOME_ARQUIVO", "Arquivo"}});
    } catch (...) {
        report(std::current_exception());
    }
}

void TF_RetornoCustodiaCheque::B_NovoClick()
{
    kdata::Query &main = *data.MainTable();
    try {
        if (!main.active())
            data.openReturns();
        const QVariant id = hostDb().session()->scalar(
            QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL"));
        main.append();
        main.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setValue(id.toLongLong());
        main.fieldByName(QStringLiteral("DATA")).setValue(hostServerTime());
        main.fieldByName(QStringLiteral("USUARIO")).setValue(hostUser());
        data.openItems();
    } catch (...) {
        report(std::current_exception());
        return;
    }
    {
        TF_RetornoCustodiaChequeDetalhe detail(data, plugin_, this);
        if (beforeShowDetail)
            beforeShowDetail(detail);
        else
            detail.exec();
    }
    // Whatever was not processed is dropped.
    if (main.state() != kdata::DataSetState::Browse)
        main.cancel();
    main.cancelUpdates();
    refresh();
}

}  // namespace suite
