#pragma once
// Long work on the window thread: after about a second an application-modal
// "Aguarde…" box with "Cancelar" (Esc too) appears and keeps the windows
// painted; the button cancels the session's statement, which then fails with
// ORA-01013 through the usual error path.

#include "platform/db/session.h"

#include <QString>

#include <functional>

namespace kui {

// Runs work, offering the box when it lasts. Batch mode, no window system,
// another thread or work already inside such a run: it just runs.
void runCancellable(kdb::Session *session, const QString &what, const std::function<void()> &work);

// True while such work runs: views must not read the database meanwhile.
bool longWorkRunning();

// Makes every query opened through the data layer go through runCancellable.
void installLongWork();

}   // namespace kui
