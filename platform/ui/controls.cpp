/*
 * Implements the buttons, menus and strips that forms are built from. A user's click arrives
 * through a Qt signal and runs the onClick handler under guard, while click() called from code
 * runs the same handler bare and lets its failures out. A menu item keeps its short cut in parsed
 * form, so that a menu can be searched for the item answering a key. Menus hang on widgets through
 * a dynamic property, which attachTo writes and attachedTo reads. Tool bars pack their controls
 * from the left, and strips and panels take their colour from the palette.
 */
#include "platform/ui/controls.h"

#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"

#include <QHBoxLayout>
#include <QPointer>

namespace kui {

// ---------------------------------------------------------------- SpeedButton
SpeedButton::SpeedButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCursor(Qt::ArrowCursor);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setCaptionColor(QColor(0, 0, 128));
    // The signal goes out before the handler runs, and only on this path: SpeedButton::click()
    // does not emit it.
    connect(this, &QToolButton::clicked, this, [this] {
        emit clickedByUser();
        if (onClick)
            guard(this, onClick);
    });
}

SpeedButton::SpeedButton(const QString &caption, const QString &hint, QWidget *parent) : SpeedButton(parent)
{
    setCaption(caption);
    setHint(hint);
}

void SpeedButton::setCaptionColor(const QColor &c)
{
    // The colour is for enabled buttons; a disabled one shows its caption greyed.
    const QColor grey(128, 128, 128);
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        p.setColor(QPalette::Disabled, role, grey);
    }
    setPalette(p);
    // The sheet repeats the palette's two colours; navy (0, 0, 128) becomes #000080. Each call
    // replaces the whole style sheet, so one set on the button elsewhere is lost here.
    setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: bold; } QToolButton:disabled { color: %2; }")
                      .arg(c.name(), grey.name()));
}

void SpeedButton::setGlyph(const QIcon &icon, bool glyphAbove)
{
    setIcon(icon);
    setToolButtonStyle(icon.isNull()    ? Qt::ToolButtonTextOnly
                           : glyphAbove ? Qt::ToolButtonTextUnderIcon
                                        : Qt::ToolButtonTextBesideIcon);
}

// Hides QAbstractButton::click(): there is no clicked signal, no enabled check and no guard, so
// the caller deals with what onClick throws.
void SpeedButton::click()
{
    if (onClick)
        onClick();
}

// ---------------------------------------------------------------- MenuItem
MenuItem::MenuItem(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] {
        QPointer<MenuItem> self(this);
        guard(this, [self] {
            if (self)
                self->click();
        });
    });
}

MenuItem::MenuItem(const QString &caption, const QString &shortCut, QObject *parent) : MenuItem(parent)
{
    setCaption(caption);
    setShortCut(shortCut);
}

// All parts but the last must be modifiers and the last is the key; case and blanks around a part
// don't matter. "Ctrl+Del" gives Control with Key_Delete. One unknown part makes the whole result
// empty, never a key with a modifier missing.
QList<QKeyCombination> MenuItem::parseShortCut(const QString &text)
{
    QList<QKeyCombination> out;
    if (text.trimmed().isEmpty())
        return out;
    Qt::KeyboardModifiers mods;
    const QStringList parts = text.split(u'+', Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString m = parts[i].trimmed().toLower();
        if (m == QLatin1String("ctrl"))
            mods |= Qt::ControlModifier;
        else if (m == QLatin1String("alt"))
            mods |= Qt::AltModifier;
        else if (m == QLatin1String("shift"))
            mods |= Qt::ShiftModifier;
        else
            return out;
    }
    const QString k = parts.isEmpty() ? QString() : parts.last().trimmed().toLower();
    static const struct {
        const char *name;
        Qt::Key key;
    } named[] = {
        {"ins", Qt::Key_Insert},   {"insert", Qt::Key_Insert}, {"del", Qt::Key_Delete},     {"delete", Qt::Key_Delete},
        {"enter", Qt::Key_Return}, {"return", Qt::Key_Return}, {"esc", Qt::Key_Escape},     {"escape", Qt::Key_Escape},
        {"tab", Qt::Key_Tab},      {"space", Qt::Key_Space},   {"bksp", Qt::Key_Backspace}, {"home", Qt::Key_Home},
        {"end", Qt::Key_End},      {"pgup", Qt::Key_PageUp},   {"pgdn", Qt::Key_PageDown},  {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},    {"left", Qt::Key_Left},     {"right", Qt::Key_Right}};
    for (const auto &n : named)
        if (k == QLatin1String(n.name)) {
            out << QKeyCombination(mods, n.key);
            return out;
        }
    // Two characters at least, so that a plain "F" falls through to the single letter case. "F4"
    // gives n = 4 and Key_F1 + 3, which is Key_F4; "F25" is out of range and ends as an empty
    // list.
    if (k.size() >= 2 && k[0] == u'f') {
        bool ok = false;
        const int n = k.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24) {
            out << QKeyCombination(mods, Qt::Key(Qt::Key_F1 + n - 1));
            return out;
        }
    }
    // For Latin letters and digits Qt's key codes equal the upper-case character codes, so "f"
    // becomes Key_F.
    if (k.size() == 1 && (k[0].isLetterOrNumber())) {
        out << QKeyCombination(mods, Qt::Key(k[0].toUpper().unicode()));
        return out;
    }
    return out;
}

void MenuItem::setShortCut(const QString &delphiText)
{
    shortCutText_ = delphiText;
    keys_ = parseShortCut(delphiText);
    // Shown in the opened menu; the form itself dispatches the key.
    QList<QKeySequence> seqs;
    for (const QKeyCombination &k : keys_)
        seqs << QKeySequence(k);
    setShortcutContext(Qt::WidgetShortcut);
    setShortcuts(seqs);
}

// Modifiers and key must both be equal: an item on "Del" does not answer Ctrl+Del.
bool MenuItem::matches(const QKeyCombination &key) const { return keys_.contains(key); }

void MenuItem::click()
{
    if (onClick)
        onClick();
}

void MenuItem::performs(SpeedButton *b)
{
    // Replaces any onClick the item had. The weak pointer lets the button die before the item,
    // which then does nothing.
    QPointer<SpeedButton> target(b);
    onClick = [target] {
        if (target)
            target->click();
    };
}

// ---------------------------------------------------------------- PopupMenu
namespace {
const char *const kMenuProp = "kuiPopupMenu";
}

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent) {}

// The items die after this part of the menu (with its QWidget base): their
// removal from the list must not reach a menu that is no longer one.
PopupMenu::~PopupMenu()
{
    for (MenuItem *item : items_)
        disconnect(item, &QObject::destroyed, this, nullptr);
}

MenuItem *PopupMenu::addItem(MenuItem *item)
{
    // An item that already has a parent keeps it, so it may be destroyed before the menu does; the
    // destroyed handler below then takes it out of items_.
    if (!item->parent())
        item->setParent(this);
    addAction(item);
    items_.push_back(item);
    connect(item, &QObject::destroyed, this, [this, item] { std::erase(items_, item); });
    return item;
}

MenuItem *PopupMenu::addItem(const QString &caption, const QString &shortCut)
{
    return addItem(new MenuItem(caption, shortCut, this));
}

MenuItem *PopupMenu::addSeparatorItem()
{
    auto *it = new MenuItem(this);
    it->setSeparator(true);
    return addItem(it);
}

void PopupMenu::attachTo(QWidget *w)
{
    if (!w)
        return;
    w->setProperty(kMenuProp, QVariant::fromValue(static_cast<QObject *>(this)));
    setProperty("kuiAttached", true);
    // With this policy a right click makes the widget emit customContextMenuRequested instead of
    // opening a menu of its own. The position comes in the widget's coordinates and popup() needs
    // global ones.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QWidget> target(w);
    connect(w, &QWidget::customContextMenuRequested, this, [this, target](const QPoint &p) {
        if (target)
            popup(target->mapToGlobal(p));
    });
}

PopupMenu *PopupMenu::attachedTo(const QWidget *w)
{
    // A widget without the property yields a null object, and the cast passes that on as nullptr.
    return w ? qobject_cast<PopupMenu *>(w->property(kMenuProp).value<QObject *>()) : nullptr;
}

MenuItem *PopupMenu::findShortCut(const QKeyCombination &key) const
{
    // The first match in the order of adding wins when two items share a short cut.
    for (MenuItem *it : items_)
        if (!it->isSeparator() && it->isEnabled() && it->isVisible() && it->matches(key))
            return it;
    return nullptr;
}

// Unlike findShortCut this also returns disabled and hidden items, so a non-null result does not
// mean that the item may be run.
MenuItem *PopupMenu::findAnyShortCut(const QKeyCombination &key) const
{
    for (MenuItem *it : items_)
        if (!it->isSeparator() && it->matches(key))
            return it;
    return nullptr;
}

// ---------------------------------------------------------------- strips
ToolBar::ToolBar(QWidget *parent) : QWidget(parent), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // This stretch stays the last entry of the layout and pushes the controls to the left.
    // Controls and separators are therefore inserted at count() - 1: with two buttons and the
    // stretch, count is 3 and the next one goes in at index 2.
    layout_->addStretch(1);
    setAutoFillBackground(true);
    setColor(Qt::white);
}

void ToolBar::addControl(QWidget *w, int width)
{
    // Equal minimum and maximum mean that a size was fixed beforehand, which is kept unless a
    // width is passed. A negative width leaves other kinds of widget at their natural width.
    if (auto *b = qobject_cast<SpeedButton *>(w)) {
        if (width < 0 && b->minimumWidth() != b->maximumWidth())
            width = buttonW_;
        if (b->minimumHeight() != b->maximumHeight())
            b->setFixedHeight(buttonH_);
    }
    if (width >= 0)
        w->setFixedWidth(width);
    layout_->insertWidget(layout_->count() - 1, w);
}

QWidget *ToolBar::addSeparator(int width)
{
    auto *sep = new QWidget(this);
    sep->setFixedWidth(width);
    layout_->insertWidget(layout_->count() - 1, sep);
    return sep;
}

void ToolBar::setColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
}

void Panel::setColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void Panel::setBevel(bool raised)
{
    // Without a frame shape the shadow set next has nothing to draw, so it needs no condition.
    setFrameShape(raised ? QFrame::Panel : QFrame::NoFrame);
    setFrameShadow(QFrame::Raised);
}

Bevel::Bevel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

}   // namespace kui
