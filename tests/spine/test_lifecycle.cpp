// The plug-in's life in a host process: loaded, used, released by LibExit and
// unloaded by dlclose, possibly more than once; whose failures reach whom.

#include "iface/exports.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

struct Module {
    void *h = nullptr;
    DBSyncFn DBSync = nullptr;
    LibExitFn LibExit = nullptr;
    ExBancoFn ex_banco = nullptr;

    Module()
    {
        h = dlopen(KUVRA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error(dlerror());
        DBSync = reinterpret_cast<DBSyncFn>(dlsym(h, "DBSync"));
        LibExit = reinterpret_cast<LibExitFn>(dlsym(h, "LibExit"));
        ex_banco = reinterpret_cast<ExBancoFn>(dlsym(h, "ex_banco"));
    }
    void unload()
    {
        dlclose(h);
        h = nullptr;
    }
    static bool mapped()
    {
        void *again = dlopen(KUVRA_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (again)
            dlclose(again);
        return again != nullptr;
    }
};

QList<QWidget *> windowsNamed(const char *name)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            out << w;
    return out;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        kui::setMessageBoxResponder([this](const kui::MessageBoxCall &c) {
            boxes << c.text;
            return c.defaultButton;
        });
    }
    void TearDown() override
    {
        kui::setMessageBoxResponder({});
        kui::setExceptionHandler({});
        session.reset();
    }
    void handOver(const QString &name, const QString &value)
    {
        session->execute(
            QStringLiteral("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) "
                           "VALUES (:s, :n, :v, 1)"),
            {{QStringLiteral("s"), session->sessionId()}, {QStringLiteral("n"), name}, {QStringLiteral("v"), value}});
    }
    // Raises a failure as an event handler of sender would; returns how many
    // times the error window came up meanwhile (closed at once).
    int fail(QObject *sender, const char *text)
    {
        int errorWindows = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : windowsNamed("F_Erro"))
                if (w->isVisible()) {
                    ++errorWindows;
                    w->close();
                }
        });
        poll.start(0);
        kui::guard(sender, [text] { throw std::runtime_error(text); });
        return errorWindows;
    }

    std::unique_ptr<kdb::Session> session;
    QStringList boxes;
};

// dlclose unloads the module, and a second load in the same process starts it
// afresh: its objects, parameters and translations come back.
TEST_F(Lifecycle, UnloadsAtDlcloseAndLoadsAgain)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Module m;
        ASSERT_TRUE(m.DBSync && m.LibExit && m.ex_banco);
        handOver(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"));
        m.DBSync(nullptr, session->handle(), nullptr);
        EXPECT_EQ(kdata::Database::findByAlias(QStringLiteral("Data_Base"))->params(),
                  QStringList{QStringLiteral("LANGUAGE=3")});
        EXPECT_EQ(QCoreApplication::translate("TF_DetailGrid2", "&Grava"), QStringLiteral("&Save"));
        m.ex_banco(nullptr, false);
        EXPECT_EQ(windowsNamed("F_Banco").size(), 1);
        m.LibExit();
        EXPECT_EQ(kdata::Database::findByAlias(QStringLiteral("Data_Base")), nullptr);
        m.unload();
        EXPECT_FALSE(Module::mapped());
        EXPECT_TRUE(windowsNamed("F_Banco").isEmpty());   // went with the module
        EXPECT_EQ(QCoreApplication::translate("TF_DetailGrid2", "&Grava"), QStringLiteral("&Grava"));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The error window serves the library's windows only: the host's failures stay
// the host's (its own handler, or the plain box), and after LibExit a window
// that outlived it still reports its failures.
TEST_F(Lifecycle, FailuresReachTheirOwnWindowsHandler)
{
    for (bool hostHandler : {false, true}) {
        SCOPED_TRACE(hostHandler ? "host with a handler" : "host without a handler");
        boxes.clear();
        QStringList hostSeen;
        if (hostHandler)
            kui::setExceptionHandler(
                [&](QObject *, const std::exception &e) { hostSeen << QString::fromUtf8(e.what()); });
        const QStringList &hostGot = hostHandler ? hostSeen : boxes;

        QWidget hostWindow;
        Module m;
        m.DBSync(nullptr, session->handle(), nullptr);
        m.ex_banco(nullptr, false);
        ASSERT_EQ(windowsNamed("F_Banco").size(), 1);
        QWidget *bankWindow = windowsNamed("F_Banco").first();
        QWidget *inBankWindow = bankWindow->findChild<QWidget *>(QStringLiteral("B_Sair"));
        ASSERT_NE(inBankWindow, nullptr);

        EXPECT_EQ(fail(&hostWindow, "falha do host"), 0);
        EXPECT_EQ(hostGot, QStringList{QStringLiteral("falha do host")});
        EXPECT_EQ(fail(inBankWindow, "falha da biblioteca"), 1);
        EXPECT_EQ(hostGot.size(), 1);

        m.LibExit();
        EXPECT_EQ(fail(bankWindow, "depois do LibExit"), 0);
        EXPECT_EQ(fail(&hostWindow, "o host depois do LibExit"), 0);
        EXPECT_EQ(hostGot,
                  (QStringList{QStringLiteral("falha do host"), QStringLiteral("depois do LibExit"),
                               QStringLiteral("o host depois do LibExit")}));
        m.unload();
        EXPECT_FALSE(Module::mapped());
        if (hostHandler) {
            EXPECT_TRUE(boxes.isEmpty());
        }
        kui::setExceptionHandler({});
    }
}

// A failure reading the server time reaches the host; no window is left
// behind, and the library goes on working and unloads.
TEST_F(Lifecycle, ServerTimeFailureLeavesNoWindow)
{
    Module m;
    m.DBSync(nullptr, session->handle(), nullptr);
    ASSERT_EQ(sqlite3_exec(session->raw(), "DROP TABLE temp.DUAL", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(m.ex_banco(nullptr, true), std::exception);
    EXPECT_THROW(m.ex_banco(nullptr, false), std::exception);
    EXPECT_TRUE(windowsNamed("F_Banco").isEmpty());
    m.LibExit();
    m.unload();
    EXPECT_FALSE(Module::mapped());
}

}   // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
