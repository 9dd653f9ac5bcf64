/*
 * Completes the composed lookup dialog PesquisaComposta with a search button, the grid's menu
 * entries and a second menu for the search panel. Open passes its arguments on to the base class's
 * openWrapped, and the search handlers lead to its runSearch. What is added here is mainly the
 * wiring of buttons and shortcuts, plus the choice of which control has the focus.
 */
#include "screens/C_PesquisaGlobal2.h"

#include "platform/ui/controls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace kuvra {

TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget *parent)
    : PesquisaComposta(QStringLiteral("F_PesquisaGlobal2"),
                       {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
                        QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                        QStringLiteral(">="), QStringLiteral("<>")},
                       parent)
{
    B_Pesquisa = new kui::SpeedButton(QStringLiteral("&Pesquisar"), QString(), Panel1);
    registerComponent(B_Pesquisa, QStringLiteral("TSpeedButton"), QStringLiteral("B_Pesquisa"));
    // The cast is unchecked, so the base constructor must have given Panel1 a QHBoxLayout; another
    // layout type there would make this undefined behaviour.
    static_cast<QHBoxLayout *>(Panel1->layout())->addWidget(B_Pesquisa);

    // PopupMenu1, like B_OK and B_Cancela below, is not created here and must already exist when
    // the base constructor returns.
    OK1 = PopupMenu1->addItem(QStringLiteral("&OK"), QStringLiteral("Enter"));
    registerComponent(OK1, QStringLiteral("TMenuItem"), QStringLiteral("OK1"));
    Pesquisar1 = PopupMenu1->addItem(QStringLiteral("&Pesquisar"), QStringLiteral("F3"));
    registerComponent(Pesquisar1, QStringLiteral("TMenuItem"), QStringLiteral("Pesquisar1"));
    Cancela1 = PopupMenu1->addItem(QStringLiteral("Cancela"), QStringLiteral("Esc"));
    registerComponent(Cancela1, QStringLiteral("TMenuItem"), QStringLiteral("Cancela1"));
    PopupMenu2 = new kui::PopupMenu(this);
    registerComponent(PopupMenu2, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addItem(QStringLiteral("&Localizar"), QStringLiteral("Enter"));
    registerComponent(Localizar1, QStringLiteral("TMenuItem"), QStringLiteral("Localizar1"));
    PopupMenu2->attachTo(Panel1);

    B_Pesquisa->onClick = [this] { kui::guard(B_Pesquisa, [this] { B_PesquisaClick(); }); };
    OK1->performs(B_OK);
    Pesquisar1->performs(B_Pesquisa);
    Cancela1->performs(B_Cancela);
    Localizar1->onClick = [this] { kui::guard(Localizar1, [this] { Localizar1Click(); }); };
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

QVariant TF_PesquisaGlobal2::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style)
{
    return openWrapped(SQL, ResultField, DefaultField, DefaultOperator, Style, QString());
}

// Hiding the panel is not enough, because Pesquisar1 belongs to the grid's menu and its F3 has to
// be switched off separately.
void TF_PesquisaGlobal2::setSearchOffered(bool on)
{
    B_Pesquisa->setVisible(on);
    Panel1->setVisible(on);
    Pesquisar1->setEnabled(on);
}

void TF_PesquisaGlobal2::FormShow()
{
    // isVisibleTo ignores whether the window itself is on screen yet, but still gives false when
    // Panel1 has been hidden. In that case the focus is left where it is.
    if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled())
        Word_Search->setFocus(Qt::OtherFocusReason);
}

void TF_PesquisaGlobal2::B_PesquisaClick() { runSearch(); }

void TF_PesquisaGlobal2::Localizar1Click()
{
    // The search comes first, so an exception from it leaves the focus in the panel; otherwise the
    // next Enter belongs to the grid.
    B_PesquisaClick();
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

}   // namespace kuvra
