#pragma once
// The window base of the toolkit. A form knows the components it owns in the
// order they were declared, each with its Delphi-like class name, so code can
// walk them (the view-only lock of the detail editor saves and restores the
// state of exactly "TSpeedButton", "TMenuItem" and "TDBGrid").
//
// Keys: pop-up menus attached to the form or to one of its controls answer
// their short cuts wherever the focus is inside the form (the nearest menu on
// the way from the focused control up to the form wins); then, when keyPreview
// is on, keyPreviewEvent sees every key before the focused control.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;

namespace kui {

class PopupMenu;

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    // Components, in declaration order. registerComponent also sets the object
    // name when one is given. A component leaves the list when it is destroyed.
    void registerComponent(QObject *obj, const QString &className, const QString &name = QString());
    int componentCount() const;
    QObject *component(int i) const;
    QString componentClassName(int i) const;
    QObject *findComponent(const QString &name) const;   // without regard to case, like Delphi
    template <class T> T *findComponentAs(const QString &name) const { return qobject_cast<T *>(findComponent(name)); }

    // Caption with '&' untouched; "<Inserir um Título>" style texts are the caller's.
    void setCaption(const QString &c) { setWindowTitle(c); }
    QString caption() const { return windowTitle(); }
    void setClientSize(int w, int h) { resize(w, h); }
    // Fixed single border (no resizing) or a sizeable one.
    void setFixedBorder(bool fixed);
    void setMaximizeBox(bool on);
    void setMinimizeBox(bool on);

    // Modal run: returns the modal result; setModalResult ends it.
    int showModal();
    void setModalResult(int r);
    int modalResult() const { return modalResult_; }
    void done(int r) override;
    void reject() override;
    bool isModalRunning() const { return modalRunning_; }

    // The form's own pop-up menu (right click on the form, short cuts everywhere inside).
    void setPopupMenu(PopupMenu *m);
    PopupMenu *popupMenu() const;

    bool keyPreview = false;
    bool centerOnScreen = true;
    // With keyPreview: a key pressed anywhere in the form, before the focused
    // control. Return true to consume it.
    std::function<bool(QKeyEvent *, QWidget *focused)> onKeyPreview;
    std::function<void()> onShow, onClose, onActivate;
    // Asked when the window is about to close: set the flag to false to keep it open.
    std::function<void(bool &canClose)> onCloseQuery;

    // The focused control of this form; setting nullptr takes the focus away, so a
    // data-aware control hands its text to its field.
    QWidget *activeControl() const;
    void setActiveControl(QWidget *w);
    // Moves the focus to the next control in tab order (the dialog's Tab step).
    void selectNext(bool forward = true);

    // Performs a short cut as the form would for a key pressed in `from` (or the
    // focused control). True when a menu item took it.
    bool dispatchShortCut(const QKeyCombination &key, QWidget *from = nullptr);

protected:
    virtual bool keyPreviewEvent(QKeyEvent *e, QWidget *focused);
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Entry {
        QPointer<QObject> obj;
        QString className;
    };
    std::vector<Entry> components_;
    int modalResult_ = mrNone;
    bool modalRunning_ = false;
    bool loopStarted_ = false;   // showModal's event loop is running
    bool closePending_ = false;   // closed while being shown; done when the loop runs
    bool closing_ = false;
    bool tryClose(int result);
    PopupMenu *findShortCutOwner(const QKeyCombination &key, QWidget *from, class MenuItem **item) const;
};

// The Delphi-like class name given at registration ("" for unregistered objects).
QString componentClassName(const QObject *obj);
// The form that owns a widget (its window), or nullptr.
Form *formOf(const QWidget *w);

}   // namespace kui
