/*
 * Builds the editor window for one statement-history mapping of a bank, and the cursor setup for
 * the table those mappings live in. PreparaCursorHistConcBanco gives a query its SELECT, its
 * cached write statements and the insert and post rules; the window then edits the current row of
 * that query through the data source it is given. The credit and debit codes share one path,
 * chosen by a bool that indexes kTipos: a code typed or picked is checked by Saida, which fills
 * the description beside it or refuses the code. A refusal shows a message, hands the focus back
 * and throws kdata::Abort to break off what was under way.
 */
#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"

#include "banks/U_Banco_Detalhe.h"
#include "data/shared_routines.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/msgbox.h"
#include "screens/C_PesquisaGlobal.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

namespace kuvra {

// Set by the constructor to the window built last; the destructor clears it only if it still
// points to the window being destroyed.
TF_Banco_Detalhe_Extrato_Bancario *F_Banco_Detalhe_Extrato_Bancario = nullptr;

namespace {

// The context must stay the same as in the QT_TRANSLATE_NOOP entries of kTipos, or
// T(tipo.mensagem) would not find their translations.
QString T(const char *text) { return QCoreApplication::translate("TF_Banco_Detalhe_Extrato_Bancario", text); }

// Source of the key given to each new mapping in HistConcBancoAfterInsert.
const QString kSequencia = QStringLiteral("KUVRA_FIN.SQ_HISTOR_CONCILIACAO_EXTRATO");

// Only tells the user; a caller that must also stop the operation throws kdata::Abort afterwards.
void Informa(const QString &texto, QWidget *parent)
{
    kui::messageBox(texto, kui::MsgKind::Information, kui::mbOK, QString::fromUtf8(kui::kTitleInformacao),
                    kui::MsgResult::None, parent);
}

// A magnifying glass for the lookup buttons.
QIcon GlyphPesquisa()
{
    // Drawn once, on the first call, and shared by both lookup buttons. It is a local static
    // because a QPixmap needs the application object, which does not exist yet when
    // namespace-level objects are initialised.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 128), 1.6));
        p.setBrush(QColor(210, 230, 255));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.setPen(QPen(QColor(96, 64, 32), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.2, 10.2), QPointF(14.5, 14.5));
        // The painter has to let go of the pixmap before the icon takes its copy.
        p.end();
        return QIcon(pm);
    }();
    return icon;
}

// The two history-code fields differ only in these.
struct TipoHistorico {
    const char *campo;   // the code column of the mapping
    const char *descricao;   // the description column shown beside it
    const char *letra;   // movement kind
    const char *mensagem;   // refusal of a code of the other kind
};
// Indexed by the debito flag: false gives entry 0 (credit, 'C'), true gives entry 1 (debit, 'D').
// The order must not change, as Pesquisa and Saida rely on it.
const TipoHistorico kTipos[2] = {
    {"CODIGO_HISTORICO_BANCARIO", "DESC_HIST_CRE", "C",
     QT_TRANSLATE_NOOP("TF_Banco_Detalhe_Extrato_Bancario", "Histórico Bancário não é do tipo 'Crédito'.")},
    {"CODIGO_HISTORICO_BANCARIO_DEB", "DESC_HIST_DEB", "D",
     QT_TRANSLATE_NOOP("TF_Banco_Detalhe_Extrato_Bancario", "Histórico Bancário não é do tipo 'Débito'.")},
};

}   // namespace

// ---------------------------------------------------------------- cursor events

void HistConcBancoAfterInsert(kdata::Query &q, const QVariant &codigoBanco)
{
    // The key is set as soon as the row is inserted, not when it is saved, since insertSql writes
    // the field as it stands. A row given up afterwards leaves a gap in the numbers.
    q.fieldByName(QStringLiteral("ID_HISTOR_CONCILIACAO_EXTRATO")).setAsFloat(ProximoSequencial(kSequencia));
    q.fieldByName(QStringLiteral("CODIGO_BANCO")).setValue(codigoBanco);
    // Starting values in the terms of the window's controls: 1 is the checked state of
    // DBCheckBox1, and 0 below is the first choice of the search radio group, exact text.
    q.fieldByName(QStringLiteral("ATUALIZA_EXTRATO")).setAsInteger(1);
    q.fieldByName(QStringLiteral("FORMA_BUSCA_HIST_BANCARIO")).setAsInteger(0);
}

// Runs before each post of the mapping cursor. The trim serves the test only: "   " is refused
// like an empty text, while " ABC" passes and keeps its leading blank.
void HistConcBancoBeforePost(kdata::Query &q, QWidget *parent)
{
    // Blanks alone match no statement line the way a clerk means it.
    if (q.fieldByName(QStringLiteral("HISTORICO_CORRESPONDENTE")).asString().trimmed().isEmpty()) {
        Informa(T("Campo descrição precisa ser preenchido."), parent);
        // The exception leaves the beforePost handler, so the post does not go through and the row
        // stays with the user for correction.
        throw kdata::Abort();
    }
}

// Wires the cursor but does not open it: the caller still has to supply :CODIGO_BANCO. The query
// keeps a pointer to upd, so upd must live as long as the query uses it. The bank code and the
// message parent come as functions because both are asked for when the event happens; one cursor
// can thus serve bank after bank.
void PreparaCursorHistConcBanco(kdata::Query &q, kdata::UpdateSql &upd, std::function<QVariant()> codigoBanco,
                                std::function<QWidget *()> parent)
{
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // HISTORICO_BANCARIO is joined twice, once per code, and both joins are outer (+). A mapping
    // with a credit code and no debit code is still listed, with DESC_HIST_DEB null; an inner join
    // would drop it.
    q.setSql(QStringList{QStringLiteral("SELECT ") + QLatin1String(kTagBancoDetalhe)
                             + QStringLiteral(" H.*, HBC.DESCRICAO DESC_HIST_CRE, HBD.DESCRICAO DESC_HIST_DEB"),
                         QStringLiteral("  FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO H,"),
                         QStringLiteral("       KUVRA_FIN.HISTORICO_BANCARIO HBC,"),
                         QStringLiteral("       KUVRA_FIN.HISTORICO_BANCARIO HBD"),
                         QStringLiteral(" WHERE H.CODIGO_BANCO = :CODIGO_BANCO"),
                         QStringLiteral("   AND HBC.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO"),
                         QStringLiteral("   AND HBD.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO_DEB")});
    // A joined SELECT is written back through the statements in upd. They name only columns of
    // HISTORICO_CONCILIACAO_EXTRATO, so DESC_HIST_CRE and DESC_HIST_DEB can be set on the row for
    // display without ever being saved.
    q.cachedUpdates = true;
    // The row is found by the OLD_ value of its key, the one it was read with, because the key
    // itself is among the columns being set. A column added to the table's editing must go into
    // both this statement and insertSql.
    upd.modifySql = {
        QStringLiteral("UPDATE ") + QLatin1String(kTagBancoDetalhe)
            + QStringLiteral(" KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO"),
        QStringLiteral(
            "   SET ID_HISTOR_CONCILIACAO_EXTRATO = :ID_HISTOR_CONCILIACAO_EXTRATO, CODIGO_BANCO = :CODIGO_BANCO,"),
        QStringLiteral("       HISTORICO_CORRESPONDENTE = :HISTORICO_CORRESPONDENTE,"),
        QStringLiteral("       CODIGO_HISTORICO_BANCARIO = :CODIGO_HISTORICO_BANCARIO,"),
        QStringLiteral("       CODIGO_HISTORICO_BANCARIO_DEB = :CODIGO_HISTORICO_BANCARIO_DEB,"),
        QStringLiteral(
            "       FORMA_BUSCA_HIST_BANCARIO = :FORMA_BUSCA_HIST_BANCARIO, ATUALIZA_EXTRATO = :ATUALIZA_EXTRATO"),
        QStringLiteral(" WHERE ID_HISTOR_CONCILIACAO_EXTRATO = :OLD_ID_HISTOR_CONCILIACAO_EXTRATO")};
    upd.insertSql = {
        QStringLiteral("INSERT ") + QLatin1String(kTagBancoDetalhe)
            + QStringLiteral(" INTO KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO"),
        QStringLiteral(
            "  (ID_HISTOR_CONCILIACAO_EXTRATO, CODIGO_BANCO, HISTORICO_CORRESPONDENTE, CODIGO_HISTORICO_BANCARIO,"),
        QStringLiteral("   CODIGO_HISTORICO_BANCARIO_DEB, FORMA_BUSCA_HIST_BANCARIO, ATUALIZA_EXTRATO)"),
        QStringLiteral("VALUES (:ID_HISTOR_CONCILIACAO_EXTRATO, :CODIGO_BANCO, :HISTORICO_CORRESPONDENTE, "
                       ":CODIGO_HISTORICO_BANCARIO,"),
        QStringLiteral("   :CODIGO_HISTORICO_BANCARIO_DEB, :FORMA_BUSCA_HIST_BANCARIO, :ATUALIZA_EXTRATO)")};
    upd.deleteSql = {QStringLiteral("DELETE ") + QLatin1String(kTagBancoDetalhe)
                         + QStringLiteral(" FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO"),
                     QStringLiteral(" WHERE ID_HISTOR_CONCILIACAO_EXTRATO = :OLD_ID_HISTOR_CONCILIACAO_EXTRATO")};
    q.updateObject = &upd;
    // The function is captured by value and called at each insert, so the new row gets the bank
    // current at that moment, not the one current when the cursor was prepared.
    q.afterInsert = [codigoBanco](kdata::Query &r) { HistConcBancoAfterInsert(r, codigoBanco()); };
    q.beforePost = [parent](kdata::Query &r) { HistConcBancoBeforePost(r, parent()); };
}

// ---------------------------------------------------------------- window

TF_Banco_Detalhe_Extrato_Bancario::TF_Banco_Detalhe_Extrato_Bancario(kdata::DataSource *ds, QWidget *parent)
    : TF_DetailGrid2(parent), ds_(ds)
{
    setObjectName(QStringLiteral("F_Banco_Detalhe_Extrato_Bancario"));
    F_Banco_Detalhe_Extrato_Bancario = this;

    auto *grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    rdgFormaBuscaHist = new kui::DBRadioGroup(ClientArea);
    rdgFormaBuscaHist->setDataSource(ds);
    rdgFormaBuscaHist->setDataField(QStringLiteral("FORMA_BUSCA_HIST_BANCARIO"));
    // The captions are left empty for Retranslate to fill; "0" and "1" are the values stored in
    // the field, in button order.
    rdgFormaBuscaHist->setItems({QString(), QString()}, {QStringLiteral("0"), QStringLiteral("1")});
    registerComponent(rdgFormaBuscaHist, QStringLiteral("TDBRadioGroup"), QStringLiteral("rdgFormaBuscaHist"));
    grid->addWidget(rdgFormaBuscaHist, 0, 0, 1, 2);

    DBCheckBox1 = new kui::DBCheckBox(ClientArea);
    DBCheckBox1->setDataSource(ds);
    DBCheckBox1->setDataField(QStringLiteral("ATUALIZA_EXTRATO"));
    DBCheckBox1->valueChecked = QStringLiteral("1");
    DBCheckBox1->valueUnchecked = QStringLiteral("0");
    registerComponent(DBCheckBox1, QStringLiteral("TDBCheckBox"), QStringLiteral("DBCheckBox1"));
    grid->addWidget(DBCheckBox1, 0, 2, 1, 2, Qt::AlignLeft | Qt::AlignBottom);

    Label1 = new QLabel(ClientArea);
    registerComponent(Label1, QStringLiteral("TLabel"), QStringLiteral("Label1"));
    DBEdit1 = new kui::DBEdit(ClientArea);
    DBEdit1->setDataSource(ds);
    DBEdit1->setDataField(QStringLiteral("HISTORICO_CORRESPONDENTE"));
    DBEdit1->setCharCase(kui::CharCase::Upper);
    DBEdit1->setMaxLength(100);   // the column's size
    registerComponent(DBEdit1, QStringLiteral("TDBEdit"), QStringLiteral("DBEdit1"));
    Label1->setBuddy(DBEdit1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(DBEdit1, 1, 1, 1, 3);

    // A history code: digits only, as the numeric column takes them.
    auto *digitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), this);
    // Builds one code line of the form: label, edit, lookup button and description. The control
    // pointers are taken by reference so that the window's own members are filled, and tipo
    // decides which code and description columns the line is bound to.
    auto codigo = [&](kui::DBEdit *&edit, const char *nomeEdit, kui::SpeedButton *&botao, const char *nomeBotao,
                      kui::DBText *&texto, const char *nomeTexto, QLabel *&label, const char *nomeLabel,
                      const TipoHistorico &tipo, int linha) {
        label = new QLabel(ClientArea);
        registerComponent(label, QStringLiteral("TLabel"), QString::fromLatin1(nomeLabel));
        edit = new kui::DBEdit(ClientArea);
        edit->setDataSource(ds);
        edit->setDataField(QString::fromLatin1(tipo.campo));
        // One validator serves both edits. It takes zero to five digits, up to 99999; zero digits
        // must be allowed so that a code can be cleared.
        edit->setValidator(digitos);
        edit->setFixedWidth(64);
        registerComponent(edit, QStringLiteral("TDBEdit"), QString::fromLatin1(nomeEdit));
        label->setBuddy(edit);
        botao = new kui::SpeedButton(ClientArea);
        botao->setGlyph(GlyphPesquisa());
        botao->setFixedSize(23, 22);
        registerComponent(botao, QStringLiteral("TSpeedButton"), QString::fromLatin1(nomeBotao));
        texto = new kui::DBText(ClientArea);
        texto->setDataSource(ds);
        texto->setDataField(QString::fromLatin1(tipo.descricao));
        texto->setFrameShape(QFrame::StyledPanel);
        texto->setFrameShadow(QFrame::Sunken);
        texto->setMinimumWidth(240);
        registerComponent(texto, QStringLiteral("TDBText"), QString::fromLatin1(nomeTexto));
        grid->addWidget(label, linha, 0);
        grid->addWidget(edit, linha, 1);
        grid->addWidget(botao, linha, 2);
        grid->addWidget(texto, linha, 3);
    };
    codigo(DBEdit2, "DBEdit2", b_banco, "b_banco", DBText1, "DBText1", Label2, "Label2", kTipos[0], 2);
    codigo(DBEdit3, "DBEdit3", b_bancoDeb, "b_bancoDeb", DBText2, "DBText2", Label3, "Label3", kTipos[1], 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);

    // The tab order is not the visual one: the check box sits in the top row but comes last, after
    // the debit code.
    setTabOrder(rdgFormaBuscaHist, DBEdit1);
    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBCheckBox1);

    b_banco->onClick = [this] { b_bancoClick(); };
    b_bancoDeb->onClick = [this] { b_bancoDebClick(); };
    DBEdit2->onExit = [this](kui::DBEdit *e) { DBEdit2Exit(e); };
    DBEdit3->onExit = [this](kui::DBEdit *e) { DBEdit3Exit(e); };
    // The result tells the edit whether the key was used up here; only a plain F3 is.
    DBEdit2->onKeyDown = [this](QKeyEvent *e) { return DBEdit2KeyDown(e); };
    DBEdit3->onKeyDown = [this](QKeyEvent *e) { return DBEdit3KeyDown(e); };

    FirstTabField = DBEdit1;
    // The controls have no texts until this call; it comes last because Retranslate touches every
    // one of them.
    Retranslate();
}

TF_Banco_Detalhe_Extrato_Bancario::~TF_Banco_Detalhe_Extrato_Bancario()
{
    if (F_Banco_Detalhe_Extrato_Bancario == this)
        F_Banco_Detalhe_Extrato_Bancario = nullptr;
}

void TF_Banco_Detalhe_Extrato_Bancario::Retranslate()
{
    TF_DetailGrid2::Retranslate();
    if (!rdgFormaBuscaHist)   // the base window's part, before this window's controls exist
        return;
    setCaption(T("Banco Extrato Bancário"));
    rdgFormaBuscaHist->setTitle(T("Forma Busca"));
    // Button 0 stores "0" and button 1 stores "1", as set in the constructor, so these texts must
    // keep that order.
    rdgFormaBuscaHist->button(0)->setText(T("Texto Exato"));
    rdgFormaBuscaHist->button(1)->setText(T("Texto Iniciado Por"));
    Label1->setText(T("Descrição"));
    Label2->setText(T("Histórico Bancário Crédito"));
    Label3->setText(T("Histórico Bancário Débito"));
    DBCheckBox1->setText(T("Atualiza Extrato"));
    b_banco->setHint(T("Pesquisa históricos bancários de crédito (F3)"));
    b_bancoDeb->setHint(T("Pesquisa históricos bancários de débito (F3)"));
}

// Asks the data source each time instead of keeping the query, and never returns null: a missing
// source or table ends in a DataError.
kdata::Query *TF_Banco_Detalhe_Extrato_Bancario::Tabela() const
{
    kdata::Query *q = ds_ ? ds_->dataSet() : nullptr;
    if (!q)
        throw kdata::DataError(QStringLiteral("DS_HistConcBanco sem tabela"));
    return q;
}

// ---------------------------------------------------------------- showing and "&Novo"

void TF_Banco_Detalhe_Extrato_Bancario::FormShow()
{
    TF_DetailGrid2::FormShow();
    // The edit may be disabled when the window is shown, and then the focus stays where the base
    // window put it.
    if (DBEdit1->isEnabled())
        DBEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Banco_Detalhe_Extrato_Bancario::B_NovoClick()
{
    TF_DetailGrid2::B_NovoClick();
    // After a new row is started, typing begins at the description again, wherever the focus was
    // when the button was pressed.
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- lookups

void TF_Banco_Detalhe_Extrato_Bancario::b_bancoClick() { Pesquisa(false); }
void TF_Banco_Detalhe_Extrato_Bancario::b_bancoDebClick() { Pesquisa(true); }

// Opens the global search on the histories of one kind, writes the chosen code into the row and
// lets Saida check it and show its description. Reached from the two buttons, and from F3 in
// either code edit.
void TF_Banco_Detalhe_Extrato_Bancario::Pesquisa(bool debito)
{
    const TipoHistorico &tipo = kTipos[debito];
    kui::DBEdit *edit = debito ? DBEdit3 : DBEdit2;
    // Moving the focus first makes the field being left run its exit rule. If the other code is
    // refused there, DevolveFoco takes the focus back, which the test below detects.
    edit->setFocus(Qt::OtherFocusReason);
    // The field being left refused its code and kept the focus: no lookup then.
    if (focusWidget() != edit)
        throw kdata::Abort();
    TF_PesquisaGlobal *p = F_PesquisaGlobal;
    if (!p)
        throw kdata::DataError(QStringLiteral("F_PesquisaGlobal não foi criado"));
    // Lists only histories whose movement kind has the wanted letter, so a debit history is not
    // offered for the credit code. :WordSearch is left open for the search window; the letter
    // comes from kTipos, not from input.
    p->Query->setSql(QStringList{
        QStringLiteral("/*PRG# 3467*/"),
        QStringLiteral("select hb.DESCRICAO \"Descrição\", hb.CODIGO_HISTORICO_BANCARIO \"Código\""),
        QStringLiteral("  from kuvra_fin.historico_bancario hb, kuvra_fin.especie_movimento esp"),
        QStringLiteral(" where hb.codigo_especie_movimento = esp.codigo_especie_movimento"),
        QStringLiteral("   and hb.DESCRICAO like :WordSearch"),
        QStringLiteral("   and esp.tipo = '%1'").arg(QLatin1String(tipo.letra)),
    });
    // The second column of the select, the code; the description comes first only for reading.
    // Reordering the columns means changing this number.
    p->ResultField = 2;
    p->WordSearch = true;
    const QVariant escolhido = p->Open();
    // Nothing was chosen: leave before edit(), so the row is neither changed nor put into edit
    // state.
    if (escolhido.isNull())
        return;
    kdata::Query *q = Tabela();
    q->edit();
    q->fieldByName(QString::fromLatin1(tipo.campo)).setValue(escolhido);
    // The focus is still on this edit, so no exit event has run for the new code; the check is
    // called directly to bring the description up to date.
    Saida(debito);
}

bool TF_Banco_Detalhe_Extrato_Bancario::DBEdit2KeyDown(QKeyEvent *e)
{
    if (e->key() != Qt::Key_F3 || e->modifiers() != Qt::NoModifier)
        return false;
    // Goes through the button, so the key and the mouse share one handler.
    b_banco->click();
    return true;
}

bool TF_Banco_Detalhe_Extrato_Bancario::DBEdit3KeyDown(QKeyEvent *e)
{
    if (e->key() != Qt::Key_F3 || e->modifiers() != Qt::NoModifier)
        return false;
    b_bancoDeb->click();
    return true;
}

// ---------------------------------------------------------------- leaving a code

void TF_Banco_Detalhe_Extrato_Bancario::DBEdit2Exit(kui::DBEdit *) { Saida(false); }
void TF_Banco_Detalhe_Extrato_Bancario::DBEdit3Exit(kui::DBEdit *) { Saida(true); }

// Checks one code in two steps: first that the history exists, then that it is of the right kind.
// Only a code that passes both gets its description shown; an empty one clears the description.
// Called on leaving the edit and at the end of Pesquisa.
void TF_Banco_Detalhe_Extrato_Bancario::Saida(bool debito)
{
    // DevolveFoco is moving the focus, which makes another control lose it. Checking that one now
    // could bring up a second message and a fight over the focus.
    if (devolvendoFoco_)
        return;
    const TipoHistorico &tipo = kTipos[debito];
    kui::DBEdit *edit = debito ? DBEdit3 : DBEdit2;
    kdata::Query *q = Tabela();
    kdata::Field &descricao = q->fieldByName(QString::fromLatin1(tipo.descricao));
    auto mostra = [&](const QVariant &v) {
        // A row only being looked at is never put into edit state by this.
        if (descricao.value() != v)
            descricao.setValue(v);
    };
    // An empty code is accepted, since a mapping may have just one of the two; the old description
    // must go with it.
    if (edit->text().isEmpty()) {
        mostra(QVariant());
        return;
    }
    // Finds the description by code alone, without regard to kind, so that an unknown code and a
    // code of the wrong kind get different messages.
    const QVariant achado = BuscaValor(QStringLiteral("kuvra_fin.historico_bancario"), QStringLiteral("DESCRICAO"),
                                       QStringLiteral("CODIGO_HISTORICO_BANCARIO"), QString(),
                                       q->fieldByName(QString::fromLatin1(tipo.campo)).value());
    if (achado.isNull()) {
        Informa(T("Histórico Bancário Inexistente."), this);
        DevolveFoco(edit);
        throw kdata::Abort();
    }

    const QString parametro = QString::fromLatin1(tipo.campo);
    // Asks for the same code again, now joined to its movement kind. Say code 25 is a debit
    // history typed as credit: the lookup above finds its description, but this select with tipo
    // 'C' returns no row, and the credit message is shown.
    auto check = std::make_unique<kdata::Query>();
    check->setDatabaseName(QStringLiteral("Data_Base"));
    check->setSql(QStringList{
        QStringLiteral("/*PRG# 3467*/"),
        QStringLiteral("select hb.CODIGO_HISTORICO_BANCARIO"),
        QStringLiteral("  from kuvra_fin.historico_bancario hb, kuvra_fin.especie_movimento esp"),
        QStringLiteral(" where hb.codigo_especie_movimento = esp.codigo_especie_movimento"),
        QStringLiteral("   and hb.CODIGO_HISTORICO_BANCARIO = :%1").arg(parametro),
        QStringLiteral("   and esp.tipo = '%1'").arg(QLatin1String(tipo.letra)),
    });
    // The parameter bears the name of the mapping's column, so for a debit it is
    // :CODIGO_HISTORICO_BANCARIO_DEB, though it is compared with hb.CODIGO_HISTORICO_BANCARIO.
    check->paramByName(parametro).setAsString(edit->text());
    check->open();
    // The code is known to exist by now, so no row means the kind does not match.
    if (check->eof()) {
        Informa(T(tipo.mensagem), this);
        DevolveFoco(edit);
        throw kdata::Abort();
    }
    mostra(achado);
}

// Puts the focus back on a refused edit, at once and again when the event loop next runs. Callers
// throw Abort after this, so the second attempt happens once the exception has left their code.
void TF_Banco_Detalhe_Extrato_Bancario::DevolveFoco(kui::DBEdit *edit)
{
    auto volta = [this](kui::DBEdit *e) {
        devolvendoFoco_ = true;
        // The guard lowers the flag on every way out, even by an exception; were it left raised,
        // Saida would skip all later checks.
        const auto fim = qScopeGuard([this] { devolvendoFoco_ = false; });
        e->setFocus(Qt::OtherFocusReason);
    };
    volta(edit);
    // A focus change still under way when the message was shown would
    // otherwise land on the next control after this.
    QPointer<kui::DBEdit> p(edit);
    // The lambda holds copies, as this function has returned by the time it runs. With the window
    // as context the call is dropped if the window is destroyed, and the QPointer covers the edit
    // itself. A hidden edit, as after closing the window, is left alone, and one that already has
    // the focus needs nothing.
    QTimer::singleShot(0, this, [p, volta] {
        if (p && p->isVisible() && !p->hasFocus())
            volta(p);
    });
}

}   // namespace kuvra
