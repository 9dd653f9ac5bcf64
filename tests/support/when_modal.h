#pragma once
// Acting on a modal window once its own loop runs: the step is queued before
// the call that opens the window and runs when the window is on top, active
// and ready. Every window test program gets this and the model tester from
// the shared main (window_test_main.cpp).

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

// Bumped when a test ends (by the shared main, and by fixtures in their
// TearDown), so a driver still waiting for a window that never came cannot act
// on the next test's windows.
inline int &driverGeneration()
{
    static int g = 0;
    return g;
}

struct ModalOptions {
    QWidget *instance = nullptr;   // only this window (else the first of the type)
    QWidget *notThis = nullptr;   // never this one (the window that opens the next)
    std::function<bool()> ready;   // the step waits until this holds too
    int timeoutMs = 5000;   // for the window to come and be ready
    int activationMs = 2000;   // for it to become the active window once it came
    // A window the step left open is closed after this long (0: never), as a failure.
    int leftOpenMs = 0;
    // With this environment variable naming a folder, a picture of the window as
    // the step finds it goes there (<objectName>.png).
    const char *picturesTo = nullptr;
};

// Options for a window opened from `opener`, which is modal too.
inline ModalOptions notThis(QWidget *opener)
{
    ModalOptions o;
    o.notThis = opener;
    return o;
}

namespace detail {

template <class W> bool matches(QWidget *top, const ModalOptions &o)
{
    return qobject_cast<W *>(top) && top != o.notThis && (!o.instance || top == o.instance);
}

inline const char *describe(const QMetaObject &type, const ModalOptions &o)
{
    return o.instance ? "the expected dialog" : type.className();
}

}   // namespace detail

// Runs `step` on the first modal window of type W that comes on top, once it is
// the active window (keys go where a user's would; message boxes are clicked,
// not typed into, and are taken as they come) and `ready` holds. A window that
// never comes is a failure; whatever modal is on top then is hidden so the test
// does not hang. Setting the returned flag to false withdraws the driver.
template <class W> std::shared_ptr<bool> whenModal(std::function<void(W *)> step, ModalOptions o = {})
{
    auto alive = std::make_shared<bool>(true);
    const int gen = driverGeneration();
    auto deadline = std::make_shared<QDeadlineTimer>(o.timeoutMs);
    auto activation = std::make_shared<QDeadlineTimer>(QDeadlineTimer::Forever);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        // The function holds itself to poll again; once it stops, it lets go.
        bool again = false;
        const auto letGo = qScopeGuard([&] {
            if (!again)
                QTimer::singleShot(0, [poll] { *poll = nullptr; });
        });
        if (!*alive || gen != driverGeneration())
            return;
        QWidget *top = QApplication::activeModalWidget();
        if (detail::matches<W>(top, o)) {
            auto *w = qobject_cast<W *>(top);
            bool active = qobject_cast<QMessageBox *>(top) || QApplication::activeWindow() == top;
            if (!active) {
                if (activation->isForever())
                    activation->setRemainingTime(o.activationMs);
                if (activation->hasExpired()) {
                    ADD_FAILURE() << top->metaObject()->className() << " never became the active window";
                    active = true;   // the step runs all the same, to close it
                } else {
                    top->activateWindow();
                }
            }
            if (active && (!o.ready || o.ready())) {
                if (o.picturesTo)
                    if (const QString dir = qEnvironmentVariable(o.picturesTo); !dir.isEmpty())
                        top->grab().save(dir + u'/' + top->objectName() + QStringLiteral(".png"));
                step(w);
                if (o.leftOpenMs > 0) {
                    QTimer::singleShot(o.leftOpenMs, top, [top = QPointer<QWidget>(top), gen] {
                        if (top && gen == driverGeneration() && top->isVisible()
                            && QApplication::activeModalWidget() == top) {
                            ADD_FAILURE() << "dialog left open";
                            top->hide();
                        }
                    });
                }
                return;
            }
            if (active && deadline->hasExpired()) {
                ADD_FAILURE() << "dialog never became ready";
                top->hide();
                return;
            }
        } else if (deadline->hasExpired()) {
            ADD_FAILURE() << "expected modal window (" << detail::describe(W::staticMetaObject, o) << ") never came";
            if (top)
                top->hide();
            return;
        }
        again = true;
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
    return alive;
}

// The same for one given window: `step` runs once it is the active modal one.
inline std::shared_ptr<bool> whenModal(ModalOptions o, std::function<void()> step)
{
    return whenModal<QWidget>([step = std::move(step)](QWidget *) { step(); }, std::move(o));
}

}   // namespace testsupport
