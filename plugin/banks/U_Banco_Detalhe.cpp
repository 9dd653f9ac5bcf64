/*
 * Edits one bank: its identity in the header and, on five tabs, electronic payment, check layout,
 * bar code types, statement mappings and financial products. The header, payment and check
 * controls work on the row behind DS_Banco, which the caller supplies; the other three tabs have
 * their own cursors, built here and reopened for the current bank on each show. The buttons that
 * add a row to those lists save the bank first, since the rows refer to it, and then put it back
 * in edit. Menu items and double clicks go through the buttons, whose state decides what is
 * allowed. FormShow also locks the code and name of a bank with homologated boletos.
 */
#include "banks/U_Banco_Detalhe.h"

#include "banks/U_Banco_Cheque_Visualizar.h"
#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "banks/U_Banco_Extrato_Teste.h"
#include "banks/U_TipoCodBar.h"

#include "banks/U_Detalhe_Banco_Cheque_Ano.h"
#include "banks/U_Detalhe_Banco_Cheque_Data.h"
#include "banks/U_Detalhe_Banco_Cheque_Extenso.h"
#include "banks/U_Detalhe_Banco_Cheque_Extenso2.h"
#include "banks/U_Detalhe_Banco_Cheque_Nominal.h"
#include "banks/U_Detalhe_Banco_Cheque_Valores.h"
#include "banks/U_Detalhe_Banco_Cheque_Vencimento.h"
#include "data/shared_routines.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "screens/C_EntryGrid2.h"
#include "screens/C_PesquisaGlobal5.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {

namespace {

QString T(const char *text) { return QCoreApplication::translate("TF_Banco_Detalhe", text); }

// Joined into the SQL right after the first word of a statement, so it must be text that is legal
// in that place.
const char *const kTag = kTagBancoDetalhe;

constexpr int kTamanhoIspb = 8;   // CODIGO_ISPB VARCHAR2(8), digits only

// A null query counts as not editing, so callers can pass MainTable without testing it first.
bool editando(const kdata::Query *q)
{
    return q && (q->state() == kdata::DataSetState::Edit || q->state() == kdata::DataSetState::Insert);
}

// The title is stored twice: title is overwritten with each translation, while tag keeps the
// source text that traduzColunas looks up. Without the tag, a second change of language would try
// to translate an already translated word.
kui::GridColumn coluna(const char *field, const char *title, int width)
{
    kui::GridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.tag = QByteArray(title);   // the Portuguese title, for the translation
    c.width = width;
    c.titleAlignment = Qt::AlignCenter;
    c.readOnly = true;
    return c;
}

// Titles in the window's language; a column grows to show its whole title
// (from its own width, kept in the column's property, in every language).
template <class Grid> void traduzColunas(Grid *grid)
{
    const QFontMetrics fm(QApplication::font("QHeaderView"));
    QList<QVariant> base = grid->property("kuvraLarguras").toList();
    auto &cols = grid->columns();
    // The original widths are recorded on the first call, and again if the number of columns has
    // changed. Later calls measure from these, not from the current widths; otherwise a column
    // widened for a long title in one language would stay wide in the next.
    if (base.size() != qsizetype(cols.size())) {
        base.clear();
        for (const kui::GridColumn &c : cols)
            base << c.width;
        grid->setProperty("kuvraLarguras", base);
    }
    for (size_t i = 0; i < cols.size(); ++i) {
        kui::GridColumn &c = cols[i];
        c.title = T(c.tag.toByteArray().constData());
        // The 24 pixels are room around the title. A column of base width 67 whose title measures
        // 50 needs 74 and grows to that; with a title of 30 it needs 54 and stays at 67.
        c.width = std::max(base[qsizetype(i)].toInt(), fm.horizontalAdvance(c.title) + 24);
    }
    grid->applyColumns();
}

}   // namespace

// ---------------------------------------------------------------- creation

TF_Banco_Detalhe::TF_Banco_Detalhe(kdata::DataSource *dsBanco, QWidget *parent)
    : TF_DetailGrid2(parent), DS_Banco(dsBanco)
{
    setObjectName(QStringLiteral("F_Banco_Detalhe"));
    // The order matters: FormCreate uses the edits and cursors that build() makes, and Retranslate
    // fills in captions that build() leaves empty. dsBanco must not be null, because FormShow and
    // the code edit use it without a test.
    build();
    TF_Banco_Detalhe::FormCreate();
    Retranslate();
}

TF_Banco_Detalhe::~TF_Banco_Detalhe() { FormDestroy(); }

// The first field is set before the base class runs its own creation step. The editors come after
// it and need the data sources made by build().
void TF_Banco_Detalhe::FormCreate()
{
    FirstTabField = DBEdit1;
    TF_DetailGrid2::FormCreate();
    // The sub-register editors live as long as this window and edit its cursors.
    editorTipoCodBar_ = new TF_TipoCodBar(DS_TipoCodBar, this);
    F_TipoCodBar = editorTipoCodBar_;
    editorExtrato_ = new TF_Banco_Detalhe_Extrato_Bancario(DS_HistConcBanco, this);
    F_Banco_Detalhe_Extrato_Bancario = editorExtrato_;
    // A mapping made from the statement tester starts with the tester's text.
    Q_HistConcBanco->afterInsert = [this, padrao = Q_HistConcBanco->afterInsert](kdata::Query &q) {
        padrao(q);
        if (!textoNovoMapeamento_.isEmpty()) {
            q.fieldByName(QStringLiteral("HISTORICO_CORRESPONDENTE")).setAsString(textoNovoMapeamento_);
            textoNovoMapeamento_.clear();
        }
    };
}

void TF_Banco_Detalhe::FormDestroy()
{
    // The global pointers are cleared only if they still point to this window's editors, so an
    // editor registered by another window is left alone. The members are set to null after the
    // delete, which makes a second call do nothing.
    if (F_TipoCodBar == editorTipoCodBar_)
        F_TipoCodBar = nullptr;
    if (F_Banco_Detalhe_Extrato_Bancario == editorExtrato_)
        F_Banco_Detalhe_Extrato_Bancario = nullptr;
    delete editorTipoCodBar_;
    editorTipoCodBar_ = nullptr;
    delete editorExtrato_;
    editorExtrato_ = nullptr;
}

namespace {
QLabel *rotulo(kui::Form *f, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    f->registerComponent(l, QStringLiteral("TLabel"), name);
    return l;
}
}   // namespace

void TF_Banco_Detalhe::build()
{
    auto *root = new QVBoxLayout(ClientArea);
    root->setContentsMargins(8, 6, 8, 8);
    buildCabecalho(root);

    // The tabs, in the order the clerk sees them.
    PageControl1 = new QTabWidget(ClientArea);
    registerComponent(PageControl1, QStringLiteral("TPageControl"), QStringLiteral("PageControl1"));
    root->addWidget(PageControl1, 1);
    // Tabs are added without a caption. Retranslate sets the captions by index from 0 to 4, so the
    // order of the calls below must match the order there.
    auto tab = [this](const QString &name) {
        auto *w = new QWidget(PageControl1);
        registerComponent(w, QStringLiteral("TTabSheet"), name);
        PageControl1->addTab(w, QString());
        return w;
    };
    TS_PagamentoEletronico = tab(QStringLiteral("TS_PagamentoEletronico"));
    TS_Cheque = tab(QStringLiteral("TS_Cheque"));
    TS_TipoCodBar = tab(QStringLiteral("TS_TipoCodBar"));
    TS_ExtratoBancario = tab(QStringLiteral("TS_ExtratoBancario"));
    TS_ProdutoFinanceiro = tab(QStringLiteral("TS_ProdutoFinanceiro"));

    buildPagamentoEletronico(TS_PagamentoEletronico);
    buildCheque(TS_Cheque);
    buildTipoCodBar(TS_TipoCodBar);
    buildExtrato(TS_ExtratoBancario);
    buildProdutoFinanceiro(TS_ProdutoFinanceiro);

    // The first run opens on the statement tab; later runs keep the last one chosen.
    PageControl1->setCurrentWidget(TS_ExtratoBancario);

    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBCheckBox1);
    setFixedBorder(false);
    setClientSize(1040, 520);
}

// Makes an edit bound to a field of the bank row and registers it. Registration matters beyond the
// name: AparenciaConsulta finds the edits to make read-only through the component list. A maxLen
// of 0 or less sets no limit here.
kui::DBEdit *TF_Banco_Detalhe::novoEdit(QWidget *parent, const QString &name, const QString &field, int maxLen,
                                        kui::CharCase cc)
{
    auto *e = new kui::DBEdit(parent);
    registerComponent(e, QStringLiteral("TDBEdit"), name);
    e->setDataSource(DS_Banco);
    e->setDataField(field);
    if (maxLen > 0)
        e->setMaxLength(maxLen);
    e->setCharCase(cc);
    return e;
}

kui::SpeedButton *TF_Banco_Detalhe::novoBotao(QWidget *parent, const QString &name)
{
    auto *b = new kui::SpeedButton(parent);
    registerComponent(b, QStringLiteral("TSpeedButton"), name);
    b->setFixedSize(90, 26);
    return b;
}

// The caption is left empty for Retranslate; only the short cut is fixed here.
kui::MenuItem *TF_Banco_Detalhe::novoItemMenu(kui::PopupMenu *m, const QString &name, const QString &shortCut)
{
    kui::MenuItem *it = m->addItem(QString(), shortCut);
    registerComponent(it, QStringLiteral("TMenuItem"), name);
    return it;
}

void TF_Banco_Detalhe::buildCabecalho(QVBoxLayout *root)
{
    // Header: the bank's identity.
    auto *cab = new QGridLayout;
    Label1 = rotulo(this, ClientArea, QStringLiteral("Label1"));
    Label2 = rotulo(this, ClientArea, QStringLiteral("Label2"));
    Label3 = rotulo(this, ClientArea, QStringLiteral("Label3"));
    DBEdit1 = novoEdit(ClientArea, QStringLiteral("DBEdit1"), QStringLiteral("CODIGO_BANCO"), 5);
    DBEdit1->setFixedWidth(70);
    DBEdit1->setDigitsOnly(5);   // CODIGO_BANCO NUMBER(5)
    DBEdit2 = novoEdit(ClientArea, QStringLiteral("DBEdit2"), QStringLiteral("NOME"), 60);
    DBEdit3 = novoEdit(ClientArea, QStringLiteral("DBEdit3"), QStringLiteral("HOME_PAGE"), 100);
    DBCheckBox1 = new kui::DBCheckBox(ClientArea);
    registerComponent(DBCheckBox1, QStringLiteral("TDBCheckBox"), QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setDataSource(DS_Banco);
    DBCheckBox1->setDataField(QStringLiteral("BANCO_CORRESPONDENTE"));
    Label1->setBuddy(DBEdit1);
    Label2->setBuddy(DBEdit2);
    Label3->setBuddy(DBEdit3);
    cab->addWidget(Label1, 0, 0);
    cab->addWidget(DBEdit1, 1, 0);
    cab->addWidget(Label2, 0, 1);
    cab->addWidget(DBEdit2, 1, 1);
    cab->addWidget(Label3, 2, 0, 1, 2);
    cab->addWidget(DBEdit3, 3, 0, 1, 2);
    cab->addWidget(DBCheckBox1, 3, 2);
    L_Bloqueio = rotulo(this, ClientArea, QStringLiteral("L_Bloqueio"));
    L_Bloqueio->setStyleSheet(QStringLiteral("color: #800000;"));
    L_Bloqueio->setWordWrap(true);
    L_Bloqueio->hide();
    cab->addWidget(L_Bloqueio, 4, 0, 1, 3);
    cab->setColumnStretch(1, 1);
    root->addLayout(cab);
    DBEdit1->onExit = [this](kui::DBEdit *) { DBEdit1Exit(); };
    // Only the first change while the row is being edited records the field's value; later
    // keystrokes leave it alone. DBEdit1Exit compares with this value to tell a real change from a
    // code that was typed and then put back.
    DBEdit1->onChange = [this](kui::DBEdit *) {
        kdata::Query *q = DS_Banco->dataSet();
        if (!codigoDigitado_ && editando(q)) {
            codigoDigitado_ = true;
            codigoAntes_ = q->fieldByName(QStringLiteral("CODIGO_BANCO")).value();
        }
    };
}

void TF_Banco_Detalhe::buildPagamentoEletronico(QWidget *tab)
{
    // "Pagamento Eletrônico".
    {
        auto *g = new QGridLayout(tab);
        g->setContentsMargins(12, 12, 12, 12);
        DBEdit9 = novoEdit(tab, QStringLiteral("DBEdit9"), QStringLiteral("REMESSA_PAGAMENTO_ELETRONICO"), 100,
                           kui::CharCase::Lower);
        DBEdit10 = novoEdit(tab, QStringLiteral("DBEdit10"), QStringLiteral("RETORNO_PAGAMENTO_ELETRONICO"), 100,
                            kui::CharCase::Lower);
        cxDBComboBox1 = new kui::DBComboBox(tab);
        registerComponent(cxDBComboBox1, QStringLiteral("TcxDBComboBox"), QStringLiteral("cxDBComboBox1"));
        cxDBComboBox1->setItems({QStringLiteral("CNAB 240"), QStringLiteral("CNAB 320"), QStringLiteral("CNAB 400"),
                                 QStringLiteral("CNAB 500"), QStringLiteral("CNAB 600")});
        // Only the listed layouts can be chosen; other text cannot be typed.
        cxDBComboBox1->setFreeText(false);
        cxDBComboBox1->setDataSource(DS_Banco);
        cxDBComboBox1->setDataField(QStringLiteral("LEIAUTE_PAGFOR"));
        edtCodigoISPB = novoEdit(tab, QStringLiteral("edtCodigoISPB"), QStringLiteral("CODIGO_ISPB"));
        // Two handlers share the rule of eight digits: the key handler drops single characters as
        // they are typed, and the change handler cleans text that arrives in one piece, such as a
        // paste.
        edtCodigoISPB->onKeyDown = [this](QKeyEvent *e) { return edtCodigoISPBKeyPress(e); };
        edtCodigoISPB->onChange = [this](kui::DBEdit *) { edtCodigoISPBChange(); };
        DBEditVersaoLayoutArquivoPagFor =
            novoEdit(tab, QStringLiteral("DBEditVersaoLayoutArquivoPagFor"),
                     QStringLiteral("VERSAO_LEIAUTE_ARQUIVO_PAGFOR"), 3, kui::CharCase::Lower);
        DBEditDensidadeGravacaoPagfor = novoEdit(tab, QStringLiteral("DBEditDensidadeGravacaoPagfor"),
                                                 QStringLiteral("DENSIDADE_GRAVACAO_PAGFOR"), 5, kui::CharCase::Lower);
        edtNumeroInicialRemessa = novoEdit(tab, QStringLiteral("edtNumeroInicialRemessa"),
                                           QStringLiteral("NUMERO_INICIAL_REMESSA_PAGFOR"), 5, kui::CharCase::Upper);
        // a typed minus is kept: the save rule makes any number below 1 a 1
        edtNumeroInicialRemessa->setDigitsOnly(5, true);
        // The position in this table is the row on the tab. The label names must match those in
        // Retranslate, which finds the labels by name to give them their text.
        const std::pair<QWidget *, const char *> linhas[] = {{DBEdit9, "Label9"},
                                                             {DBEdit10, "Label10"},
                                                             {cxDBComboBox1, "Label11"},
                                                             {edtCodigoISPB, "Label12"},
                                                             {DBEditVersaoLayoutArquivoPagFor, "Label13"},
                                                             {DBEditDensidadeGravacaoPagfor, "Label14"},
                                                             {edtNumeroInicialRemessa, "Label15"}};
        int r = 0;
        for (const auto &[w, nome] : linhas) {
            QLabel *l = rotulo(this, tab, QString::fromLatin1(nome));
            l->setBuddy(w);
            g->addWidget(l, r, 0);
            g->addWidget(w, r, 1);
            ++r;
        }
        // These hold short codes, so they get a fixed width; the first two edits are left to fill
        // the stretched column. The casts give the list one element type, which the loop needs.
        for (QWidget *w :
             {static_cast<QWidget *>(cxDBComboBox1), static_cast<QWidget *>(edtCodigoISPB),
              static_cast<QWidget *>(DBEditVersaoLayoutArquivoPagFor),
              static_cast<QWidget *>(DBEditDensidadeGravacaoPagfor), static_cast<QWidget *>(edtNumeroInicialRemessa)})
            w->setFixedWidth(110);
        g->setColumnStretch(1, 1);
        // After the loop r is 7, the first free row; stretching it keeps the fields together at
        // the top.
        g->setRowStretch(r, 1);
    }
}

void TF_Banco_Detalhe::buildTipoCodBar(QWidget *tab)
{
    // "Tipos de Códigos de Barra".
    Q_TipoCodBar = new kdata::Query(this);
    registerComponent(Q_TipoCodBar, QStringLiteral("TQuery"), QStringLiteral("Q_TipoCodBar"));
    Upd_TipoCodBar = new kdata::UpdateSql(this);
    registerComponent(Upd_TipoCodBar, QStringLiteral("TUpdateSQL"), QStringLiteral("Upd_TipoCodBar"));
    // The bank table and the owner window are passed as functions, so the cursor reads them at the
    // time of use and not as they stand while the window is being built.
    PreparaCursorTipoCodBar(
        *Q_TipoCodBar, *Upd_TipoCodBar, [this] { return MainTable; }, [this] { return this; });
    DS_TipoCodBar = new kdata::DataSource(this);
    registerComponent(DS_TipoCodBar, QStringLiteral("TDataSource"), QStringLiteral("DS_TipoCodBar"));
    DS_TipoCodBar->setDataSet(Q_TipoCodBar);
    {
        auto *h = new QHBoxLayout(tab);
        DBGrid1 = new kui::DBGrid(tab);
        registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
        DBGrid1->addColumn(coluna("ID_TIPO_CODBAR", "Código", 67));
        DBGrid1->addColumn(coluna("DESCRICAO", "Descrição", 511));
        DBGrid1->setReadOnly(true);
        DBGrid1->setDataSource(DS_TipoCodBar);
        h->addWidget(DBGrid1, 1);
        auto *v = new QVBoxLayout;
        bt_AdicionaTpCodBar = novoBotao(tab, QStringLiteral("bt_AdicionaTpCodBar"));
        bt_ModificaTpCodBar = novoBotao(tab, QStringLiteral("bt_ModificaTpCodBar"));
        bt_ExcluirTpCodBar = novoBotao(tab, QStringLiteral("bt_ExcluirTpCodBar"));
        b_copiaTpCodBar = novoBotao(tab, QStringLiteral("b_copiaTpCodBar"));
        for (QWidget *b : {bt_AdicionaTpCodBar, bt_ModificaTpCodBar, bt_ExcluirTpCodBar, b_copiaTpCodBar})
            v->addWidget(b);
        v->addStretch(1);
        // The legend of the default type's colour.
        auto *quadrado = new QFrame(tab);
        quadrado->setObjectName(QStringLiteral("Shape1"));
        quadrado->setFixedSize(12, 12);
        quadrado->setStyleSheet(QStringLiteral("background: #000080;"));
        L_Padrao = rotulo(this, tab, QStringLiteral("L_Padrao"));
        L_Padrao->setWordWrap(true);
        auto *legenda = new QHBoxLayout;
        legenda->addWidget(quadrado, 0, Qt::AlignTop);
        legenda->addWidget(L_Padrao, 1);
        v->addLayout(legenda);
        h->addLayout(v);

        PopupMenu3 = new kui::PopupMenu(this);
        registerComponent(PopupMenu3, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu3"));
        Adiciona2 = novoItemMenu(PopupMenu3, QStringLiteral("Adiciona2"), QStringLiteral("Ins"));
        Modifica2 = novoItemMenu(PopupMenu3, QStringLiteral("Modifica2"), QStringLiteral("Alt+Enter"));
        Exclui2 = novoItemMenu(PopupMenu3, QStringLiteral("Exclui2"), QStringLiteral("Ctrl+Del"));
        N2 = PopupMenu3->addSeparatorItem();
        registerComponent(N2, QStringLiteral("TMenuItem"), QStringLiteral("N2"));
        Cpia1 = novoItemMenu(PopupMenu3, QStringLiteral("Cpia1"), QString());
        // The menu belongs to the grid, but its items only click the buttons, as the grid's double
        // click does. Each action therefore has a single place where its state is tested.
        PopupMenu3->attachTo(DBGrid1);
    }
    bt_AdicionaTpCodBar->onClick = [this] { bt_AdicionaTpCodBarClick(); };
    bt_ModificaTpCodBar->onClick = [this] { bt_ModificaTpCodBarClick(); };
    bt_ExcluirTpCodBar->onClick = [this] { bt_ExcluirTpCodBarClick(); };
    b_copiaTpCodBar->onClick = [this] { b_copiaTpCodBarClick(); };
    Adiciona2->onClick = [this] { Adiciona2Click(); };
    Modifica2->onClick = [this] { Modifica2Click(); };
    Exclui2->onClick = [this] { Exclui2Click(); };
    Cpia1->onClick = [this] { Cpia1Click(); };
    DBGrid1->onDblClick = [this] { DBGrid1DblClick(); };
    DBGrid1->onTitleClick = [this](int column) { DBGrid1TitleClik(column); };
    DBGrid1->onDrawCell = [this](const kui::CellInfo &cell, kui::CellStyle &style) {
        DBGrid1DrawColumnCell(cell, style);
    };
}

void TF_Banco_Detalhe::buildExtrato(QWidget *tab)
{
    // "Extrato Bancário".
    Q_HistConcBanco = new kdata::Query(this);
    registerComponent(Q_HistConcBanco, QStringLiteral("TQuery"), QStringLiteral("Q_HistConcBanco"));
    Upd_HistConcBanco = new kdata::UpdateSql(this);
    registerComponent(Upd_HistConcBanco, QStringLiteral("TUpdateSQL"), QStringLiteral("Upd_HistConcBanco"));
    // The bank code is passed as a function too, because no bank has been chosen yet at this point
    // and the same window serves one bank after another.
    PreparaCursorHistConcBanco(
        *Q_HistConcBanco, *Upd_HistConcBanco, [this] { return CodigoBanco(); }, [this] { return this; });
    DS_HistConcBanco = new kdata::DataSource(this);
    registerComponent(DS_HistConcBanco, QStringLiteral("TDataSource"), QStringLiteral("DS_HistConcBanco"));
    DS_HistConcBanco->setDataSet(Q_HistConcBanco);
    {
        auto *v = new QVBoxLayout(tab);
        auto *botoes = new QHBoxLayout;
        b_adiciona = novoBotao(tab, QStringLiteral("b_adiciona"));
        b_modifica = novoBotao(tab, QStringLiteral("b_modifica"));
        b_exclui = novoBotao(tab, QStringLiteral("b_exclui"));
        b_testaExtrato = novoBotao(tab, QStringLiteral("b_testaExtrato"));
        b_testaExtrato->setFixedWidth(130);   // its caption is longer than the others
        for (QWidget *b : {b_adiciona, b_modifica, b_exclui})
            botoes->addWidget(b);
        botoes->addSpacing(24);
        botoes->addWidget(b_testaExtrato);
        botoes->addStretch(1);
        v->addLayout(botoes);
        DBGrid3 = new kui::DBGrid(tab);
        registerComponent(DBGrid3, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid3"));
        DBGrid3->addColumn(coluna("HISTORICO_CORRESPONDENTE", "Descrição Extrato", 200));
        DBGrid3->addColumn(coluna("CODIGO_HISTORICO_BANCARIO", "Histórico Crédito", 110));
        DBGrid3->addColumn(coluna("DESC_HIST_CRE", "Descrição Crédito", 200));
        DBGrid3->addColumn(coluna("CODIGO_HISTORICO_BANCARIO_DEB", "Histórico Débito", 110));
        DBGrid3->addColumn(coluna("DESC_HIST_DEB", "Descrição Débito", 200));
        DBGrid3->addColumn(coluna("FORMA_BUSCA_HIST_BANCARIO", "Forma Busca", 80));
        DBGrid3->addColumn(coluna("ATUALIZA_EXTRATO", "Atualiza Extrato", 95));
        DBGrid3->setReadOnly(true);
        DBGrid3->setDataSource(DS_HistConcBanco);
        v->addWidget(DBGrid3, 1);

        PopupMenu4 = new kui::PopupMenu(this);
        registerComponent(PopupMenu4, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu4"));
        MenuItem1 = novoItemMenu(PopupMenu4, QStringLiteral("MenuItem1"), QStringLiteral("Ins"));
        MenuItem2 = novoItemMenu(PopupMenu4, QStringLiteral("MenuItem2"), QStringLiteral("Alt+Enter"));
        MenuItem3 = novoItemMenu(PopupMenu4, QStringLiteral("MenuItem3"), QStringLiteral("Ctrl+Del"));
        PopupMenu4->attachTo(DBGrid3);
    }
    b_adiciona->onClick = [this] { b_adicionaClick(); };
    b_testaExtrato->onClick = [this] { b_testaExtratoClick(); };
    b_modifica->onClick = [this] { b_modificaClick(); };
    b_exclui->onClick = [this] { b_excluiClick(); };
    MenuItem1->onClick = [this] { MenuItem1Click(); };
    MenuItem2->onClick = [this] { MenuItem2Click(); };
    MenuItem3->onClick = [this] { MenuItem3Click(); };
    DBGrid3->onDblClick = [this] { DBGrid3DblClick(); };
    DBGrid3->onTitleClick = [this](int column) { DBGrid3TitleClick(column); };
}

void TF_Banco_Detalhe::buildProdutoFinanceiro(QWidget *tab)
{
    // "Produtos Financeiros".
    Q_ProdutoFinanceiro = new kdata::Query(this);
    registerComponent(Q_ProdutoFinanceiro, QStringLiteral("TQuery"), QStringLiteral("Q_ProdutoFinanceiro"));
    Q_ProdutoFinanceiro->setDatabaseName(QStringLiteral("Data_Base"));
    // BP.* brings the link's own columns and the join adds the product's description for the grid.
    // The description is not part of the link table, so the insert statement below leaves it out.
    Q_ProdutoFinanceiro->setSql(
        QStringList{QStringLiteral("SELECT ") + QLatin1String(kTag) + QStringLiteral(" BP.*, P.DESCRICAO"),
                    QStringLiteral("  FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO BP, KUVRA_FIN.PRODUTO_FINANCEIRO P"),
                    QStringLiteral(" WHERE P.ID_PRODUTO_FINANCEIRO = BP.ID_PRODUTO_FINANCEIRO"),
                    QStringLiteral("   AND BP.CODIGO_BANCO = :CODIGO_BANCO"),
                    QStringLiteral(" ORDER BY BP.ID_PRODUTO_FINANCEIRO")});
    // With cached updates a post or a delete changes only the local rows until applyUpdates runs,
    // which gravaVinculo does from the two handlers set below.
    Q_ProdutoFinanceiro->cachedUpdates = true;
    Upd_BancoProdutoFinanceiro = new kdata::UpdateSql(this);
    registerComponent(Upd_BancoProdutoFinanceiro, QStringLiteral("TUpdateSQL"),
                      QStringLiteral("Upd_BancoProdutoFinanceiro"));
    // There is an insert and a delete but no update statement: a link is added or removed, not
    // edited. The delete uses the OLD_ form of the key, the value the row had when it was read.
    Upd_BancoProdutoFinanceiro->insertSql = {
        QStringLiteral("INSERT ") + QLatin1String(kTag) + QStringLiteral(" INTO KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO"),
        QStringLiteral("  (ID_BANCO_PRODUTO_FINANCEIRO, ID_PRODUTO_FINANCEIRO, CODIGO_BANCO)"),
        QStringLiteral("VALUES (:ID_BANCO_PRODUTO_FINANCEIRO, :ID_PRODUTO_FINANCEIRO, :CODIGO_BANCO)")};
    Upd_BancoProdutoFinanceiro->deleteSql = {
        QStringLiteral("DELETE ") + QLatin1String(kTag) + QStringLiteral(" FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO"),
        QStringLiteral(" WHERE ID_BANCO_PRODUTO_FINANCEIRO = :OLD_ID_BANCO_PRODUTO_FINANCEIRO")};
    Q_ProdutoFinanceiro->updateObject = Upd_BancoProdutoFinanceiro;
    Q_ProdutoFinanceiro->afterInsert = [this](kdata::Query &q) { Q_ProdutoFinanceiroAfterInsert(q); };
    Q_ProdutoFinanceiro->afterPost = [this](kdata::Query &q) { Q_ProdutoFinanceiroAfterPost(q); };
    Q_ProdutoFinanceiro->afterDelete = [this](kdata::Query &q) { Q_ProdutoFinanceiroAfterDelete(q); };
    DS_ProdutoFinanceiro = new kdata::DataSource(this);
    registerComponent(DS_ProdutoFinanceiro, QStringLiteral("TDataSource"), QStringLiteral("DS_ProdutoFinanceiro"));
    DS_ProdutoFinanceiro->setDataSet(Q_ProdutoFinanceiro);
    {
        auto *v = new QVBoxLayout(tab);
        auto *botoes = new QHBoxLayout;
        SpeedButton2 = novoBotao(tab, QStringLiteral("SpeedButton2"));
        SpeedButton4 = novoBotao(tab, QStringLiteral("SpeedButton4"));
        botoes->addWidget(SpeedButton2);
        botoes->addWidget(SpeedButton4);
        botoes->addStretch(1);
        v->addLayout(botoes);
        cxGrid1DBTableView1 = new kui::GridTableView(tab);
        registerComponent(cxGrid1DBTableView1, QStringLiteral("TcxGridDBTableView"),
                          QStringLiteral("cxGrid1DBTableView1"));
        kui::GridColumn c1 = coluna("ID_PRODUTO_FINANCEIRO", "Código", 62);
        c1.name = QStringLiteral("cxGrid1DBTableView1ID_PRODUTO_FINANCEIRO");
        c1.ellipsisButton = true;
        kui::GridColumn c2 = coluna("DESCRICAO", "Descrição", 556);
        c2.name = QStringLiteral("cxGrid1DBTableView1DESCRICAO");
        cxGrid1DBTableView1->addColumn(c1);
        cxGrid1DBTableView1->addColumn(c2);
        cxGrid1DBTableView1->setReadOnly(true);
        cxGrid1DBTableView1->setDataSource(DS_ProdutoFinanceiro);
        v->addWidget(cxGrid1DBTableView1, 1);
    }
    SpeedButton2->onClick = [this] { SpeedButton2Click(); };
    // The code's "..." chooses a product, as "Adiciona" does.
    cxGrid1DBTableView1->onEllipsisClick = [this](int) { SpeedButton2->click(); };
    SpeedButton4->onClick = [this] { SpeedButton4Click(); };
}

// Builds a picture of a check whose buttons open the dialog for each field, and below it the edits
// for the size of the form. The coordinates are fixed pixels inside a panel of 660 by 232, so
// moving a button means checking its neighbours by hand.
void TF_Banco_Detalhe::buildCheque(QWidget *tab)
{
    auto *v = new QVBoxLayout(tab);
    Panel_Cheque = new QFrame(tab);
    Panel_Cheque->setObjectName(QStringLiteral("Panel_Cheque"));
    static_cast<QFrame *>(Panel_Cheque)->setFrameShape(QFrame::Box);
    Panel_Cheque->setFixedSize(660, 232);
    Panel_Cheque->setAutoFillBackground(true);
    QPalette p = Panel_Cheque->palette();
    p.setColor(QPalette::Window, QColor(0xEE, 0xF5, 0xE6));
    Panel_Cheque->setPalette(p);

    // Each field's button sits where the field is printed on the check.
    auto botao = [this](const QString &name, int x, int y, int w) {
        auto *b = new QPushButton(Panel_Cheque);
        registerComponent(b, QStringLiteral("TButton"), name);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 4px; border: 1px dotted #7a8a70; }"
                                        "QPushButton:focus { border: 1px solid #000080; }"));
        b->setGeometry(x, y, w, 24);
        return b;
    };
    btVencimento = botao(QStringLiteral("btVencimento"), 12, 12, 150);
    b_valor = botao(QStringLiteral("b_valor"), 486, 12, 160);
    b_extenso1 = botao(QStringLiteral("b_extenso1"), 160, 50, 486);
    b_extenso2 = botao(QStringLiteral("b_extenso2"), 12, 80, 634);
    b_nominal = botao(QStringLiteral("b_nominal"), 90, 112, 320);
    b_cidade = botao(QStringLiteral("b_cidade"), 330, 146, 220);
    b_ano = botao(QStringLiteral("b_ano"), 556, 146, 90);
    L_Pague = rotulo(this, Panel_Cheque, QStringLiteral("L_Pague"));
    L_Pague->setGeometry(12, 50, 146, 24);
    L_Nominal = rotulo(this, Panel_Cheque, QStringLiteral("L_Nominal"));
    L_Nominal->setGeometry(12, 112, 76, 24);
    auto *linha = new QFrame(Panel_Cheque);
    linha->setObjectName(QStringLiteral("Bevel_Assinatura"));
    linha->setFrameShape(QFrame::HLine);
    linha->setGeometry(360, 196, 286, 2);
    L_Assinatura = rotulo(this, Panel_Cheque, QStringLiteral("L_Assinatura"));
    L_Assinatura->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    L_Assinatura->setGeometry(360, 200, 286, 18);
    v->addWidget(Panel_Cheque, 0, Qt::AlignHCenter);

    // The line and column of each field, on the right of its button.
    for (QPushButton *b : {btVencimento, b_valor, b_extenso1, b_extenso2, b_nominal, b_cidade, b_ano}) {
        auto *pos = new QLabel(b);
        pos->setObjectName(QStringLiteral("pos_") + b->objectName());
        pos->setAttribute(Qt::WA_TransparentForMouseEvents);
        pos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pos->setStyleSheet(QStringLiteral("color: #5a6a50; font-size: 8pt;"));
        pos->setGeometry(0, 0, b->width() - 4, b->height());
    }
    // The positions are redrawn when the row opens, moves or changes state, and when a field
    // changes, so a value altered in one of the dialogs appears at once. fieldChanged carries an
    // argument, which is why it is connected separately from the three signals in the list.
    for (auto sinal :
         {&kdata::DataSource::activeChanged, &kdata::DataSource::scrolled, &kdata::DataSource::stateChanged})
        connect(DS_Banco, sinal, this, [this] { AtualizaPosicoesCheque(); });
    connect(DS_Banco, &kdata::DataSource::fieldChanged, this, [this](int) { AtualizaPosicoesCheque(); });

    b_valor->setAccessibleName(QStringLiteral("b_valor"));
    connect(b_valor, &QPushButton::clicked, this, [this] { kui::guard(b_valor, [this] { b_valorClick(); }); });
    connect(b_extenso1, &QPushButton::clicked, this, [this] { kui::guard(b_extenso1, [this] { b_extenso1Click(); }); });
    connect(b_extenso2, &QPushButton::clicked, this, [this] { kui::guard(b_extenso2, [this] { b_extenso2Click(); }); });
    connect(b_nominal, &QPushButton::clicked, this, [this] { kui::guard(b_nominal, [this] { b_nominalClick(); }); });
    connect(b_cidade, &QPushButton::clicked, this, [this] { kui::guard(b_cidade, [this] { b_cidadeClick(); }); });
    connect(b_ano, &QPushButton::clicked, this, [this] { kui::guard(b_ano, [this] { b_anoClick(); }); });
    connect(btVencimento, &QPushButton::clicked, this,
            [this] { kui::guard(btVencimento, [this] { btVencimentoClick(); }); });

    auto *g = new QGridLayout;
    // Unlike novoEdit, this sets no letter case and gives the four edits the same width.
    auto edit = [this, tab](const QString &name, const QString &field, int maxLen) {
        auto *e = new kui::DBEdit(tab);
        registerComponent(e, QStringLiteral("TDBEdit"), name);
        e->setDataSource(DS_Banco);
        e->setDataField(field);
        e->setMaxLength(maxLen);
        e->setFixedWidth(90);
        return e;
    };
    DBEdit15 = edit(QStringLiteral("DBEdit15"), QStringLiteral("QUANTIDADE_CHEQUES"), 2);
    DBEdit12 = edit(QStringLiteral("DBEdit12"), QStringLiteral("QUANTIDADE_LINHAS"), 4);
    DBEdit13 = edit(QStringLiteral("DBEdit13"), QStringLiteral("LARGURA"), 4);
    DBEdit14 = edit(QStringLiteral("DBEdit14"), QStringLiteral("DIGITO_IMPRESSORA_CHEQUE"), 2);
    // NUMBER(2) and NUMBER(4): digits only, never negative
    DBEdit15->setDigitsOnly(2);
    DBEdit12->setDigitsOnly(4);
    DBEdit13->setDigitsOnly(4);
    const std::pair<kui::DBEdit *, const char *> campos[] = {
        {DBEdit15, "Label16"}, {DBEdit12, "Label17"}, {DBEdit13, "Label18"}, {DBEdit14, "Label19"}};
    int c = 0;
    for (const auto &[e, nome] : campos) {
        QLabel *l = rotulo(this, tab, QString::fromLatin1(nome));
        l->setBuddy(e);
        g->addWidget(l, 0, c);
        g->addWidget(e, 1, c);
        ++c;
    }
    b_visualizaCheque = new QPushButton(tab);
    registerComponent(b_visualizaCheque, QStringLiteral("TButton"), QStringLiteral("b_visualizaCheque"));
    // After the loop c is 4: column 4 is the empty stretched one and the button goes in column 5,
    // at the right edge and on the same row as the edits.
    g->addWidget(b_visualizaCheque, 1, c + 1);
    connect(b_visualizaCheque, &QPushButton::clicked, this,
            [this] { kui::guard(b_visualizaCheque, [this] { b_visualizaChequeClick(); }); });
    g->setColumnStretch(c, 1);
    v->addLayout(g);
    v->addStretch(1);
}

// Writes each field's line and column on its button. The field names are put together from the
// table: "VALOR" gives LINHA_VALOR and COLUNA_VALOR, and a line of 3 with a column of 60 shows as
// "L 3 C 60". The city button stands for the DATA fields.
void TF_Banco_Detalhe::AtualizaPosicoesCheque()
{
    kdata::Query *q = DS_Banco ? DS_Banco->dataSet() : nullptr;
    const std::pair<QPushButton *, const char *> campos[] = {{btVencimento, "VENCIMENTO"},
                                                             {b_valor, "VALOR"},
                                                             {b_extenso1, "EXTENSO1"},
                                                             {b_extenso2, "EXTENSO2"},
                                                             {b_nominal, "NOMINAL"},
                                                             {b_cidade, "DATA"},
                                                             {b_ano, "ANO"}};
    for (const auto &[b, campo] : campos) {
        auto *pos = b->findChild<QLabel *>(QStringLiteral("pos_") + b->objectName(), Qt::FindDirectChildrenOnly);
        if (!pos)
            continue;
        // Set again each time because Retranslate changes the width of two of the buttons.
        pos->setGeometry(0, 0, b->width() - 4, b->height());
        QString texto;
        // Without an open row, or if either column is missing, the text stays empty, which also
        // wipes the position left by an earlier bank.
        if (q && q->active() && !q->isEmpty()) {
            const kdata::Field *l = q->findField(QStringLiteral("LINHA_") + QLatin1String(campo));
            const kdata::Field *c = q->findField(QStringLiteral("COLUNA_") + QLatin1String(campo));
            if (l && c)
                texto = T("L %1 C %2").arg(l->asString(), c->asString());
        }
        pos->setText(texto);
    }
}

void TF_Banco_Detalhe::Retranslate()
{
    TF_DetailGrid2::Retranslate();
    // Before build() has made the widgets there is nothing to label; the constructor calls this
    // method again afterwards.
    if (!DBEdit1)
        return;
    setCaption(T("Detalhes do Banco"));
    Label1->setText(T("Banco"));
    Label2->setText(T("Nome"));
    Label3->setText(T("Página Web"));
    DBCheckBox1->setText(T("Banco Correspondente"));
    PageControl1->setTabText(0, T("Pagamento Eletrônico"));
    PageControl1->setTabText(1, T("Cheque"));
    PageControl1->setTabText(2, T("Tipos de Códigos de Barra"));
    PageControl1->setTabText(3, T("Extrato Bancário"));
    PageControl1->setTabText(4, T("Produtos Financeiros"));
    const std::pair<const char *, const char *> rotulos[] = {{"Label9", "Gera Remessa"},
                                                             {"Label10", "Processa Retorno"},
                                                             {"Label11", "Leiaute"},
                                                             {"Label12", "Codigo ISPB"},
                                                             {"Label13", "Versão Layout Arquivo"},
                                                             {"Label14", "Densidade Gravação Remessa"},
                                                             {"Label15", "Número Inícial Remessa"},
                                                             {"Label16", "Quantidade Cheques"},
                                                             {"Label17", "Quantidade Linhas"},
                                                             {"Label18", "Largura"},
                                                             {"Label19", "Digito Impressora"}};
    // A name that is not found is skipped, so a label renamed in the build methods would simply
    // stay empty.
    for (const auto &[nome, texto] : rotulos)
        if (auto *l = findComponentAs<QLabel>(QString::fromLatin1(nome)))
            l->setText(T(texto));
    b_valor->setText(T("&R$ 1.234,78"));
    b_extenso1->setText(T("(&Hum mil, Duzentos e trinta e quatro reais e Setenta e "));
    b_extenso2->setText(T("&Oito Centavos)") + QString(81, u'*'));
    b_nominal->setText(T("No&me da Empresa"));
    b_cidade->setText(T("C&idade, Dia de Mês "));
    b_ano->setText(T("&Ano"));
    btVencimento->setText(T("&Vencimento"));
    L_Pague->setText(T("Pague por este cheque"));
    L_Nominal->setText(T("Nominal a"));
    L_Assinatura->setText(T("Assinatura"));
    // The printed labels are as wide as their text; the field beside each one starts after it.
    for (auto [rotulo, campo] : {std::pair{L_Pague, b_extenso1}, std::pair{L_Nominal, b_nominal}}) {
        // The label starts at x = 12 and gets 6 pixels more than its text; the field begins 4
        // pixels after it and keeps its right end. If "Nominal a" measures 60, the label is 66
        // wide and the field runs from 82 to 410, a width of 328. The ends are those given in
        // buildCheque: 160 + 486 = 646 and 90 + 320 = 410.
        const int largura = rotulo->fontMetrics().horizontalAdvance(rotulo->text()) + 6;
        rotulo->setGeometry(12, rotulo->y(), largura, rotulo->height());
        const int x = 12 + largura + 4;
        const int fim = campo == b_extenso1 ? 646 : 410;   // the right end the field keeps
        campo->setGeometry(x, campo->y(), fim - x, campo->height());
    }
    // Must follow the loop above, since the position labels are sized from the new button widths.
    AtualizaPosicoesCheque();
    bt_AdicionaTpCodBar->setCaption(T("Adiciona"));
    bt_ModificaTpCodBar->setCaption(T("Modifica"));
    bt_ExcluirTpCodBar->setCaption(T("Exclui"));
    b_copiaTpCodBar->setCaption(T("&Copia"));
    L_Padrao->setText(T("Código de Barra Padrão"));
    Adiciona2->setCaption(T("Adiciona"));
    Modifica2->setCaption(T("Modifica"));
    Exclui2->setCaption(T("Exclui"));
    Cpia1->setCaption(T("Cópia"));
    b_adiciona->setCaption(T("&Adiciona"));
    b_modifica->setCaption(T("&Modifica"));
    b_exclui->setCaption(T("&Exclui"));
    b_testaExtrato->setCaption(T("&Testar Extrato"));
    b_testaExtrato->setHint(T("Confere um extrato OFX do banco com estes mapeamentos"));
    b_visualizaCheque->setText(T("Visuali&zar"));
    b_visualizaCheque->setToolTip(T("Desenha o cheque na grade da impressora, com os conflitos, e imprime um teste"));
    MenuItem1->setCaption(T("Adiciona"));
    MenuItem2->setCaption(T("Modifica"));
    MenuItem3->setCaption(T("Exclui"));
    SpeedButton2->setCaption(T("Adiciona"));
    SpeedButton4->setCaption(T("Exclui"));
    // The statement grid shows the words of its stored choices.
    for (kui::GridColumn &c : DBGrid3->columns()) {
        if (c.fieldName == QLatin1String("FORMA_BUSCA_HIST_BANCARIO"))
            c.valueTexts = {{QStringLiteral("0"), T("Texto Exato")}, {QStringLiteral("1"), T("Texto Iniciado Por")}};
        else if (c.fieldName == QLatin1String("ATUALIZA_EXTRATO"))
            c.valueTexts = {{QStringLiteral("1"), T("Sim")}, {QStringLiteral("0"), T("Não")}};
    }
    traduzColunas(DBGrid1);
    traduzColunas(DBGrid3);
    DBGrid3->viewport()->update();
    traduzColunas(cxGrid1DBTableView1);
}

// ---------------------------------------------------------------- show and the lock rule

qlonglong TF_Banco_Detalhe::CodigoBanco() const
{
    kdata::Query *q = DS_Banco ? DS_Banco->dataSet() : nullptr;
    if (!q || !q->active())
        return 0;
    return q->fieldByName(QStringLiteral("CODIGO_BANCO")).asInteger();
}

// Each cursor is closed before its parameter changes and opened afterwards, so the three lists
// show the rows of the same bank. It has to run after the bank row is in place, as the code is
// read once at the start.
void TF_Banco_Detalhe::ReabreSubCadastros()
{
    const qlonglong codigo = CodigoBanco();
    for (kdata::Query *q : {Q_TipoCodBar, Q_ProdutoFinanceiro, Q_HistConcBanco}) {
        q->close();
        q->paramByName(QStringLiteral("codigo_banco")).setAsInteger(codigo);
        q->open();
    }
}

void TF_Banco_Detalhe::FormActivate()
{
    // Read before the base method runs, so a change it makes to the flag does not affect the
    // choice below.
    const bool consulta = SaveObjectsNow;
    TF_DetailGrid2::FormActivate();
    if (consulta)
        AparenciaConsulta(true);
}

// Switches the window between viewing and editing. It goes through the registered components, so
// an edit on any tab is covered as long as it was registered. The check box also obeys bloqueado_,
// so leaving the view-only look does not unlock it for a locked bank.
void TF_Banco_Detalhe::AparenciaConsulta(bool consulta)
{
    const QPalette &app = QApplication::palette();
    for (int i = 0; i < componentCount(); ++i)
        if (auto *e = qobject_cast<kui::DBEdit *>(component(i))) {
            e->setReadOnly(consulta);
            e->setColor(app.color(consulta ? QPalette::Window : QPalette::Base));
        }
    cxDBComboBox1->setEnabled(!consulta);
    DBCheckBox1->setEnabled(!consulta && !bloqueado_);
    // Testing a statement changes nothing by itself, so it stays available in a view-only run.
    // b_testaExtratoClick leaves out the adding of mappings when the add button is not active.
    if (consulta)
        b_testaExtrato->setEnabled(true);
}

// The order matters. The window is reused, so what the last run left behind is undone first: the
// typed-code flag and the view-only look. The lock is set last, because AparenciaConsulta(false)
// makes all the edits writable, including the code and the name that the lock must close.
void TF_Banco_Detalhe::FormShow()
{
    codigoDigitado_ = false;
    AparenciaConsulta(false);
    TF_DetailGrid2::FormShow();
    ReabreSubCadastros();
    kdata::Query *q = DS_Banco->dataSet();
    // A row being inserted is not stored yet, so the lock query is not run for it.
    if (q->state() == kdata::DataSetState::Insert)
        HabilitaEdicaoBanco(true);
    else
        HabilitaEdicaoBanco(!TemBoletoHomologado(CodigoBanco()));
}

// Tells whether the bank has an account with a homologated boleto, either directly (first select)
// or as the correspondent account of one (second select). If account 10 at bank 1 has the
// homologation and its correspondent is account 20 at bank 2, the first select finds bank 1 and
// the second finds bank 2, so both are locked.
bool TF_Banco_Detalhe::TemBoletoHomologado(qlonglong codigoBanco)
{
    auto q = std::make_unique<kdata::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->setSql(QStringList{
        QStringLiteral("select ") + QLatin1String(kTag) + QStringLiteral(" 1"),
        QStringLiteral("  from kuvra_fin.homologacao_boleto hb, kuvra_fin.conta_corrente cc, kuvra_fin.agencia ag"),
        QStringLiteral(" where hb.sequencial_conta_corrente = cc.sequencial_conta_corrente"),
        QStringLiteral("   and cc.sequencial_agencia = ag.sequencial_agencia"),
        QStringLiteral("   and ag.codigo_banco = :codigo_banco"), QStringLiteral("union"), QStringLiteral("select 1"),
        QStringLiteral("  from kuvra_fin.conta_corrente cc, kuvra_fin.agencia ag"),
        QStringLiteral(" where cc.sequencial_conta_corrente in (select ctc.seq_conta_correspondente"),
        QStringLiteral("                                          from kuvra_fin.conta_corrente ctc, "
                       "kuvra_fin.homologacao_boleto hb"),
        QStringLiteral("                                         where ctc.sequencial_conta_corrente = "
                       "hb.sequencial_conta_corrente"),
        QStringLiteral("                                           and ctc.seq_conta_correspondente is not null)"),
        QStringLiteral("   and cc.sequencial_agencia = ag.sequencial_agencia"),
        QStringLiteral("   and ag.codigo_banco = :codigo_banco")});
    // The statement names codigo_banco twice. Filling the whole list works whether the query keeps
    // one entry for the name or one for each place.
    for (kdata::Param &p : q->params())
        p.setAsInteger(codigoBanco);
    q->open();
    return !q->isEmpty();
}

// Opens or closes the bank's code, name and correspondent flag, and shows the reason under the
// header when they are closed. bloqueado_ remembers the result for AparenciaConsulta, which may
// run later and would otherwise enable the check box again.
void TF_Banco_Detalhe::HabilitaEdicaoBanco(bool habilita)
{
    const QPalette &app = QApplication::palette();
    const QColor cor = habilita ? app.color(QPalette::Base) : app.color(QPalette::Window);
    bloqueado_ = !habilita;
    const QString motivo = habilita
        ? QString()
        : T("Código e nome não podem ser alterados: há boletos homologados para contas deste banco.");
    for (kui::DBEdit *e : {DBEdit1, DBEdit2}) {
        e->setReadOnly(!habilita);
        e->setColor(cor);
        // An unlocked edit that takes only digits shows its own refusal text as the hint; an
        // unlocked edit without that rule gets an empty one. When locked, both show the reason.
        e->setToolTip(motivo.isEmpty() && e->digitsOnly() ? e->refusalText() : motivo);
    }
    DBCheckBox1->setEnabled(habilita);
    DBCheckBox1->setToolTip(motivo);
    L_Bloqueio->setText(motivo);
    L_Bloqueio->setVisible(!habilita);
}

// ---------------------------------------------------------------- header rules

void TF_Banco_Detalhe::DBEdit1Exit()
{
    kdata::Query *q = DS_Banco->dataSet();
    const bool digitado = codigoDigitado_;
    codigoDigitado_ = false;
    if (!digitado || !editando(q))
        return;
    const QVariant codigo = q->fieldByName(QStringLiteral("CODIGO_BANCO")).value();
    // Null is compared apart from the text, because an empty value and a null one both read as an
    // empty string. If the code was 1 and 237 was typed and then changed back to 1, both tests
    // match and nothing is looked up.
    if (codigo.isNull() == codigoAntes_.isNull() && codigo.toString() == codigoAntes_.toString())
        return;
    // A stored bank's name and page replace what was typed; an unknown code empties both.
    const QVariant nome = BuscaValor(QStringLiteral("KUVRA_FIN.BANCO"), QStringLiteral("NOME"),
                                     QStringLiteral("CODIGO_BANCO"), QString(), codigo);
    q->fieldByName(QStringLiteral("NOME")).setValue(nome);
    const QVariant pagina = BuscaValor(QStringLiteral("KUVRA_FIN.BANCO"), QStringLiteral("HOME_PAGE"),
                                       QStringLiteral("CODIGO_BANCO"), QString(), codigo);
    q->fieldByName(QStringLiteral("HOME_PAGE")).setValue(pagina);
}

// Returns true to drop the key and false to let the edit handle it.
bool TF_Banco_Detalhe::edtCodigoISPBKeyPress(QKeyEvent *e)
{
    const QString t = e->text();
    // Short cuts (select all, copy, paste) are not typed characters.
    if (t.size() != 1 || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const QChar c = t.at(0);
    // Control characters (backspace, copy, paste) pass; every other character but a digit is dropped.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return false;
    // Compared with the range 0 to 9 and not with QChar::isDigit, which also accepts the digits of
    // other scripts.
    if (!(c >= u'0' && c <= u'9'))
        return true;
    // A ninth digit is dropped unless it replaces a selection.
    return edtCodigoISPB->text().size() >= kTamanhoIspb && !edtCodigoISPB->hasSelectedText();
}

// Keeps at most eight digits of what is in the edit. The pasted "60.746.948" becomes 60746948, and
// 123456789 becomes 12345678; the clerk is told in both cases, as the text is no longer what was
// entered.
void TF_Banco_Detalhe::edtCodigoISPBChange()
{
    // The edit has no length limit of its own: a pasted "60.746.948" must lose its
    // dots before the eight digits are counted.
    const QString t = edtCodigoISPB->text();
    QString digitos;
    for (QChar c : t)
        if (c >= u'0' && c <= u'9')
            digitos += c;
    const bool soDigitos = digitos == t;
    // This is also what ends the recursion: if the setText below raises another change, the second
    // pass finds clean text and leaves here, so the message is shown once.
    if (soDigitos && digitos.size() <= kTamanhoIspb)
        return;
    const int pos = edtCodigoISPB->cursorPosition();
    edtCodigoISPB->setText(digitos.left(kTamanhoIspb));
    // The text may now be shorter than the old cursor position: a cursor at 10 after the paste
    // above moves to 8.
    edtCodigoISPB->setCursorPosition(qMin(pos, int(edtCodigoISPB->text().size())));
    if (!soDigitos || digitos.size() > kTamanhoIspb)
        kui::messageBox(T("O Código ISPB aceita somente dígitos (até 8)."), kui::MsgKind::Warning, kui::mbOK,
                        QString::fromUtf8(kui::kTitleAdvertencia), kui::MsgResult::None, this);
}

// ---------------------------------------------------------------- check layout

template <class Dialogo> void TF_Banco_Detalhe::AbreDialogoCheque()
{
    // Freed also when the dialog fails.
    auto d = std::make_unique<Dialogo>(DS_Banco, this);
    d->showModal();
}

void TF_Banco_Detalhe::b_valorClick() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Valores>(); }
void TF_Banco_Detalhe::b_extenso1Click() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Extenso>(); }
void TF_Banco_Detalhe::b_extenso2Click() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Extenso2>(); }
void TF_Banco_Detalhe::b_nominalClick() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Nominal>(); }
void TF_Banco_Detalhe::b_cidadeClick() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Data>(); }
void TF_Banco_Detalhe::b_anoClick() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Ano>(); }
void TF_Banco_Detalhe::btVencimentoClick() { AbreDialogoCheque<TF_Detalhe_Banco_Cheque_Vencimento>(); }

// ---------------------------------------------------------------- sub-registers

bool TF_Banco_Detalhe::Ativo(const kui::SpeedButton *b) { return b->isEnabled() && !b->isHidden(); }

// Saves a pending bank row and then returns it to edit, so the clerk can go on changing the bank
// after working on a list. Altera is called only from Browse: if the row is still being edited or
// inserted after Grava, it is left as it is. A bank that was merely being browsed is put in edit
// too.
void TF_Banco_Detalhe::GravaBancoAntes()
{
    // The sub-register rows refer to the bank: it must exist in the database first.
    if (editando(MainTable))
        Grava();
    if (MainTable && MainTable->state() == kdata::DataSetState::Browse)
        Altera();
}

void TF_Banco_Detalhe::bt_AdicionaTpCodBarClick()
{
    if (!Ativo(bt_AdicionaTpCodBar))
        return;
    GravaBancoAntes();
    ChamaEditorTipoCodBar(Operacao::Novo);
}

void TF_Banco_Detalhe::bt_ModificaTpCodBarClick()
{
    if (!Ativo(bt_ModificaTpCodBar))
        return;
    GravaBancoAntes();
    ChamaEditorTipoCodBar(Operacao::Altera);
}

void TF_Banco_Detalhe::bt_ExcluirTpCodBarClick()
{
    if (!Ativo(bt_ExcluirTpCodBar))
        return;
    // The bank is not saved here, unlike when adding or changing a type: ExcluiTipoCodBar is given
    // the bank table itself. The copy below works the same way.
    ExcluiTipoCodBar();
}

void TF_Banco_Detalhe::b_copiaTpCodBarClick()
{
    if (!Ativo(b_copiaTpCodBar))
        return;
    CopiaTipoCodBar();
}

void TF_Banco_Detalhe::Adiciona2Click() { bt_AdicionaTpCodBar->click(); }
void TF_Banco_Detalhe::Modifica2Click() { bt_ModificaTpCodBar->click(); }
void TF_Banco_Detalhe::Exclui2Click() { bt_ExcluirTpCodBar->click(); }
void TF_Banco_Detalhe::Cpia1Click() { b_copiaTpCodBar->click(); }
void TF_Banco_Detalhe::DBGrid1DblClick() { bt_ModificaTpCodBar->click(); }
void TF_Banco_Detalhe::DBGrid1TitleClik(int column) { OrdenaPorColuna(DBGrid1, column); }

// The selected row is tested first, so the colour that marks the default type does not show on the
// highlight; a default row turns white like the others while it is selected.
void TF_Banco_Detalhe::DBGrid1DrawColumnCell(const kui::CellInfo &cell, kui::CellStyle &style)
{
    if (cell.selected)
        style.text = QColor(Qt::white);
    else
        style.text =
            cell.value(QStringLiteral("CODIGO_BARRA_PADRAO")).toInt() == 1 ? QColor(Qt::blue) : QColor(Qt::black);
}

void TF_Banco_Detalhe::b_adicionaClick()
{
    if (!Ativo(b_adiciona))
        return;
    GravaBancoAntes();
    ChamaEditorExtrato(Operacao::Novo);
}

void TF_Banco_Detalhe::b_modificaClick()
{
    if (!Ativo(b_modifica))
        return;
    GravaBancoAntes();
    ChamaEditorExtrato(Operacao::Altera);
}

void TF_Banco_Detalhe::b_excluiClick()
{
    if (!Ativo(b_exclui))
        return;
    GravaBancoAntes();
    ChamaEditorExtrato(Operacao::Exclui);
}

void TF_Banco_Detalhe::MenuItem1Click() { b_adiciona->click(); }
void TF_Banco_Detalhe::MenuItem2Click() { b_modifica->click(); }
void TF_Banco_Detalhe::MenuItem3Click() { b_exclui->click(); }
void TF_Banco_Detalhe::DBGrid3DblClick() { b_modifica->click(); }
void TF_Banco_Detalhe::DBGrid3TitleClick(int column) { OrdenaPorColuna(DBGrid3, column); }

// Deleting does not go through the editor's own method, as it does for the statement mappings,
// because the routine for it also needs the bank table.
void TF_Banco_Detalhe::ChamaEditorTipoCodBar(Operacao op)
{
    if (op == Operacao::Novo)
        editorTipoCodBar_->NovoRegistro(Q_TipoCodBar);
    else if (op == Operacao::Altera)
        editorTipoCodBar_->AlteraRegistro(Q_TipoCodBar);
    else
        ExcluiTipoCodBar();
}

void TF_Banco_Detalhe::ExcluiTipoCodBar()
{
    if (MainTable)
        kuvra::ExcluiTipoCodBar(*Q_TipoCodBar, *editorTipoCodBar_, *MainTable, this);
}

void TF_Banco_Detalhe::CopiaTipoCodBar()
{
    if (MainTable)
        kuvra::CopiaTipoCodBar(*Q_TipoCodBar, *MainTable, this);
}

void TF_Banco_Detalhe::ChamaEditorExtrato(Operacao op)
{
    switch (op) {
    case Operacao::Novo: editorExtrato_->NovoRegistro(Q_HistConcBanco); break;
    case Operacao::Altera: editorExtrato_->AlteraRegistro(Q_HistConcBanco); break;
    case Operacao::Exclui: editorExtrato_->ExcluiRegistro(Q_HistConcBanco); break;
    }
}

// Opens the statement tester for this bank. If mappings may be added, the tester gets a function
// that takes the text of a statement line and opens the mapping editor with it, on top of the
// tester.
void TF_Banco_Detalhe::b_testaExtratoClick()
{
    TF_Banco_Extrato_Teste teste(int(CodigoBanco()), QStringLiteral("Data_Base"), this);
    // adding a mapping needs the right to add one; a view-only run only looks
    if (Ativo(b_adiciona))
        teste.onAdicionarMapeamento = [this](const QString &texto) {
            // The bank must be stored before a mapping can refer to it. The text is then left in
            // textoNovoMapeamento_, where the handler installed by FormCreate picks it up when the
            // new row is inserted.
            GravaBancoAntes();
            textoNovoMapeamento_ = texto;
            ChamaEditorExtrato(Operacao::Novo);
            // Cleared again in case no row was inserted, so the text does not turn up in a later
            // mapping.
            textoNovoMapeamento_.clear();
        };
    teste.showModal();
}

void TF_Banco_Detalhe::b_visualizaChequeClick()
{
    // the bank row as it stands, saved or not
    TF_Banco_Cheque_Visualizar preview(DS_Banco, this);
    preview.showModal();
}

// ---------------------------------------------------------------- financial products

void TF_Banco_Detalhe::SpeedButton2Click()
{
    if (!Ativo(SpeedButton2))
        return;
    GravaBancoAntes();
    // Only the products not yet linked to this bank; the code is a number.
    const QString sql = QStringLiteral("select p.id_produto_financeiro \"Código\", p.descricao \"Descrição\"\n"
                                       "  from kuvra_fin.produto_financeiro p\n"
                                       " where not exists (select 1 from kuvra_fin.banco_produto_financeiro b\n"
                                       "                    where b.id_produto_financeiro = p.id_produto_financeiro\n"
                                       "                      and b.codigo_banco = %1)")
                            .arg(CodigoBanco());
    if (!F_PesquisaGlobal5)
        return;
    const QVariant escolhido = F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch, QString());
    // A null result means that no product was chosen; this is tested before append, so no blank
    // row is left in the list.
    if (escolhido.isNull())
        return;
    // append runs Q_ProdutoFinanceiroAfterInsert, which supplies the key and the bank code; only
    // the product is set here.
    Q_ProdutoFinanceiro->append();
    Q_ProdutoFinanceiro->fieldByName(QStringLiteral("ID_PRODUTO_FINANCEIRO")).setValue(escolhido);
    // The description comes from the join, which a new local row has not been through. It is
    // looked up so the grid shows it without reopening the cursor; it is not written to the link
    // table.
    Q_ProdutoFinanceiro->fieldByName(QStringLiteral("DESCRICAO"))
        .setValue(BuscaValor(QStringLiteral("KUVRA_FIN.PRODUTO_FINANCEIRO"), QStringLiteral("DESCRICAO"),
                             QStringLiteral("ID_PRODUTO_FINANCEIRO"), QString(), escolhido));
    Q_ProdutoFinanceiro->post();
}

// Removes the current link after asking. An empty or closed list is refused first, so the bank is
// not put in edit and no question is asked when there is nothing to delete.
void TF_Banco_Detalhe::SpeedButton4Click()
{
    if (!Ativo(SpeedButton4))
        return;
    if (!Q_ProdutoFinanceiro->active() || Q_ProdutoFinanceiro->isEmpty()) {
        kui::messageBox(T("Não há produto financeiro para excluir."), kui::MsgKind::Warning, kui::mbOK,
                        QString::fromUtf8(kui::kTitleAdvertencia), kui::MsgResult::None, this);
        return;
    }
    if (MainTable && MainTable->state() == kdata::DataSetState::Browse)
        Altera();
    if (kui::messageBox(T("Deseja excluir o registro ?"), kui::MsgKind::Confirmation, kui::mbYesNo,
                        QString::fromUtf8(kui::kTitleConfirmacao), kui::MsgResult::None, this)
        != kui::MsgResult::Yes)
        return;
    // The handler for deleted rows sends this to the database at once; it does not wait for the
    // bank to be saved.
    Q_ProdutoFinanceiro->deleteRow();
}

// Fills in what the clerk does not choose. The key is drawn from the sequence when the row is
// created, so a row given up later leaves a gap in the numbers.
void TF_Banco_Detalhe::Q_ProdutoFinanceiroAfterInsert(kdata::Query &q)
{
    q.fieldByName(QStringLiteral("ID_BANCO_PRODUTO_FINANCEIRO"))
        .setValue(qlonglong(ProximoSequencial(QStringLiteral("KUVRA_FIN.SQ_BANCO_PRODUTO_FINANCEIRO"))));
    q.fieldByName(QStringLiteral("CODIGO_BANCO")).setValue(CodigoBanco());
}

namespace {
// Links are written at once; a link the database refuses leaves the list as it was.
void gravaVinculo(kdata::Query &q)
{
    // The handlers run after the local row has already changed. If the database refuses it, for
    // example because of a constraint, the cached change is dropped and the error is passed on.
    // commitUpdates is reached only when the write has succeeded.
    try {
        q.applyUpdates();
    } catch (...) {
        q.cancelUpdates();
        throw;
    }
    q.commitUpdates();
}
}   // namespace

void TF_Banco_Detalhe::Q_ProdutoFinanceiroAfterPost(kdata::Query &q) { gravaVinculo(q); }
void TF_Banco_Detalhe::Q_ProdutoFinanceiroAfterDelete(kdata::Query &q) { gravaVinculo(q); }

}   // namespace kuvra
