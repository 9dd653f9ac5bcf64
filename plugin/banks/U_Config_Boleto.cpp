/*
 * Builds the form that edits one field definition of an electronic payment slip and helps the user
 * name a real database column. Its controls are bound to the caller's data source, so values go
 * straight to the current row and the form keeps no copy. A column name is either typed or picked
 * from a list, by button or F3. Leaving the field checks it against Oracle's catalogue, and on a
 * new row a valid name also fills an empty description.
 */
#include "banks/U_Config_Boleto.h"

#include "platform/ui/dbcontrols.h"
#include "platform/ui/msgbox.h"
#include "screens/C_PesquisaGlobal.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include <memory>

namespace kuvra {

TF_Config_Boleto *F_Config_Boleto = nullptr;

namespace {
QString T(const char *text) { return QCoreApplication::translate("TF_Config_Boleto", text); }

// An SQL string literal: quotes around, inner quotes doubled.
QString literal(const QString &s)
{
    // The inner quotes are doubled before the outer ones are added, which must stay single: D'AGUA
    // becomes 'D''AGUA'.
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}
}   // namespace

// Looks the name up in Oracle's ALL_TAB_COLUMNS, which lists the columns the connected user can
// reach. Oracle keeps unquoted names in capitals and by default compares text exactly, so "valor"
// does not match a column VALOR. The tag enters the statement as raw text, so it has to be an SQL
// comment or empty.
bool NomeCampoValido(const QString &nome, const QString &tag)
{
    try {
        auto q = std::make_unique<kdata::Query>();
        q->setDatabaseName(QStringLiteral("Data_Base"));
        // Owner and table must stay the same as in B_CampoClick's list, or a name picked there
        // would be refused here.
        q->setSql(QStringLiteral("SELECT ") + tag
                  + QStringLiteral(" 1 FROM ALL_TAB_COLUMNS  WHERE OWNER       = 'KUVRA_FIN'    AND TABLE_NAME  = "
                                   "'TITULO_PAGAR_MODALIDADE'   AND COLUMN_NAME = ")
                  + literal(nome));
        q->open();
        return !q->isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

TF_Config_Boleto::TF_Config_Boleto(kdata::DataSource *ds, QWidget *parent) : TF_DetailGrid2(parent)
{
    setObjectName(QStringLiteral("F_Config_Boleto"));
    F_Config_Boleto = this;

    auto *grid = new QGridLayout(ClientArea);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Takes the member pointer by reference, so creating the control also fills the form's public
    // field.
    auto edit = [&](kui::DBEdit *&e, const char *name, const char *field) {
        e = new kui::DBEdit(ClientArea);
        e->setDataSource(ds);
        e->setDataField(QLatin1String(field));
        registerComponent(e, QStringLiteral("TDBEdit"), QLatin1String(name));
    };
    auto label = [&](QLabel *&l, const char *name, QWidget *buddy) {
        l = new QLabel(ClientArea);
        l->setBuddy(buddy);
        registerComponent(l, QStringLiteral("TLabel"), QLatin1String(name));
    };
    edit(DBEdit1, "DBEdit1", "ORDEM");
    edit(DBEdit2, "DBEdit2", "NOME_CAMPO");
    edit(DBEdit3, "DBEdit3", "DESCRICAO");
    edit(DBEdit4, "DBEdit4", "POSICAO");
    edit(DBEdit5, "DBEdit5", "TAMANHO");
    label(Label1, "Label1", DBEdit1);
    label(Label2, "Label2", DBEdit2);
    label(Label3, "Label3", DBEdit3);
    label(Label4, "Label4", DBEdit4);
    label(Label5, "Label5", DBEdit5);

    B_Campo = new kui::SpeedButton(QStringLiteral("..."), QString(), ClientArea);
    B_Campo->setFixedSize(26, 22);
    registerComponent(B_Campo, QStringLiteral("TSpeedButton"), QStringLiteral("B_Campo"));

    DBRadioGroup1 = new kui::DBRadioGroup(ClientArea);
    DBRadioGroup1->setDataSource(ds);
    DBRadioGroup1->setDataField(QStringLiteral("TIPO"));
    registerComponent(DBRadioGroup1, QStringLiteral("TDBRadioGroup"), QStringLiteral("DBRadioGroup1"));

    DBEdit1->setFixedWidth(60);
    DBEdit4->setFixedWidth(60);
    DBEdit5->setFixedWidth(60);
    auto *campo = new QHBoxLayout;
    campo->setSpacing(2);
    campo->addWidget(DBEdit2, 1);
    campo->addWidget(B_Campo);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DBEdit1, 0, 1, Qt::AlignLeft);
    grid->addWidget(Label2, 1, 0);
    grid->addLayout(campo, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(DBEdit3, 2, 1);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(DBEdit4, 3, 1, Qt::AlignLeft);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(DBEdit5, 4, 1, Qt::AlignLeft);
    // Spans the five field rows in a column of its own.
    grid->addWidget(DBRadioGroup1, 0, 2, 5, 1);
    grid->setColumnStretch(1, 1);
    // The empty sixth row takes the spare height, which keeps the fields together at the top.
    grid->setRowStretch(5, 1);

    // Tab order follows the layout: the field, its lookup button, then the rest.
    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBEdit4);
    setTabOrder(DBEdit4, DBEdit5);
    setTabOrder(DBEdit5, DBRadioGroup1);
    // Without a focus policy the button is skipped by Tab, and clicking it does not pull the focus
    // out of DBEdit2, which would run the exit check in the middle of a lookup. From the keyboard
    // it is reached with F3.
    B_Campo->setFocusPolicy(Qt::NoFocus);

    DBEdit2->onExit = [this](kui::DBEdit *) { DBEdit2Exit(); };
    DBEdit2->onKeyDown = [this](QKeyEvent *e) { return DBEdit2KeyDown(e); };
    B_Campo->onClick = [this] { B_CampoClick(); };

    setClientSize(520, 210);
    Retranslate();
}

TF_Config_Boleto::~TF_Config_Boleto()
{
    // The global follows the newest form, so an older one being destroyed must not clear a pointer
    // that already belongs to another.
    if (F_Config_Boleto == this)
        F_Config_Boleto = nullptr;
}

void TF_Config_Boleto::Retranslate()
{
    TF_DetailGrid2::Retranslate();
    // DBRadioGroup1 is the last control the constructor creates, so once it is set the labels and
    // the button exist too. A control added after it would need its own test.
    if (!DBRadioGroup1)   // the base's first call, before the fields exist
        return;
    setCaption(T("Detalhes Pagamento Eletrônico"));
    Label1->setText(T("Ordem"));
    Label2->setText(T("Campo"));
    Label3->setText(T("Descrição"));
    Label4->setText(T("Posição"));
    Label5->setText(T("Tamanho"));
    B_Campo->setHint(T("Pesquisa Proprietário"));
    DBRadioGroup1->setTitle(T(" Tipo "));
    // Captions and stored values pair up by position: TIPO holds "0" for the barcode and "1" for
    // the typeable line, whatever the language.
    DBRadioGroup1->setItems({T("Código Barra"), T("Linha Digitável")}, {QStringLiteral("0"), QStringLiteral("1")});
}

void TF_Config_Boleto::FormShow()
{
    // Set before the base runs its own FormShow. The column name is chosen although ORDEM comes
    // first in the tab order.
    FirstTabField = DBEdit2;
    TF_DetailGrid2::FormShow();
}

// An empty name is let through without a query. A refused one brings a message, but stays in the
// field and fills nothing else.
void TF_Config_Boleto::DBEdit2Exit()
{
    kdata::Field *f = DBEdit2->field();
    if (!f || f->asString().isEmpty())
        return;
    const QString nome = f->asString();
    if (!NomeCampoValido(nome, QStringLiteral("/*PRG# 3496*/"))) {
        kui::messageBox(T("Nome de Campo Inválido!"), kui::MsgKind::Error, kui::mbOK, QString(), kui::MsgResult::None,
                        this);
        return;
    }
    kdata::Query *q = DBEdit2->link().dataSet();
    // Limited to a new row with a blank description, so text already written is not replaced and
    // browsing existing rows changes nothing.
    if (q && q->state() == kdata::DataSetState::Insert) {
        kdata::Field &descricao = q->fieldByName(QStringLiteral("DESCRICAO"));
        if (descricao.asString().isEmpty())
            descricao.setAsString(nome);
    }
}

bool TF_Config_Boleto::DBEdit2KeyDown(QKeyEvent *e)
{
    // Takes F3 alone; Shift+F3 or another key answers false and is left to the edit.
    if (e->key() != Qt::Key_F3 || e->modifiers() != Qt::NoModifier)
        return false;
    B_Campo->click();
    return true;
}

void TF_Config_Boleto::B_CampoClick()
{
    DBEdit2->setFocus(Qt::OtherFocusReason);
    TF_PesquisaGlobal *p = F_PesquisaGlobal;
    if (!p)
        return;
    // The search window is shared, so its earlier statement is cleared before the new one is added
    // in two pieces; the second starts with a space to keep them apart.
    p->Query->clearSql();
    p->Query->addSql(QStringLiteral("SELECT /*PRG# 3496*/ COLUMN_NAME \"Nome do Campo\" FROM ALL_TAB_COLUMNS"));
    p->Query->addSql(QStringLiteral(" WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'TITULO_PAGAR_MODALIDADE'"));
    p->ResultField = 1;
    p->WordSearch = false;
    const QVariant nome = p->Open();
    // A null result means nothing was chosen, and the row is left untouched.
    if (nome.isNull())
        return;
    kdata::Query *q = DBEdit2->link().dataSet();
    if (!q)
        return;
    // The row must be in edit mode before the write. edit() is tried when it is not yet so, and a
    // refusal ends the lookup without a change.
    if (!DBEdit2->link().editing() && !DBEdit2->link().edit())
        return;
    // This write does not run the check itself; it comes when the user leaves DBEdit2, and so does
    // the filling of the description.
    q->fieldByName(QStringLiteral("NOME_CAMPO")).setAsString(nome.toString());
}

}   // namespace kuvra
