// The plug-in driven as the host drives it: loaded with dlopen, exports resolved
// by name, on a real embedded database.

#include "iface/exports.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The module is loaded once for all these tests, as a host does for its whole
// run (loading it again after dlclose: test_lifecycle.cpp).
struct Module {
    void *h = nullptr;
    DBSyncFn DBSync = nullptr;
    LibExitFn LibExit = nullptr;
    ExBancoFn ex_banco = nullptr;
    // RTLD_NOW resolves the symbols at load, so an unresolved one shows here as a failed load and
    // throws the loader's text. RTLD_LOCAL keeps the module's symbols out of later lookups, which
    // leaves dlsym as the way in. A name dlsym does not find only leaves a null pointer; SetUp
    // checks for that.
    Module()
    {
        h = dlopen(KUVRA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error(dlerror());
        DBSync = reinterpret_cast<DBSyncFn>(dlsym(h, "DBSync"));
        LibExit = reinterpret_cast<LibExitFn>(dlsym(h, "LibExit"));
        ex_banco = reinterpret_cast<ExBancoFn>(dlsym(h, "ex_banco"));
    }
    // Loaded on the first call, from the first SetUp, when main has already built the
    // QApplication. The handle is not closed, so whatever the module keeps between calls passes
    // from one test to the next.
    static Module &instance()
    {
        static Module m;
        return m;
    }
};

class Exports : public ::testing::Test {
protected:
    // The session is new for each test while the module is shared, so a test has to call sync
    // before it relies on the module using its session. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override
    {
        session = kdbtest::openSession();
        module = &Module::instance();
        ASSERT_TRUE(module->DBSync && module->LibExit && module->ex_banco);
    }
    // Bank windows left open by a test belong to the shared module and would be counted by the
    // next one. They are closed while the session still exists, and the session goes last.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_Banco"))
                w->close();
        QCoreApplication::processEvents();
        session.reset();
    }
    // The row carries this session's id, and order goes into N_VALUE, which decides the place in
    // the parameter list. A null QVariant is stored as NULL.
    void handOver(const QString &name, const QVariant &value, int order)
    {
        session->execute(QStringLiteral("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) "
                                        "VALUES (:s, :n, :v, :o)"),
                         {{QStringLiteral("s"), session->sessionId()},
                          {QStringLiteral("n"), name},
                          {QStringLiteral("v"), value},
                          {QStringLiteral("o"), order}});
    }
    QStringList params() { return kdata::Database::findByAlias(QStringLiteral("data_base"))->params(); }
    void sync() { module->DBSync(nullptr, session->handle(), nullptr); }

    std::unique_ptr<kdb::Session> session;
    Module *module = nullptr;
};

TEST_F(Exports, HandOverRowsBecomeTheParameterListAndAreConsumed)
{
    // Inserted out of order on purpose: sorted by N_VALUE the list starts with USER NAME (1),
    // DUP=first (2), AB=twice (3). The marker is cut out wherever it stands, so *BDE*A*BDE*B
    // becomes AB, and a NULL value leaves nothing after the equals sign. OTHER has no marker and
    // is passed over.
    handOver(QStringLiteral("*BDE*USER NAME"), QStringLiteral("X"), 1);
    handOver(QStringLiteral("*BDE*DUP"), QStringLiteral("second"), 5);
    handOver(QStringLiteral("*BDE*DUP"), QStringLiteral("first"), 2);
    handOver(QStringLiteral("*BDE*A*BDE*B"), QStringLiteral("twice"), 3);
    handOver(QStringLiteral("*BDE*EMPTY"), QVariant(), 4);
    handOver(QStringLiteral("OTHER"), QStringLiteral("kept"), 6);
    sync();
    EXPECT_EQ(params(),
              (QStringList{QStringLiteral("USER NAME=X"), QStringLiteral("DUP=first"), QStringLiteral("AB=twice"),
                           QStringLiteral("EMPTY="), QStringLiteral("DUP=second")}));
    // Both DUP entries stay in the list, and a lookup by name gives the earlier one, order 2. The
    // alias is spelled in another case than in params, so its case must not matter.
    EXPECT_EQ(kdata::Database::findByAlias(QStringLiteral("Data_Base"))->param(QStringLiteral("DUP")),
              QStringLiteral("first"));
    EXPECT_EQ(
        session->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE NAME LIKE '*BDE*%'")).toInt(),
        0);
    // The row left is OTHER: only rows with the marker are deleted.
    EXPECT_EQ(session->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION")).toInt(), 1);

    // A second DBSync without new rows empties the list.
    sync();
    EXPECT_TRUE(params().isEmpty());
}

TEST_F(Exports, LanguageComesFromTheParameterWithPortugueseAsFallback)
{
    struct Case {
        QVariant value;
        const char *expected;
    } cases[] = {
        {QStringLiteral("3"), "&Save"},  {QStringLiteral("2"), "&Graba"}, {QStringLiteral("1"), "&Grava"},
        {QStringLiteral("x"), "&Grava"}, {QVariant(), "&Grava"},          {QStringLiteral("9"), "&Grava"},
    };
    for (const Case &c : cases) {
        // The null case inserts no row. The row of the case before was consumed by its own sync,
        // so the module then finds no LANGUAGE parameter at all.
        if (!c.value.isNull())
            handOver(QStringLiteral("*BDE*LANGUAGE"), c.value, 1);
        sync();
        // The Portuguese text is itself the lookup key, so Qt returns it unchanged when no
        // translation is installed.
        EXPECT_EQ(QCoreApplication::translate("TF_DetailGrid2", "&Grava"), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString();
    }
}

// Hidden top-level widgets are still listed by Qt, so visibility is checked as well as the name.
int visibleBankWindows()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_Banco") && w->isVisible())
            ++n;
    return n;
}

// The pair is the clock offset in seconds and whether the list is expected to show.
class ClockCheck : public Exports, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(ClockCheck, ModalBankListComparesTheClocks)
{
    const auto [offsetSeconds, shown] = GetParam();
    sync();
    session->setClockOffset(offsetSeconds);
    bool sawWindow = false;
    // Polled, and closed only when seen on two ticks: the list processes
    // pending messages once while it is being shown, before its modal run.
    QTimer poll;
    // Started before ex_banco because the modal call returns only once the window closes; the
    // ticks arrive inside its event loop. When the list is refused no tick finds a window, and the
    // timer ends with the test.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_Banco") && w->isVisible()) {
                if (!sawWindow) {
                    sawWindow = true;
                    return;
                }
                poll.stop();
                w->close();
            }
    });
    poll.start();
    // main turns batch mode on, and the refusal is looked for on stderr, so no box has to be
    // answered.
    testing::internal::CaptureStderr();
    module->ex_banco(nullptr, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sawWindow, shown);
    // Exactly one of the two happens: the window is seen, or the message is written.
    EXPECT_EQ(err.find("Data/hora do servidor é muito diferente do computador local.") != std::string::npos, !shown);
    EXPECT_EQ(visibleBankWindows(), 0);   // freed in both cases
    QCoreApplication::processEvents();
}

// The limit is three hours either way and still allowed at the limit: 10800 seconds shows the
// list, 10860 refuses it, and the same holds for the negative offsets.
INSTANTIATE_TEST_SUITE_P(Offsets, ClockCheck,
                         ::testing::Values(std::pair{0, true}, std::pair{3 * 3600, true}, std::pair{-3 * 3600, true},
                                           std::pair{3 * 3600 + 60, false}, std::pair{-(3 * 3600 + 60), false}));

// A second call opens another window instead of raising the first, so the count goes from 1 to 2.
// TearDown closes both.
TEST_F(Exports, NonModalBankListReturnsAtOnceAndStaysAlive)
{
    sync();
    module->ex_banco(nullptr, false);
    EXPECT_EQ(visibleBankWindows(), 1);
    module->ex_banco(nullptr, false);
    EXPECT_EQ(visibleBankWindows(), 2);
}

#ifdef SPINE_AFTER_EXIT
// Its own process: after LibExit the exports fail with a message instead of crashing.
class AfterExit : public Exports {};
TEST_F(AfterExit, ExportsFailInsteadOfCrashing)
{
    // The function pointers remain callable because the module is released but not unloaded. The
    // shared instance stays released for the rest of the process, so a test run after this one
    // would find it unusable.
    module->LibExit();
    EXPECT_THROW(module->DBSync(nullptr, session->handle(), nullptr), std::exception);
    EXPECT_THROW(module->ex_banco(nullptr, false), std::exception);
}
#endif

}   // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is built, which picks its platform plug-in then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KUVRA_ROLE_PASSWORD", "TESTROLEPASSWORD0000000000001");
    QApplication app(argc, argv);
    kui::setBatchMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
