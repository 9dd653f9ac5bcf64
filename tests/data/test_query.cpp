// The cursor, fields, states, events, bookmarks and data sources.

#include "fixture.h"

#include "platform/data/bulk.h"

using namespace kdata;

namespace {

using DataQuery = datatest::Db;

TEST_F(DataQuery, CursorWalk)
{
    auto q = itemQuery();
    EXPECT_FALSE(q->active());
    EXPECT_TRUE(q->isEmpty());
    q->open();
    // Right after opening, the cursor is on row 1 and bof() is already true. Row numbers count
    // from 1.
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(q->recNo(), 1);
    q->next();
    q->next();
    EXPECT_EQ(q->recNo(), 3);
    // Reaching the last row does not set eof(); the next() that finds no further row does. A loop
    // that runs until eof() relies on this, or it would skip the last row.
    EXPECT_FALSE(q->eof());
    q->next();   // past the last row: stays on it
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 3);
    // The cursor was still on row 3 although eof() was true, so one step back gives row 2 and
    // clears the flag.
    q->prior();
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_FALSE(q->eof());
    q->first();
    // The same rule at the front: the step back finds no row, so the cursor stays on row 1 with
    // bof() set.
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 1);
    q->last();
    // last() sets eof() at once, unlike arriving on the same row with next(), where the flag was
    // still clear.
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 3);
    q->moveTo(2);
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 2);
    // Positions run from 1 to the row count. One beyond the end is an error and is not cut down to
    // the last row.
    EXPECT_THROW(q->moveTo(4), DataError);
    EXPECT_EQ(q->recordCount(), 3);

    auto empty = itemQuery();
    // The false condition has to go in front of ORDER BY to keep the statement valid. It gives a
    // result with columns but no rows.
    empty->setSql(empty->sqlText().replace(QStringLiteral("ORDER BY"), QStringLiteral("WHERE 1 = 0 ORDER BY")));
    empty->open();
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(empty->bof());
    EXPECT_TRUE(empty->eof());
    // Zero stands for "no row", which cannot clash with a real position because those start at 1.
    // bof() and eof() are both true at the same time.
    EXPECT_EQ(empty->recNo(), 0);
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_TRUE(empty->fieldByName(QStringLiteral("NOME")).isNull());
    EXPECT_EQ(empty->fieldCount(), 6);   // fields exist without rows
}

TEST_F(DataQuery, FieldsTypesAndTextForms)
{
    auto q = itemQuery();
    q->open();
    EXPECT_EQ(q->fieldNames(), (QStringList{"CODIGO", "GRUPO", "NOME", "VALOR", "DATA", "FOTO"}));
    EXPECT_EQ(q->fieldByName(QStringLiteral("nome")).dataType(), FieldType::String);
    EXPECT_EQ(q->fieldByName(QStringLiteral("Data")).dataType(), FieldType::DateTime);
    EXPECT_TRUE(q->fieldByName(QStringLiteral("FOTO")).isBlob());
    // Either numeric type is accepted for this whole-number column, so the test does not tie the
    // code to one of them.
    const FieldType codigo = q->field(0).dataType();
    EXPECT_TRUE(codigo == FieldType::Integer || codigo == FieldType::Float);
    EXPECT_EQ(q->field(2).fieldName(), QStringLiteral("NOME"));
    EXPECT_EQ(q->field(2).index(), 2);
    try {
        q->fieldByName(QStringLiteral("NAO_HA"));
        FAIL();
    } catch (const DataError &e) {
        // The message repeats the name as the caller asked for it, and the test compares the whole
        // text, so a change of wording shows up here.
        EXPECT_STREQ(e.what(), "Field 'NAO_HA' not found");
    }

    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asString(), QStringLiteral("1"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asString(), QStringLiteral("1.5"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asFloat(), 1.5);
    // This date lies at midnight, so no time is shown. The second row has a time and gets the long
    // form.
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).asString(), QStringLiteral("31/01/2024"));
    q->next();
    EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asString(), QStringLiteral("1234"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).asString(), QStringLiteral("29/02/2024 13:05:09"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)));
    q->next();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Três"));
    EXPECT_TRUE(q->fieldByName(QStringLiteral("VALOR")).isNull());
    EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asString(), QString());
    // A null reads as 0 or as the empty text, depending on the accessor. isNull() is what tells it
    // from a stored zero.
    EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asFloat(), 0);
    EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).asString(), QString());
}

TEST_F(DataQuery, SetAsStringConvertsToTheFieldType)
{
    auto q = itemQuery();
    // Without an update set, cached updates are what makes this query editable; otherwise edit()
    // below would be refused as read-only.
    q->cachedUpdates = true;
    q->open();
    q->edit();
    // The references are taken once and used through all the changes and the cancel, because a
    // field object belongs to the query and shows whatever row is current.
    Field &valor = q->fieldByName(QStringLiteral("VALOR"));
    Field &data = q->fieldByName(QStringLiteral("DATA"));
    Field &grupo = q->fieldByName(QStringLiteral("GRUPO"));
    valor.setAsString(QStringLiteral("12.75"));
    EXPECT_EQ(valor.asFloat(), 12.75);
    grupo.setAsString(QStringLiteral("42"));
    EXPECT_EQ(grupo.asInteger(), 42);
    data.setAsString(QStringLiteral("05/03/2024"));
    EXPECT_EQ(data.asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    data.setAsString(QStringLiteral("05/03/2024 10:11:12"));
    EXPECT_EQ(data.asString(), QStringLiteral("05/03/2024 10:11:12"));
    valor.setAsString(QString());
    // Clearing the text of a number field makes it null, not zero.
    EXPECT_TRUE(valor.isNull());
    try {
        grupo.setAsString(QStringLiteral("abc"));
        FAIL();
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_THROW(valor.setAsString(QStringLiteral("1,2,3")), DataError);
    // A day that the month does not have is refused. It does not roll over into March.
    EXPECT_THROW(data.setAsString(QStringLiteral("31/02/2024")), DataError);
    // The conversion must come before the store: after the refused "abc" the field still holds 42.
    EXPECT_EQ(grupo.asInteger(), 42);   // a refused text changes nothing
    q->cancel();
    // Fields take values just in edit or insert state. The cancel went back to browsing, so even a
    // valid text is refused.
    EXPECT_THROW(grupo.setAsString(QStringLiteral("1")), DataError);   // browse state
}

// What the row-changed test of the screens reads: the value, the value as read, the
// large-object mark and the query's state.
TEST_F(DataQuery, ModifiedAndOldValues)
{
    auto q = itemQuery();
    q->cachedUpdates = true;
    q->afterInsert = [](Query &qq) { qq.fieldByName(QStringLiteral("GRUPO")).setAsInteger(5); };
    q->open();
    Field &nome = q->fieldByName(QStringLiteral("NOME"));
    Field &foto = q->fieldByName(QStringLiteral("FOTO"));
    Field &valor = q->fieldByName(QStringLiteral("VALOR"));

    q->edit();
    // Entering edit state does not count as a change; a field has to be set first.
    EXPECT_FALSE(q->modifiedRow());
    nome.setAsString(QStringLiteral("Outro"));
    // The old value stays at what was read, however often the field is set. That makes it possible
    // to see that a text was typed back to where it began.
    EXPECT_EQ(nome.oldValue().toString(), QStringLiteral("Um"));
    nome.setAsString(QStringLiteral("Um"));
    EXPECT_EQ(nome.asString(), nome.oldValue().toString());   // changed back: same text
    // For the large object a mark is checked instead of a comparison of contents. Setting the
    // field raises the mark, and cancel() clears it.
    EXPECT_FALSE(foto.modified());
    foto.setValue(QByteArray("\x01\x02", 2));
    EXPECT_TRUE(foto.modified());
    q->cancel();
    EXPECT_FALSE(foto.modified());
    EXPECT_EQ(nome.asString(), QStringLiteral("Um"));

    // A null field set to the empty text stays null.
    q->last();
    // The last row has no VALOR, which is what the null case needs. Both the value and the old
    // value must stay null, or the row would look changed after an empty input field was stored.
    q->edit();
    valor.setAsString(QString());
    EXPECT_TRUE(valor.isNull());
    EXPECT_TRUE(valor.oldValue().isNull());
    q->cancel();

    // Posted but not applied: the old value is still the one read, the mark stays.
    q->first();
    q->edit();
    nome.setAsString(QStringLiteral("Novo nome"));
    foto.setValue(QByteArray("img"));
    q->post();
    EXPECT_EQ(q->updateStatus(), UpdateStatus::Modified);
    EXPECT_EQ(nome.oldValue().toString(), QStringLiteral("Um"));
    EXPECT_TRUE(foto.modified());
    // The two marks end at different times. modifiedRow() covers the edit under way and is false
    // after the post, while foto.modified() stays true as long as the change waits to be applied.
    EXPECT_FALSE(q->modifiedRow());

    // The after-insert event sets defaults in insert state.
    q->insert();
    EXPECT_EQ(q->state(), DataSetState::Insert);
    EXPECT_EQ(q->fieldByName(QStringLiteral("GRUPO")).asInteger(), 5);
    // The row counts as modified before the user has entered anything, with the default of the
    // event already in it.
    EXPECT_TRUE(q->modifiedRow());
    // The reference taken on an earlier row now shows the inserted one, where NOME has no value
    // yet.
    EXPECT_TRUE(nome.isNull());
    // An inserted row was not read from the table, so its old value is null even where the event
    // has set 5.
    EXPECT_TRUE(q->fieldByName(QStringLiteral("GRUPO")).oldValue().isNull());
    q->cancel();
    // Cancelling an insert removes the row again, which brings the count back to three.
    EXPECT_EQ(q->recordCount(), 3);
}

TEST_F(DataQuery, EventsAndTheSilentAbort)
{
    auto q = itemQuery();
    q->cachedUpdates = true;
    QStringList log;
    // Builds a handler that adds the given event name to the shared log. The name is copied into
    // the handler, because the parameter is gone once this call returns; the log is taken by
    // reference so that all handlers write to one list.
    auto note = [&log](const char *what) { return [&log, what](Query &) { log << QString::fromLatin1(what); }; };
    q->beforeOpen = note("beforeOpen");
    q->afterOpen = note("afterOpen");
    q->beforeEdit = note("beforeEdit");
    q->afterEdit = note("afterEdit");
    q->beforePost = note("beforePost");
    q->afterPost = note("afterPost");
    q->beforeScroll = note("beforeScroll");
    q->afterScroll = note("afterScroll");
    q->beforeDelete = note("beforeDelete");
    q->afterDelete = note("afterDelete");
    q->beforeClose = note("beforeClose");
    q->afterClose = note("afterClose");
    q->open();
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("X"));
    q->next();   // leaving the row posts it
    q->deleteRow();
    q->close();
    // The post is finished, with both of its events, before the scroll begins. Neither opening nor
    // deleting a row logs a scroll, and each event appears once.
    EXPECT_EQ(log,
              (QStringList{"beforeOpen", "afterOpen", "beforeEdit", "afterEdit", "beforePost", "afterPost",
                           "beforeScroll", "afterScroll", "beforeDelete", "afterDelete", "beforeClose", "afterClose"}));

    // An abort before posting keeps the row in edit state with its changes.
    q->beforePost = [](Query &) { throw Abort(); };
    // Opens afresh after the round above, which left an edit and a delete unapplied at the close.
    q->open();
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Y"));
    // The abort comes out of post() to the caller, so calling code has to expect it even though it
    // is no error for the user.
    EXPECT_THROW(q->post(), Abort);
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Y"));
    // The aborted post has put nothing in the cache, and the changes of the first round did not
    // survive the close.
    EXPECT_FALSE(q->updatesPending());
}

TEST_F(DataQuery, RequiredFieldsAndReadOnlyQueries)
{
    auto q = itemQuery();
    q->cachedUpdates = true;
    q->open();
    q->fieldByName(QStringLiteral("NOME")).required = true;
    // The label replaces the column name in the message: the text below says 'Nome' and not
    // 'NOME'.
    q->fieldByName(QStringLiteral("NOME")).displayLabel = QStringLiteral("Nome");
    q->append();
    try {
        q->post();
        FAIL();
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(), "Field 'Nome' must have a value");
    }
    // A refused post keeps the new row open, so the missing value can be filled in and the post
    // repeated.
    EXPECT_EQ(q->state(), DataSetState::Insert);
    q->cancel();

    // Without cached updates and without an update set there is no way to write.
    auto live = itemQuery();
    live->open();
    try {
        // Refused when the edit begins and not at the post, so no input is lost on a query that
        // could not write it.
        live->edit();
        FAIL();
    } catch (const DataError &e) {
        EXPECT_STREQ(e.what(), "Query is read-only");
    }
    EXPECT_THROW(live->deleteRow(), DataError);
    // The flag outranks cached updates: the same query accepted append() a moment ago.
    q->readOnly = true;
    EXPECT_THROW(q->edit(), DataError);
}

TEST_F(DataQuery, LiveModeWritesThroughTheUpdateSet)
{
    UpdateSql upd;
    // The lines form one statement. :CODIGO binds the current value and :OLD_CODIGO the one as
    // read, so the row can still be found when its key is what changes: here it sets 11 where the
    // code is 1.
    upd.modifySql =
        QStringList{"UPDATE KUVRA_FIN.DATA_ITEM SET CODIGO = :CODIGO, NOME = :NOME", " WHERE CODIGO = :OLD_CODIGO"};
    upd.insertSql = QStringList{"INSERT INTO KUVRA_FIN.DATA_ITEM (CODIGO, NOME) VALUES (:CODIGO, :NOME)"};
    upd.deleteSql = QStringList{"DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = :OLD_CODIGO"};
    auto q = itemQuery();
    // The query holds a plain pointer. The update set is declared first, so it is destroyed after
    // the query.
    q->updateObject = &upd;
    q->open();
    q->edit();
    q->fieldByName(QStringLiteral("CODIGO")).setAsInteger(11);
    q->post();
    // The post has written straight to the table; there is no separate apply step, and nothing is
    // left pending.
    EXPECT_EQ(tableRows(), (QStringList{"2:Dois", "3:Três", "11:Um"}));
    EXPECT_FALSE(q->updatesPending());
    // After a live post the written value becomes the old one. The delete below depends on that:
    // it looks for code 11, and with the old value still at 1 it would match no row.
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).oldValue().toLongLong(), 11);
    q->append();
    q->fieldByName(QStringLiteral("CODIGO")).setAsInteger(12);
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Doze"));
    q->post();
    q->first();
    // The first row of the cursor is still the one changed from 1 to 11, because a post does not
    // sort the rows again. Removing it leaves 2, 3 and the appended 12.
    q->deleteRow();
    EXPECT_EQ(tableRows(), (QStringList{"2:Dois", "3:Três", "12:Doze"}));
    EXPECT_EQ(cursorRows(*q), (QStringList{"2:Dois", "3:Três", "12:Doze"}));
}

TEST_F(DataQuery, ViewAndOuterJoin)
{
    ddl("CREATE TABLE KUVRA_FIN.DATA_GRUPO (GRUPO NUMBER(3) PRIMARY KEY, DESCRICAO VARCHAR2(20))");
    // Group 1 alone gets a description. Group 2 is left without one so that the outer join has a
    // row to fill with null.
    session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.DATA_GRUPO (GRUPO, DESCRICAO) VALUES (1, 'Primeiro')"));
    ddl("CREATE VIEW KUVRA_FIN.V_DATA_ITEM AS SELECT CODIGO, NOME, VALOR * 2 DOBRO FROM DATA_ITEM");

    Query v;
    v.setSql(QStringLiteral("SELECT * FROM KUVRA_FIN.V_DATA_ITEM WHERE CODIGO <= :ate ORDER BY CODIGO"));
    v.paramByName(QStringLiteral("ate")).setAsInteger(2);
    v.open();
    EXPECT_EQ(v.fieldNames(), (QStringList{"CODIGO", "NOME", "DOBRO"}));
    // The view doubles VALOR: 1.5 * 2 is 3, written without a decimal part.
    EXPECT_EQ(v.fieldByName(QStringLiteral("DOBRO")).asString(), QStringLiteral("3"));
    EXPECT_EQ(v.recordCount(), 2);

    Query j;
    // The (+) marks the side that may be missing, so items whose group has no row in DATA_GRUPO
    // are kept. Without it Três would drop out of the result.
    j.setSql(QStringList{"SELECT I.CODIGO, I.NOME, G.DESCRICAO", "  FROM KUVRA_FIN.DATA_ITEM I, KUVRA_FIN.DATA_GRUPO G",
                         " WHERE G.GRUPO(+) = I.GRUPO", " ORDER BY I.CODIGO"});
    j.open();
    QStringList seen;
    for (; !j.eof(); j.next())
        seen << j.fieldByName(QStringLiteral("NOME")).asString() + u'='
                + j.fieldByName(QStringLiteral("descricao")).asString();
    EXPECT_EQ(seen, (QStringList{"Um=Primeiro", "Dois=Primeiro", "Três="}));
    j.last();
    // The text "Três=" above cannot tell a null from an empty description, so the null is checked
    // separately.
    EXPECT_TRUE(j.fieldByName(QStringLiteral("DESCRICAO")).isNull());
}

TEST_F(DataQuery, TwoCursorsOnTheSameStatement)
{
    auto a = itemQuery();
    auto b = itemQuery();
    a->open();
    b->open();
    // The moves are interleaved on purpose. Both queries run the same text, and if they shared one
    // result, the steps of one would move the other: each makes two steps and must stand on its
    // own row 3.
    a->next();
    b->next();
    b->next();
    a->next();
    EXPECT_EQ(a->fieldByName(QStringLiteral("CODIGO")).asInteger(), 3);
    EXPECT_EQ(b->fieldByName(QStringLiteral("CODIGO")).asInteger(), 3);
    a->first();
    EXPECT_EQ(a->fieldByName(QStringLiteral("CODIGO")).asInteger(), 1);
}

TEST_F(DataQuery, BookmarksAfterAReopen)
{
    // Makes six rows whose code equals their position, so a code read later tells directly which
    // position a bookmark led to.
    for (int i = 4; i <= 6; ++i)
        addRow(i, 3, QStringLiteral("Linha %1").arg(i), i, QVariant());
    auto q = itemQuery();
    q->cachedUpdates = true;
    q->open();
    q->moveTo(4);
    const Query::Bookmark b4 = q->bookmark();
    q->first();
    const Query::Bookmark b1 = q->bookmark();
    q->gotoBookmark(b4);
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 4);

    // An inserted row has its own bookmark; a deleted one has none any more.
    q->insert();
    q->fieldByName(QStringLiteral("CODIGO")).setAsInteger(40);
    q->post();
    const Query::Bookmark inserted = q->bookmark();
    // Leaves the inserted row before the check, so that its bookmark has to find it again from
    // elsewhere.
    q->gotoBookmark(b1);
    EXPECT_TRUE(q->bookmarkValid(inserted));
    q->gotoBookmark(inserted);
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 40);
    q->gotoBookmark(b1);
    q->deleteRow();
    EXPECT_FALSE(q->bookmarkValid(b1));
    EXPECT_THROW(q->gotoBookmark(b1), DataError);
    // Undoes both pending changes: the deleted row is back and its bookmark works again, while the
    // inserted row is gone along with its own.
    q->cancelUpdates();
    EXPECT_TRUE(q->bookmarkValid(b1));
    EXPECT_FALSE(q->bookmarkValid(inserted));

    // Reopened, a bookmark names the row read at the same position.
    q->close();
    EXPECT_FALSE(q->bookmarkValid(b4));
    // Codes 1, 3, 4, 5, 6 remain, so the fourth row read is now 5. The bookmark follows the
    // position and not the key, so code that needs the same record after a reopen has to look it
    // up by key.
    session->execute(QStringLiteral("DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO = 2"));
    q->open();
    ASSERT_TRUE(q->bookmarkValid(b4));
    q->gotoBookmark(b4);
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 5);
    q->close();
    // Two rows are left, 1 and 3. Position 4 does not exist any more, while position 1 still does.
    session->execute(QStringLiteral("DELETE FROM KUVRA_FIN.DATA_ITEM WHERE CODIGO > 3"));
    q->open();
    EXPECT_FALSE(q->bookmarkValid(b4));
    EXPECT_THROW(q->gotoBookmark(b4), DataError);
    EXPECT_TRUE(q->bookmarkValid(b1));
    // Zero names no row, so it can stand for "no bookmark".
    EXPECT_FALSE(q->bookmarkValid(0));
}

TEST_F(DataQuery, DataSourceRelaysTheQuery)
{
    auto q = itemQuery();
    q->cachedUpdates = true;
    DataSource ds;
    ds.setDataSet(q.get());
    int active = 0, scrolled = 0, state = 0, rows = 0;
    QList<int> fields;
    QObject::connect(&ds, &DataSource::activeChanged, [&] { ++active; });
    QObject::connect(&ds, &DataSource::scrolled, [&] { ++scrolled; });
    QObject::connect(&ds, &DataSource::stateChanged, [&] { ++state; });
    QObject::connect(&ds, &DataSource::rowsChanged, [&] { ++rows; });
    QObject::connect(&ds, &DataSource::fieldChanged, [&](int i) { fields << i; });
    q->open();
    EXPECT_EQ(active, 1);
    q->next();
    // Just a lower bound: the exact number of scroll signals for one step is not part of what is
    // promised here.
    EXPECT_GE(scrolled, 1);
    // Opening may have changed the state already, so the edit and the post are counted from here.
    const int statesBefore = state;
    q->edit();
    q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Z"));
    // The signal carries the index of the field, and NOME is the third column. Nothing before this
    // assignment has sent one.
    EXPECT_EQ(fields, QList<int>{2});
    q->post();
    EXPECT_EQ(state - statesBefore, 2);   // edit, then browse
    q->deleteRow();
    // The delete accounts for the one signal; neither opening nor posting the edit has sent any.
    EXPECT_EQ(rows, 1);
    // While disabled, the source drops what happens: the close goes uncounted. It does not catch
    // up when enabled again either, since the count reaches 2 just through the next open.
    ds.enabled = false;
    q->close();
    EXPECT_EQ(active, 1);
    ds.enabled = true;
    q->open();
    EXPECT_EQ(active, 2);
    // Letting go of the query sends no signal itself, and the close after it is no longer heard.
    ds.setDataSet(nullptr);
    q->close();
    EXPECT_EQ(active, 2);
}

}   // namespace

namespace {

TEST_F(DataQuery, LargeValuesAndManyRowsReadBackIntact)
{
    const QString longText(70000, u'ç');   // larger than one block of texts
    // The size is passed because the data starts with a zero byte: without it the array would be
    // built as a C string and come out empty.
    const QByteArray blob("\x00\x01\xff", 3);   // odd length, with a zero byte
    // a text that large needs a column that keeps it (NOME is a VARCHAR2(40))
    ddl("ALTER TABLE KUVRA_FIN.DATA_ITEM ADD COLUMN TEXTO CLOB");
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.DATA_ITEM SET TEXTO = :n, FOTO = :f WHERE CODIGO = 2"),
                     {{QStringLiteral("n"), longText}, {QStringLiteral("f"), blob}});
    // One transaction around the 3000 inserts, so that there is not a separate commit for each
    // row.
    session->begin();
    for (int i = 10; i < 3010; ++i)
        addRow(i, 4, QStringLiteral("Linha %1").arg(i), i + 0.5, QDateTime(QDate(2024, 5, 1), QTime(1, 2, 3)));
    session->commit();
    for (int pass = 0; pass < 2; ++pass) {   // the second open reuses the first one's memory
        auto q = std::make_unique<kdata::Query>();
        q->setSql(QStringLiteral(
            "SELECT CODIGO, GRUPO, NOME, VALOR, DATA, FOTO, TEXTO FROM KUVRA_FIN.DATA_ITEM ORDER BY CODIGO"));
        q->open();
        q->moveTo(2);
        EXPECT_EQ(q->fieldByName(QStringLiteral("TEXTO")).asString(), longText);
        EXPECT_EQ(q->fieldByName(QStringLiteral("FOTO")).asBytes(), blob);
        // The raw value must be a byte array. Bytes handed on as text could be damaged by a
        // conversion.
        EXPECT_TRUE(q->fieldByName(QStringLiteral("FOTO")).value().typeId() == QMetaType::QByteArray);
        int n = 0;
        qint64 sum = 0;
        for (q->first(); !q->eof(); q->next()) {
            ++n;
            sum += q->fieldByName(QStringLiteral("CODIGO")).asInteger();
        }
        // The three rows of the fixture and the 3000 added ones, 10 to 3009.
        EXPECT_EQ(n, 3003);
        // The count alone would not notice a row read twice in place of another. The sum is 1 + 2
        // + 3 = 6 plus 3019 * 3000 / 2 = 4528500, together 4528506.
        EXPECT_EQ(sum, 6 + qint64(10 + 3009) * 3000 / 2);
        q->last();
        EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Linha 3009"));
        EXPECT_EQ(q->fieldByName(QStringLiteral("VALOR")).asString(), QStringLiteral("3009.5"));
        EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).asString(), QStringLiteral("01/05/2024 01:02:03"));
        EXPECT_EQ(q->fieldByName(QStringLiteral("DATA")).value().toDateTime(),
                  QDateTime(QDate(2024, 5, 1), QTime(1, 2, 3)));
    }
}

// A unidirectional walk lets the rows behind go: every row still reads back
// intact and in order, and going back is refused rather than answered wrongly.
TEST_F(DataQuery, UnidirectionalWalkReadsEveryRowOnce)
{
    session->begin();
    for (int i = 10; i < 1310; ++i)
        addRow(i, 4, QStringLiteral("Linha %1").arg(i), i + 0.5, QDateTime(QDate(2024, 5, 1), QTime(1, 2, 3)));
    session->commit();
    auto q = itemQuery();
    // Set before the query opens, since it decides whether the rows already passed are kept.
    kdata::setUniDirectional(*q, true);
    q->open();
    // Allowed here because the cursor has not left the first row. The same call after the walk is
    // refused further down.
    q->first();
    QStringList seen;
    for (; !q->eof(); q->next())
        seen << QStringLiteral("%1:%2")
                    .arg(q->fieldByName(QStringLiteral("CODIGO")).asInteger())
                    .arg(q->fieldByName(QStringLiteral("NOME")).asString());
    ASSERT_EQ(seen.size(), 1303);
    EXPECT_EQ(seen.first(), QStringLiteral("1:Um"));
    EXPECT_EQ(seen.last(), QStringLiteral("1309:Linha 1309"));
    // The three fixture rows come first, so index 3 holds code 10, which is i + 7. One arg() fills
    // both places marked %1.
    for (int i = 3; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], QStringLiteral("%1:Linha %1").arg(i + 7));
    EXPECT_THROW(q->first(), DataError);
    EXPECT_THROW(q->prior(), DataError);
    EXPECT_THROW(q->edit(), DataError);

    // Counting reads the rest without keeping it.
    q->close();
    q->open();
    q->next();
    // The cursor is on row 2, yet the total includes the row already passed. Counting uses up the
    // walk: eof() is true afterwards, so a caller that still needs the rows must not count first.
    EXPECT_EQ(q->recordCount(), 1303);
    EXPECT_TRUE(q->eof());
}

}   // namespace
