/*
 * Builds a plain dialog on the toolbar strip inherited from TF_Global_Form5, adding an exit
 * button, an Esc menu item and the handling of Enter. The menu item only clicks the button, so
 * both ways out end in the same close(). Typed keys arrive in keyPreviewEvent, which passes the
 * character to FormKeyPress and takes its answer from what is left in it.
 */
#include "screens/C_Form5.h"

#include "platform/ui/guard.h"
#include "screens/C_Form.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace kuvra {

// A virtual call in a constructor stops at the class being built, so this runs the FormCreate
// below and not a descendant's override.
TF_Single_Form5::TF_Single_Form5(QWidget *parent) : TF_Single_Form5(parent, DeferCreate{}) { FormCreate(); }

TF_Single_Form5::TF_Single_Form5(QWidget *parent, DeferCreate) : TF_Global_Form5(parent) { build(); }

// The descendant's part is already destroyed here, so its override of FormDestroy is not reached.
TF_Single_Form5::~TF_Single_Form5() { FormDestroy(); }

void TF_Single_Form5::build()
{
    setObjectName(QStringLiteral("F_Single_Form5"));

    B_Sair = new kui::SpeedButton(QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), ToolBar1);
    registerComponent(B_Sair, QStringLiteral("TSpeedButton"), QStringLiteral("B_Sair"));
    SetGlyphAbove(B_Sair, GlyphSair());
    B_Sair->setFixedSize(65, 26);
    ToolBar1->addControl(B_Sair, 65);
    B_Sair->onClick = [this] { kui::guard(B_Sair, [this] { B_SairClick(B_Sair); }); };

    PopupMenu3 = new kui::PopupMenu(this);
    registerComponent(PopupMenu3, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu3"));
    Sair1 = new kui::MenuItem(QStringLiteral("&Sair"), QStringLiteral("Esc"), PopupMenu3);
    registerComponent(Sair1, QStringLiteral("TMenuItem"), QStringLiteral("Sair1"));
    PopupMenu3->addItem(Sair1);
    setPopupMenu(PopupMenu3);
    Sair1->onClick = [this] { kui::guard(Sair1, [this] { Sair1Click(Sair1); }); };

    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setFixedBorder(false);
    setMinimizeBox(true);
    setMaximizeBox(false);
    keyPreview = true;
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };
}

void TF_Single_Form5::B_SairClick(QObject *) { close(); }

void TF_Single_Form5::Sair1Click(QObject *) { B_Sair->click(); }

void TF_Single_Form5::FormCreate() { QCoreApplication::processEvents(); }

void TF_Single_Form5::FormShow() {}

void TF_Single_Form5::FormDestroy() {}

void TF_Single_Form5::FormKeyPress(QObject *, QChar &Key)
{
    if (Key != u'\r')
        return;
    QWidget *focused = activeControl();
    if (QWidget *grid = enter_rule::focusedGrid(focused)) {
        // Key stays '\r' on this path, so keyPreviewEvent returns false although the column has
        // moved.
        enter_rule::nextColumn(grid);
        return;
    }
    // Multi-line text takes the Enter as a new line.
    if (enter_rule::isMemo(focused))
        return;
    // Nulling Key makes keyPreviewEvent return true, which marks the Enter as used up by the move
    // to the next control.
    Key = QChar();
    selectNext(true);
}

bool TF_Single_Form5::keyPreviewEvent(QKeyEvent *e, QWidget *)
{
    QChar key = enter_rule::keyChar(e);
    if (key.isNull())
        return false;
    kui::guard(this, [&] { FormKeyPress(this, key); });
    return key.isNull();
}

}   // namespace kuvra
