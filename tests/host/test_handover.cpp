// Two hosts on one database folder: each leaves its hand-over rows, and the
// plug-in loaded by one of them takes only that host's rows.

#include "iface/exports.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "suite/host_db.h"
#include "tests/support/test_backend.h"

#include <QApplication>
#include <QDateTime>
#include <QSysInfo>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

struct Host {
    Host(const QString &folder, const QString &alias, const QString &user) : session(kdbtest::openAt(folder))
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
    auto st = s.prepare(QStringLiteral(
        "SELECT NAME, C_VALUE FROM KUVRA.KUVRA_SESSION WHERE NAME LIKE '*BDE*%' ORDER BY SESSION_ID, N_VALUE"));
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

// Rows of hosts killed before their library took them are removed when a host
// starts; a living host's rows stay, on this machine or another.
TEST(HandOver, StaleRowsOfDeadHostsAreRemovedAtStart)
{
    const QString at = kdbtest::newLocation();
    Host a(at, QStringLiteral("Host_A"), QStringLiteral("ANA"));
    suite::writeHandOverRows(a.db, suite::handOverParameters(a.opt));
    kdb::Session &s = *a.session;
    const QString here = QSysInfo::machineHostName();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Left {
        qlonglong id;
        QVariant mark, since;
        bool stays;
    };
    const Left left[] = {
        {42, here + " 999999999 1", now, false},   // this machine, no such process
        {43, QVariant(), QVariant(), false},   // no mark at all
        {44, "outra-maquina 123 456", now - 3 * 24 * 3600, false},
        {45, "outra-maquina 123 456", now - 60, true},   // may still be starting
    };
    for (const Left &l : left) {
        if (!l.mark.isNull())
            s.execute("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) VALUES (:ID, "
                      "'*KUVRA*HOST', :M, :N)",
                      {{"ID", l.id}, {"M", l.mark}, {"N", l.since}});
        s.execute("INSERT INTO KUVRA.KUVRA_SESSION (SESSION_ID, NAME, C_VALUE, N_VALUE) VALUES (:ID, '*BDE*USER NAME', "
                  "'X', 1)",
                  {{"ID", l.id}});
    }
    Host b(at, QStringLiteral("Host_B"), QStringLiteral("BETO"));
    suite::removeStaleHandOverRows(b.db);
    for (const Left &l : left)
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE SESSION_ID = :ID", {{"ID", l.id}}).toInt()
                      > 0,
                  l.stays)
            << l.id;
    // the living host (this process) keeps its rows
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE SESSION_ID = :ID AND NAME LIKE '*BDE*%'",
                       {{"ID", s.sessionId()}})
                  .toInt(),
              7);
}

}   // namespace
