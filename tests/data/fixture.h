#pragma once
// A memory session with a connection "Data_Base" attached to it and a small
// table of our own: CODIGO (key), GRUPO, NOME, VALOR, DATA, FOTO.

#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/memory_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace datatest {

class Db : public ::testing::Test, public testsupport::MemoryDb {
protected:
    void SetUp() override
    {
        open();
        ddl("CREATE TABLE KUVRA_FIN.DATA_ITEM (CODIGO NUMBER(5) PRIMARY KEY, GRUPO NUMBER(3), NOME VARCHAR2(40), "
            "VALOR NUMBER(12,2), DATA DATE, FOTO BLOB)");
        addRow(1, 1, QStringLiteral("Um"), 1.5, QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
        addRow(2, 1, QStringLiteral("Dois"), 1234, QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)));
        addRow(3, 2, QStringLiteral("Três"), QVariant(), QVariant());
    }
    void TearDown() override { close(); }

    void addRow(int codigo, int grupo, const QString &nome, const QVariant &valor, const QVariant &data)
    {
        session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.DATA_ITEM (CODIGO, GRUPO, NOME, VALOR, DATA) "
                                        "VALUES (:c, :g, :n, :v, :d)"),
                         {{QStringLiteral("c"), codigo},
                          {QStringLiteral("g"), grupo},
                          {QStringLiteral("n"), nome},
                          {QStringLiteral("v"), valor},
                          {QStringLiteral("d"), data}});
    }

    // "codigo:nome" of every row in the table, by key.
    QStringList tableRows()
    {
        QStringList out;
        auto st = session->prepare(QStringLiteral("SELECT CODIGO, NOME FROM KUVRA_FIN.DATA_ITEM ORDER BY CODIGO"));
        while (st->step())
            out << QStringLiteral("%1:%2").arg(st->value(0).toLongLong()).arg(st->value(1).toString());
        return out;
    }

    // "codigo:nome" of every row of the cursor, in cursor order; leaves it on the first row.
    static QStringList cursorRows(kdata::Query &q)
    {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << QStringLiteral("%1:%2")
                       .arg(q.fieldByName(QStringLiteral("codigo")).asInteger())
                       .arg(q.fieldByName(QStringLiteral("NOME")).asString());
        q.first();
        return out;
    }

    std::unique_ptr<kdata::Query> itemQuery(const QString &order = QStringLiteral("CODIGO"))
    {
        auto q = std::make_unique<kdata::Query>();
        q->setSql(QStringLiteral("SELECT CODIGO, GRUPO, NOME, VALOR, DATA, FOTO FROM KUVRA_FIN.DATA_ITEM ORDER BY ")
                  + order);
        return q;
    }
};

}   // namespace datatest
