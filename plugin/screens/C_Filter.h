#pragma once
// TFilter: the plain OK/Cancel dialog that the framework's small modal dialogs
// descend from, and the Enter rule the framework's dialogs share.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class QKeyEvent;

namespace kuvra {

// Enter in a dialog: a data grid moves to its next column (from the last to the
// first) and still gets the key; a multi-line text box keeps the key when
// `memoKeepsEnter`; anything else loses the key and the focus moves to the next
// control. True when the key was consumed.
bool DialogEnterKey(kui::Form *form, QKeyEvent *e, QWidget *focused, bool memoKeepsEnter);

class TFilter : public kui::Form {
    Q_OBJECT
public:
    explicit TFilter(QWidget *parent = nullptr);

    kui::Panel *Panel_ToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::SpeedButton *B_OK = nullptr;
    kui::SpeedButton *B_Cancela = nullptr;
    // Where descendants put their own controls.
    QWidget *ClientArea = nullptr;

protected:
    // Both close the window with the Cancel result; descendants add their work.
    virtual void B_OKClick();
    virtual void B_CancelaClick();
    virtual void FormKeyPress(QKeyEvent *e, QWidget *focused, bool &handled);
};

}   // namespace kuvra
