/*
 * Shows how far a long job has come and carries the user's wish to cancel back to it. The job
 * calls update as it goes and should stop when it returns false; the first call that has something
 * to show creates the dialog or starts the terminal line. The destructor ends that line and
 * removes the dialog, so the object should live as long as the job.
 */
#include "suite/custody_progress.h"

#include "platform/ui/msgbox.h"
#include "suite/custody_format.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <climits>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace suite {

namespace {
// Esc is "Cancelar" where there is one, and nothing where there is none.
class ProgressDialog : public QProgressDialog {
public:
    ProgressDialog(QWidget *parent, bool cancellable) : QProgressDialog(parent), cancellable_(cancellable) {}
    void reject() override
    {
        if (cancellable_)
            cancel();
    }

private:
    bool cancellable_;
};
}   // namespace

CustodyProgress::CustodyProgress(QWidget *window, QString label, bool cancellable)
    : window_(window), label_(std::move(label)), cancellable_(cancellable)
{}

CustodyProgress::~CustodyProgress()
{
    if (lineShown_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    delete dialog_;
}

bool CustodyProgress::update(qint64 done, qint64 total)
{
    if (cancelled_)
        return false;
    // Tested against the total, not the work done: 300 items show nothing, 301 show progress from
    // the first call.
    if (total <= kProgressoMinimo)
        return true;
    const QString text = label_.arg(custody_text::brasil().toString(done), custody_text::brasil().toString(total));
    if (kui::batchMode() || !window_) {
        if (!kui::batchMode() || !::isatty(STDERR_FILENO))
            return true;
        // One line rewritten in place; the end of the job closes it.
        std::fprintf(stderr, "\r%s", text.toLocal8Bit().constData());
        std::fflush(stderr);
        lineShown_ = true;
        return true;
    }
    if (!dialog_) {
        dialog_ = new ProgressDialog(window_, cancellable_);
        dialog_->setObjectName(QStringLiteral("ProgressoCustodia"));
        dialog_->setWindowTitle(window_->windowTitle());
        dialog_->setWindowModality(Qt::WindowModal);
        // Otherwise the dialog would reset and hide itself once done reaches total, though the job
        // may still have work left.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(420);
        if (cancellable_)
            dialog_->setCancelButtonText(QStringLiteral("Cancelar"));
        else
            dialog_->setCancelButton(nullptr);
    }
    // QProgressDialog counts in int; larger totals are capped, while the label keeps the exact
    // numbers.
    dialog_->setMaximum(int(qMin<qint64>(total, INT_MAX)));
    dialog_->setLabelText(text);
    dialog_->setValue(int(qMin<qint64>(done, INT_MAX)));
    if (!dialog_->isVisible())
        dialog_->show();
    // The dialog is painted and "Cancelar" answered only while events go through.
    QCoreApplication::processEvents();
    // Kept in cancelled_, so later calls return false at once without touching the dialog.
    if (cancellable_ && dialog_->wasCanceled())
        cancelled_ = true;
    return !cancelled_;
}

}   // namespace suite
