/*
 * Shows what a boleto code contains and what each configured field would cut out of it, without
 * writing anything. Analisa turns the typed text into analise_, LeCampos copies the configuration
 * rows into campos_, Corta cuts each field from the analysed code, and MostraCodigos displays the
 * result with the chosen field highlighted. A text change runs Analisa, Corta and MostraCodigos in
 * that order; a signal from the configuration data source runs LeCampos, which ends in Corta. The
 * table model holds its own copy of the fields, so new cuts appear only after Corta hands them
 * over.
 */
#include "banks/U_TesteCodigoBoleto.h"

#include "banks/DesenhoCodigoBarras.h"
#include "routines/ValorPorExtenso.h"
#include "data/U_Datamodule_Library.h"
#include "data/siLang.h"
#include "platform/data/dataset.h"
#include "platform/ui/guard.h"
#include "platform/ui/querymodel.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>

namespace kuvra {

namespace {

QString Tr(const char *text) { return QCoreApplication::translate("TTesteCodigoBoleto", text); }

const QColor kFundoFora(0xFF, 0xDA, 0xDA);
const QColor kTextoFora(0xA0, 0x00, 0x00);
const char *const kRealce = "#FFD54F";

// A field is not marked while there is no code of its kind (tamanhoFonte 0), otherwise the whole
// grid would turn red before anything is typed.
bool foraDoCodigo(const CampoTeste &c) { return c.tamanhoFonte > 0 && c.corte.foraDoCodigo; }

// Type 1 is the typeable line and any other number counts as the barcode. Corta and MostraCodigos
// apply the same rule, so the three must change together.
QString textoTipo(int tipo) { return tipo == 1 ? Tr("Linha Digitável") : Tr("Código Barra"); }

QString textoEspecie(EspecieCodigo e)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later. An invalid code falls through to an empty text.
    switch (e) {
    case EspecieCodigo::BoletoBarras: return Tr("boleto bancário, código de barras");
    case EspecieCodigo::BoletoLinha: return Tr("boleto bancário, linha digitável");
    case EspecieCodigo::ArrecadacaoBarras: return Tr("arrecadação, código de barras");
    case EspecieCodigo::ArrecadacaoLinha: return Tr("arrecadação, linha digitável");
    case EspecieCodigo::Invalido: break;
    }
    return QString();
}

// What is printed after digit i (from 0) of a typeable line, so the clerk can
// compare it with the slip: bank slips 5.5 5.6 5.6 1 14, collection slips 11-1 x 4.
QString separadorLinha(bool arrecadacao, int i)
{
    if (arrecadacao) {
        // Each of the four blocks is 11 digits plus a check digit. Index 10 is the 11th digit and
        // gets the dash, index 11 is the check digit and gets the blank; index 47 ends the line
        // and gets nothing.
        if (i == 10 || i == 22 || i == 34 || i == 46)
            return QStringLiteral("-");
        if (i == 11 || i == 23 || i == 35)
            return QStringLiteral("&nbsp;");
        return QString();
    }
    // Counting from 0, the dots follow the 5th, 15th and 26th digits and the blanks follow the
    // 10th, 21st, 32nd and 33rd, which leaves the last 14 digits together.
    switch (i) {
    case 4:
    case 14:
    case 25: return QStringLiteral(".");
    case 9:
    case 20:
    case 31:
    case 32: return QStringLiteral("&nbsp;");
    default: return QString();
    }
}

// The digits as rich text, the range [inicio, inicio + tamanho) highlighted.
QString realca(const QString &digitos, bool linha, bool arrecadacao, int inicio, int tamanho)
{
    QString html;
    bool dentro = false;
    for (int i = 0; i < digitos.size(); ++i) {
        // With inicio 4 and tamanho 3, the digits at 4, 5 and 6 are marked. A tamanho of 0 marks
        // nothing, whatever inicio is.
        const bool marca = i >= inicio && i < inicio + tamanho;
        // Tags are written only where the marking changes, so the range becomes one span and not
        // one per digit.
        if (marca && !dentro)
            html += QStringLiteral("<span style=\"background-color:%1;\">").arg(QLatin1String(kRealce));
        else if (!marca && dentro)
            html += QStringLiteral("</span>");
        dentro = marca;
        html += digitos.at(i);
        // Separators are added to the output only and do not count as positions. One that follows
        // a marked digit is written before the span closes, so it is highlighted too.
        if (linha)
            html += separadorLinha(arrecadacao, i);
    }
    // A range that reaches the last digit meets no unmarked digit to close it, so the span is
    // closed here.
    if (dentro)
        html += QStringLiteral("</span>");
    return html;
}

QString reais(qint64 centavos) { return QStringLiteral("R$ ") + ValorEmReais(centavos); }

QFont fonteFixa(int acrescimo = 0)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSize() is -1 for a font sized in pixels; such a font keeps its size.
    if (acrescimo && f.pointSize() > 0)
        f.setPointSize(f.pointSize() + acrescimo);
    return f;
}

}   // namespace

// ---------------------------------------------------------------- the field model

ModeloCamposTeste::ModeloCamposTeste(QObject *parent) : QAbstractTableModel(parent) {}

void ModeloCamposTeste::setCampos(const QList<CampoTeste> &campos)
{
    // The reset makes attached views forget their current row, which is why Corta puts it back
    // afterwards.
    beginResetModel();
    campos_ = campos;
    endResetModel();
}

void ModeloCamposTeste::retranslate()
{
    // Texts are translated when a view asks for them, so a language change only has to announce
    // that headers and cells are different. With no fields there is no last row to name, and only
    // the headers are announced.
    emit headerDataChanged(Qt::Horizontal, 0, NumColunas - 1);
    if (!campos_.isEmpty())
        emit dataChanged(index(0, 0), index(int(campos_.size()) - 1, NumColunas - 1));
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ModeloCamposTeste::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(campos_.size()); }

int ModeloCamposTeste::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NumColunas; }

QString ModeloCamposTeste::textoValor(const CampoTeste &c) const
{
    if (c.tamanhoFonte == 0)
        return QString();   // no code of that kind: nothing to cut, nothing to mark
    // Tested before the range message, which would make no sense with a missing position or
    // length.
    if (c.posicao < 1 || c.tamanho < 1)
        return Tr("fora do código: sem posição ou tamanho");
    // Shows the first and last position asked for. Position 40 with length 10 on a 44-digit code
    // reads as positions 40 to 49 of 44.
    if (c.corte.foraDoCodigo)
        return Tr("fora do código: posições %1 a %2 de %3")
            .arg(c.posicao)
            .arg(c.posicao + c.tamanho - 1)
            .arg(c.tamanhoFonte);
    return c.corte.valor;
}

QVariant ModeloCamposTeste::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= campos_.size() || index.column() >= NumColunas)
        return QVariant();
    const CampoTeste &c = campos_.at(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case ColTipo: return textoTipo(c.tipo);
        case ColOrdem: return kui::QueryModel::valueText(c.ordem);
        case ColCampo: return c.nomeCampo;
        case ColDescricao: return c.descricao;
        // An empty database value arrives as 0, and a blank cell is shown for it instead of a
        // position that does not exist.
        case ColPosicao: return c.posicao > 0 ? QString::number(c.posicao) : QString();
        case ColTamanho: return c.tamanho > 0 ? QString::number(c.tamanho) : QString();
        case ColValor: return textoValor(c);
        default: return QVariant();
        }
    case Qt::TextAlignmentRole:
        if (col == ColOrdem || col == ColPosicao || col == ColTamanho)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        // Digits get the fixed-width font so that values line up; the out-of-range message in the
        // same column keeps the normal one.
        if (col == ColValor && !foraDoCodigo(c))
            return fonteFixa();
        return QVariant();
    case Qt::ForegroundRole: return foraDoCodigo(c) && col == ColValor ? QVariant(kTextoFora) : QVariant();
    // The background covers the whole row, while the dark red text above is limited to the value
    // column.
    case Qt::BackgroundRole: return foraDoCodigo(c) ? QVariant(kFundoFora) : QVariant();
    case Qt::ToolTipRole:
        if (!foraDoCodigo(c))
            return QVariant();
        return (c.tipo == 1
                    ? Tr("A posição e o tamanho deste campo caem fora da linha digitável, que tem %1 dígitos.")
                    : Tr("A posição e o tamanho deste campo caem fora do código de barras, que tem %1 dígitos."))
            .arg(c.tamanhoFonte);
    case ForaDoCodigoRole: return foraDoCodigo(c);
    default: return QVariant();
    }
}

QVariant ModeloCamposTeste::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= NumColunas)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColTipo: return Tr("Tipo");
    case ColOrdem: return Tr("Ordem");
    case ColCampo: return Tr("Campo");
    case ColDescricao: return Tr("Descrição Campo");
    case ColPosicao: return Tr("Posição");
    case ColTamanho: return Tr("Tamanho");
    case ColValor: return Tr("Valor lido");
    default: return QVariant();
    }
}

// ---------------------------------------------------------------- the drawn barcode

DesenhoCodigoBoleto::DesenhoCodigoBoleto(QWidget *parent) : QWidget(parent)
{
    // Without this Qt would not paint the palette's window colour, and the bars need a white
    // ground whatever the theme.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setMinimumHeight(64);
}

void DesenhoCodigoBoleto::setCodigo(const QString &digitos44)
{
    codigo_ = digitos44;
    update();
}

void DesenhoCodigoBoleto::setAviso(const QString &texto)
{
    aviso_ = texto;
    update();
}

QSize DesenhoCodigoBoleto::sizeHint() const { return QSize(480, 64); }

void DesenhoCodigoBoleto::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // the quiet zones a reader needs on both sides, as on the slip
    const QRectF area(16, 6, qMax(0, width() - 32), qMax(0, height() - 12));
    // The notice is painted both when there is no code and when the drawing function returns
    // false.
    if (!codigo_.isEmpty() && DesenhaCodigoBoleto(p, area, codigo_))
        return;
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, aviso_);
}

// ---------------------------------------------------------------- the panel

TTesteCodigoBoleto::TTesteCodigoBoleto(kdata::DataSource *dsConfigBoleto, QWidget *parent)
    : QWidget(parent), DS_Config_Boleto(dsConfigBoleto)
{
    setObjectName(QStringLiteral("Pnl_Testar"));
    auto nomeia = [](QWidget *w, const char *nome) { w->setObjectName(QLatin1String(nome)); };
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    auto *linha = new QHBoxLayout;
    L_Codigo = new QLabel(this);
    nomeia(L_Codigo, "L_Codigo");
    edt_Codigo = new QLineEdit(this);
    nomeia(edt_Codigo, "edt_Codigo");
    // A little larger than the system's fixed font, like the two code labels below, so long runs
    // of digits are easier to compare.
    edt_Codigo->setFont(fonteFixa(1));
    edt_Codigo->setClearButtonEnabled(true);
    edt_Codigo->setMaxLength(200);   // a slip's code with its dots and blanks fits many times over
    L_Codigo->setBuddy(edt_Codigo);
    linha->addWidget(L_Codigo);
    linha->addWidget(edt_Codigo, 1);
    v->addLayout(linha);

    L_Situacao = new QLabel(this);
    nomeia(L_Situacao, "L_Situacao");
    L_Situacao->setWordWrap(true);
    // Plain text keeps characters in the check messages from being read as markup.
    L_Situacao->setTextFormat(Qt::PlainText);
    L_Situacao->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(L_Situacao);

    auto *g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(3);
    // Places a title at the given column and its value in the next one. A call with row 2, column
    // 2 puts the title in column 2 and the value in column 3, beside the pair that starts at
    // column 0.
    auto par = [&](QLabel *&titulo, QLabel *&valor, const char *nt, const char *nv, int row, int col, int span) {
        titulo = new QLabel(this);
        nomeia(titulo, nt);
        valor = new QLabel(this);
        nomeia(valor, nv);
        valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(titulo, row, col, Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(valor, row, col + 1, 1, span);
    };
    par(L_TituloBarras, L_CodigoBarras, "L_TituloBarras", "L_CodigoBarras", 0, 0, 3);
    par(L_TituloLinha, L_LinhaDigitavel, "L_TituloLinha", "L_LinhaDigitavel", 1, 0, 3);
    par(L_TituloBanco, L_Banco, "L_TituloBanco", "L_Banco", 2, 0, 1);
    par(L_TituloVencimento, L_Vencimento, "L_TituloVencimento", "L_Vencimento", 2, 2, 1);
    par(L_TituloValor, L_Valor, "L_TituloValor", "L_Valor", 3, 0, 1);
    for (QLabel *l : {L_CodigoBarras, L_LinhaDigitavel}) {
        // The highlight spans and the non-breaking blanks made by realca need rich text.
        l->setTextFormat(Qt::RichText);
        l->setFont(fonteFixa(1));
    }
    for (QLabel *l : {L_Banco, L_Vencimento, L_Valor})
        l->setTextFormat(Qt::PlainText);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    v->addLayout(g);

    Desenho_Barras = new DesenhoCodigoBoleto(this);
    nomeia(Desenho_Barras, "Desenho_Barras");
    Desenho_Barras->setFixedHeight(64);
    v->addWidget(Desenho_Barras);

    L_Campos = new QLabel(this);
    nomeia(L_Campos, "L_Campos");
    v->addWidget(L_Campos);
    grd_Campos = new QTableView(this);
    nomeia(grd_Campos, "grd_Campos");
    Modelo_Campos = new ModeloCamposTeste(this);
    // The view gets its selection model here, so the connection to currentRowChanged has to come
    // later.
    grd_Campos->setModel(Modelo_Campos);
    grd_Campos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Campos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_Campos->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_Campos->verticalHeader()->hide();
    grd_Campos->verticalHeader()->setDefaultSectionSize(grd_Campos->fontMetrics().height() + 6);
    grd_Campos->horizontalHeader()->setStretchLastSection(true);
    grd_Campos->setWordWrap(false);
    L_Campos->setBuddy(grd_Campos);
    v->addWidget(grd_Campos, 1);

    // Choosing a field highlights its digits in the code it cuts from.
    connect(grd_Campos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                // marcado_ is a row number in campos_, with -1 for no chosen field.
                marcado_ = atual.isValid() ? atual.row() : -1;
                MostraCodigos();
            });
    connect(edt_Codigo, &QLineEdit::textChanged, this,
            [this] { kui::guard(edt_Codigo, [this] { edt_CodigoChange(); }); });
    if (DS_Config_Boleto) {
        // State and field changes are followed as well as row changes, so a position being edited
        // shows its new cut before the row is saved.
        auto segue = [this] { kui::guard(this, [this] { LeCampos(); }); };
        connect(DS_Config_Boleto, &kdata::DataSource::activeChanged, this, segue);
        connect(DS_Config_Boleto, &kdata::DataSource::rowsChanged, this, segue);
        connect(DS_Config_Boleto, &kdata::DataSource::stateChanged, this, segue);
        connect(DS_Config_Boleto, &kdata::DataSource::fieldChanged, this, segue);
    }

    siLang = new TsiLang(this, [this] { Retranslate(); });
    siLang->setObjectName(QStringLiteral("siLang_TesteCodigoBoleto"));
    siLang->setDispatcher(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);
    // The analysis has to exist before LeCampos, whose Corta cuts from it. Retranslate comes last
    // because it sets the titles and then calls MostraCodigos.
    Analisa();
    LeCampos();
    Retranslate();
}

void TTesteCodigoBoleto::setReferencia(QDate dia)
{
    // This day is passed to the analysis of the code. An invalid date goes back to the current
    // day, read afresh at each analysis.
    referencia_ = dia;
    edt_CodigoChange();
}

void TTesteCodigoBoleto::edt_CodigoChange()
{
    Analisa();
    Corta();
    MostraCodigos();
}

void TTesteCodigoBoleto::Analisa()
{
    analise_ = AnalisaCodigoBoleto(edt_Codigo->text(), referencia_.isValid() ? referencia_ : QDate::currentDate());
}

void TTesteCodigoBoleto::LeCampos()
{
    kdata::Query *q = DS_Config_Boleto ? DS_Config_Boleto->dataSet() : nullptr;
    auto le = [](kdata::Query &q) {
        auto valor = [&q](const char *nome) {
            // A column missing from the dataset gives an empty value, so the number becomes 0 or
            // the text blank instead of an error.
            kdata::Field *f = q.findField(QLatin1String(nome));
            return f ? f->value() : QVariant();
        };
        CampoTeste c;
        c.tipo = valor("TIPO").toInt();
        c.ordem = valor("ORDEM");
        c.nomeCampo = valor("NOME_CAMPO").toString();
        c.descricao = valor("DESCRICAO").toString();
        c.posicao = valor("POSICAO").toInt();
        c.tamanho = valor("TAMANHO").toInt();
        return c;
    };
    if (!q || !q->active()) {
        // With no open dataset the grid is emptied, so no fields of an earlier type stay behind.
        campos_.clear();
    } else if (q->state() == kdata::DataSetState::Browse) {
        campos_.clear();
        // The walk moves the cursor of a dataset shared with other controls, so it is done within
        // the scope of a SilentCursor.
        kui::SilentCursor cursor(q);
        for (q->first(); !q->eof(); q->next())
            campos_ << le(*q);
    } else if (q->state() == kdata::DataSetState::Edit) {
        // Other rows cannot be visited while one is edited: follow the edited row alone.
        const int r = q->recNo() - 1;
        // recNo counts from 1 and the list from 0: record 3 updates campos_[2]. This relies on the
        // list still having the order of the last full read. In states other than browse and edit,
        // such as an insert, the list is left as it was.
        if (r >= 0 && r < campos_.size())
            campos_[r] = le(*q);
    }
    Corta();
}

void TTesteCodigoBoleto::Corta()
{
    for (CampoTeste &c : campos_) {
        // This is the length of the code the field cuts from, or 0 when the analysis produced no
        // code of that kind.
        c.tamanhoFonte = int((c.tipo == 1 ? analise_.linhaDigitavel : analise_.codigoBarras).size());
        c.corte = CortaCampo(analise_, c.tipo, c.posicao, c.tamanho);
    }
    // Kept in a local because replacing the model's contents loses the view's current row.
    const int manter = marcado_;
    Modelo_Campos->setCampos(campos_);
    // The choice is restored by row number, not by field, so after a change of order another field
    // may be the chosen one. Setting the current row also fires the handler that redraws the
    // highlight.
    if (manter >= 0 && manter < campos_.size())
        grd_Campos->setCurrentIndex(Modelo_Campos->index(manter, 0));
    else
        marcado_ = -1;
}

void TTesteCodigoBoleto::MostraCodigos()
{
    const AnaliseCodigoBoleto &a = analise_;
    const bool vazio = edt_Codigo->text().trimmed().isEmpty();
    // An empty edit is a state of its own, with instructions in the neutral colour, and not an
    // error.
    if (vazio) {
        L_Situacao->setText(Tr("Cole ou digite a linha digitável (47 ou 48 dígitos) ou o código de barras (44 dígitos) "
                               "de um boleto, com ou sem pontos e espaços."));
        L_Situacao->setStyleSheet(QString());
    } else if (a.valido()) {
        L_Situacao->setText(Tr("Código válido: %1.").arg(textoEspecie(a.especie)));
        L_Situacao->setStyleSheet(QStringLiteral("color: #1B5E20;"));
    } else {
        QString texto = Tr("O código não confere:");
        for (const QString &e : a.erros)
            texto += QStringLiteral("\n• ") + e;
        L_Situacao->setText(texto);
        L_Situacao->setStyleSheet(QStringLiteral("color: #A00000;"));
    }

    // the chosen field's digits, in the code it cuts from
    int ini = -1, tam = 0, tipo = -1;
    if (marcado_ >= 0 && marcado_ < campos_.size()) {
        const CampoTeste &c = campos_.at(marcado_);
        if (!c.corte.foraDoCodigo) {
            // Positions count from 1 and realca counts from 0: position 5 with length 10
            // highlights the indexes 4 to 13.
            ini = c.posicao - 1;
            tam = c.tamanho;
            tipo = c.tipo == 1 ? 1 : 0;
        }
    }
    // Both codes get the same start, but the one the field does not cut from gets length 0, so
    // only one of them is highlighted.
    L_CodigoBarras->setText(realca(a.codigoBarras, false, false, ini, tipo == 0 ? tam : 0));
    L_LinhaDigitavel->setText(realca(a.linhaDigitavel, true, a.arrecadacao(), ini, tipo == 1 ? tam : 0));

    const bool boleto = a.especie == EspecieCodigo::BoletoBarras || a.especie == EspecieCodigo::BoletoLinha;
    // Collection codes reuse the bank's label for their segment, and the due date is hidden for
    // them.
    L_TituloBanco->setText(a.arrecadacao() ? Tr("Segmento:") : Tr("Banco:"));
    L_TituloValor->setText(a.arrecadacao() && !a.valorEfetivo ? Tr("Valor de referência:") : Tr("Valor:"));
    L_TituloVencimento->setVisible(!a.arrecadacao());
    L_Vencimento->setVisible(!a.arrecadacao());
    if (boleto) {
        const QString nome = nomeDoBanco(a.banco);
        L_Banco->setText(nome.isEmpty() ? a.banco : a.banco + QStringLiteral(" - ") + nome);
        // Padded with zeros to four digits, so a factor of 7 is shown as 0007.
        const QString fator = QStringLiteral("%1").arg(a.fatorVencimento, 4, 10, QLatin1Char('0'));
        // Three outcomes are told apart: a valid date is shown, factor 0 means the slip has no due
        // date, and another factor without a valid date is reported as not read.
        L_Vencimento->setText(a.vencimento.isValid()
                                  ? Tr("%1 (fator %2)").arg(a.vencimento.toString(QStringLiteral("dd/MM/yyyy")), fator)
                                  : a.fatorVencimento == 0 ? Tr("sem vencimento (fator %1)").arg(fator)
                                                           : Tr("não lido (fator %1)").arg(fator));
    } else {
        L_Banco->setText(a.arrecadacao() ? a.segmento : QString());
        L_Vencimento->clear();
    }
    // Left blank when there is no barcode or no amount was read, so that a missing amount does not
    // look like one of zero.
    L_Valor->setText(a.codigoBarras.isEmpty() || !a.valorLido ? QString() : reais(a.valorCentavos));

    // Only a code that passed every check is drawn: a reader must never get bars of a wrong one.
    Desenho_Barras->setCodigo(a.valido() ? a.codigoBarras : QString());
    Desenho_Barras->setAviso(vazio ? Tr("O código de barras é desenhado aqui quando o código for válido.")
                                   : Tr("O código de barras não é desenhado enquanto o código não conferir."));
}

QString TTesteCodigoBoleto::nomeDoBanco(const QString &codigo) const
{
    bool ok = false;
    // The code comes as text and the column is compared as a number: "001" is looked up as 1.
    const int banco = codigo.toInt(&ok);
    kdata::Query *q = DS_Config_Boleto ? DS_Config_Boleto->dataSet() : nullptr;
    kdata::Database *db = kdata::Database::findByAlias(q ? q->databaseName() : QStringLiteral("Data_Base"));
    // A code that is not a number, or a database that is absent or disconnected, gives an empty
    // name, and MostraCodigos then shows the bare code. The panel therefore stays usable without a
    // connection.
    if (!ok || !db || !db->connected())
        return QString();
    return db->session()
        ->scalar(QStringLiteral("SELECT /*PRG# 3467*/ NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :CODIGO_BANCO"),
                 {{QStringLiteral("CODIGO_BANCO"), banco}})
        .toString();
}

void TTesteCodigoBoleto::Retranslate()
{
    L_Codigo->setText(Tr("&Código:"));
    edt_Codigo->setPlaceholderText(Tr("Linha digitável ou código de barras de um boleto"));
    edt_Codigo->setToolTip(Tr("Os pontos, traços e espaços da linha digitável podem ficar; nada é gravado ao testar."));
    L_TituloBarras->setText(Tr("Código de barras:"));
    L_TituloLinha->setText(Tr("Linha digitável:"));
    L_TituloVencimento->setText(Tr("Vencimento:"));
    L_Campos->setText(Tr("Ca&mpos do tipo e o valor que cada um lê do código:"));
    Modelo_Campos->retranslate();
    Analisa();   // the check messages and segment names are in the language too
    // number columns as wide as their titles in the current language
    const QFontMetrics fm(grd_Campos->horizontalHeader()->font());
    // Indexed by the model's column numbers. A 0 asks for a measured width: a title 50 pixels wide
    // gives 68, and one of 20 gives the minimum of 44.
    const int larguras[ModeloCamposTeste::NumColunas] = {100, 0, 180, 160, 0, 0, 220};
    for (int i = 0; i < ModeloCamposTeste::NumColunas; ++i) {
        const QString titulo = Modelo_Campos->headerData(i, Qt::Horizontal).toString();
        grd_Campos->setColumnWidth(i, larguras[i] ? larguras[i] : qMax(44, fm.horizontalAdvance(titulo) + 18));
    }
    // Closes the method because it shows the new analysis and resets the titles that depend on the
    // kind of code.
    MostraCodigos();
}

}   // namespace kuvra
