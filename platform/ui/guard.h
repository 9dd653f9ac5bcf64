#pragma once
// Exceptions never cross Qt's event loop: every handler the toolkit dispatches
// (clicks, menu short cuts, key and show events of our windows) runs inside
// kui::guard, which hands a failure to the installed exception handler. The
// silent abort (kdata::Abort) is dropped without a message.

#include <QObject>

#include <exception>
#include <functional>

namespace kui {

using ExceptionHandler = std::function<void(QObject *sender, const std::exception &e)>;

// Installs the process-wide handler (the library installs its error window).
// Without one, a plain message box shows the text.
void setExceptionHandler(ExceptionHandler handler);
ExceptionHandler exceptionHandler();

// Runs fn. Returns true when it finished, false when it failed (the failure was
// handed to the handler, or dropped for a silent abort). Never throws: if the
// handler itself fails, its failure's text is shown in a plain message box.
bool guard(QObject *sender, const std::function<void()> &fn);

// Hands an exception caught elsewhere to the handler, with guard's rules.
void handleException(QObject *sender, std::exception_ptr ep);

}   // namespace kui
