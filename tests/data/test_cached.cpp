// Cached updates through an update set, on a real table.

#include "fixture.h"

#include "platform/data/bulk.h"

using namespace kdata;

namespace {

// Fixture with a cached query over the three rows of the base class and an update set that writes
// its changes. Edits stay in the query until applyUpdates runs the statements, and stay pending
// until commitUpdates or cancelUpdates clears them.
class DataCached : public datatest::Db {
protected:
    void SetUp() override
    {
        // The base creates the table and its rows, so it has to run before the query is opened.
        Db::SetUp();
        // The key itself may change, so the row is found by its old value: for 1 changed to 10 the
        // statement sets CODIGO = 10 where CODIGO = 1.
        upd.modifySql =
            QStringList{"UPDATE KUVRA_FIN.DATA_ITEM",
                        "   SET CODIGO = :CODIGO, GRUPO = :GRUPO, NOME = :NOME, VALOR = :VALOR, DATA = :DATA",
                        " WHERE CODIGO = :OLD_CODIGO"};
        // DATA is not in the list, so rows inserted through it have no date.
        upd.insertSql = QStringList{"INSERT INTO KUVRA_FIN.DATA_ITEM (CODIGO, GRUPO, NOME, VALOR)",
                                    "VALUES (:CODIGO, :GRUPO, :NOME, :VALOR)"};
        upd.deleteSql = QStringList{"DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = :OLD_CODIGO"};
        q = itemQuery();
        q->cachedUpdates = true;
        // The query is given a pointer, so a test that alters upd later changes what the next
        // apply runs.
        q->updateObject = &upd;
        q->open();
    }

    // Needs a row already in edit or insert state, and leaves posting to the caller.
    void setRow(int codigo, const QString &nome)
    {
        q->fieldByName(QStringLiteral("CODIGO")).setAsInteger(codigo);
        q->fieldByName(QStringLiteral("NOME")).setAsString(nome);
    }

    // Changes one of each kind: key 1 becomes 10, key 2 goes, key 4 comes.
    void changeAll()
    {
        // Starts from the row the cursor is on and deletes the one after it, so keys 1 and 2 are
        // meant only when the cursor is on the first row, as it is after opening.
        q->edit();
        setRow(10, QStringLiteral("Dez"));
        q->post();
        q->next();
        q->deleteRow();
        q->append();
        setRow(4, QStringLiteral("Quatro"));
        q->post();
    }

    // For row counts other than one. A database error has another type and is not caught here, so
    // it fails the test.
    static void expectUpdateFailed(Query &query)
    {
        try {
            query.applyUpdates();
            FAIL() << "applied";
        } catch (const DataError &e) {
            EXPECT_STREQ(e.what(), "Update failed");
        }
    }

    const QStringList asRead{"1:Um", "2:Dois", "3:Três"};
    // Declared before q, so it is destroyed after the query that points to it.
    UpdateSql upd;
    std::unique_ptr<Query> q;
};

TEST_F(DataCached, ApplyThenClear)
{
    changeAll();
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(tableRows(), asRead);   // nothing written yet
    // The cursor keeps its own order: the changed row stays first and the appended one comes last.
    // The table, read by key below, has 10 at the end.
    EXPECT_EQ(cursorRows(*q), (QStringList{"10:Dez", "3:Três", "4:Quatro"}));

    q->applyUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"3:Três", "4:Quatro", "10:Dez"}));
    EXPECT_EQ(session->scalar(QStringLiteral("SELECT DATA FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 10")).toDateTime(),
              QDateTime(QDate(2024, 1, 31), QTime(0, 0)));   // written back as read
    EXPECT_TRUE(q->updatesPending());   // clearing is a step of its own
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->updateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(cursorRows(*q), (QStringList{"10:Dez", "3:Três", "4:Quatro"}));
    // commitUpdates makes the applied values the old ones. Without that the next modify would look
    // for key 1, which no longer exists.
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).oldValue().toLongLong(), 10);

    // The applied values are the new values as read: a second change finds key 10.
    q->edit();
    setRow(11, QStringLiteral("Onze"));
    // Day comes before month: the text is stored as 5 March 2024.
    q->fieldByName(QStringLiteral("DATA")).setAsString(QStringLiteral("05/03/2024 10:11:12"));
    q->post();
    // Posting does not touch the old value; it follows only after commitUpdates, as checked
    // further down.
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).oldValue().toDateTime(),
              QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"3:Três", "4:Quatro", "11:Onze"}));
    EXPECT_EQ(session->scalar(QStringLiteral("SELECT DATA FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 11")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).oldValue().toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));

    // Nothing pending: nothing runs, not even without an update set.
    q->updateObject = nullptr;
    q->applyUpdates();
    q->commitUpdates();
}

TEST_F(DataCached, CancelRestoresTheRowsAsRead)
{
    q->moveTo(3);
    q->edit();
    setRow(30, QStringLiteral("Trinta"));
    q->post();
    q->edit();   // changed twice: back to the first values read
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Trinta e um"));
    q->post();
    // The cursor is no longer on the first row here, so this changes other rows than the comment
    // at changeAll names. For the test it is enough that many kinds of change are pending.
    changeAll();
    q->insert();
    setRow(7, QStringLiteral("Sete"));
    q->post();
    q->deleteRow();   // an inserted row just goes
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(cursorRows(*q), asRead);
    EXPECT_EQ(q->recordCount(), 3);
    // The row that was changed twice is back in its place at the end, with the name first read.
    q->last();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Três"));
    EXPECT_EQ(q->updateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(tableRows(), asRead);
    q->applyUpdates();   // nothing left to apply
    EXPECT_EQ(tableRows(), asRead);
}

TEST_F(DataCached, ApplyPostsTheRowBeingEdited)
{
    // The row is left in edit on purpose: applyUpdates has to post it before it looks for changes.
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Editado"));
    q->applyUpdates();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    q->commitUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"1:Editado", "2:Dois", "3:Três"}));
}

TEST_F(DataCached, UpdateFailedUnlessExactlyOneRow)
{
    struct Case {
        const char *what;
        const char *modify;   // replaces the modify statement when set
        const char *remove;   // replaces the delete statement when set
        bool edit;   // change row 1 (else delete it)
        const char *before;   // runs on the table first
    };
    const Case cases[] = {
        {"modify, row gone", nullptr, nullptr, true, "DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 1"},
        {"modify, two rows", "UPDATE KUVRA_FIN.DATA_ITEM SET NOME = :NOME WHERE GRUPO = :OLD_GRUPO", nullptr, true,
         nullptr},
        {"delete, row gone", nullptr, nullptr, false, "DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 1"},
        {"delete, two rows", nullptr, "DELETE FROM KUVRA_FIN.DATA_ITEM WHERE GRUPO = :OLD_GRUPO", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same two rows and uses its own query; the one opened by SetUp
        // takes no part.
        session->execute(QStringLiteral("DELETE FROM KUVRA_FIN.DATA_ITEM"));
        addRow(1, 1, QStringLiteral("Um"), 1.5, QVariant());
        addRow(2, 1, QStringLiteral("Dois"), 2, QVariant());
        // Declared before the query that points to it, so it outlives it within the case.
        UpdateSql u;
        u.modifySql = c.modify ? QStringList{QString::fromLatin1(c.modify)} : upd.modifySql;
        u.insertSql = upd.insertSql;
        u.deleteSql = c.remove ? QStringList{QString::fromLatin1(c.remove)} : upd.deleteSql;
        auto query = itemQuery();
        query->cachedUpdates = true;
        query->updateObject = &u;
        query->open();
        if (c.edit) {
            query->edit();
            query->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Mudou"));
            query->post();
        } else {
            query->deleteRow();
        }
        // Runs after the query has read its rows, so the cache still holds a row that the table
        // has lost.
        if (c.before)
            session->execute(QString::fromLatin1(c.before));
        const QStringList tableBefore = tableRows();
        // With two rows hit, the statement has already changed the table when the count is found
        // wrong. The rollback is what restores it.
        db->startTransaction();
        expectUpdateFailed(*query);
        db->rollback();
        EXPECT_EQ(tableRows(), tableBefore);
        EXPECT_TRUE(query->updatesPending());
        // A failed apply leaves the cached rows as changed: two after an edit, one after the
        // delete.
        EXPECT_EQ(query->recordCount(), c.edit ? 2 : 1);
    }
}

TEST_F(DataCached, RolledBackApplyLeavesTheDatabaseAndTheChanges)
{
    changeAll();

    // A good apply whose transaction is rolled back.
    db->startTransaction();
    q->applyUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"3:Três", "4:Quatro", "10:Dez"}));
    // The rollback reaches the database only. The changes remain in the query because
    // commitUpdates was not called, and can be applied again.
    db->rollback();
    EXPECT_EQ(tableRows(), asRead);
    EXPECT_TRUE(q->updatesPending());

    // A failure after earlier statements succeeded: the rollback undoes them.
    addRow(4, 9, QStringLiteral("Ocupado"), QVariant(), QVariant());   // the insert will collide
    const QStringList before = tableRows();
    db->startTransaction();
    // The key collision is reported by the database as DbError, not as the DataError used for a
    // wrong row count.
    EXPECT_THROW(q->applyUpdates(), kdb::DbError);
    db->rollback();
    EXPECT_EQ(tableRows(), before);
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(cursorRows(*q), (QStringList{"10:Dez", "3:Três", "4:Quatro"}));

    // Once the obstacle is gone the same changes apply.
    session->execute(QStringLiteral("DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 4"));
    db->startTransaction();
    q->applyUpdates();
    db->commit();
    // Cleared only after the database commit. In the other order, a commit that failed would leave
    // neither stored rows nor pending changes.
    q->commitUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"3:Três", "4:Quatro", "10:Dez"}));
}

TEST_F(DataCached, RollbackKeepsAHalfReadCursorReadable)
{
    // Adds keys 10 to 199, which is 190 rows; with the three of the fixture the count below is
    // 193.
    for (int i = 10; i < 200; ++i)
        addRow(i, 5, QStringLiteral("Linha"), i, QVariant());
    auto big = itemQuery();
    big->open();
    // The transaction begins and is rolled back between opening the query and reading it to the
    // end, on the same session.
    db->startTransaction();
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.DATA_ITEM SET NOME = 'x' WHERE CODIGO = 1"));
    db->rollback();
    int n = 0;
    for (big->first(); !big->eof(); big->next())
        ++n;
    EXPECT_EQ(n, 193);
}

TEST_F(DataCached, OldValuesBindForEveryColumn)
{
    // An update set that refers to old values of columns other than the key.
    upd.modifySql =
        QStringList{"UPDATE KUVRA_FIN.DATA_ITEM SET NOME = :NOME WHERE CODIGO = :OLD_CODIGO AND NOME = :OLD_NOME",
                    "   AND GRUPO = :old_grupo"};
    // Name and group both change, yet the condition must be bound with "Um" and 1 as read. The
    // parameter in lower case shows that its name is matched without regard to case.
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Primeiro"));
    q->fieldByName(QStringLiteral("GRUPO")).setAsInteger(8);
    q->post();
    q->applyUpdates();
    q->commitUpdates();
    EXPECT_EQ(tableRows().first(), QStringLiteral("1:Primeiro"));

    // No column is called NADA, and the error names the whole parameter, prefix included.
    upd.modifySql = QStringList{"UPDATE KUVRA_FIN.DATA_ITEM SET NOME = :NOME WHERE CODIGO = :OLD_NADA"};
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Outro"));
    q->post();
    try {
        q->applyUpdates();
        FAIL();
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(), "Field 'OLD_NADA' not found");
    }
}

// Rows too many to cache go straight through the insert statement, bound as an
// appended row would be (values converted to the field's type, old values null),
// and leave the cursor and its cache as they were.
TEST_F(DataCached, InsertRowsBypassTheCache)
{
    // VALOR is bound from the old value, so the 9.5 set below must not arrive: the column is null
    // for key 7.
    upd.insertSql = QStringList{"INSERT INTO KUVRA_FIN.DATA_ITEM (CODIGO, GRUPO, NOME, VALOR)",
                                "VALUES (:CODIGO, :GRUPO, :NOME, :OLD_VALOR)"};
    // The callback fills a vector by field position, so the positions are looked up by name first.
    const int codigo = q->fieldByName(QStringLiteral("CODIGO")).index();
    const int nome = q->fieldByName(QStringLiteral("NOME")).index();
    const int valor = q->fieldByName(QStringLiteral("VALOR")).index();
    // Keys are given as text, the second with blanks around it; " 8 " must arrive as the number 8.
    const std::vector<std::pair<QString, QString>> rows = {{"7", "Sete"}, {" 8 ", "Oito"}};
    size_t next = 0;
    // The callback fills one row per call and returns false when there are no more; the result is
    // the number of rows inserted.
    const qint64 n = kdata::insertRows(*q, [&](std::vector<QVariant> &v) {
        if (next == rows.size())
            return false;
        v[size_t(codigo)] = rows[next].first;
        v[size_t(nome)] = rows[next].second;
        v[size_t(valor)] = 9.5;
        ++next;
        return true;
    });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(tableRows(), (QStringList{"1:Um", "2:Dois", "3:Três", "7:Sete", "8:Oito"}));
    EXPECT_TRUE(session->scalar(QStringLiteral("SELECT VALOR FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 7")).isNull());
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(cursorRows(*q), asRead);

    // A failing row stops the run there; what came before is the caller's to undo.
    session->begin();
    next = 0;
    // The second row uses key 1, which exists, so it collides after key 9 has gone in.
    const std::vector<std::pair<QString, QString>> again = {{"9", "Nove"}, {"1", "Outro um"}, {"10", "Dez"}};
    EXPECT_THROW(kdata::insertRows(*q,
                                   [&](std::vector<QVariant> &v) {
                                       if (next == again.size())
                                           return false;
                                       v[size_t(codigo)] = again[next].first;
                                       v[size_t(nome)] = again[next].second;
                                       ++next;
                                       return true;
                                   }),
                 kdb::DbError);
    // The callback ran for the first two rows and was not asked for the third. Key 9 is removed by
    // the rollback below.
    EXPECT_EQ(next, 2u);
    session->rollback();
    EXPECT_EQ(tableRows(), (QStringList{"1:Um", "2:Dois", "3:Três", "7:Sete", "8:Oito"}));

    upd.insertSql = QStringList{"INSERT INTO KUVRA_FIN.DATA_ITEM (CODIGO) VALUES (:NADA)"};
    try {
        // The callback offers no row and the error still comes, so parameter names are resolved
        // before any row is inserted.
        kdata::insertRows(*q, [](std::vector<QVariant> &) { return false; });
        FAIL();
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(), "Field 'NADA' not found");
    }
}

}   // namespace
