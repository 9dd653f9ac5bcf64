#pragma once
// The bank windows over a memory database loaded with the demonstration data,
// the data module's "Data_Base" attached to it, the product lookup dialog, and
// the list window with its detail. Failures that reach the exception handler
// are recorded; modal windows and message boxes are driven as a user would.

#include "banks/U_Banco.h"
#include "banks/U_Banco_Detalhe.h"
#include "host/library.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_PesquisaGlobal5.h"
#include "tests/framework/fixture.h"

#include <QAbstractItemModelTester>
#include <QTabWidget>

namespace bankstest {

using namespace fwtest;

class Banks : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        session->setUserName(QStringLiteral("TESTE"));
        session->loadDemoData();
        dm = std::make_unique<kuvra::TDataModule_Library>();
        kuvra::DataModule_Library = dm.get();
        dm->Database1->attach(session->handle());
        pesquisa = std::make_unique<kuvra::TF_PesquisaGlobal5>();
        kuvra::F_PesquisaGlobal5 = pesquisa.get();
        failures.clear();
        kui::setExceptionHandler(
            [this](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        ++driverGeneration();
        w.reset();
        kuvra::F_PesquisaGlobal5 = nullptr;
        pesquisa.reset();
        kui::setExceptionHandler(nullptr);
        if (dm)
            dm->siLangDispatcher_Main->setActiveLanguage(1);
        kuvra::DataModule_Library = nullptr;
        dm.reset();
        session.reset();
    }

    // The bank list shown, its list open, the grid under model tests.
    void openList()
    {
        w = std::make_unique<kuvra::TF_Banco>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        tester = std::make_unique<QAbstractItemModelTester>(w->DBGrid1->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        w->DBGrid1->setFocus();
    }
    kuvra::TF_Banco_Detalhe *detail() const { return w->F_Banco_Detalhe; }
    kdata::Query *bank() const { return w->Q_Banco; }
    void goToBank(int code)
    {
        kdata::Query *q = bank();
        for (q->first(); !q->eof(); q->next())
            if (q->fieldByName(QStringLiteral("CODIGO_BANCO")).asInteger() == code)
                return;
        ADD_FAILURE() << "no bank " << code;
    }

    // One value of the database, as text ("" for NULL; "-" for no row).
    QString value(const QString &sql)
    {
        auto st = session->prepare(sql);
        if (!st->step())
            return QStringLiteral("-");
        return st->isNull(0) ? QString() : st->value(0).toString();
    }
    // Every row's first column, joined by commas.
    QString values(const QString &sql)
    {
        QStringList out;
        auto st = session->prepare(sql);
        while (st->step())
            out << st->value(0).toString();
        return out.join(u',');
    }
    int count(const QString &sql) { return value(sql).toInt(); }

    // Replaces the text of an edit as a user would: select all, type.
    static void retype(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Keys go to the focused control of the window, as a user's would.
    static QWidget *focused(QWidget *window)
    {
        QWidget *f = QApplication::focusWidget();
        return f && f->window() == window ? f : window;
    }
    static void save(kuvra::TF_Banco_Detalhe *d) { QTest::keyClick(focused(d), Qt::Key_S, Qt::ControlModifier); }
    static void escape(QWidget *window) { QTest::keyClick(focused(window), Qt::Key_Escape); }

    // Makes a modal window the active one before keys go to it (an activation
    // of the window below may still be on its way).
    static void settle(QWidget *window)
    {
        QTest::qWait(20);
        window->activateWindow();
        if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 2000))
            ADD_FAILURE() << "window not active: " << window->objectName().toStdString();
    }
    template <class W> static void whenShown(std::function<void(W *)> step)
    {
        whenModal<W>([step](W *d) {
            settle(d);
            step(d);
        });
    }

    // Runs step on the bank detail once it is shown by `key` pressed in the list
    // (Ins: new bank, Alt+Enter: the current bank).
    void runDetail(Qt::Key key, Qt::KeyboardModifiers mods, std::function<void(kuvra::TF_Banco_Detalhe *)> step)
    {
        bool ran = false;
        whenModal<kuvra::TF_Banco_Detalhe>([&ran, step](kuvra::TF_Banco_Detalhe *d) {
            ran = true;
            settle(d);
            step(d);
            // A step that left the window open must not hang the test.
            if (d->isVisible()) {
                ADD_FAILURE() << "bank detail left open";
                answerBox(QMessageBox::No);
                d->close();
            }
        });
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, key, mods);
        EXPECT_TRUE(ran);
    }
    void newBank(std::function<void(kuvra::TF_Banco_Detalhe *)> step) { runDetail(Qt::Key_Insert, {}, step); }
    void changeBank(int code, std::function<void(kuvra::TF_Banco_Detalhe *)> step)
    {
        goToBank(code);
        runDetail(Qt::Key_Return, Qt::AltModifier, step);
    }
    static void showTab(kuvra::TF_Banco_Detalhe *d, QWidget *tab) { d->PageControl1->setCurrentWidget(tab); }

    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kuvra::TDataModule_Library> dm;
    std::unique_ptr<kuvra::TF_PesquisaGlobal5> pesquisa;
    std::unique_ptr<kuvra::TF_Banco> w;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList failures;
};

}   // namespace bankstest
