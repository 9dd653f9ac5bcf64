// Two hosts on one database folder: each leaves its hand-over rows, and the
// plug-in loaded by one of them takes only that host's rows.

#include "iface/exports.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "suite/host_db.h"
#include "tests/support/test_backend.h"

#include <QApplication>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct Host {
    Host(const QString &folder, const QString &alias, const QString &user)
        : session(kdbtest::openAt(folder))
    {
        db.setDatabaseName(alias);
        db.attach(session->handle());
        opt.dbDir = folder;
        opt.user = user;
    }
    ~Host() { db.detach(); }
    std::unique_ptr<kdb::Session> session;
    kdata::Database db;
    suite::HostOptions opt;
};

QStringList rows(kdb::Session &s)
{
    QStringList out;
    auto st = s.prepare(QStringLiteral("SELECT NAME, C_VALUE FROM KUVRA.KUVRA_SESSION ORDER BY SESSION_ID, N_VALUE"));
    while (st->step())
        out << st->value(0).toString() + u'=' + st->value(1).toString();
    return out;
}

TEST(HandOver, EachHostsLibraryTakesOnlyItsOwnRows)
{
    const QString at = kdbtest::newLocation();
    Host a(at, QStringLiteral("Host_A"), QStringLiteral("ANA"));
    Host b(at, QStringLiteral("Host_B"), QStringLiteral("BETO"));
    EXPECT_NE(a.session->sessionId(), b.session->sessionId());

    // Host A leaves its rows and dies before DBSync; host B starts on the same folder.
    suite::writeHandOverRows(a.db, suite::handOverParameters(a.opt));
    const QStringList rowsOfA = rows(*a.session);
    ASSERT_EQ(rowsOfA.size(), 7);
    b.opt.language = 2;
    suite::writeHandOverRows(b.db, suite::handOverParameters(b.opt));
    ASSERT_EQ(rows(*b.session).size(), 14);

    void *module = dlopen(KUVRA_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto DBSync = reinterpret_cast<DBSyncFn>(dlsym(module, "DBSync"));
    auto LibExit = reinterpret_cast<LibExitFn>(dlsym(module, "LibExit"));
    ASSERT_TRUE(DBSync && LibExit);

    DBSync(nullptr, b.session->handle(), nullptr);
    const QStringList params = kdata::Database::findByAlias(QStringLiteral("Data_Base"))->params();
    EXPECT_EQ(params, suite::handOverParameters(b.opt));
    EXPECT_EQ(rows(*b.session), rowsOfA);   // A's rows neither read nor deleted

    // The library of a host that left nothing finds nothing, even with A's rows there.
    Host c(at, QStringLiteral("Host_C"), QStringLiteral("CAIO"));
    DBSync(nullptr, c.session->handle(), nullptr);
    EXPECT_TRUE(kdata::Database::findByAlias(QStringLiteral("Data_Base"))->params().isEmpty());
    EXPECT_EQ(rows(*c.session), rowsOfA);

    LibExit();
    dlclose(module);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
