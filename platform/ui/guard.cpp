/*
 * Turns whatever a callable throws into a call of one process-wide handler, or into a plain error
 * box when no handler is set. guard catches the exception and passes it to handleException, which
 * rethrows it to sort it by type: a silent abort ends there, a standard exception goes to the
 * handler, anything else gets a fixed text.
 */
#include "platform/ui/guard.h"

#include "platform/data/dataset.h"
#include "platform/ui/msgbox.h"

#include <QString>

namespace kui {

namespace {
// Built on first use, so a handler can be installed even during static initialisation.
ExceptionHandler &handlerSlot()
{
    static ExceptionHandler h;
    return h;
}

void showPlain(const QString &text)
{
    try {
        messageBox(text, MsgKind::Error, mbOK);
    } catch (...) {
        // Nothing left to tell the user with; never let it reach the event loop.
    }
}

QString textOf(const std::exception &e) { return QString::fromUtf8(e.what()); }
}   // namespace

void setExceptionHandler(ExceptionHandler handler) { handlerSlot() = std::move(handler); }
ExceptionHandler exceptionHandler() { return handlerSlot(); }

void handleException(QObject *sender, std::exception_ptr ep)
{
    try {
        std::rethrow_exception(ep);
    } catch (const kdata::Abort &) {
        return;
    } catch (const std::exception &e) {
        // Calling a copy lets the handler install another one without destroying itself while it
        // runs.
        const ExceptionHandler h = handlerSlot();
        if (!h) {
            showPlain(textOf(e));
            return;
        }
        try {
            h(sender, e);
        } catch (const kdata::Abort &) {
        } catch (const std::exception &inner) {
            showPlain(textOf(inner));
        } catch (...) {
            showPlain(QStringLiteral("Erro desconhecido."));
        }
    } catch (...) {
        showPlain(QStringLiteral("Erro desconhecido."));
    }
}

bool guard(QObject *sender, const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        handleException(sender, std::current_exception());
        return false;
    }
}

}   // namespace kui
