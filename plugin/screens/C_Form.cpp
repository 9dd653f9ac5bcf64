/*
 * A base screen with an exit button, an Esc menu item and Enter handling. A previewed key is
 * reduced to one character by keyChar and passed by reference to FormKeyPress; a handler consumes
 * it by setting it to null, which keyPreviewEvent reports back as true. Enter moves to the next
 * column inside a data grid and to the next control elsewhere.
 */
#include "screens/C_Form.h"

#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kuvra {

namespace enter_rule {

// The search stops at the window without testing it, and a null focus gives nullptr.
QWidget *focusedGrid(QWidget *focused)
{
    // The cell editor of a grid is its child; the grid is the active control.
    for (QWidget *w = focused; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<kui::DBGrid *>(w))
            return w;
    return nullptr;
}

// Wraps to the first column after the last: with three fields, 2 is followed by 0.
void nextColumn(QWidget *w)
{
    auto *grid = qobject_cast<kui::DBGrid *>(w);
    if (!grid)
        return;
    const int next = grid->selectedIndex() + 1;
    grid->setSelectedIndex(next >= grid->fieldCount() ? 0 : next);
}

bool isMemo(QWidget *focused) { return qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QTextEdit *>(focused); }

// Return and the keypad Enter both become '\r' when neither Ctrl nor Alt is held. Keys whose text
// is not exactly one character give a null QChar, which keyPreviewEvent lets through.
QChar keyChar(const QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QChar(u'\r');
    const QString t = e->text();
    return t.size() == 1 ? t[0] : QChar();
}

}   // namespace enter_rule

// During construction FormCreate resolves to this class's version. The DeferCreate constructor
// leaves the call out, so whoever uses that one must make it.
TF_Single_Form::TF_Single_Form(QWidget *parent) : TF_Single_Form(parent, DeferCreate{}) { FormCreate(); }

TF_Single_Form::TF_Single_Form(QWidget *parent, DeferCreate) : TF_Global_Form(parent) { build(); }

TF_Single_Form::~TF_Single_Form() { FormDestroy(); }

void TF_Single_Form::build()
{
    setObjectName(QStringLiteral("F_Single_Form"));

    PopupMenu3 = new kui::PopupMenu(this);
    registerComponent(PopupMenu3, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu3"));
    Sair1 = new kui::MenuItem(QStringLiteral("&Salir"), QStringLiteral("Esc"), PopupMenu3);
    registerComponent(Sair1, QStringLiteral("TMenuItem"), QStringLiteral("Sair1"));
    PopupMenu3->addItem(Sair1);
    setPopupMenu(PopupMenu3);
    Sair1->onClick = [this] { kui::guard(Sair1, [this] { Sair1Click(Sair1); }); };

    B_Sair = new kui::SpeedButton(QStringLiteral("&Sair"), QStringLiteral("Cerra la pantalla"), ToolBar1);
    registerComponent(B_Sair, QStringLiteral("TSpeedButton"), QStringLiteral("B_Sair"));
    B_Sair->setGlyph(GlyphSair(), false);
    B_Sair->setFixedSize(80, 26);
    ToolBar1->addControl(B_Sair, 80);
    B_Sair->onClick = [this] { kui::guard(B_Sair, [this] { B_SairClick(B_Sair); }); };

    setFixedBorder(false);
    setMinimizeBox(true);
    setMaximizeBox(false);
    keyPreview = true;
    onShow = [this] { kui::guard(this, [this] { FormShow(); }); };
}

void TF_Single_Form::B_SairClick(QObject *Sender) { TF_Global_Form::B_SairClick(Sender); }

// Goes through the button, so Esc and a click share one handler.
void TF_Single_Form::Sair1Click(QObject *) { B_Sair->click(); }

void TF_Single_Form::FormCreate() { QCoreApplication::processEvents(); }

void TF_Single_Form::FormShow() {}

void TF_Single_Form::FormDestroy() {}

void TF_Single_Form::FormKeyPress(QObject *, QChar &Key)
{
    if (Key != u'\r')
        return;
    QWidget *focused = activeControl();
    if (QWidget *grid = enter_rule::focusedGrid(focused)) {
        // Key is left as '\r', so the grid still receives the Enter.
        enter_rule::nextColumn(grid);
        return;
    }
    Key = QChar();
    selectNext(true);
}

bool TF_Single_Form::keyPreviewEvent(QKeyEvent *e, QWidget *)
{
    QChar key = enter_rule::keyChar(e);
    if (key.isNull())
        return false;
    kui::guard(this, [&] { FormKeyPress(this, key); });
    // Null here means that FormKeyPress consumed the key; the earlier test has already ruled out
    // keys that were null from the start.
    return key.isNull();
}

}   // namespace kuvra
