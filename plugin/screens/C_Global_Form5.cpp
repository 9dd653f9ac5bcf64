/*
 * Sets up the second-generation window: it takes the strip from ToolBarStrip, copies the pieces
 * into its own members, puts a narrow spacer into the toolbar and repeats the layout on each
 * resize.
 */
#include "screens/C_Global_Form5.h"

#include "screens/C_Global_Form.h"

#include <QResizeEvent>

namespace kuvra {

TF_Global_Form5::TF_Global_Form5(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    ToolBarStrip s;
    s.build(this);
    s.handTo(*this);
    Client = s.Client;

    // A one-pixel white panel ahead of any button.
    Panel_Separator_1 = new kui::Panel(ToolBar1);
    registerComponent(Panel_Separator_1, QStringLiteral("TPanel"), QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setColor(Qt::white);
    Panel_Separator_1->setBevel(false);
    Panel_Separator_1->setFixedHeight(26);
    // Added in the base constructor, so it comes before the buttons that descendants add in
    // theirs.
    ToolBar1->addControl(Panel_Separator_1, 1);

    setCaption(QStringLiteral("<Inserir um Título>"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette p = palette();
    // TF_Single_Form5::build sets this colour back to black for its own windows.
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setClientSize(398, 210);
    setFixedBorder(true);
    ToolBarStrip::of(*this).layout(this);
}

void TF_Global_Form5::resizeEvent(QResizeEvent *e)
{
    kui::Form::resizeEvent(e);
    ToolBarStrip::of(*this).layout(this);
}

}   // namespace kuvra
