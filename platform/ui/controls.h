#pragma once
// Buttons, menus and strips of the form toolkit.

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace kui {

// A flat speed button: bold navy caption with an '&' accelerator, hint as a tool
// tip, optional glyph (above the caption when `glyphAbove`). It never takes the
// focus from the control being edited. click() runs onClick even while the button
// is disabled, as a menu item performing the button's click expects; the mouse
// and the accelerator only click an enabled button.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget *parent = nullptr);
    SpeedButton(const QString &caption, const QString &hint, QWidget *parent = nullptr);

    void setCaption(const QString &c) { setText(c); }
    QString caption() const { return text(); }
    void setHint(const QString &h) { setToolTip(h); }
    QString hint() const { return toolTip(); }
    void setGlyph(const QIcon &icon, bool glyphAbove = false);
    void setCaptionColor(const QColor &c);

    // The click handler; failures reach the exception handler when the click
    // comes from the user, and propagate from click().
    std::function<void()> onClick;
    void click();

signals:
    void clickedByUser();
};

class MenuItem;

// A pop-up menu. Attached to the form (Form::setPopupMenu) or to one of its
// controls (attachTo), it opens on a right click there, and its items' short cuts
// work wherever the focus is inside that control.
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget *parent = nullptr);
    ~PopupMenu() override;
    MenuItem *addItem(MenuItem *item);
    MenuItem *addItem(const QString &caption, const QString &shortCut = QString());
    // A separator; it is a menu item too ("N1").
    MenuItem *addSeparatorItem();
    const std::vector<MenuItem *> &items() const { return items_; }
    void attachTo(QWidget *w);
    static PopupMenu *attachedTo(const QWidget *w);
    // The enabled, visible item whose short cut is key, or nullptr.
    MenuItem *findShortCut(const QKeyCombination &key) const;
    MenuItem *findAnyShortCut(const QKeyCombination &key) const;   // enabled or not

private:
    std::vector<MenuItem *> items_;
};

// A menu item: caption with '&', short cut written as Delphi shows it ("Ins",
// "Alt+Enter", "Ctrl+Del", "Ctrl+F", "Esc", "Enter", "F3", "Alt+F4"), enabled state.
class MenuItem : public QAction {
    Q_OBJECT
public:
    explicit MenuItem(QObject *parent = nullptr);
    MenuItem(const QString &caption, const QString &shortCut, QObject *parent = nullptr);

    void setCaption(const QString &c) { setText(c); }
    QString caption() const { return text(); }
    void setShortCut(const QString &delphiText);
    QString shortCutText() const { return shortCutText_; }
    bool matches(const QKeyCombination &key) const;
    bool isSeparatorItem() const { return isSeparator(); }

    std::function<void()> onClick;
    void click();   // runs onClick; failures propagate
    // Makes the item perform a click on the button.
    void performs(class SpeedButton *b);

    // Parses a Delphi short cut text; an empty list when unknown.
    static QList<QKeyCombination> parseShortCut(const QString &text);

private:
    QString shortCutText_;
    QList<QKeyCombination> keys_;
};

// A strip for buttons (Delphi's tool bar): buttons side by side from the left.
class ToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ToolBar(QWidget *parent = nullptr);
    void setButtonSize(int w, int h)
    {
        buttonW_ = w;
        buttonH_ = h;
    }
    // Adds a widget; a speed button without a fixed size takes the button size.
    void addControl(QWidget *w, int width = -1);
    QWidget *addSeparator(int width = 8);
    void setColor(const QColor &c);
    QHBoxLayout *strip() const { return layout_; }

private:
    QHBoxLayout *layout_;
    int buttonW_ = 70, buttonH_ = 26;
};

// A panel: a plain area with a colour, with or without a raised bevel.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);
    void setColor(const QColor &c);
    void setBevel(bool raised);
};

// A bevel drawn as a line (the rule under a tool bar).
class Bevel : public QFrame {
    Q_OBJECT
public:
    explicit Bevel(QWidget *parent = nullptr);
};

}   // namespace kui
