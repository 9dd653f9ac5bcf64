// Parameters, text forms and connections.

#include "fixture.h"

using namespace kdata;

namespace {

// Names come back in the order params() holds them and in their stored spelling, so a comparison
// with the result checks order and letter case as well as presence.
QStringList paramNames(Query &q)
{
    QStringList names;
    for (const Param &p : q.params())
        names << p.name;
    return names;
}

// One statement with the parameter names expected from it, in order. The text is held as UTF-8 and
// converted when it is given to the query.
struct ParamCase {
    const char *sql;
    QStringList names;
};

TEST(DataParams, ParsedFromTheStatement)
{
    // A colon inside a string, a quoted name or either kind of comment starts no parameter, and
    // neither does the one in an assignment: "x := :v" gives just v. The doubled quote in 'it''s
    // :nao' does not end the string, so nao stays hidden there. Names that differ in case count as
    // one and keep the first spelling: :a, :A, :b, :a gives a, b.
    const ParamCase cases[] = {
        {"select * from t where a = :a and b = :Empresa", {"a", "Empresa"}},
        {"select * from t where x = ':nao' and y = :sim", {"sim"}},
        {"select 'it''s :nao' from t where y = :sim", {"sim"}},
        {"select \"A:B\" from t where c = :c", {"c"}},
        {"select 1 -- :nao\nfrom t where d = :d", {"d"}},
        {"select /* :nao\n :nao2 */ :e from dual", {"e"}},
        {"where a = :a or b = :A or c = :b or d = :a", {"a", "b"}},
        {"SELECT X FROM T WHERE K = :1", {"1"}},
        {"BEGIN x := :v; END;", {"v"}},
        {"select to_char(d, 'hh24:mi:ss') from t", {}},
        {"select 1 from dual", {}},
    };
    for (const ParamCase &c : cases) {
        // A fresh query for each case, because values and names of an earlier statement could
        // otherwise carry over, as the next test shows.
        Query q;
        q.setSql(QString::fromUtf8(c.sql));
        EXPECT_EQ(paramNames(q), c.names) << c.sql;
    }
}

TEST(DataParams, ValuesOfNamesThatStayAreKept)
{
    Query q;
    q.setSql(QStringLiteral("select * from t where a = :a and b = :b"));
    q.paramByName(QStringLiteral("A")).setAsInteger(7);
    q.paramByName(QStringLiteral("b")).setAsString(QStringLiteral("x"));
    // The new text decides the order and the spelling, while values are matched to the old names
    // without regard to case. So the value set under "A" for :a is still there when the statement
    // now says :A, and c, which is new, starts without a value.
    q.setSql(QStringLiteral("select * from t where c = :c and b = :B and a = :A"));
    ASSERT_EQ(paramNames(q), (QStringList{"c", "B", "A"}));
    EXPECT_FALSE(q.paramByName(QStringLiteral("c")).value.isValid());
    EXPECT_EQ(q.paramByName(QStringLiteral("a")).value.toLongLong(), 7);
    EXPECT_EQ(q.paramByName(QStringLiteral("a")).type, FieldType::Integer);
    EXPECT_EQ(q.paramByName(QStringLiteral("b")).value.toString(), QStringLiteral("x"));

    // Editing the lines in place is noticed as well.
    q.sql().clear();
    q.sql() << QStringLiteral("select :z from dual");
    // The list comes from the lines as they stand now: z is found although setSql() was not called
    // again after the edit.
    EXPECT_EQ(paramNames(q), QStringList{"z"});
    // A name that has left the statement is an error when asked for; it is not created on demand,
    // and its old value is not kept within reach.
    EXPECT_THROW(q.paramByName(QStringLiteral("a")), DataError);
}

TEST(DataFormat, TextFormsOfNumbersAndDates)
{
    FormatSettings fs;
    // Whole numbers get no decimal part, fractions no padding zeros, and large values no grouping
    // marks: 1234567.25 comes out with just its decimal separator.
    EXPECT_EQ(fs.numberToText(1234), QStringLiteral("1234"));
    EXPECT_EQ(fs.numberToText(-3), QStringLiteral("-3"));
    EXPECT_EQ(fs.numberToText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(fs.numberToText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(fs.numberToText(1234567.25), QStringLiteral("1234567.25"));
    // Qt reads "mm" in a format as minutes and "MM" as the month, so the setter must rewrite the
    // month part. Without that, dates would come out with no month in them.
    fs.setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(fs.shortDateFormat, QStringLiteral("dd/MM/yyyy"));
    // A time of exactly midnight is left out of the text. One second later the whole time appears,
    // so a midnight value and a plain date look the same once written.
    EXPECT_EQ(fs.dateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("05/03/2024"));
    EXPECT_EQ(fs.dateTimeToText(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1))), QStringLiteral("05/03/2024 00:00:01"));
    fs.setShortDateFormat(QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(fs.dateToText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    // The separator works in both directions. With a comma set, "12,5" reads as 12.5, and "12.5"
    // is refused instead of being taken as some other number.
    fs.decimalSeparator = u',';
    EXPECT_EQ(fs.numberToText(12.5), QStringLiteral("12,5"));
    double v = 0;
    EXPECT_TRUE(fs.textToNumber(QStringLiteral("12,5"), &v));
    EXPECT_EQ(v, 12.5);
    EXPECT_FALSE(fs.textToNumber(QStringLiteral("12.5"), &v));
}

// ---------------------------------------------------------------- connections

TEST(DataDatabase, FoundByAliasWithoutRegardToCase)
{
    Database a;
    a.setDatabaseName(QStringLiteral("Data_Base_Alias_Test"));
    EXPECT_EQ(Database::findByAlias(QStringLiteral("data_base_alias_test")), &a);
    EXPECT_EQ(Database::findByAlias(QStringLiteral("nada")), nullptr);
    {
        // A connected one wins over one that is not.
        auto s = kdbtest::openSession();
        // Declared after the session, so it is destroyed before it at the end of the block and the
        // session outlives the attachment.
        Database b;
        b.setDatabaseName(QStringLiteral("DATA_BASE_ALIAS_TEST"));
        b.attach(s->handle());
        EXPECT_EQ(Database::findByAlias(QStringLiteral("Data_Base_Alias_Test")), &b);
    }
    // Leaving the block destroyed the second database, which also took it out of the alias lookup.
    // The search falls back to the unconnected one that is left.
    EXPECT_EQ(Database::findByAlias(QStringLiteral("Data_Base_Alias_Test")), &a);
}

TEST(DataDatabase, ParameterLines)
{
    Database a;
    a.setParams({QStringLiteral("USER NAME=X"), QStringLiteral("LANGUAGE=3"), QStringLiteral("language=2"),
                 QStringLiteral("EMPTY=")});
    // Names are matched without regard to case and the first line wins: LANGUAGE=3 stands before
    // language=2, so the answer is 3.
    EXPECT_EQ(a.param(QStringLiteral("Language")), QStringLiteral("3"));
    EXPECT_EQ(a.param(QStringLiteral("USER NAME")), QStringLiteral("X"));
    // An empty value and a missing name both compare equal to QString(), so a caller cannot tell
    // the two apart by comparing the result.
    EXPECT_EQ(a.param(QStringLiteral("EMPTY")), QString());
    EXPECT_EQ(a.param(QStringLiteral("NONE")), QString());

    auto s = kdbtest::openSession();
    a.attach(s->handle());
    // The parameters are locked while a session is attached. After detach() the same call goes
    // through and empties the list.
    EXPECT_THROW(a.setParams({}), DataError);
    a.detach();
    a.setParams({});
    EXPECT_TRUE(a.params().isEmpty());
}

TEST(DataDatabase, OpenByItselfRunsTheConnectStepsAttachDoesNot)
{
    int connects = 0;
    Database a;
    a.setDatabaseName(QStringLiteral("Data_Base_Open_Test"));
    // The session must already be usable when this step runs, since the step creates the table
    // through it. The query further down reads that table, so it also depends on the step having
    // run before open() returned.
    a.afterConnect = [&](Database *db) {
        ++connects;
        sqlite3_exec(db->session()->raw(), "CREATE TABLE KUVRA_FIN.DATA_OPEN (N NUMBER(3))", nullptr, nullptr, nullptr);
    };
    a.setParams({QStringLiteral("PATH=") + kdbtest::newLocation()});
    a.open();
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(a.connected());
    // Connected but not attached: the database opened this session itself, whereas attach() takes
    // one that somebody else holds.
    EXPECT_FALSE(a.isAttached());
    EXPECT_FALSE(a.session()->location().isEmpty());
    EXPECT_EQ(a.session()->isServer(), kdbtest::onServer());

    Query q;
    q.setDatabaseName(QStringLiteral("data_base_open_test"));
    q.setSql(QStringLiteral("SELECT N FROM KUVRA_FIN.DATA_OPEN"));
    q.open();
    EXPECT_TRUE(q.active());
    // Closes the queries that use this connection but leaves the connection open, so the next
    // q.open() needs no new a.open(). a.close() further down ends both.
    a.closeDataSets();
    EXPECT_FALSE(q.active());
    q.open();
    a.close();
    EXPECT_FALSE(q.active());
    EXPECT_FALSE(a.connected());
    // Without a connection the accessor throws instead of returning null, so callers need no null
    // check but must be ready for the exception.
    EXPECT_THROW(a.session(), DataError);

    auto s = kdbtest::openSession();
    a.attach(s->handle());
    // Still 1 from the earlier open(): attaching a session that is already set up does not run the
    // connect step again.
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(a.session(), s.get());
    a.detach();
    EXPECT_FALSE(a.connected());

    // A failing connect step leaves the connection closed.
    a.afterConnect = [](Database *) { throw kdb::DbError(1031, QStringLiteral("insufficient privileges")); };
    // The exception of the step reaches the caller of open() with its own type, kdb::DbError.
    EXPECT_THROW(a.open(), kdb::DbError);
    EXPECT_FALSE(a.connected());

    Database none;
    EXPECT_THROW(none.open(), DataError);
}

using DataDb = datatest::Db;

TEST_F(DataDb, TransactionsDelegateToTheSession)
{
    EXPECT_FALSE(db->inTransaction());
    db->startTransaction();
    // The transaction was started on the database but is asked of the session: both report the
    // same one, and neither keeps a separate state.
    EXPECT_TRUE(session->inTransaction());
    addRow(9, 9, QStringLiteral("Nove"), 9, QVariant());
    db->rollback();
    EXPECT_FALSE(db->inTransaction());
    // The fixture starts with three rows. The added one is gone after the rollback, and the same
    // insert followed by a commit makes it four.
    EXPECT_EQ(tableRows().size(), 3);
    db->startTransaction();
    addRow(9, 9, QStringLiteral("Nove"), 9, QVariant());
    db->commit();
    EXPECT_EQ(tableRows().size(), 4);
}

TEST_F(DataDb, ParametersBindByName)
{
    Query q;
    q.setSql(
        QStringLiteral("SELECT NOME FROM KUVRA_FIN.DATA_ITEM WHERE GRUPO = :grupo AND NOME <> :Nome ORDER BY CODIGO"));
    EXPECT_THROW(q.open(), DataError);   // no value for the parameters
    // The statement spells it :grupo; the lookup ignores case. Group 1 holds Um and Dois, and the
    // second parameter excludes Um, which leaves one row.
    q.paramByName(QStringLiteral("GRUPO")).setAsFloat(1);
    q.paramByName(QStringLiteral("nome")).setAsString(QStringLiteral("Um"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Dois"));
    EXPECT_EQ(q.recordCount(), 1);

    // A type given before the value converts it ("2" as a number).
    q.close();
    Param &g = q.paramByName(QStringLiteral("grupo"));
    // Type and value are set directly here, not through a setter such as setAsInteger(), so the
    // text has to be converted when the query opens.
    g.type = FieldType::Integer;
    g.value = QStringLiteral("2");
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Três"));

    Query del;
    del.setSql(QStringLiteral("DELETE FROM KUVRA_FIN.DATA_ITEM WHERE GRUPO = :g"));
    del.paramByName(QStringLiteral("g")).setAsInteger(1);
    del.execSql();
    // Um and Dois make up group 1. Três belongs to group 2 and stays.
    EXPECT_EQ(del.rowsAffected(), 2);
    EXPECT_EQ(tableRows(), QStringList{"3:Três"});
}

TEST_F(DataDb, ServerErrorsCarryTheServerText)
{
    Query q;
    q.setSql(QStringLiteral("SELECT * FROM KUVRA_FIN.NAO_EXISTE"));
    // Caught by hand because the message is inspected as well as the type. FAIL() returns from the
    // test and does not throw, so the handler below cannot swallow it.
    try {
        q.open();
        FAIL() << "opened";
    } catch (const kdb::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ORA-"))) << e.what();
    }
    EXPECT_FALSE(q.active());
    Query none;
    none.setDatabaseName(QStringLiteral("Sem_Alias"));
    none.setSql(QStringLiteral("SELECT 1 FROM DUAL"));
    // No database answers to this alias, so the error is the data layer's DataError and not a
    // server error as above.
    EXPECT_THROW(none.open(), DataError);
}

}   // namespace
