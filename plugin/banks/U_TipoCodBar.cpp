/*
 * Builds the editor of one barcode type with its list of fields, and holds the rules for creating,
 * posting, deleting and copying the types themselves. The editor works on two cursors: the type's
 * row, shared with the caller through a data source, and its own field query, which feeds both the
 * grid and the test panel. PreparaCursorTipoCodBar sets up the type cursor and hooks the insert
 * and post rules to it, so it must run before that cursor is opened. The field query is opened
 * only in FormShow, once the current type's key is known. Handlers refuse an operation by showing
 * a message and throwing kdata::Abort, and the delete path relies on exceptions to undo its
 * transaction.
 */
#include "banks/U_TipoCodBar.h"

#include "banks/U_TesteCodigoBoleto.h"

#include "banks/U_Config_Boleto.h"
#include "banks/U_Copia_Config_Boleto.h"
#include "data/shared_routines.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/msgbox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {

// Set by the constructor to the newest editor; the destructor clears it only while it still points
// to the editor being destroyed.
TF_TipoCodBar *F_TipoCodBar = nullptr;

namespace {
// Looks texts up under the TF_TipoCodBar context, also for the free functions below. Two messages
// in this code name another context directly, because their texts are filed under that form.
QString T(const char *text) { return QCoreApplication::translate("TF_TipoCodBar", text); }

QString numero(double v) { return kdata::FormatSettings::global().numberToText(v); }

// Insert counts as editing too, so a type that was just created and has no row in the database yet
// is also saved before its fields are touched.
bool editando(const kdata::Query &q)
{
    return q.state() == kdata::DataSetState::Edit || q.state() == kdata::DataSetState::Insert;
}

// Makes the row whose `campo` holds `valor` current; false (and the first row
// current) when there is none.
bool localiza(kdata::Query &q, const QString &campo, const QVariant &valor)
{
    // Null means there was no row to return to. The cursor is not moved then; callers have just
    // reopened the query, so it stays where open() left it.
    if (valor.isNull())
        return false;
    // Keys are compared as doubles with exact equality, which holds for whole numbers up to 2^53.
    // With keys 10, 12 and 15 and 12 wanted, the loop stops on the second row and leaves it
    // current. If a value occurs twice, the first row wins.
    const double procurado = valor.toDouble();
    for (q.first(); !q.eof(); q.next())
        if (q.fieldByName(campo).asFloat() == procurado)
            return true;
    // The loop has run past the last row here, so the cursor is brought back to a real row before
    // reporting that nothing matched.
    q.first();
    return false;
}

// The order of the tests matters: a closed query answers false at the first one, and isEmpty() and
// recNo() are not asked.
bool temLinhaAtual(const kdata::Query &q) { return q.active() && !q.isEmpty() && q.recNo() > 0; }
}   // namespace

// ---------------------------------------------------------------- the editor

TF_TipoCodBar::TF_TipoCodBar(kdata::DataSource *dsTipoCodBar, QWidget *parent) : TF_DetailGrid2(parent)
{
    setObjectName(QStringLiteral("F_TipoCodBar"));
    F_TipoCodBar = this;

    // Rows are read from the view v_Config_Boleto, which also supplies DESCRICAO_TIPO for the
    // grid, while the update object writes to the table Config_Boleto. A column that exists only
    // in the view must therefore stay out of the three statements below. Sorting by Tipo and then
    // Ordem keeps the rows of one kind together for the grouped grid.
    Q_Config_Boleto = new kdata::Query(this);
    Q_Config_Boleto->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Config_Boleto->setSql(QStringList{
        QStringLiteral("select /*PRG# 3467*/ *"), QStringLiteral("  from Kuvra_Fin.v_Config_Boleto"),
        QStringLiteral(" where ID_TIPO_CODBAR = :ID_TIPO_CODBAR"), QStringLiteral(" order by Tipo, Ordem")});
    // Only the parameter's type is fixed here. Its value comes in FormShow, so opening the query
    // before that would not select the current type's fields.
    Q_Config_Boleto->paramByName(QStringLiteral("ID_TIPO_CODBAR")).type = kdata::FieldType::Float;
    Q_Config_Boleto->cachedUpdates = true;
    registerComponent(Q_Config_Boleto, QStringLiteral("TQuery"), QStringLiteral("Q_Config_Boleto"));
    Upd_Config_Boleto = new kdata::UpdateSql(this);
    // Each list entry has to remain a line of its own: "--" comments out the rest of its line, so
    // joining the first entry with the next would swallow the statement. The key is itself in the
    // set list, which is why the where clause looks for the OLD_ value, the key as it was before
    // the edit.
    Upd_Config_Boleto->modifySql = {QStringLiteral("--PRG# 3467"),
                                    QStringLiteral("update Kuvra_Fin.Config_Boleto"),
                                    QStringLiteral("set"),
                                    QStringLiteral("  SEQUENCIAL_CONFIG_BOLETO = :SEQUENCIAL_CONFIG_BOLETO,"),
                                    QStringLiteral("  ID_TIPO_CODBAR = :ID_TIPO_CODBAR,"),
                                    QStringLiteral("  CODIGO_BANCO = :CODIGO_BANCO,"),
                                    QStringLiteral("  ORDEM = :ORDEM,"),
                                    QStringLiteral("  DESCRICAO = :DESCRICAO,"),
                                    QStringLiteral("  NOME_CAMPO = :NOME_CAMPO,"),
                                    QStringLiteral("  POSICAO = :POSICAO,"),
                                    QStringLiteral("  TAMANHO = :TAMANHO,"),
                                    QStringLiteral("  TIPO = :TIPO"),
                                    QStringLiteral("where"),
                                    QStringLiteral("  SEQUENCIAL_CONFIG_BOLETO = :OLD_SEQUENCIAL_CONFIG_BOLETO")};
    // The column list and the value list must keep the same order. SEQUENCIAL_CONFIG_BOLETO and
    // ID_TIPO_CODBAR are not typed by the clerk; Q_Config_BoletoAfterInsert has filled them by the
    // time this runs.
    Upd_Config_Boleto->insertSql = {
        QStringLiteral("--PRG# 3467"), QStringLiteral("insert into Kuvra_Fin.Config_Boleto"),
        QStringLiteral("  (SEQUENCIAL_CONFIG_BOLETO, ID_TIPO_CODBAR, CODIGO_BANCO, ORDEM, DESCRICAO, NOME_CAMPO, "
                       "POSICAO, TAMANHO, TIPO)"),
        QStringLiteral("values"),
        QStringLiteral("  (:SEQUENCIAL_CONFIG_BOLETO, :ID_TIPO_CODBAR, :CODIGO_BANCO, :ORDEM, :DESCRICAO, :NOME_CAMPO, "
                       ":POSICAO, :TAMANHO, :TIPO)")};
    Upd_Config_Boleto->deleteSql = {QStringLiteral("--PRG# 3467"),
                                    QStringLiteral("delete from Kuvra_Fin.Config_Boleto"), QStringLiteral("where"),
                                    QStringLiteral("  SEQUENCIAL_CONFIG_BOLETO = :OLD_SEQUENCIAL_CONFIG_BOLETO")};
    Q_Config_Boleto->updateObject = Upd_Config_Boleto;
    registerComponent(Upd_Config_Boleto, QStringLiteral("TUpdateSQL"), QStringLiteral("Upd_Config_Boleto"));
    DS_Config_Boleto = new kdata::DataSource(this);
    DS_Config_Boleto->setDataSet(Q_Config_Boleto);
    registerComponent(DS_Config_Boleto, QStringLiteral("TDataSource"), QStringLiteral("DS_Config_Boleto"));

    // Header: key, description, default flag.
    auto *root = new QVBoxLayout(ClientArea);
    root->setContentsMargins(10, 8, 10, 10);
    root->setSpacing(8);
    auto *head = new QGridLayout;
    head->setHorizontalSpacing(8);
    Label1 = new QLabel(ClientArea);
    registerComponent(Label1, QStringLiteral("TLabel"), QStringLiteral("Label1"));
    DBText1 = new kui::DBText(ClientArea);
    // The header controls work on the caller's type cursor, not on the field query, so editing the
    // description or the flag changes the state of that cursor.
    DBText1->setDataSource(dsTipoCodBar);
    DBText1->setDataField(QStringLiteral("ID_TIPO_CODBAR"));
    DBText1->setFrameShape(QFrame::StyledPanel);
    DBText1->setMinimumWidth(70);
    registerComponent(DBText1, QStringLiteral("TDBText"), QStringLiteral("DBText1"));
    Label2 = new QLabel(ClientArea);
    registerComponent(Label2, QStringLiteral("TLabel"), QStringLiteral("Label2"));
    dbDescricaoTipo = new kui::DBEdit(ClientArea);
    dbDescricaoTipo->setDataSource(dsTipoCodBar);
    dbDescricaoTipo->setDataField(QStringLiteral("DESCRICAO"));
    dbDescricaoTipo->setMaxLength(60);
    registerComponent(dbDescricaoTipo, QStringLiteral("TDBEdit"), QStringLiteral("dbDescricaoTipo"));
    Label2->setBuddy(dbDescricaoTipo);
    Chk_Padrao = new kui::DBCheckBox(ClientArea);
    Chk_Padrao->setDataSource(dsTipoCodBar);
    Chk_Padrao->setDataField(QStringLiteral("CODIGO_BARRA_PADRAO"));
    // These two values must agree with the rules further down: TipoCodBarAfterInsert starts a type
    // at 0, and TipoCodBarBeforePost takes only 1 as the bank's default.
    Chk_Padrao->valueChecked = QStringLiteral("1");
    Chk_Padrao->valueUnchecked = QStringLiteral("0");
    registerComponent(Chk_Padrao, QStringLiteral("TDBCheckBox"), QStringLiteral("Chk_Padrao"));
    head->addWidget(Label1, 0, 0);
    head->addWidget(DBText1, 0, 1, Qt::AlignLeft);
    head->addWidget(Label2, 1, 0);
    head->addWidget(dbDescricaoTipo, 1, 1);
    head->addWidget(Chk_Padrao, 1, 2);
    head->setColumnStretch(1, 1);
    root->addLayout(head);

    // The fields, grouped by kind, with their buttons on the right.
    pgcCfgBoleto = new QTabWidget(ClientArea);
    registerComponent(pgcCfgBoleto, QStringLiteral("TPageControl"), QStringLiteral("pgcCfgBoleto"));
    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    // The test panel gets its parent the same way.
    tsCampos = new QWidget;
    registerComponent(tsCampos, QStringLiteral("TTabSheet"), QStringLiteral("tsCampos"));
    auto *body = new QHBoxLayout(tsCampos);
    body->setContentsMargins(6, 6, 6, 6);
    body->setSpacing(6);
    grdCfgBoleto = new kui::BandedTableView(tsCampos);
    DBTVCfgBoleto = grdCfgBoleto;
    grdCfgBoleto->setDataSource(DS_Config_Boleto);
    registerComponent(grdCfgBoleto, QStringLiteral("TcxGrid"), QStringLiteral("grdCfgBoleto"));
    auto coluna = [](const char *name, const char *field, int width) {
        kui::GridColumn c;
        c.name = QLatin1String(name);
        c.fieldName = QLatin1String(field);
        c.width = width;
        return c;
    };
    // The order of these calls is relied on elsewhere: setGroupColumn(0) groups by this first
    // column, and Retranslate assigns its titles by position.
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoTipo", "DESCRICAO_TIPO", 100));
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoOrdem", "ORDEM", 53));
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoCampo", "NOME_CAMPO", 178));
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoDescricao", "DESCRICAO", 192));
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoPosicao", "POSICAO", 68));
    grdCfgBoleto->addColumn(coluna("DBTVCfgBoletoTamanho", "TAMANHO", 72));
    grdCfgBoleto->setGroupColumn(0);
    body->addWidget(grdCfgBoleto, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    // Takes the member pointer by reference, so one call creates the button, stores it and places
    // it under the previous one. The order of the calls is the order on screen.
    auto botao = [&](kui::SpeedButton *&b, const char *name) {
        b = new kui::SpeedButton(tsCampos);
        b->setFixedSize(80, 26);
        registerComponent(b, QStringLiteral("TSpeedButton"), QLatin1String(name));
        buttons->addWidget(b);
    };
    botao(bt_Adiciona, "bt_Adiciona");
    botao(bt_Modifica, "bt_Modifica");
    botao(bt_Excluir, "bt_Excluir");
    buttons->addStretch();
    body->addLayout(buttons);
    pgcCfgBoleto->addTab(tsCampos, QString());
    // The panel shares the grid's data source, so it tests the same field rows that the grid shows
    // and needs no query of its own.
    Pnl_Testar = new TTesteCodigoBoleto(DS_Config_Boleto);
    registerComponent(Pnl_Testar, QStringLiteral("TPanel"), QStringLiteral("Pnl_Testar"));
    pgcCfgBoleto->addTab(Pnl_Testar, QString());
    root->addWidget(pgcCfgBoleto, 1);

    // The sub-register menu of the detail editor serves the field list.
    PopupMenu2->attachTo(grdCfgBoleto);
    Adiciona1->performs(bt_Adiciona);
    Modifica1->performs(bt_Modifica);
    Exclui1->performs(bt_Excluir);

    // The three buttons share one method, which tells them apart by the sender's address. A new
    // caller has to pass one of these buttons: anything other than bt_Excluir or bt_Adiciona is
    // handled as a change.
    bt_Adiciona->onClick = [this] { ChamaCadastroConfigBoleto(bt_Adiciona); };
    bt_Modifica->onClick = [this] { ChamaCadastroConfigBoleto(bt_Modifica); };
    bt_Excluir->onClick = [this] { ChamaCadastroConfigBoleto(bt_Excluir); };
    // Goes through the button, so that a double click takes the same path as a click on it.
    grdCfgBoleto->onDblClick = [this] { bt_Modifica->click(); };
    Q_Config_Boleto->afterInsert = [this](kdata::Query &q) { Q_Config_BoletoAfterInsert(q); };
    Q_Config_Boleto->beforePost = [this](kdata::Query &q) { Q_Config_BoletoBeforePost(q); };

    setClientSize(860, 560);
    Retranslate();
    // Built last, since it needs the field data source. It has to exist before any of the three
    // field buttons is used, as their handler calls it without a check.
    F_Config_Boleto = new TF_Config_Boleto(DS_Config_Boleto, this);
}

TF_TipoCodBar::~TF_TipoCodBar()
{
    // Deleted here rather than left to the parent: child objects go only after this body has run,
    // so the dialog still finds the field query and its data source alive while it is torn down.
    // Clearing the pointer keeps later code from reaching the dead dialog.
    delete F_Config_Boleto;
    F_Config_Boleto = nullptr;
    if (F_TipoCodBar == this)
        F_TipoCodBar = nullptr;
}

void TF_TipoCodBar::Retranslate()
{
    TF_DetailGrid2::Retranslate();
    if (!bt_Excluir)   // the base's first call, before the fields exist
        return;
    setCaption(T("Tipo de CodBar"));
    Label1->setText(T("Código"));
    Label2->setText(T("Descrição"));
    Chk_Padrao->setText(T("Padrão"));
    bt_Adiciona->setCaption(T("Adiciona"));
    bt_Modifica->setCaption(T("Modifica"));
    bt_Excluir->setCaption(T("Exclui"));
    // One title for each addColumn call in the constructor, in the same order. The loop runs over
    // the grid's columns, not over this array, so a seventh column without a seventh title would
    // read past its end.
    const char *const titles[] = {"Tipo", "Ordem", "Campo", "Descrição Campo", "Posição", "Tamanho"};
    for (int i = 0; i < grdCfgBoleto->columnCount(); ++i)
        grdCfgBoleto->columns()[size_t(i)].title = T(titles[i]);
    // The titles are written straight into the column records, so the grid has to be rebuilt for
    // them to appear.
    grdCfgBoleto->rebuild();
    // The tab numbers follow the addTab order in the constructor: the fields first, the test panel
    // second.
    pgcCfgBoleto->setTabText(0, T("Campos"));
    pgcCfgBoleto->setTabText(1, T("Testar"));
}

// Prepares the editor for whichever type is current in MainTable. The first field and the page are
// chosen before the base runs, so that both are in place when it shows the form.
void TF_TipoCodBar::FormShow()
{
    FirstTabField = dbDescricaoTipo;
    pgcCfgBoleto->setCurrentWidget(tsCampos);
    TF_DetailGrid2::FormShow();
    // The same editor can be shown for one type after another, so the query is closed, given the
    // new key and opened again; otherwise the list would still hold the previous type's fields.
    Q_Config_Boleto->close();
    Q_Config_Boleto->paramByName(QStringLiteral("ID_TIPO_CODBAR"))
        .setAsFloat(MainTable->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asFloat());
    Q_Config_Boleto->open();
    // The rows sit under their kind in the grouped grid, so the groups are opened to make the
    // fields themselves visible.
    if (!Q_Config_Boleto->isEmpty())
        grdCfgBoleto->tree()->expandAll();
}

// Runs the add, change or delete of a field, depending on which button calls. Deleting returns
// early and does not reload the list. Adding and changing first save a pending type, open the
// dialog, then reload the query and go back to the remembered row.
void TF_TipoCodBar::ChamaCadastroConfigBoleto(QObject *Sender)
{
    if (Sender == bt_Excluir) {
        // Nothing to delete: asking first would end in the toolkit's empty-data-set failure.
        if (!temLinhaAtual(*Q_Config_Boleto))
            return;
        F_Config_Boleto->ExcluiRegistro(Q_Config_Boleto);
        // Puts the type's own row in edit after the field delete, as the other branch does before
        // its dialog. The state test leaves a row already being edited or inserted as it is.
        if (MainTable->state() == kdata::DataSetState::Browse)
            MainTable->edit();
        return;
    }
    // The fields refer to the type: it must be in the database first.
    if (editando(*MainTable))
        Grava();
    // The state is read again because Grava may have changed it: a type that was being inserted
    // and is now saved goes back into edit, so the editor carries on with an open record.
    if (MainTable->state() == kdata::DataSetState::Browse)
        MainTable->edit();
    // The key has to be taken before the reload, which loses the position. After an add this leads
    // back to the row that was current before, not to the new one; with an empty list it is null
    // and localiza does nothing.
    const QVariant lembrada = temLinhaAtual(*Q_Config_Boleto)
        ? Q_Config_Boleto->fieldByName(QStringLiteral("SEQUENCIAL_CONFIG_BOLETO")).value()
        : QVariant();
    if (Sender == bt_Adiciona)
        F_Config_Boleto->NovoRegistro(Q_Config_Boleto);
    else
        F_Config_Boleto->AlteraRegistro(Q_Config_Boleto);
    Q_Config_Boleto->close();
    Q_Config_Boleto->open();
    localiza(*Q_Config_Boleto, QStringLiteral("SEQUENCIAL_CONFIG_BOLETO"), lembrada);
}

// Fills a new field row before the clerk sees it: its key from the sequence, the type it belongs
// to, its kind and the next free order number.
void TF_TipoCodBar::Q_Config_BoletoAfterInsert(kdata::Query &q)
{
    q.fieldByName(QStringLiteral("SEQUENCIAL_CONFIG_BOLETO"))
        .setAsFloat(ProximoSequencial(QStringLiteral("KUVRA_FIN.SQ_CONFIG_BOLETO")));
    q.fieldByName(QStringLiteral("ID_TIPO_CODBAR"))
        .setValue(MainTable->fieldByName(QStringLiteral("ID_TIPO_CODBAR")).value());
    // Kind 0 is the barcode. It must be set before the order query below, which reads TIPO back
    // from this row to count only fields of the same kind.
    q.fieldByName(QStringLiteral("TIPO")).setAsInteger(0);
    auto ordem = std::make_unique<kdata::Query>();
    ordem->setDatabaseName(QStringLiteral("Data_Base"));
    // Takes the highest order number in the table plus one, so gaps are not filled: orders 1, 2
    // and 5 give 6. For a type with no fields of this kind max() is null, nvl turns it into 0 and
    // the first field gets 1.
    ordem->setSql(QStringList{QStringLiteral("Select /*PRG# 3467*/ nvl(max(ordem),0)+1 ordem"),
                              QStringLiteral("  from Kuvra_Fin.Config_Boleto"),
                              QStringLiteral(" where id_tipo_codbar = :id_tipo_codbar"),
                              QStringLiteral("   and tipo = :tipo")});
    ordem->paramByName(QStringLiteral("id_tipo_codbar"))
        .setAsFloat(q.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asFloat());
    ordem->paramByName(QStringLiteral("tipo")).setAsFloat(q.fieldByName(QStringLiteral("TIPO")).asFloat());
    ordem->open();
    q.fieldByName(QStringLiteral("ORDEM")).setValue(ordem->fieldByName(QStringLiteral("ORDEM")).value());
}

// Lets the post go on only when NomeCampoValido accepts the field name. Otherwise the message is
// shown over the field dialog and the exception leaves the handler, so the row is not posted.
void TF_TipoCodBar::Q_Config_BoletoBeforePost(kdata::Query &q)
{
    if (NomeCampoValido(q.fieldByName(QStringLiteral("NOME_CAMPO")).asString(), QStringLiteral("/*PRG# 3467*/")))
        return;
    kui::messageBox(QCoreApplication::translate("TF_Config_Boleto", "Nome de Campo Inválido!"), kui::MsgKind::Error,
                    kui::mbOK, QString(), kui::MsgResult::None, F_Config_Boleto);
    throw kdata::Abort();
}

// ---------------------------------------------------------------- rules of Q_TipoCodBar

bool ExisteTipoCodBarPadrao(double codigoBanco, double idTipoCodBar)
{
    std::unique_ptr<kdata::Query> q;
    AbreQuery(q,
              QStringLiteral("SELECT CODIGO_BARRA_PADRAO FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BARRA_PADRAO = 1 AND "
                             "CODIGO_BANCO = ")
                  + numero(codigoBanco) + QStringLiteral(" AND ID_TIPO_CODBAR <> ") + numero(idTipoCodBar));
    return !q->isEmpty();
}

// Gives a new type its key from the sequence and the bank that is current in `banco`. Having the
// key this early matters, because the default check at post time uses it to leave out the type's
// own row.
void TipoCodBarAfterInsert(kdata::Query &tipoCodBar, kdata::Query &banco)
{
    tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR"))
        .setAsFloat(ProximoSequencial(QStringLiteral("KUVRA_FIN.SQ_TIPO_CODBAR")));
    tipoCodBar.fieldByName(QStringLiteral("CODIGO_BANCO"))
        .setValue(banco.fieldByName(QStringLiteral("CODIGO_BANCO")).value());
    // A new type starts as not default, so it can be posted even when the bank already has one.
    tipoCodBar.fieldByName(QStringLiteral("CODIGO_BARRA_PADRAO")).setAsInteger(0);
}

// Keeps a bank to one default type. The post is refused only when both hold: this row is marked
// and another default exists. An unmarked row passes whatever the other types are.
void TipoCodBarBeforePost(kdata::Query &tipoCodBar, QWidget *parent)
{
    kdata::Field &padrao = tipoCodBar.fieldByName(QStringLiteral("CODIGO_BARRA_PADRAO"));
    // A null flag, or a value other than 1, counts as not marked.
    const bool marcado = !padrao.isNull() && padrao.asFloat() == 1;
    if (ExisteTipoCodBarPadrao(tipoCodBar.fieldByName(QStringLiteral("CODIGO_BANCO")).asFloat(),
                               tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asFloat())
        && marcado) {
        kui::messageBox(T("Operação não permitida! Já existe um Tipo de Codigo de Barras Padrão para este Banco."),
                        kui::MsgKind::Information, kui::mbOK, QString::fromUtf8(kui::kTitleInformacao),
                        kui::MsgResult::None, parent);
        throw kdata::Abort();
    }
    if (marcado)
        padrao.setAsInteger(1);
}

// Gives the type cursor its SQL, its update statements and its rules, but does not open it: the
// caller still has to supply :codigo_banco. The cursor keeps the address of `upd`, which must
// therefore live as long as the cursor uses it. `banco` and `parent` are functions so that they
// are asked when an event fires, not now.
void PreparaCursorTipoCodBar(kdata::Query &tipoCodBar, kdata::UpdateSql &upd, std::function<kdata::Query *()> banco,
                             std::function<QWidget *()> parent)
{
    tipoCodBar.setDatabaseName(QStringLiteral("Data_Base"));
    tipoCodBar.setSql(QStringList{
        QStringLiteral("select t.* --PRG# 3467"), QStringLiteral("  from kuvra_fin.tipo_codbar t"),
        QStringLiteral(" where t.codigo_banco = :codigo_banco"), QStringLiteral(" order by t.id_tipo_codbar")});
    tipoCodBar.cachedUpdates = true;
    upd.modifySql = {QStringLiteral("UPDATE KUVRA_FIN.TIPO_CODBAR --PRG# 3467"),
                     QStringLiteral("   SET ID_TIPO_CODBAR = :ID_TIPO_CODBAR, CODIGO_BANCO = :CODIGO_BANCO,"),
                     QStringLiteral("       DESCRICAO = :DESCRICAO, CODIGO_BARRA_PADRAO = :CODIGO_BARRA_PADRAO"),
                     QStringLiteral(" WHERE ID_TIPO_CODBAR = :OLD_ID_TIPO_CODBAR")};
    upd.insertSql = {QStringLiteral("INSERT INTO KUVRA_FIN.TIPO_CODBAR --PRG# 3467"),
                     QStringLiteral("  (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO, CODIGO_BARRA_PADRAO)"),
                     QStringLiteral("VALUES (:ID_TIPO_CODBAR, :CODIGO_BANCO, :DESCRICAO, :CODIGO_BARRA_PADRAO)")};
    upd.deleteSql = {QStringLiteral("DELETE FROM KUVRA_FIN.TIPO_CODBAR --PRG# 3467"),
                     QStringLiteral(" WHERE ID_TIPO_CODBAR = :OLD_ID_TIPO_CODBAR")};
    tipoCodBar.updateObject = &upd;
    // When banco() gives null the whole rule is skipped, so the new row receives neither a key nor
    // a bank from here.
    tipoCodBar.afterInsert = [banco](kdata::Query &q) {
        if (kdata::Query *b = banco())
            TipoCodBarAfterInsert(q, *b);
    };
    tipoCodBar.beforePost = [parent](kdata::Query &q) { TipoCodBarBeforePost(q, parent()); };
}

// Deletes the current type together with its fields. The checks come first, from the cheapest to
// the question put to the user, and nothing is written until all have passed. Then the fields are
// deleted, the editor deletes the type, and a transaction opened here is committed, or rolled back
// if either step throws.
void ExcluiTipoCodBar(kdata::Query &tipoCodBar, TF_TipoCodBar &editor, kdata::Query &banco, QWidget *parent)
{
    if (!temLinhaAtual(tipoCodBar)) {
        kui::messageBox(T("Não foi encontrado nenhum \"Tipo de CodBar\" para ser excluído!"), kui::MsgKind::Warning,
                        kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia), kui::MsgResult::None, parent);
        throw kdata::Abort();
    }
    // The fields go at once when the user agrees: without the right to delete
    // the type they must not go at all.
    if (LeDireitos().NO_Delete) {
        kui::messageBox(QCoreApplication::translate("TF_DetailGrid2", "Usuário sem permissão para excluir registros."),
                        kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia),
                        kui::MsgResult::None, parent);
        throw kdata::Abort();
    }
    // Read now, while the type is still the current row; both the count and the field delete work
    // from this copy.
    const QVariant id = tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).value();
    const QVariant campos = BuscaValor(QStringLiteral("KUVRA_FIN.CONFIG_BOLETO"), QStringLiteral("COUNT(1)"),
                                       QStringLiteral("ID_TIPO_CODBAR"), QString(), id);
    // The fields and the type go in one transaction: a type the database keeps
    // (still used by a title's modality) keeps its fields too.
    kdata::Database *db = tipoCodBar.database();
    // True only when this function opened the transaction. One that was already open belongs to
    // the caller and is neither committed nor rolled back here.
    bool propria = false;
    // inTransaction() is asked as well because the step that failed may already have ended the
    // transaction, and a second rollback would have nothing to undo.
    auto desfaz = [&] {
        if (propria && db->inTransaction())
            db->rollback();
    };
    // A type without fields skips this block: no question and no transaction from here, so
    // `propria` stays false and the commit below is skipped too. With 3 fields and no transaction
    // open, the user is asked, `propria` becomes true and the 3 rows are deleted inside it.
    if (!campos.isNull() && campos.toDouble() > 0) {
        // Any answer but Yes, including closing the box, stops the whole operation before a
        // transaction is started.
        if (kui::messageBox(T("Existem registros de campos para esse tipo de CodBar.") + QLatin1Char('\r')
                                + T("Deseja excluir eles para poder continuar?"),
                            kui::MsgKind::Confirmation, kui::mbYesNo, QString::fromUtf8(kui::kTitleConfirmacao),
                            kui::MsgResult::None, parent)
            != kui::MsgResult::Yes)
            throw kdata::Abort();
        propria = !db->inTransaction();
        if (propria)
            db->startTransaction();
        try {
            auto del = std::make_unique<kdata::Query>();
            del->setDatabaseName(QStringLiteral("Data_Base"));
            del->setSql(QStringList{QStringLiteral(" DELETE KUVRA_FIN.CONFIG_BOLETO"),
                                    QStringLiteral("  WHERE ID_TIPO_CODBAR = :ID_TIPO_CODBAR")});
            del->paramByName(QStringLiteral("ID_TIPO_CODBAR")).setAsFloat(id.toDouble());
            del->execSql();
        } catch (...) {
            desfaz();
            // Passed on after the undo, so the caller learns of the failure and the type is not
            // deleted after its fields failed to go.
            throw;
        }
    }
    try {
        // Saves in the transaction already open; a refusal rolls it back whole.
        editor.ExcluiRegistro(&tipoCodBar);
    } catch (...) {
        desfaz();
        throw;
    }
    // The type kept at the user's "No": the fields go as agreed.
    if (propria && db->inTransaction())
        db->commit();
    // Reached only when nothing was thrown. The bank's record is put in edit unless it is already
    // being edited or inserted.
    if (banco.state() == kdata::DataSetState::Browse)
        banco.edit();
}

// Opens the copy dialog with the current type as the source, then reloads the list so that types
// added by the copy appear.
void CopiaTipoCodBar(kdata::Query &tipoCodBar, kdata::Query &banco, QWidget *parent)
{
    if (!temLinhaAtual(tipoCodBar)) {
        kui::messageBox(T("Não foi encontrado nenhum \"Tipo de CodBar\" para ser copiado!"), kui::MsgKind::Warning,
                        kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia), kui::MsgResult::None, parent);
        throw kdata::Abort();
    }
    // Remembered before the reload, so the cursor returns to the source type and not to the copy.
    // If the source is no longer in the list, localiza leaves the first row current.
    const QVariant lembrado = tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).value();
    {
        // The dialog lives only in this block, so it is gone before the cursor it was filled from
        // is closed.
        auto dlg = std::make_unique<TF_Copia_Config_Boleto>(parent);
        dlg->codigoBancoOrigem = banco.fieldByName(QStringLiteral("CODIGO_BANCO")).asFloat();
        dlg->idTipoCodBarOrigem = tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asFloat();
        dlg->L_BancoOrigem->setText(banco.fieldByName(QStringLiteral("CODIGO_BANCO")).asString() + QStringLiteral(" - ")
                                    + banco.fieldByName(QStringLiteral("NOME")).asString());
        dlg->L_TipoCodBarOrigem->setText(tipoCodBar.fieldByName(QStringLiteral("ID_TIPO_CODBAR")).asString()
                                         + QStringLiteral(" - ")
                                         + tipoCodBar.fieldByName(QStringLiteral("DESCRICAO")).asString());
        dlg->showModal();
    }
    // The reload does not depend on how the dialog was closed; after a cancel it simply brings the
    // same rows back.
    tipoCodBar.close();
    tipoCodBar.open();
    localiza(tipoCodBar, QStringLiteral("ID_TIPO_CODBAR"), lembrado);
}

}   // namespace kuvra
