/*
 * Specialises the composing lookup with a Localizar button, its menus, an initial ordering and
 * special handling of a ROWID column. Open hands everything to openWrapped, which calls back into
 * afterQueryOpen, setSearchOffered and prepareFieldList while it prepares the dialog, and sets
 * flagWordSearch_ before FormShow reads it. A search then goes through B_LocalizaClick, which
 * rewrites the query and lets a single remaining row accept the dialog.
 */
#include "screens/C_PesquisaGlobal5.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "screens/C_PesquisaWidgets.h"

#include <QComboBox>
#include <QLineEdit>

namespace kuvra {

TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent)
    : PesquisaComposta(QStringLiteral("F_PesquisaGlobal5"),
                       {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                        QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                        QStringLiteral(">="), QStringLiteral("<>")},
                       parent)
{
    B_Localiza = new kui::SpeedButton(QStringLiteral("&Localizar"), QStringLiteral("Localiza um registro"), ToolBar1);
    registerComponent(B_Localiza, QStringLiteral("TSpeedButton"), QStringLiteral("B_Localiza"));
    ToolBar1->addControl(B_Localiza);
    // textChanged fires only on a change, so the state for an empty word has to be set here.
    B_Localiza->setEnabled(false);

    OK1 = PopupMenu1->addItem(QStringLiteral("&OK"), QStringLiteral("Enter"));
    registerComponent(OK1, QStringLiteral("TMenuItem"), QStringLiteral("OK1"));
    Localizar1 = PopupMenu1->addItem(QStringLiteral("&Localizar"), QStringLiteral("F3"));
    registerComponent(Localizar1, QStringLiteral("TMenuItem"), QStringLiteral("Localizar1"));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela"), QStringLiteral("Esc"));
    registerComponent(Cancela1, QStringLiteral("TMenuItem"), QStringLiteral("Cancela1"));
    PopupMenu2 = new kui::PopupMenu(this);
    registerComponent(PopupMenu2, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu2"));
    Localizar2 = PopupMenu2->addItem(QStringLiteral("Localizar"), QStringLiteral("Enter"));
    registerComponent(Localizar2, QStringLiteral("TMenuItem"), QStringLiteral("Localizar2"));
    PopupMenu2->attachTo(Word_Search);

    B_Localiza->onClick = [this] { kui::guard(B_Localiza, [this] { B_LocalizaClick(); }); };
    OK1->performs(B_OK);
    Localizar1->performs(B_Localiza);
    Cancela1->performs(B_Cancela);
    // Enter in the word edit has its own handler because it also moves the focus to the grid,
    // which F3 and the button do not.
    Localizar2->onClick = [this] { kui::guard(Localizar2, [this] { Localizar2Click(); }); };
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString &t) { B_Localiza->setEnabled(!t.isEmpty()); });
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString &OrderField)
{
    return openWrapped(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField);
}

void TF_PesquisaGlobal5::setSearchOffered(bool on)
{
    B_Localiza->setVisible(on);
    Panel1->setVisible(on);
    Localizar1->setEnabled(on);
}

// Runs after each open made through openQuery, so the column is hidden again after a search or a
// title click. Hiding touches only the grid: ResultField still counts ROWID, so for ROWID, CODE a
// ResultField of 1 returns the identifier.
void TF_PesquisaGlobal5::afterQueryOpen()
{
    // A caller may select the row identifier to return it, never to show it.
    for (int i = 0; i < DBGrid1->columnCount(); ++i)
        if (DBGrid1->queryModel()->columnFieldName(i).toUpper() == QStringLiteral("ROWID"))
            DBGrid1->setColumnVisible(i, false);
}

// openWrapped selects the default entry before this call, so DefaultField counts ROWID too. With
// ROWID, CODE, NAME and DefaultField 3, index 2 is NAME; removing index 0 shifts it to index 1 and
// NAME stays selected.
void TF_PesquisaGlobal5::prepareFieldList()
{
    // The preselected entry stays selected when it is not ROWID itself.
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (ComboBox1->itemText(i).toUpper() == QStringLiteral("ROWID")) {
            ComboBox1->removeItem(i);
            break;
        }
}

void TF_PesquisaGlobal5::FormShow()
{
    if (flagWordSearch_ == 1) {
        Word_Search->setFocus(Qt::OtherFocusReason);
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus(Qt::OtherFocusReason);
    }
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    runSearch();
    AcceptSingleRow(*Query, B_OK);
}

void TF_PesquisaGlobal5::Localizar2Click()
{
    try {
        B_LocalizaClick();
    } catch (const kdata::Abort &) {
        // Several rows: the user picks one in the grid.
    }
    // A search that found one row may already have closed the dialog, and then the grid must not
    // take the focus.
    if (isVisible())
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

}   // namespace kuvra
