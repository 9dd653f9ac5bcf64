#pragma once
// A memory session with "Data_Base" attached and a table of our own, plus helpers
// for windows driven offscreen.

#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/memory_db.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

class Db : public ::testing::Test, public testsupport::MemoryDb {
protected:
    void SetUp() override
    {
        open();
        ddl("CREATE TABLE KUVRA_FIN.UI_ITEM (CODIGO NUMBER(6) PRIMARY KEY, TIPO VARCHAR2(20), NOME VARCHAR2(40), "
            "FLAG NUMBER(1), QTD NUMBER(5), OBS VARCHAR2(2000))");
    }
    void TearDown() override { close(); }

    void addRow(int codigo, const QString &tipo, const QString &nome, int flag = 0, const QVariant &qtd = QVariant(),
                const QString &obs = QString())
    {
        session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.UI_ITEM (CODIGO, TIPO, NOME, FLAG, QTD, OBS) "
                                        "VALUES (:c, :t, :n, :f, :q, :o)"),
                         {{QStringLiteral("c"), codigo},
                          {QStringLiteral("t"), tipo},
                          {QStringLiteral("n"), nome},
                          {QStringLiteral("f"), flag},
                          {QStringLiteral("q"), qtd},
                          {QStringLiteral("o"), obs}});
    }

    // n rows at once, CODIGO 1..n, NOME "Nome <i>".
    void addMany(int n)
    {
        ddl("BEGIN");
        for (int i = 1; i <= n; ++i)
            addRow(i, i % 2 ? QStringLiteral("Impar") : QStringLiteral("Par"), QStringLiteral("Nome %1").arg(i), i % 2,
                   i);
        ddl("COMMIT");
    }

    std::unique_ptr<kdata::Query> itemQuery()
    {
        auto q = std::make_unique<kdata::Query>();
        q->setSql(QStringLiteral("SELECT CODIGO, TIPO, NOME, FLAG, QTD, OBS FROM KUVRA_FIN.UI_ITEM ORDER BY CODIGO"));
        return q;
    }
};

// Shows a window and makes it the active one, as a user's click would.
inline void showActive(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowActive(w);
}

}   // namespace uitest
