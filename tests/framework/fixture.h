#pragma once
// The framework's windows on the real embedded database: a memory session with
// the data module's connection "Data_Base" attached, a small table of our own
// (CODIGO key, NOME not null, NASCIMENTO, VALOR) read by a cached-updates query
// with its update set, and a driver for modal windows and message boxes.

#include "data/U_Datamodule_Library.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/guard.h"
#include "tests/support/memory_db.h"
#include "tests/support/when_modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace fwtest {

using testsupport::driverGeneration;
using testsupport::whenModal;

// With FW_RENDER_DIR set, saves a picture of the window there (to look at it).
inline void render(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("FW_RENDER_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// Answers the next message box by clicking `button`; stores its text and title.
struct BoxSeen {
    QString text, title;
    int count = 0;
};
inline std::shared_ptr<bool> answerBox(QMessageBox::StandardButton button, std::shared_ptr<BoxSeen> seen = nullptr)
{
    return whenModal<QMessageBox>([button, seen](QMessageBox *box) {
        if (seen) {
            seen->text = box->text();
            seen->title = box->windowTitle();
            ++seen->count;
        }
        QAbstractButton *b = box->button(button);
        if (!b) {
            ADD_FAILURE() << "message box without the button; text: " << box->text().toStdString();
            box->reject();
            return;
        }
        QTest::mouseClick(b, Qt::LeftButton);
    });
}

class Db : public ::testing::Test, public testsupport::MemoryDb {
protected:
    void SetUp() override
    {
        dm = std::make_unique<kuvra::TDataModule_Library>();
        kuvra::DataModule_Library = dm.get();
        openFor(*dm->Database1);
        session->setUserName(QStringLiteral("FW_TESTE"));
        ddl("CREATE TABLE KUVRA_FIN.FW_ITEM (CODIGO NUMBER(5) PRIMARY KEY, NOME VARCHAR2(40) NOT NULL, "
            "NASCIMENTO DATE, VALOR NUMBER(12,2))");
        addRow(1, QStringLiteral("Ana"));
        addRow(2, QStringLiteral("Bruno"));
        addRow(3, QStringLiteral("O'Brien"));
        failures.clear();
        kui::setExceptionHandler(
            [this](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        ++driverGeneration();
        kui::setExceptionHandler(nullptr);
        kuvra::DataModule_Library = nullptr;
        dm.reset();
        close();
    }

    void addRow(int codigo, const QString &nome)
    {
        session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.FW_ITEM (CODIGO, NOME) VALUES (:c, :n)"),
                         {{QStringLiteral("c"), codigo}, {QStringLiteral("n"), nome}});
    }

    // "codigo:nome" of every row of the table, by key.
    QStringList tableRows()
    {
        QStringList out;
        auto st = session->prepare(QStringLiteral("SELECT CODIGO, NOME FROM KUVRA_FIN.FW_ITEM ORDER BY CODIGO"));
        while (st->step())
            out << QStringLiteral("%1:%2").arg(st->value(0).toLongLong()).arg(st->value(1).toString());
        return out;
    }

    // The list query in cached-updates mode with its update set.
    std::unique_ptr<kdata::Query> itemQuery(QObject *owner = nullptr)
    {
        auto q = std::make_unique<kdata::Query>(owner);
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->setSql(QStringLiteral("SELECT CODIGO, NOME, NASCIMENTO, VALOR FROM KUVRA_FIN.FW_ITEM ORDER BY CODIGO"));
        q->cachedUpdates = true;
        upd = std::make_unique<kdata::UpdateSql>();
        upd->modifySql = {QStringLiteral("UPDATE KUVRA_FIN.FW_ITEM SET CODIGO = :CODIGO, NOME = :NOME, "
                                         "NASCIMENTO = :NASCIMENTO, VALOR = :VALOR WHERE CODIGO = :OLD_CODIGO")};
        upd->insertSql = {QStringLiteral("INSERT INTO KUVRA_FIN.FW_ITEM (CODIGO, NOME, NASCIMENTO, VALOR) "
                                         "VALUES (:CODIGO, :NOME, :NASCIMENTO, :VALOR)")};
        upd->deleteSql = {QStringLiteral("DELETE FROM KUVRA_FIN.FW_ITEM WHERE CODIGO = :OLD_CODIGO")};
        q->updateObject = upd.get();
        return q;
    }

    void setRights(bool noInsert, bool noUpdate, bool noDelete)
    {
        session->setRights(session->userName(), noInsert, noUpdate, noDelete);
    }

    std::unique_ptr<kuvra::TDataModule_Library> dm;
    std::unique_ptr<kdata::UpdateSql> upd;
    QStringList failures;   // what reached the exception handler
};

}   // namespace fwtest
