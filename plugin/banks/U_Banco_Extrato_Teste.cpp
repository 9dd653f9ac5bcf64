/*
 * Lets a user open an OFX statement and see, line by line, how one bank's mappings would treat it.
 * AbreArquivo reads the file into extrato_. Confere then rereads the mappings, computes conf_ and
 * hands entries, mappings and results to the table model together, because the results refer to
 * the other two lists by position. Labels, warnings and button states are derived from those
 * members, so they are refreshed after the data is in place. A line without a mapping can be sent
 * out through onAdicionarMapeamento, after which the same entries are checked again.
 */
#include "banks/U_Banco_Extrato_Teste.h"

#include "routines/ValorPorExtenso.h"
#include "data/U_Datamodule_Library.h"
#include "data/siLang.h"
#include "platform/ui/controls.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTableView>
#include <QVBoxLayout>

namespace kuvra {

namespace {
// The model and the window share this one translation context, so a text used by either is looked
// up under the window's class name.
QString Tr(const char *text) { return QCoreApplication::translate("TF_Banco_Extrato_Teste", text); }
// In bytes, and compared with a strict "greater than": a file of exactly 1,048,576 bytes still
// counts as small.
constexpr qint64 kArquivoGrande = 1024 * 1024;
}   // namespace

// An invalid QColor means "no colour of its own"; data() turns it into an empty QVariant so that
// the view paints its normal background.
QColor ModeloConferenciaExtrato::corDaSituacao(SituacaoLinha s)
{
    switch (s) {
    case SituacaoLinha::Conciliada: return QColor();
    case SituacaoLinha::SemMapeamento: return QColor(0xFF, 0xD6, 0xD6);
    case SituacaoLinha::Ambigua: return QColor(0xFF, 0xE0, 0xB0);
    case SituacaoLinha::SemCodigo: return QColor(0xFF, 0xF5, 0xB8);
    }
    return QColor();
}

// The three parts have to come from the same check: c.linhas runs parallel to linhas, and its
// mapping numbers are positions in maps. They are swapped inside one model reset, so a view does
// not paint new entries with old results. The reset also invalidates the model indexes held
// outside, so callers keep row numbers instead.
void ModeloConferenciaExtrato::define(const QList<LancamentoExtrato> &linhas, const QList<MapeamentoExtrato> &maps,
                                      const ConferenciaExtrato &c)
{
    beginResetModel();
    linhas_ = linhas;
    maps_ = maps;
    conf_ = c;
    endResetModel();
}

int ModeloConferenciaExtrato::rowCount(const QModelIndex &parent) const
{
    // The table is flat: Qt asks for the children of a cell with a valid parent, and the answer
    // has to be 0.
    return parent.isValid() ? 0 : int(linhas_.size());
}
int ModeloConferenciaExtrato::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NColunas; }

QVariant ModeloConferenciaExtrato::data(const QModelIndex &index, int role) const
{
    // This check covers linhas_ alone; the lookup in conf_.linhas just below relies on define()
    // having received one result per entry.
    if (!index.isValid() || index.row() >= linhas_.size() || index.column() >= NColunas)
        return QVariant();
    const LancamentoExtrato &l = linhas_[index.row()];
    const ConferenciaLinha &r = conf_.linhas[index.row()];
    if (role == Qt::BackgroundRole) {
        const QColor c = corDaSituacao(r.situacao);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return index.column() == Valor                           ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
            : index.column() == Lado || index.column() == Codigo ? QVariant(int(Qt::AlignCenter))
                                                                 : QVariant();
    // The tooltip gives the same text as the cell, so a value cut off by a narrow column can still
    // be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case Conta: return l.cartao ? Tr("cartão %1").arg(l.conta) : l.conta;
    case Data: return l.data.toString(QStringLiteral("dd/MM/yyyy"));
    case Valor: return ValorEmReais(l.valorCentavos);
    case Lado: return l.credito ? QStringLiteral("C") : QStringLiteral("D");
    case Texto: return l.texto;
    case Situacao:
        switch (r.situacao) {
        case SituacaoLinha::Conciliada: return Tr("Conciliada");
        case SituacaoLinha::SemMapeamento: return Tr("Sem mapeamento");
        case SituacaoLinha::Ambigua: return Tr("Ambígua");
        // The entry's own side decides the wording: a credit lacks the credit code, a debit the
        // debit code.
        case SituacaoLinha::SemCodigo: return l.credito ? Tr("Sem código de crédito") : Tr("Sem código de débito");
        }
        return QVariant();
    // A line can carry several mappings, and all are listed so that an ambiguous one shows what
    // competes for it. With texts TAR (form 1) and TARIFA (another form) the cell reads "TAR
    // (Texto Iniciado Por) | TARIFA (Texto Exato)".
    case Mapeamento: {
        QStringList t;
        // The two-argument arg() fills both places in one pass, so a mapping text that itself
        // contains "%2" is shown as it is. Two chained calls would replace it.
        for (int m : r.mapeamentos)
            t << QStringLiteral("%1 (%2)").arg(maps_[m].texto,
                                               maps_[m].forma == 1 ? Tr("Texto Iniciado Por") : Tr("Texto Exato"));
        return t.join(QStringLiteral(" | "));
    }
    case Codigo: return r.codigo;
    }
    return QVariant();
}

QVariant ModeloConferenciaExtrato::headerData(int section, Qt::Orientation o, int role) const
{
    // Row headers and roles other than the display text are left to the base class.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= NColunas)
        return QAbstractTableModel::headerData(section, o, role);
    switch (section) {
    case Conta: return Tr("Conta");
    case Data: return Tr("Data");
    case Valor: return Tr("Valor");
    case Lado: return Tr("C/D");
    case Texto: return Tr("Histórico do Extrato");
    case Situacao: return Tr("Situação");
    case Mapeamento: return Tr("Mapeamento");
    case Codigo: return Tr("Hist. Bancário");
    }
    return QVariant();
}

// Order matters here: the controls come first, then siLang, whose callback runs Retranslate and
// touches nearly all of them, and FormCreate after both.
TF_Banco_Extrato_Teste::TF_Banco_Extrato_Teste(int codigoBanco, const QString &alias, QWidget *parent)
    : TF_Single_Form(parent, DeferCreate{}), codigoBanco_(codigoBanco), alias_(alias)
{
    setObjectName(QStringLiteral("F_Banco_Extrato_Teste"));
    // The same width goes to the button and to its place in the toolbar; the captions are set
    // later, by Retranslate.
    auto botao = [this](const QString &nome, int largura) {
        auto *b = new kui::SpeedButton(QString(), QString(), ToolBar1);
        registerComponent(b, QStringLiteral("TSpeedButton"), nome);
        b->setFixedSize(largura, 26);
        ToolBar1->addControl(b, largura);
        return b;
    };
    B_Abrir = botao(QStringLiteral("B_Abrir"), 90);
    B_Abrir->onClick = [this] { kui::guard(B_Abrir, [this] { B_AbrirClick(); }); };
    B_AdicionarMapeamento = botao(QStringLiteral("B_AdicionarMapeamento"), 170);
    B_AdicionarMapeamento->onClick = [this] {
        kui::guard(B_AdicionarMapeamento, [this] { B_AdicionarMapeamentoClick(); });
    };

    auto *v = new QVBoxLayout(Client);
    v->setContentsMargins(10, 8, 10, 8);
    L_Arquivo = new QLabel(Client);
    registerComponent(L_Arquivo, QStringLiteral("TLabel"), QStringLiteral("L_Arquivo"));
    v->addWidget(L_Arquivo);
    L_Contagem = new QLabel(Client);
    registerComponent(L_Contagem, QStringLiteral("TLabel"), QStringLiteral("L_Contagem"));
    QFont negrito = L_Contagem->font();
    negrito.setBold(true);
    L_Contagem->setFont(negrito);
    v->addWidget(L_Contagem);
    Memo_Avisos = new QPlainTextEdit(Client);
    registerComponent(Memo_Avisos, QStringLiteral("TMemo"), QStringLiteral("Memo_Avisos"));
    Memo_Avisos->setReadOnly(true);
    Memo_Avisos->setMaximumHeight(96);
    Memo_Avisos->setStyleSheet(QStringLiteral("color: #A00000;"));
    Memo_Avisos->hide();
    v->addWidget(Memo_Avisos);
    Modelo = new ModeloConferenciaExtrato(this);
    Grid_Extrato = new QTableView(Client);
    registerComponent(Grid_Extrato, QStringLiteral("TDBGrid"), QStringLiteral("Grid_Extrato"));
    Grid_Extrato->setModel(Modelo);
    Grid_Extrato->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_Extrato->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_Extrato->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_Extrato->verticalHeader()->setDefaultSectionSize(20);
    Grid_Extrato->verticalHeader()->hide();
    Grid_Extrato->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(Grid_Extrato, 1);
    // setModel creates the selection model, so this connection has to come after it, and a later
    // setModel would need it made again.
    connect(Grid_Extrato->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { AtualizaBotoes(); });
    // Double-clicking goes through the button, so it obeys the same conditions and the same guard
    // as a click on it.
    connect(Grid_Extrato, &QTableView::doubleClicked, this, [this] {
        if (B_AdicionarMapeamento->isEnabled())
            B_AdicionarMapeamento->click();
    });
    setClientSize(1060, 520);

    siLang = new TsiLang(this, [this] { Retranslate(); });
    registerComponent(siLang, QStringLiteral("TsiLang"), QStringLiteral("siLang_Banco_Extrato_Teste"));
    siLang->setDispatcher(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    FormCreate();
    // The button starts disabled, as there is no current row and the callback is still unset.
    // Assigning onAdicionarMapeamento later does not refresh it by itself; the next row change or
    // check does.
    AtualizaBotoes();
}

// Besides the fixed captions this rebuilds the file and count labels from arquivo_, extrato_ and
// conf_. It therefore serves both a language change and the end of a check.
void TF_Banco_Extrato_Teste::Retranslate()
{
    setCaption(Tr("Testar Extrato - Banco %1").arg(codigoBanco_));
    B_Sair->setCaption(Tr("&Sair"));
    // the base window's hint and menu item are written in another language
    B_Sair->setHint(Tr("Fechar a tela"));
    Sair1->setCaption(Tr("&Sair"));
    B_Abrir->setCaption(Tr("&Abrir..."));
    B_Abrir->setHint(Tr("Abre um extrato do banco em OFX"));
    B_AdicionarMapeamento->setCaption(Tr("Adicionar &Mapeamento"));
    B_AdicionarMapeamento->setHint(Tr("Cria um mapeamento com o texto da linha sem mapeamento"));
    L_Arquivo->setText(arquivo_.isEmpty()
                           ? Tr("Nenhum extrato aberto. Use \"Abrir...\" para escolher um arquivo OFX.")
                           : Tr("Extrato: %1 (OFX %2)").arg(QFileInfo(arquivo_).fileName(), extrato_.versao));
    L_Contagem->setText(arquivo_.isEmpty() ? QString()
                                           : Tr("%1 de %2 lançamentos lidos: %3 conciliada(s), %4 sem mapeamento, %5 "
                                                "ambígua(s), %6 sem código do lado")
                                                 .arg(extrato_.lancamentos.size())
                                                 .arg(extrato_.totalLancamentos())
                                                 .arg(conf_.conciliadas)
                                                 .arg(conf_.semMapeamento)
                                                 .arg(conf_.ambiguas)
                                                 .arg(conf_.semCodigo));
    // The titles are translated each time headerData is asked, so the view just has to be told to
    // ask again.
    Modelo->headerDataChanged(Qt::Horizontal, 0, ModeloConferenciaExtrato::NColunas - 1);
}

// The file is read into a local first, and extrato_ and arquivo_ change after it proves usable. A
// cancelled or failed reading leaves the open statement, its results and the grid as they were.
// The inner block ends the wait cursor and the progress window before a message can appear.
bool TF_Banco_Extrato_Teste::AbreArquivo(const QString &caminho)
{
    ExtratoOfx e;
    {
        kui::WaitCursor ampulheta;
        // a big file shows its progress at once, a small one only if it takes a while
        QProgressDialog progresso(Tr("Lendo o extrato..."), Tr("&Cancelar"), 0, 1000, this);
        progresso.setObjectName(QStringLiteral("Progresso_Leitura"));
        progresso.setWindowTitle(Tr("Testar Extrato"));
        progresso.setWindowModality(Qt::WindowModal);
        progresso.setMinimumDuration(QFileInfo(caminho).size() > kArquivoGrande ? 0 : 400);
        progresso.setValue(0);
        e = LeExtratoOfx(caminho, [&progresso](qint64 feito, qint64 total) {
            // Scaled to the dialog's range of 0 to 1000: 512 KiB read of 2 MiB gives 250.
            // Multiplying before dividing keeps the fraction, and qMax avoids a division by zero
            // for an empty file.
            progresso.setValue(int(feito * 1000 / qMax<qint64>(total, 1)));   // lets the cancel button be pressed
            return !progresso.wasCanceled();
        });
    }
    // Tested before the error text, so cancelling stays silent.
    if (e.cancelado)
        return false;   // the user asked; the statement already open stays
    if (!e.erro.isEmpty()) {
        kui::messageBox(e.erro, kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia),
                        kui::MsgResult::None, this);
        return false;
    }
    extrato_ = std::move(e);
    arquivo_ = caminho;
    Confere();
    return true;
}

// The mappings are read afresh on each call, because one may have just been added. conf_ must be
// computed before define() and Retranslate(), which show it, and the columns are measured once the
// new rows are in.
void TF_Banco_Extrato_Teste::Confere()
{
    const QList<MapeamentoExtrato> maps = MapeamentosDoBanco(codigoBanco_, alias_);
    conf_ = ConfereExtrato(extrato_.lancamentos, maps);
    Modelo->define(extrato_.lancamentos, maps, conf_);
    Grid_Extrato->resizeColumnsToContents();
    Retranslate();
    MostraAvisos();
    // A model reset clears the current row without a currentRowChanged signal, so the button has
    // to be updated by hand.
    AtualizaBotoes();
}

// Warnings about the whole file come first, then one line for each refused entry; the box takes no
// space when there are none.
void TF_Banco_Extrato_Teste::MostraAvisos()
{
    QStringList linhas = AvisosDoExtrato(extrato_, codigoBanco_);
    for (const LancamentoRecusado &r : extrato_.recusados)
        linhas << TextoRecusado(r);
    Memo_Avisos->setPlainText(linhas.join(QLatin1Char('\n')));
    Memo_Avisos->setVisible(!linhas.isEmpty());
}

void TF_Banco_Extrato_Teste::AtualizaBotoes()
{
    const QModelIndex atual = Grid_Extrato->currentIndex();
    // The order of the tests matters: resultado() indexes without a check, so the row must be
    // known to be valid first.
    B_AdicionarMapeamento->setEnabled(onAdicionarMapeamento && atual.isValid()
                                      && Modelo->resultado(atual.row()).situacao == SituacaoLinha::SemMapeamento);
}

void TF_Banco_Extrato_Teste::B_AbrirClick()
{
    const QString caminho = QFileDialog::getOpenFileName(this, Tr("Abrir extrato"), QString(),
                                                         Tr("Extratos OFX (*.ofx *.OFX);;Todos os arquivos (*)"));
    // An empty path means the file dialog was cancelled.
    if (!caminho.isEmpty())
        AbreArquivo(caminho);
}

void TF_Banco_Extrato_Teste::B_AdicionarMapeamentoClick()
{
    const QModelIndex atual = Grid_Extrato->currentIndex();
    if (!onAdicionarMapeamento || !atual.isValid())
        return;
    // The row number is saved because Confere resets the model and makes the index unusable. It
    // still points to the same line afterwards, as the entries themselves are not read again.
    const int linha = atual.row();
    // The text goes out trimmed and in capitals: " Tarifa mensal " becomes "TARIFA MENSAL". The
    // check follows as soon as the callback returns, so the callback must have stored the mapping
    // by then for it to count.
    onAdicionarMapeamento(Modelo->linha(linha).texto.trimmed().toUpper());
    // the new mapping may catch this and other lines
    Confere();
    Grid_Extrato->setCurrentIndex(Modelo->index(linha, 0));
}

}   // namespace kuvra
