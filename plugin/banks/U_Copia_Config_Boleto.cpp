/*
 * Builds the dialog that asks for a destination bank and then runs one PL/SQL block to duplicate a
 * barcode type and its field rows under that bank. The code is typed or picked in the global
 * search window, and both ways end in edtBancoExit, which shows the bank's name. B_OKClick looks
 * the code up again before it binds the parameters, so the name label only helps the user and is
 * not the check. The opener has to set idTipoCodBarOrigem before OK, because it starts at 0 and
 * nothing here fills it.
 */
#include "banks/U_Copia_Config_Boleto.h"

#include "data/shared_routines.h"
#include "platform/data/transaction.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"
#include "screens/C_PesquisaGlobal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace kuvra {

namespace {
// The copy runs on the server as one block: the source type through a cursor,
// new keys from the sequences, the type and each of its fields inserted for
// the destination bank. The source is only read.
const char *const kExecCopia[] = {
    "DECLARE /*PRG #3564*/",
    "  CURSOR C_TIPO_CODBAR IS",
    "    SELECT *",
    "      FROM kuvra_fin.tipo_codbar",
    "     WHERE id_tipo_codbar = :id_tipo_codbar_origem;",
    "  R_TIPO_CODBAR    C_TIPO_CODBAR%ROWTYPE;",
    "  V_ID_TIPO_CODBAR NUMBER;",
    "  V_SEQUENCIAL     NUMBER;",
    "BEGIN",
    "  OPEN C_TIPO_CODBAR;",
    "  FETCH C_TIPO_CODBAR INTO R_TIPO_CODBAR;",
    "  IF C_TIPO_CODBAR%FOUND THEN",
    "    SELECT kuvra_fin.sq_tipo_codbar.NEXTVAL INTO V_ID_TIPO_CODBAR FROM DUAL;",
    "    INSERT INTO kuvra_fin.tipo_codbar (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO)",
    "    VALUES (V_ID_TIPO_CODBAR, :codigo_banco_destino, R_TIPO_CODBAR.Descricao);",
    "    FOR R_CONFIG_BOLETO IN (SELECT *",
    "                              FROM kuvra_fin.config_boleto",
    "                             WHERE id_tipo_codbar = R_TIPO_CODBAR.id_tipo_codbar",
    "                             ORDER BY sequencial_config_boleto) LOOP",
    "      SELECT kuvra_fin.sq_config_boleto.NEXTVAL INTO V_SEQUENCIAL FROM DUAL;",
    "      INSERT INTO Kuvra_Fin.Config_Boleto (SEQUENCIAL_CONFIG_BOLETO, ID_TIPO_CODBAR, CODIGO_BANCO, ORDEM,",
    "                                           DESCRICAO, NOME_CAMPO, POSICAO, TAMANHO, TIPO)",
    "      VALUES (V_SEQUENCIAL, V_ID_TIPO_CODBAR, :codigo_banco_destino, R_CONFIG_BOLETO.Ordem,",
    "              R_CONFIG_BOLETO.Descricao, R_CONFIG_BOLETO.Nome_Campo, R_CONFIG_BOLETO.Posicao,",
    "              R_CONFIG_BOLETO.Tamanho, R_CONFIG_BOLETO.Tipo);",
    "    END LOOP;",
    "  END IF;",
    "  CLOSE C_TIPO_CODBAR;",
    "END;",
};
}   // namespace

// ---------------------------------------------------------------- TNumEdit

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    // At most nine digits and no sign or decimal point, so the largest value is 999999999, which a
    // double holds exactly. The validator filters typing and pasting, but not a setText made by
    // the program.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

double TNumEdit::value() const { return text().trimmed().toDouble(); }

void TNumEdit::setValue(double v) { setText(kui::formatFloat(QStringLiteral("0"), v)); }

void TNumEdit::keyPressEvent(QKeyEvent *e)
{
    bool handled = false;
    // The hook sees the key before the line edit does, and returning true swallows it. A hook must
    // return false for keys it does not know, or the user could no longer type them.
    if (onKeyDown)
        kui::guard(this, [&] { handled = onKeyDown(e); });
    if (!handled)
        QLineEdit::keyPressEvent(e);
}

void TNumEdit::focusOutEvent(QFocusEvent *e)
{
    // The base class ends its own focus handling first, on the text as the user typed it; the
    // rewriting below comes after that.
    QLineEdit::focusOutEvent(e);
    // Typed zeros in front are dropped here: "007" is read as 7 and shown again as "7". An empty
    // edit stays empty instead of turning into "0".
    if (!text().isEmpty())
        setValue(value());
    // Runs last so that the hook reads the rewritten text. Qt also sends focus-out when the window
    // is deactivated or a popup opens, so the hook may run many times for one value and must stand
    // being repeated.
    if (onExit)
        kui::guard(this, onExit);
}

// ---------------------------------------------------------------- the dialog

TF_Copia_Config_Boleto::TF_Copia_Config_Boleto(QWidget *parent) : TFilter(parent)
{
    setObjectName(QStringLiteral("F_Copia_Config_Boleto"));
    setCaption(QStringLiteral("Copiar Configuração do Boleto de um Banco para Outro"));

    auto *grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(12, 10, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The pointer member is taken by reference, so one call creates the label, stores it in the
    // class and registers it under its component name. ClientArea is the parent and deletes it.
    auto label = [&](QLabel *&l, const char *name, const QString &text) {
        l = new QLabel(text, ClientArea);
        registerComponent(l, QStringLiteral("TLabel"), QLatin1String(name));
    };
    label(Label1, "Label1", QStringLiteral("Banco Origem"));
    label(L_BancoOrigem, "L_BancoOrigem", QString());
    label(Label2, "Label2", QStringLiteral("Tipo CodBar"));
    label(L_TipoCodBarOrigem, "L_TipoCodBarOrigem", QString());
    label(Label3, "Label3", QStringLiteral("Banco Destino"));
    label(Label36, "Label36", QString());
    for (QLabel *l : {L_BancoOrigem, L_TipoCodBarOrigem})
        l->setStyleSheet(QStringLiteral("font-weight: bold"));

    edtBanco = new TNumEdit(ClientArea);
    edtBanco->setFixedWidth(70);
    registerComponent(edtBanco, QStringLiteral("TCurrencyEdit"), QStringLiteral("edtBanco"));
    Label3->setBuddy(edtBanco);
    b_banco = new kui::SpeedButton(QStringLiteral("..."), QString(), ClientArea);
    b_banco->setFixedSize(26, 22);
    registerComponent(b_banco, QStringLiteral("TSpeedButton"), QStringLiteral("b_banco"));

    auto *destino = new QHBoxLayout;
    destino->setSpacing(2);
    destino->addWidget(edtBanco);
    destino->addWidget(b_banco);
    destino->addSpacing(6);
    destino->addWidget(Label36, 1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(L_BancoOrigem, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(L_TipoCodBarOrigem, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addLayout(destino, 2, 1);
    grid->setColumnStretch(1, 1);
    // The empty row 3 takes the spare height, which keeps the three rows together at the top.
    grid->setRowStretch(3, 1);

    // The query is prepared once with its full text; each OK changes only the parameters.
    Q_ExecCopia = new kdata::Query(this);
    Q_ExecCopia->setDatabaseName(QStringLiteral("Data_Base"));
    QStringList lines;
    for (const char *l : kExecCopia)
        lines << QLatin1String(l);
    Q_ExecCopia->setSql(lines);
    registerComponent(Q_ExecCopia, QStringLiteral("TQuery"), QStringLiteral("Q_ExecCopia"));

    // The handlers use Label36, edtBanco and b_banco, so they are hooked up after all three exist.
    b_banco->onClick = [this] { b_bancoClick(); };
    edtBanco->onExit = [this] { edtBancoExit(); };
    edtBanco->onKeyDown = [this](QKeyEvent *e) { return edtBancoKeyDown(e); };

    // The size is set between releasing the border and fixing it again. Keep the three calls in
    // this order when changing the size.
    setFixedBorder(false);
    setClientSize(500, 150);
    setFixedBorder(true);
}

void TF_Copia_Config_Boleto::b_bancoClick()
{
    // The search window is reached through a global pointer; while there is none, the button and
    // F3 do nothing.
    TF_PesquisaGlobal *p = F_PesquisaGlobal;
    if (!p)
        return;
    // The window's query is shared, so text left by an earlier search has to go before new lines
    // are added.
    p->Query->clearSql();
    p->Query->addSql(
        QStringLiteral("SELECT /*PRG #3564*/ Nome \"Nome\", codigo_banco \"Código\" FROM KUVRA_FIN.Banco"));
    p->Query->addSql(QStringLiteral(" WHERE nome like :wordsearch"));
    // Points at the second column of the select, codigo_banco. Changing the order of the columns
    // means changing this number, or the name would come back instead of the code.
    p->ResultField = 2;
    p->WordSearch = true;
    const QVariant codigo = p->Open();
    // A null result leaves the bank code and name already on the dialog as they were.
    if (codigo.isNull())
        return;
    edtBanco->setValue(codigo.toDouble());
    // Setting the value from code causes no focus-out, so the name is refreshed by calling the
    // exit handler directly.
    edtBancoExit();
}

void TF_Copia_Config_Boleto::edtBancoExit()
{
    const double codigo = edtBanco->value();
    // Zero, which is also what an empty edit gives, clears the name without asking the database.
    if (codigo == 0) {
        Label36->clear();
        return;
    }
    // An unknown code gives a null value, whose string is empty, so the label goes blank without a
    // message. The refusal comes later, in B_OKClick.
    Label36->setText(BuscaValor(QStringLiteral("KUVRA_FIN.Banco"), QStringLiteral("Nome"),
                                QStringLiteral("codigo_banco"), QString(), codigo)
                         .toString());
}

bool TF_Copia_Config_Boleto::edtBancoKeyDown(QKeyEvent *e)
{
    // Only a plain F3 opens the search; with Shift, Ctrl or Alt the key goes on to the line edit.
    if (e->key() != Qt::Key_F3 || e->modifiers() != Qt::NoModifier)
        return false;
    // Goes through the button, so the key and the mouse take the same path.
    b_banco->click();
    return true;
}

void TF_Copia_Config_Boleto::B_OKClick()
{
    const double destino = edtBanco->value();
    // Reads the bank's own code by that code purely to learn whether the row exists. An empty edit
    // arrives here as 0 and is refused unless a bank with code 0 exists.
    if (BuscaValor(QStringLiteral("KUVRA_FIN.Banco"), QStringLiteral("CODIGO_BANCO"), QStringLiteral("codigo_banco"),
                   QString(), destino)
            .isNull()) {
        kui::messageBox(QStringLiteral("Banco Destino informado (") + edtBanco->text()
                            + QStringLiteral(") não encontrado !\rInforme um Banco válido!"),
                        kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia),
                        kui::MsgResult::None, this);
        edtBanco->setFocus(Qt::OtherFocusReason);
        // Leaves before the transaction begins and before TFilter::B_OKClick runs, so nothing has
        // been copied and the focus is already on the code to correct.
        throw kdata::Abort();
    }
    // Opened on the query's own database, so the block below runs on the connection that this
    // transaction governs.
    kdata::Transaction transacao(*Q_ExecCopia->database(), kdata::Transaction::Ends::Active);
    try {
        // The block names the destination in both inserts, for the type and for its fields, and it
        // is set once here by name.
        Q_ExecCopia->paramByName(QStringLiteral("codigo_banco_destino")).setAsFloat(destino);
        Q_ExecCopia->paramByName(QStringLiteral("id_tipo_codbar_origem")).setAsFloat(idTipoCodBarOrigem);
        // If the source id matches no row, the block's %FOUND test skips both inserts and it ends
        // without an error.
        Q_ExecCopia->execSql();
    } catch (const std::exception &e) {
        kui::messageBox(
            QStringLiteral("Problemas ao Copiar Tipo. Processo Cancelado!\r\r") + QString::fromUtf8(e.what()),
            kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia), kui::MsgResult::None, this);
        transacao.rollback();
    }
    transacao.commit();
    TFilter::B_OKClick();
}

}   // namespace kuvra
