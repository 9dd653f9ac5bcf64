#pragma once
// Process-wide services of the form toolkit: start-up (translations), the
// hourglass cursor, the clipboard, Delphi-style number formats and the hooks that
// answer boxes in tests. Failures of event handlers: see guard.h.

#include "platform/ui/msgbox.h"

#include <QString>

#include <functional>

namespace kui {

// Loads Qt's own Brazilian Portuguese texts (standard buttons, dialogs) once.
// Needs a QApplication; message boxes call it themselves.
void initialize();

// The hourglass for the life of the scope; the cursor comes back also when the
// scope is left by an exception.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
    static bool active();   // an hourglass is showing

private:
    bool set_;
};

// The clipboard as plain text.
void setClipboardText(const QString &text);
QString clipboardText();

// Delphi's FormatFloat on Brazilian settings ('.' thousands, ',' decimals):
// "Total:,0" on 1234 gives "Total:1.234"; "0.00" on 2.5 gives "2,50"; "0" gives "3".
QString formatFloat(const QString &format, double value);

// Answers message and input boxes instead of a person (tests, scripted runs).
// The responder sees what the box would show; an empty function removes it.
struct MessageBoxCall {
    QString text;
    QString title;   // as shown (the kind's title when none was given)
    MsgKind kind;
    int buttons;
    MsgResult defaultButton;   // resolved: never None
};
using MessageBoxResponder = std::function<MsgResult(const MessageBoxCall &)>;
void setMessageBoxResponder(MessageBoxResponder r);
using InputBoxResponder = std::function<bool(const QString &caption, const QString &prompt, QString &value)>;
void setInputBoxResponder(InputBoxResponder r);

}   // namespace kui
