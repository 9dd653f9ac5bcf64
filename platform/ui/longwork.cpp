/*
 * Runs database work on the window thread and keeps the windows alive from inside the session's
 * progress callback. The callback builds the box once the work has lasted long enough and then
 * processes events at intervals; the button cancels the session, and the work ends through its own
 * failure. The counter stays raised for the whole run, which blocks nesting and tells views to
 * keep off the database.
 */
#include "platform/ui/longwork.h"

#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/data/dataset.h"

#include <memory>

namespace kui {

namespace {

int running = 0;

constexpr qint64 kShowAfterMs = 1000;
constexpr qint64 kEventsEveryMs = 40;

std::unique_ptr<QDialog> makeBox(kdb::Session *session, const QString &what)
{
    auto box = std::make_unique<QDialog>();
    box->setObjectName(QStringLiteral("longWorkBox"));
    box->setWindowTitle(QStringLiteral("Aguarde"));
    box->setWindowModality(Qt::ApplicationModal);
    auto *label = new QLabel(what.isEmpty() ? QStringLiteral("Aguarde… consultando os dados.")
                                            : QStringLiteral("Aguarde… consultando os dados de «%1».").arg(what),
                             box.get());
    auto *bar = new QProgressBar(box.get());
    // A range of 0 to 0 gives a busy bar, as the length of the work is unknown.
    bar->setRange(0, 0);
    auto *cancel = new QPushButton(QStringLiteral("&Cancelar"), box.get());
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    auto *layout = new QVBoxLayout(box.get());
    layout->addWidget(label);
    layout->addWidget(bar);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    layout->addLayout(row);
    // Esc and the title bar's close reject the box: the same as the button.
    QObject::connect(cancel, &QPushButton::clicked, box.get(), &QDialog::reject);
    QObject::connect(box.get(), &QDialog::rejected, box.get(), [session, label, cancel] {
        session->cancel();
        cancel->setEnabled(false);
        label->setText(QStringLiteral("Cancelando…"));
    });
    return box;
}

}   // namespace

bool longWorkRunning() { return running > 0; }

void runCancellable(kdb::Session *session, const QString &what, const std::function<void()> &work)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // A nested run must not get this far: its end would clear the callback that the outer run
    // still needs.
    if (!session || !app || batchMode() || QThread::currentThread() != app->thread() || running > 0) {
        work();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 lastEvents = 0;
    std::unique_ptr<QDialog> box;
    session->setProgressCallback([&] {
        const qint64 now = clock.elapsed();
        if (now < kShowAfterMs)
            return;
        // The call that creates the box goes on to process events at once, so it gets painted.
        // Later calls keep their distance: after events at 1200 ms, a call at 1230 returns and one
        // at 1240 goes on.
        if (!box) {
            box = makeBox(session, what);
            box->show();
        } else if (now - lastEvents < kEventsEveryMs) {
            return;
        }
        lastEvents = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    // The destructor also runs when work throws. Declared after clock and box, it goes first, so
    // the callback is removed before the locals it refers to.
    struct Done {
        kdb::Session *session;
        Done(kdb::Session *s) : session(s) { ++running; }
        ~Done()
        {
            session->setProgressCallback(nullptr);
            --running;
        }
    } done(session);
    work();
}

void installLongWork()
{
    // An existing hook is kept, so this can be called repeatedly.
    if (kdata::longWorkHook())
        return;
    kdata::longWorkHook() = [](kdb::Session *session, const std::function<void()> &work) {
        QWidget *w = QApplication::activeWindow();
        runCancellable(session, w ? w->windowTitle() : QString(), work);
    };
}

}   // namespace kui
