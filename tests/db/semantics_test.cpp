// Where Oracle's documented semantics differ from SQLite's: ordering of NULLs,
// comparisons of numbers with text, NUMBER arithmetic, text and date functions,
// sequences, sets and ROWNUM, and the dictionary. Expected values are the
// server's documented answers.
#include "platform/db/session.h"
#include "tests/db/db_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>

#include <cmath>

using namespace kdb;
using namespace dbtest;

namespace {

// The first column of every row, NULL as "-".
QStringList column(Session &s, const QString &sql)
{
    // Rows are kept in the order the statement delivers them, so the ordering tests can compare
    // the whole list. An empty list means the query gave no rows, which differs from a list
    // holding "-".
    QStringList out;
    auto st = s.prepare(sql);
    while (st->step()) out << (st->isNull(0) ? QStringLiteral("-") : st->value(0).toString());
    return out;
}

// One SQL expression and the result it must give. The type held in expected matters as much as its
// value, because expectValues picks its comparison from it. Whole numbers are therefore written as
// qlonglong and fractions as double.
struct Value {
    const char *expr;
    QVariant expected;   // invalid: NULL
};

// Runs each expression as a one-row query on DUAL, so a case needs no table. A DbError is recorded
// against its expression and the loop goes on, whereas a missing row trips the ASSERT, which
// leaves this function and skips the remaining cases. The calling test carries on in both
// situations.
void expectValues(Session &s, const std::vector<Value> &cases)
{
    for (const Value &c : cases) {
        // Declared outside the try block because the value is read from the statement after the
        // block has ended.
        std::unique_ptr<Statement> st;
        try {
            st = s.prepare(QStringLiteral("SELECT %1 V FROM DUAL").arg(QString::fromUtf8(c.expr)));
            ASSERT_TRUE(st->step()) << c.expr;
        } catch (const DbError &e) {
            ADD_FAILURE() << c.expr << ": " << e.what();
            continue;
        }
        const QVariant v = st->value(0);
        // Two doubles may differ by 5e-9, since some expected values are written with few
        // decimals: 32/31 is 1.0322580645 and the case says 1.03225806. If only the expected side
        // is numeric, both are converted to double and must be equal, so an integer result can
        // satisfy 1.0. Texts, dates and NULL are compared as variants.
        if (c.expected.typeId() == QMetaType::Double && v.typeId() == QMetaType::Double)
            EXPECT_NEAR(v.toDouble(), c.expected.toDouble(), 5e-9) << c.expr;
        else if (c.expected.typeId() == QMetaType::Double || c.expected.typeId() == QMetaType::LongLong)
            EXPECT_EQ(v.toDouble(), c.expected.toDouble()) << c.expr << " -> " << v.toString().toStdString();
        else
            EXPECT_EQ(v, c.expected) << c.expr << " -> " << v.toString().toStdString();
    }
}

// The rows are listed as 2, NULL, 1, an order that none of the expected lists has, so a sort that
// did nothing would be noticed. The parentheses let it stand as an inline view after FROM, and the
// first branch gives the column its name V.
const char *const kThree = "(SELECT 2 V FROM DUAL UNION ALL SELECT NULL FROM DUAL UNION ALL SELECT 1 FROM DUAL)";

TEST(Ordering, NullsLastAscendingAndFirstDescending)
{
    auto s = kdbtest::openSession();
    // NULL counts as the largest value: last when ascending, first when descending, unless NULLS
    // FIRST or NULLS LAST says otherwise. The last two cases put the words ORDER, ASC and DESC
    // inside a comment and sort by a quoted name or a column position, none of which may alter the
    // placement.
    const std::vector<std::pair<const char *, QStringList>> cases = {
        {"ORDER BY V", {"1", "2", "-"}},
        {"ORDER BY V ASC", {"1", "2", "-"}},
        {"ORDER BY V DESC", {"-", "2", "1"}},
        {"ORDER BY V NULLS FIRST", {"-", "1", "2"}},
        {"ORDER BY V DESC NULLS LAST", {"2", "1", "-"}},
        {"ORDER BY \"V\" ASC /* ORDER ASC */", {"1", "2", "-"}},
        {"ORDER BY 1 DESC /* ORDER DESC */", {"-", "2", "1"}},
    };
    for (const auto &[order, expected] : cases)
        EXPECT_EQ(column(*s, QStringLiteral("SELECT * FROM %1 X %2").arg(QLatin1String(kThree), QLatin1String(order))),
                  expected)
            << order;
    // The same rule holds inside a window's ORDER BY: 1 and 2 take row numbers 1 and 2, and the
    // NULL row gets 3.
    EXPECT_EQ(
        column(*s,
               QStringLiteral("SELECT R FROM (SELECT V, ROW_NUMBER() OVER (ORDER BY V) R FROM %1 X) WHERE V IS NULL")
                   .arg(QLatin1String(kThree))),
        QStringList{"3"});

    // a list ordered by a column its outer join leaves empty: the empty cells come last
    auto d = demo();
    // This bank is given no account number, so the outer join below finds no partner for it and
    // C.NOME comes out NULL. It guarantees at least one empty cell in the list.
    d->execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (999, 'Banco Sem Conta')");
    const QStringList names =
        column(*d,
               "SELECT C.NOME FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C "
               "WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE ORDER BY C.NOME");
    // Stops the test before first() and last() are called on a list that might be empty.
    ASSERT_GT(names.size(), 2);
    EXPECT_NE(names.first(), "-");
    EXPECT_EQ(names.last(), "-");
    // The first "-" must sit exactly where the block of empties begins. With 5 names of which 2
    // are empty, that is index 3; an empty cell among the filled ones would give a smaller index.
    EXPECT_EQ(names.indexOf("-"), names.size() - names.count("-"));
}

TEST(Comparisons, TextComparedWithANumberBecomesANumber)
{
    auto s = demo();
    // The reference count comes from a plain number-to-number comparison. The cases below must
    // reach the same count with the literal written as text.
    const qlonglong high = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO >= 341").toLongLong();
    // With a count of zero, a comparison that matched nothing would still agree with the cases
    // expecting this number.
    ASSERT_GT(high, 0);
    // The numeric side is reached through NVL, through inline views and through quoted and
    // unquoted aliases, with the text on either side of the operator. Blanks around ' 237 ' do not
    // hinder the conversion. 10 > '9' holds only as numbers, because as text '10' sorts before
    // '9'; TO_CHAR(5) > '10' holds only as text, because '5' sorts after '1'.
    const std::vector<std::pair<const char *, qlonglong>> cases = {
        {"SELECT COUNT(*) FROM (SELECT NVL(CODIGO_BANCO, 0) CB FROM KUVRA_FIN.BANCO) X WHERE \"CB\" >= '341'", high},
        {"SELECT COUNT(*) FROM (SELECT * FROM (SELECT NVL(CODIGO_BANCO, 0) \"CB\" FROM KUVRA_FIN.BANCO)) WHERE '341' "
         "<= CB",
         high},
        {"SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE NVL(CODIGO_BANCO, 0) = ' 237 '", 1},
        {"SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = '237'", 1},
        {"SELECT COUNT(*) FROM DUAL WHERE 10 > '9'", 1},
        {"SELECT COUNT(*) FROM DUAL WHERE TO_CHAR(5) > '10'", 1},   // two texts compare as texts
    };
    for (const auto &[sql, expected] : cases) EXPECT_EQ(s->scalar(sql).toLongLong(), expected) << sql;
    // Text that is no number has to raise the error. Quietly matching no rows would hide the
    // mistake from the caller.
    EXPECT_EQ(
        failure(*s, "SELECT * FROM (SELECT NVL(CODIGO_BANCO, 0) CB FROM KUVRA_FIN.BANCO) X WHERE \"CB\" >= 'abc'"),
        "ORA-01722: invalid number");
    // a date compared with a text in the session's format
    EXPECT_EQ(
        s->scalar("SELECT COUNT(*) FROM DUAL WHERE TRUNC(TO_DATE('05/03/2024','DD/MM/YYYY')) = '05/03/2024'").toInt(),
        1);
}

TEST(Numbers, DecimalArithmeticRoundingAndFormats)
{
    auto s = kdbtest::openSession();
    // The CASE expressions have no ELSE, so an inexact result shows up as NULL instead of 'exact';
    // in binary doubles 0.1 + 0.2 is 0.30000000000000004. Halves round away from zero, so -2.5
    // gives -3, and MOD keeps the sign of its first argument. V in a format shifts the number left
    // by the digits that follow it: -0.5 with 000V00 becomes -50 and prints as -00050.
    expectValues(*s,
                 {
                     {"CASE WHEN 0.1 + 0.2 = 0.3 THEN 'exact' END", "exact"},
                     {"CASE WHEN 1.1 * 3 = 3.3 THEN 'exact' END", "exact"},
                     {"CASE WHEN 0.3 / 0.1 = 3 THEN 'exact' END", "exact"},
                     {"CASE WHEN 100.10 - 0.1 = 100 THEN 'exact' END", "exact"},
                     {"ROUND(15.193, 1)", 15.2},
                     {"ROUND(15.193, -1)", qlonglong(20)},
                     {"ROUND(1.005, 2)", 1.01},
                     {"ROUND(-2.5)", qlonglong(-3)},
                     {"TRUNC(15.79, 1)", 15.7},
                     {"TRUNC(15.79, -1)", qlonglong(10)},
                     {"TRUNC(-15.79)", qlonglong(-15)},
                     {"MOD(11, 4)", qlonglong(3)},
                     {"MOD(-11, 4)", qlonglong(-3)},
                     {"MOD(11, 0)", qlonglong(11)},
                     {"MOD(11.5, 2)", 1.5},
                     {"TO_NUMBER('1,234.56', '9,999.99')", 1234.56},
                     {"TO_NUMBER('-12.5')", -12.5},
                     {"TO_CHAR(1234.5, '9,999.99')", " 1,234.50"},
                     {"TO_CHAR(1234.5, 'FM9G999D00')", "1,234.50"},
                     {"TO_CHAR(0.125, 'FM0.00')", "0.13"},
                     // the remittance's amounts, and the limits of the fast ways to and from a double
                     {"TO_CHAR(1234.56, 'FM00000000000V00')", "0000000123456"},
                     {"TO_CHAR(-0.5, 'FM000V00')", "-00050"},
                     {"TO_CHAR(9007199254740993, 'FM99999999999999999')", "9007199254740992"},
                     {"12345678.123456789 + 0.1", 12345678.223456789},
                     {"1.5E-25 + 1E-25", 2.5e-25},
                     {"NVL2(NULL, 'a', 'b')", "b"},
                 });
    // '12345' is made of digits only and still fails, because the format 999 has room for three.
    const std::vector<std::pair<const char *, const char *>> errors = {
        {"SELECT 1 / 0 FROM DUAL", "ORA-01476: divisor is equal to zero"},
        {"SELECT TO_NUMBER('12x', '999') FROM DUAL", "ORA-01722: invalid number"},
        {"SELECT TO_NUMBER('12345', '999') FROM DUAL", "ORA-01722: invalid number"},
        {"SELECT 'abc' + 1 FROM DUAL", "ORA-01722: invalid number"},
    };
    for (const auto &[sql, err] : errors) EXPECT_EQ(failure(*s, sql), err) << sql;

    // the suite's Brazilian sessions: ',' for decimals and '.' for groups
    s->execute("BEGIN KUVRA.SET_NLS_PARAMETERS; END;");
    // D and G stand for the session's own characters, so the formats used earlier now print and
    // read '1.234,56'. TO_NUMBER('2,5') has no format and follows the session's decimal character
    // too. The change stays with this session, which is why these cases come after those that
    // expect a decimal point.
    expectValues(*s,
                 {
                     {"TO_CHAR(1234.5, 'FM9G999D00')", "1.234,50"},
                     {"TO_CHAR(-1234567.891, '9G999G999D99')", "-1.234.567,89"},
                     {"TO_NUMBER('1.234,56', '9G999D99')", 1234.56},
                     {"TO_NUMBER('2,5')", 2.5},
                 });
}

TEST(Numbers, SumsOfAmountsAreExact)
{
    auto s = demo();
    // Ten times 0.1 is a sum that binary doubles miss, giving 0.9999999999999999. The comparison
    // with 1 is made once inside SQL and once on the fetched value.
    s->execute("UPDATE KUVRA_FIN.CHEQUE_PRE SET VALOR = 0.1 WHERE SEQUENCIAL_CHEQUE_PRE <= 10");
    EXPECT_EQ(
        s->scalar(
             "SELECT COUNT(*) FROM (SELECT SUM(VALOR) S FROM KUVRA_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE <= 10) "
             "WHERE S = 1")
            .toInt(),
        1);
    EXPECT_EQ(s->scalar("SELECT SUM(VALOR) FROM KUVRA_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE <= 10").toDouble(),
              1.0);
    // as a running window sum too
    const QStringList running =
        column(*s,
               "SELECT SUM(VALOR) OVER (ORDER BY SEQUENCIAL_CHEQUE_PRE ROWS BETWEEN 2 PRECEDING AND CURRENT ROW) "
               "FROM KUVRA_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE <= 10");
    // Confirms that ten rows were there to update, and that the slice below leaves eight.
    ASSERT_EQ(running.size(), 10);
    // The first two rows have fewer than three values in their window and sum to 0.1 and 0.2, so
    // they are skipped. The other eight each add three times 0.1 and must read 0.3, not
    // 0.30000000000000004.
    EXPECT_EQ(running.mid(2), QStringList(8, "0.3"));
    // The sum over no rows is NULL, not 0.
    EXPECT_TRUE(s->scalar("SELECT SUM(VALOR) FROM KUVRA_FIN.CHEQUE_PRE WHERE 1 = 0").isNull());
    // Checked without tolerance: averaging in doubles would give 0.15000000000000002.
    EXPECT_EQ(s->scalar("SELECT AVG(V) FROM (SELECT 0.1 V FROM DUAL UNION ALL SELECT 0.2 FROM DUAL)").toDouble(), 0.15);
    // Whole numbers must come back as an integer; exact decimal summing must not turn them into
    // doubles or text.
    EXPECT_EQ(s->scalar("SELECT SUM(CODIGO_BANCO) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO IN (1, 237)").typeId(),
              QMetaType::LongLong);
}

TEST(Text, FunctionsAsTheServerDoesThem)
{
    auto s = kdbtest::openSession();
    // INSTR with a negative start counts from the end and searches backwards: 'OR' stands at 2, 5
    // and 14, so the second hit going back from the third last character is 2. REPLACE without a
    // third argument deletes the matches. In TRANSLATE a character with no counterpart is dropped,
    // as the quote in User's is, and a NULL target list makes the whole result NULL. Case changes
    // must cover accented letters as well.
    expectValues(
        *s,
        {
            {"UPPER('São Paulo, ação')", "SÃO PAULO, AÇÃO"},
            {"LOWER('ÁGUA É ÓTIMA')", "água é ótima"},
            {"INITCAP('the soap')", "The Soap"},
            {"INITCAP('JOÃO DA SILVA-é')", "João Da Silva-É"},
            {"INSTR('CORPORATE FLOOR', 'OR', 3, 2)", qlonglong(14)},
            {"INSTR('CORPORATE FLOOR', 'OR', -3, 2)", qlonglong(2)},
            {"INSTR('CORPORATE FLOOR', 'OR')", qlonglong(2)},
            {"INSTR('CORPORATE FLOOR', 'XY')", qlonglong(0)},
            {"REPLACE('JACK and JUE', 'J', 'BL')", "BLACK and BLUE"},
            {"REPLACE('JACK and JUE', 'J')", "ACK and UE"},
            {"REPLACE('abc', NULL, 'x')", "abc"},
            {"TRIM(LEADING '0' FROM '0098700')", "98700"},
            {"TRIM(TRAILING '0' FROM '0098700')", "00987"},
            {"TRIM(BOTH '0' FROM '0098700')", "987"},
            {"TRIM('0' FROM '0098700')", "987"},
            {"TRIM(LEADING FROM '  a  ')", "a  "},
            {"TRANSLATE('SQL*Plus User''s Guide', ' */''', '___')", "SQL_Plus_Users_Guide"},
            {"TRANSLATE('2KRW229', '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ', '9999999999XXXXXXXXXXXXXXXXXXXXXXXXXX')",
             "9XXX999"},
            {"TRANSLATE('abc', 'abc', NULL)", QVariant()},
            {"NVL2('x', 'a', 'b')", "a"},
        });
    EXPECT_EQ(failure(*s, "SELECT TRIM(LEADING 'ab' FROM 'abc') FROM DUAL"),
              "ORA-30001: trim set should have only one character");
    // The fourth argument is the occurrence to look for and counts from 1, so 0 is an error and
    // not "not found".
    EXPECT_EQ(failure(*s, "SELECT INSTR('abc', 'b', 1, 0) FROM DUAL"), "ORA-01428: argument '0' is out of range");
}

TEST(Dates, MonthArithmetic)
{
    auto s = kdbtest::openSession();
    // Builds the expected value at midnight, so a result carrying a stray time of day does not
    // compare equal.
    auto date = [](int y, int m, int d) { return QVariant(QDateTime(QDate(y, m, d), QTime(0, 0))); };
    // ADD_MONTHS keeps to month ends: 31 January goes to 29 February, and 28 February 2023, being
    // the last day, goes to 31 March. MONTHS_BETWEEN is whole when the days match or both dates
    // end their month. Otherwise the day difference counts in 31sts: 2 February against 1 January
    // is 1 + 1/31, and 28 February against 30 January is 1 - 2/31, or 0.935483871.
    expectValues(
        *s,
        {
            {"ADD_MONTHS(TO_DATE('31/01/2024','DD/MM/YYYY'), 1)", date(2024, 2, 29)},
            {"ADD_MONTHS(TO_DATE('29/02/2024','DD/MM/YYYY'), 12)", date(2025, 2, 28)},
            {"ADD_MONTHS(TO_DATE('28/02/2023','DD/MM/YYYY'), 1)", date(2023, 3, 31)},
            {"ADD_MONTHS(TO_DATE('15/01/2024','DD/MM/YYYY'), -1)", date(2023, 12, 15)},
            {"LAST_DAY(TO_DATE('15/02/2024','DD/MM/YYYY'))", date(2024, 2, 29)},
            {"LAST_DAY(TO_DATE('10/12/2023','DD/MM/YYYY'))", date(2023, 12, 31)},
            {"MONTHS_BETWEEN(TO_DATE('02-02-1995','MM-DD-YYYY'), TO_DATE('01-01-1995','MM-DD-YYYY'))", 1.03225806},
            {"MONTHS_BETWEEN(TO_DATE('20100331','YYYYMMDD'), TO_DATE('20100228','YYYYMMDD'))", 1.0},
            {"MONTHS_BETWEEN(TO_DATE('20100228','YYYYMMDD'), TO_DATE('20100130','YYYYMMDD'))", 0.935483871},
            {"MONTHS_BETWEEN(TO_DATE('01/01/2024','DD/MM/YYYY'), TO_DATE('01/03/2024','DD/MM/YYYY'))", -2.0},
        });
    // The column's kind is asked before any step, so it has to be known from the prepared
    // statement and not from a fetched value.
    EXPECT_EQ(s->prepare("SELECT ADD_MONTHS(SYSDATE, 1) FROM DUAL")->columnKind(0), ColumnKind::DateTime);
}

TEST(Sequences, OneValuePerRowAndNeverTwice)
{
    auto s = demo();
    // CURRVAL is listed ahead of NEXTVAL on purpose. The row's number is drawn before any
    // reference is evaluated, so the position in the select list makes no difference, with or
    // without the schema name.
    auto st = s->prepare("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.CURRVAL C, KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL A, "
                         "SQ_TIPO_CODBAR.NEXTVAL B FROM DUAL");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0), st->value(1));
    EXPECT_EQ(st->value(1), st->value(2));
    const qlonglong first = st->value(1).toLongLong();
    st.reset();
    // one value per row, shared by the row's references
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    auto rows = s->prepare(
        "SELECT SQ_TIPO_CODBAR.NEXTVAL A, SQ_TIPO_CODBAR.NEXTVAL + 0 B, SQ_TIPO_CODBAR.CURRVAL C FROM KUVRA_FIN.BANCO");
    // Counting the banks draws nothing from the sequence, so the first row here continues directly
    // after the number taken above.
    qlonglong expected = first + 1;
    int n = 0;
    while (rows->step()) {
        EXPECT_EQ(rows->value(0).toLongLong(), expected);
        EXPECT_EQ(rows->value(1).toLongLong(), expected);
        EXPECT_EQ(rows->value(2).toLongLong(), expected);
        ++expected;
        ++n;
    }
    // Without this the loop's checks would also pass if the query gave no rows, or too few.
    EXPECT_EQ(n, banks);
    rows.reset();
    // rolled back work does not give its numbers back
    const qlonglong before = s->scalar("SELECT SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong();
    s->begin();
    EXPECT_EQ(s->scalar("SELECT SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong(), before + 1);
    s->rollback();
    // The dictionary has to show the number drawn inside the transaction even though that
    // transaction was rolled back.
    EXPECT_EQ(kdbtest::lastNumber(*s, "KUVRA_FIN", "SQ_TIPO_CODBAR"), before + 1);
    EXPECT_EQ(s->scalar("SELECT SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong(), before + 2);
    // nor does a statement that failed
    EXPECT_FALSE(failure(*s,
                         "INSERT INTO KUVRA_FIN.TIPO_CODBAR (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO) "
                         "SELECT SQ_TIPO_CODBAR.NEXTVAL, CODIGO_BANCO, NULL FROM KUVRA_FIN.BANCO")
                     .empty());
    // The previous draw was before + 2, so the refused INSERT used at least before + 3. Getting
    // that number here would mean it had been handed back. The check is "greater than" because it
    // does not fix how many rows drew a number before the failure.
    EXPECT_GT(s->scalar("SELECT SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong(), before + 3);
}

TEST(Sequences, ANumberTakenInARolledBackTransactionStaysTakenForTheNextSession)
{
    // Both sessions open the same location. The inner block ends the first one before the second
    // starts, so the number can only be known from what was stored, not from memory.
    const QString at = kdbtest::newLocation();
    qlonglong taken = 0;
    {
        auto s = kdbtest::openAt(at);
        s->begin();
        taken = s->scalar("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong();
        s->rollback();
    }
    auto again = kdbtest::openAt(at);
    // Exactly one higher: the number is not reused, and reopening does not skip any either.
    EXPECT_EQ(again->scalar("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toLongLong(), taken + 1);
}

TEST(Sets, MinusAndRownum)
{
    auto s = demo();
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    const qlonglong withTypes =
        s->scalar("SELECT COUNT(DISTINCT CODIGO_BANCO) FROM KUVRA_FIN.TIPO_CODBAR").toLongLong();
    // MINUS returns distinct codes of the first query that are absent from the second. The plain
    // subtraction matches it because the demo data has each bank code once and no barcode type
    // pointing to an unknown bank.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM (SELECT CODIGO_BANCO FROM KUVRA_FIN.BANCO MINUS "
                        "SELECT CODIGO_BANCO FROM KUVRA_FIN.TIPO_CODBAR)")
                  .toLongLong(),
              banks - withTypes);
    // A row receives its ROWNUM only as it passes the condition. With ROWNUM > 1 the first
    // candidate is number 1 and fails, the next candidate is number 1 again, and so no row ever
    // passes; = 2 and >= 2 fail the same way. The upper limits stop after 2 or 3 rows, so at least
    // three banks are needed.
    const std::vector<std::pair<const char *, qlonglong>> cases = {
        {"ROWNUM > 1", 0},      {"ROWNUM = 2", 0}, {"ROWNUM >= 2", 0}, {"ROWNUM > 0", banks},
        {"ROWNUM >= 1", banks}, {"ROWNUM = 1", 1}, {"ROWNUM < 3", 2},  {"ROWNUM <= 3", 3},
    };
    // The condition sits in an inner query so that it limits the rows of BANCO before they are
    // counted.
    for (const auto &[cond, expected] : cases)
        EXPECT_EQ(s->scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT NOME FROM KUVRA_FIN.BANCO WHERE %1)")
                                .arg(QLatin1String(cond)))
                      .toLongLong(),
                  expected)
            << cond;
    EXPECT_TRUE(column(*s, "SELECT NOME FROM KUVRA_FIN.BANCO WHERE ROWNUM > 1 ORDER BY NOME").isEmpty());
}

TEST(Dictionary, UserAndColumns)
{
    auto s = kdbtest::openSession();
    // Given in lower case to show that USER reports the name in upper case.
    s->setUserName("kuvra");
    EXPECT_EQ(s->scalar("SELECT USER FROM DUAL").toString(), "KUVRA");
    // What the dictionary should say about one column. An id of -1 means that the position is not
    // checked.
    struct Col {
        const char *table, *column, *type;
        int length;
        const char *nullable;
        int id;
    };
    // Length is the declared size for VARCHAR2, while NUMBER columns report 22 whatever their
    // precision.
    const std::vector<Col> cases = {
        {"BANCO", "CODIGO_BANCO", "NUMBER", 22, "N", 1},
        {"BANCO", "NOME", "VARCHAR2", 60, "N", 2},
        {"BANCO", "HOME_PAGE", "VARCHAR2", 100, "Y", 3},
        {"CONFIG_BOLETO", "DESCRICAO", "VARCHAR2", 60, "Y", 5},
        {"TITULO_PAGAR_MODALIDADE", "VALOR_DOCUMENTO", "NUMBER", 22, "Y", -1},
    };
    for (const Col &c : cases) {
        auto st = s->prepare("SELECT DATA_TYPE, DATA_LENGTH, NULLABLE, COLUMN_ID FROM ALL_TAB_COLUMNS "
                             "WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = :t AND COLUMN_NAME = :c");
        st->bind("t", c.table);
        st->bind("c", c.column);
        ASSERT_TRUE(st->step()) << c.table << "." << c.column;
        EXPECT_EQ(st->value(0).toString(), c.type) << c.column;
        EXPECT_EQ(st->value(1).toInt(), c.length) << c.column;
        EXPECT_EQ(st->value(2).toString(), c.nullable) << c.column;
        if (c.id > 0) {
            EXPECT_EQ(st->value(3).toInt(), c.id) << c.column;
        }
    }
    // Packs precision and scale into one number so that a single scalar checks both: 15 digits
    // with 2 decimals gives 15 * 100 + 2 = 1502.
    EXPECT_EQ(s->scalar("SELECT DATA_PRECISION * 100 + DATA_SCALE FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' "
                        "AND TABLE_NAME = 'TITULO_PAGAR_MODALIDADE' AND COLUMN_NAME = 'VALOR_DOCUMENTO'")
                  .toInt(),
              1502);
}

}   // namespace

namespace {

// Writes beyond a column's declared size are refused as the server refuses them
// (the same code and text on both backends) and leave the row as it was;
// NUMBER(p,s) keeps s decimals, rounded half away from zero.
TEST(DeclaredSizes, WritesBeyondTheColumnAreRefusedAndNumbersRounded)
{
    auto s = demo();
    // Joins the five columns that the refused updates aim at, so one string comparison shows
    // whether any of them changed.
    const QString row = QStringLiteral(
        "SELECT NOME || '|' || LINHA_VALOR || '|' || QUANTIDADE_CHEQUES || '|' || TAXA || '|' || LARGURA "
        "FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237");
    const QStringList before = column(*s, row);
    // One character more than NOME allows, the smallest text that must be refused.
    const QString nome61 = QString(61, u'x');
    struct Case {
        QString sql;
        QVariantMap binds;
        std::string error;   // "" when the write is taken
    };
    // Literals and bound values, updates and inserts must all meet the same check. TAXA keeps four
    // decimals, so 99999.99999 rounds up to 100000 and it is that value which has to fit the
    // precision.
    const std::vector<Case> refused = {
        {QStringLiteral("UPDATE KUVRA_FIN.BANCO SET LINHA_VALOR = 123456 WHERE CODIGO_BANCO = 237"),
         {},
         "ORA-01438: value larger than specified precision allowed for this column"},
        {QStringLiteral("UPDATE KUVRA_FIN.BANCO SET QUANTIDADE_CHEQUES = :q WHERE CODIGO_BANCO = 237"),
         {{"q", 123}},
         "ORA-01438: value larger than specified precision allowed for this column"},
        {QStringLiteral("UPDATE KUVRA_FIN.BANCO SET TAXA = 99999.99999 WHERE CODIGO_BANCO = 237"),
         {},
         "ORA-01438: value larger than specified precision allowed for this column"},
        {QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = :n WHERE CODIGO_BANCO = 237"),
         {{"n", nome61}},
         "ORA-12899: value too large for column \"KUVRA_FIN\".\"BANCO\".\"NOME\" (actual: 61, maximum: 60)"},
        {QStringLiteral("UPDATE KUVRA_FIN.BANCO SET LARGURA = 'abc' WHERE CODIGO_BANCO = 237"),
         {},
         "ORA-01722: invalid number"},
        {QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME, CODIGO_ISPB) VALUES (123456, 'Novo', NULL)"),
         {},
         "ORA-01438: value larger than specified precision allowed for this column"},
        {QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (995, :n)"),
         {{"n", nome61}},
         "ORA-12899: value too large for column \"KUVRA_FIN\".\"BANCO\".\"NOME\" (actual: 61, maximum: 60)"},
    };
    // The row is read again after every refusal, so a write that got through is reported with the
    // statement that caused it.
    for (const Case &c : refused) {
        EXPECT_EQ(failure(*s, c.sql, c.binds), c.error) << c.sql.toStdString();
        EXPECT_EQ(column(*s, row), before) << c.sql.toStdString();
    }
    // The refused inserts must not have left a row behind either.
    EXPECT_EQ(column(*s, QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO IN (995, 123456)")),
              QStringList{QStringLiteral("0")});

    // Taken: rounded to the declared decimals, texts counted in characters.
    struct Stored {
        // set is the assignment placed in the UPDATE, column the one read back, and expected its
        // text after storing.
        const char *set, *column, *expected;
    };
    // Halves move away from zero on both sides: -2.00005 becomes -2.0001, and 12.5 becomes 13
    // where rounding to even would give 12. 9999.4 is stored as 9999, and the text '42' is
    // accepted because it converts to a number.
    const Stored stored[] = {
        {"TAXA = 1.23456", "TAXA", "1.2346"},        {"TAXA = 1.00005", "TAXA", "1.0001"},
        {"TAXA = -2.00005", "TAXA", "-2.0001"},      {"LARGURA = 12.5", "LARGURA", "13"},
        {"LINHA_VALOR = '42'", "LINHA_VALOR", "42"}, {"COLUNA_VALOR = 9999.4", "COLUNA_VALOR", "9999"},
    };
    for (const Stored &c : stored) {
        EXPECT_EQ(
            failure(*s,
                    QStringLiteral("UPDATE KUVRA_FIN.BANCO SET %1 WHERE CODIGO_BANCO = 237").arg(QLatin1String(c.set))),
            "")
            << c.set;
        // Read through TO_CHAR so that the stored decimals are compared as text, with no tolerance
        // to hide a leftover digit.
        EXPECT_EQ(column(*s,
                         QStringLiteral("SELECT TO_CHAR(%1) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")
                             .arg(QLatin1String(c.column))),
                  QStringList{QString::fromLatin1(c.expected)})
            << c.set;
    }
    const QString nome60 = QString(60, QChar(0xE7));   // 60 characters, 120 bytes
    EXPECT_EQ(
        failure(*s, QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = :n WHERE CODIGO_BANCO = 237"), {{"n", nome60}}),
        "");
    // Reading the name back shows that all 60 characters were stored, not a shortened text.
    EXPECT_EQ(column(*s, QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")),
              QStringList{nome60});
}

}   // namespace
