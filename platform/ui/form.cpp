/*
 * Implements a dialog base that keeps a registry of its components, runs modally, asks before it
 * closes and routes keys to popup menus. Closing by result, reject, done or the window's close
 * button ends in tryClose, which runs the query and close handlers and then QDialog::done;
 * closing_ and closePending_ keep that from running twice. Keys arrive through a filter on the
 * application object, which tries the menus' short cuts first and then the key preview. Handlers
 * are called through guard.
 */
#include "platform/ui/form.h"

#include "platform/ui/controls.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

namespace kui {

namespace {
const char *const kClassProp = "kuiClassName";

// Makes both Enter keys look alike to the menus: Ctrl with the keypad's Enter becomes Ctrl+Return,
// with the keypad flag dropped.
QKeyCombination normalized(const QKeyEvent *e)
{
    int key = e->key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return QKeyCombination(mods, Qt::Key(key));
}
}   // namespace

QString componentClassName(const QObject *obj) { return obj ? obj->property(kClassProp).toString() : QString(); }

// Null for a null widget or when the top-level window is not a Form.
Form *formOf(const QWidget *w) { return w ? qobject_cast<Form *>(w->window()) : nullptr; }

Form::Form(QWidget *parent) : QDialog(parent)
{
    initialize();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The filter sits on the application, so it sees keys for every widget; eventFilter has to
    // sort out those of other windows.
    qApp->installEventFilter(this);
}

Form::~Form() { qApp->removeEventFilter(this); }

void Form::registerComponent(QObject *obj, const QString &className, const QString &name)
{
    if (!obj)
        return;
    if (!name.isEmpty())
        obj->setObjectName(name);
    obj->setProperty(kClassProp, className);
    components_.push_back({obj, className});
}

int Form::componentCount() const
{
    int n = 0;
    for (const Entry &e : components_)
        if (e.obj)
            ++n;
    return n;
}

QObject *Form::component(int i) const
{
    // The index counts live entries only, as i drops only when obj is set. With three registered
    // and the second gone, index 1 gives the third. componentClassName counts the same way, so
    // indexes match.
    for (const Entry &e : components_)
        if (e.obj && i-- == 0)
            return e.obj;
    return nullptr;
}

QString Form::componentClassName(int i) const
{
    for (const Entry &e : components_)
        if (e.obj && i-- == 0)
            return e.className;
    return QString();
}

QObject *Form::findComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const Entry &e : components_)
        if (e.obj && e.obj->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return e.obj;
    return nullptr;
}

void Form::setFixedBorder(bool fixed)
{
    setSizeGripEnabled(false);
    // Fixing locks the size the form has at this moment, so set the size first.
    if (fixed)
        setFixedSize(size());
    else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::setMaximizeBox(bool on) { setWindowFlag(Qt::WindowMaximizeButtonHint, on); }
void Form::setMinimizeBox(bool on) { setWindowFlag(Qt::WindowMinimizeButtonHint, on); }

int Form::showModal()
{
    modalResult_ = mrNone;
    modalRunning_ = true;
    // Stays false until the modal loop handles its first queued call; tryClose reads it to tell
    // whether there is a loop to end yet.
    loopStarted_ = false;
    // Queued first: it runs as soon as exec's loop does, before anything the
    // show handlers queue.
    QMetaObject::invokeMethod(
        this, [this] { loopStarted_ = true; }, Qt::QueuedConnection);
    const int r = exec();
    modalRunning_ = false;
    loopStarted_ = false;
    return modalResult_ != mrNone ? modalResult_ : r;
}

bool Form::tryClose(int result)
{
    // A close is already under way: report success without running the handlers again. The first
    // result stands.
    if (closing_ || closePending_)
        return true;
    bool can = true;
    // A query handler that fails under guard counts as a refusal, so the form stays open.
    if (onCloseQuery && !guard(this, [&] { onCloseQuery(can); }))
        can = false;
    if (!can)
        return false;
    // Set before onClose, so that a handler which closes the form again does not recurse.
    closing_ = true;
    if (onClose)
        guard(this, onClose);
    modalResult_ = result;
    if (modalRunning_ && !loopStarted_) {
        // Closed while being shown (an onShow that decides at once): the modal
        // loop does not exist yet, and hiding now would leave it waiting forever.
        closePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                closePending_ = false;
                // Set again because done is virtual and the close event may come back here; both
                // pass straight through while it is true.
                closing_ = true;
                QDialog::done(result);
                closing_ = false;
            },
            Qt::QueuedConnection);
        closing_ = false;
        return true;
    }
    QDialog::done(result);
    closing_ = false;
    return true;
}

void Form::setModalResult(int r)
{
    if (r == mrNone) {
        modalResult_ = mrNone;
        return;
    }
    tryClose(r);
}

void Form::done(int r)
{
    // Inside a close this goes straight to QDialog; otherwise Qt's own codes are mapped first, so
    // done(0) closes with mrCancel.
    if (closing_)
        QDialog::done(r);
    else
        tryClose(r == QDialog::Accepted ? mrOk : r == QDialog::Rejected ? mrCancel : r);
}

void Form::reject() { tryClose(mrCancel); }

void Form::setPopupMenu(PopupMenu *m)
{
    if (m)
        m->attachTo(this);
}

PopupMenu *Form::popupMenu() const { return PopupMenu::attachedTo(this); }

QWidget *Form::activeControl() const
{
    QWidget *f = focusWidget();
    return f && f != this ? f : nullptr;
}

void Form::setActiveControl(QWidget *w)
{
    if (w) {
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Null takes the focus off the control and gives it to the form, which then goes on receiving
    // keys.
    if (QWidget *f = focusWidget()) {
        f->clearFocus();
        setFocus(Qt::OtherFocusReason);
    }
}

void Form::selectNext(bool forward) { focusNextPrevChild(forward); }

PopupMenu *Form::findShortCutOwner(const QKeyCombination &key, QWidget *from, MenuItem **item) const
{
    // The search goes outwards from the control to the form, so the nearest menu with a match
    // wins. item is written only on a match.
    for (const QWidget *w = from; w; w = w->parentWidget()) {
        if (PopupMenu *m = PopupMenu::attachedTo(w))
            if (MenuItem *it = m->findShortCut(key)) {
                *item = it;
                return m;
            }
        if (w == this)
            break;
    }
    // Menus of the form that no control carries answer as the form's own.
    for (const Entry &e : components_) {
        auto *m = qobject_cast<PopupMenu *>(e.obj.data());
        // A menu attached to a control is skipped here: it answers only for keys from within that
        // control.
        if (!m || m->property("kuiAttached").toBool())
            continue;
        if (MenuItem *it = m->findShortCut(key)) {
            *item = it;
            return m;
        }
    }
    return nullptr;
}

bool Form::dispatchShortCut(const QKeyCombination &key, QWidget *from)
{
    // Without a starting control, the search begins at the form's focus widget, or at the form
    // itself.
    if (!from)
        from = focusWidget() ? focusWidget() : this;
    MenuItem *item = nullptr;
    if (!findShortCutOwner(key, from, &item))
        return false;
    guard(item, [item] { item->click(); });
    return true;
}

bool Form::keyPreviewEvent(QKeyEvent *e, QWidget *focused) { return onKeyPreview ? onKeyPreview(e, focused) : false; }

bool Form::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    if ((t != QEvent::KeyPress && t != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return QDialog::eventFilter(watched, e);
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != this)
        return false;
    // Act once per key: at the control that receives it first.
    QWidget *first = QApplication::focusWidget();
    if (!first || first->window() != this)
        first = this;
    // An unaccepted key press travels on to the parents and passes this filter each time; without
    // this test one press could click an item repeatedly.
    if (w != first)
        return false;
    auto *ke = static_cast<QKeyEvent *>(e);
    MenuItem *item = nullptr;
    const QKeyCombination key = normalized(ke);
    if (t == QEvent::ShortcutOverride) {
        // Keep Qt's own short cuts out of keys our menus answer.
        if (findShortCutOwner(key, w, &item)) {
            // Accepting the override makes Qt send the key as an ordinary KeyPress, which comes
            // back to this filter and clicks the item below.
            e->accept();
            return true;
        }
        return false;
    }
    if (findShortCutOwner(key, w, &item)) {
        // Held weakly, so the click is skipped if the item no longer exists.
        QPointer<MenuItem> it(item);
        guard(it, [it] {
            if (it)
                it->click();
        });
        return true;
    }
    if (keyPreview) {
        bool consumed = false;
        // The preview gets null for the control when the form itself receives the key. If the
        // handler fails before giving an answer, consumed stays false and the key goes on to the
        // control.
        guard(this, [&] { consumed = keyPreviewEvent(ke, w == this ? nullptr : w); });
        if (consumed)
            return true;
    }
    return false;
}

void Form::keyPressEvent(QKeyEvent *e)
{
    // No dialog-style default button on Enter and no reject on Esc: the form's
    // menus decide what those keys do.
    QWidget::keyPressEvent(e);
}

void Form::closeEvent(QCloseEvent *e)
{
    // A close event that arrives during a close is accepted without asking again.
    if (closing_ || tryClose(mrCancel))
        e->accept();
    else
        e->ignore();
}

void Form::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // they neither move the form nor run onShow. On a 1920x1080 area at the origin, a 400x300 form
    // moves to 760,390.
    if (centerOnScreen && !e->spontaneous()) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(e);
    if (onShow && !e->spontaneous())
        guard(this, onShow);
}

bool Form::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && onActivate)
        guard(this, onActivate);
    return QDialog::event(e);
}

}   // namespace kui
