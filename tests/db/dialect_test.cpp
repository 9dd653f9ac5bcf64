// The Oracle dialect on the embedded database: functions, joins, sequences,
// blocks, the one-statement rule and what is refused.
#include "platform/db/session.h"
#include "tests/db/db_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>

using namespace kdb;
using namespace dbtest;

namespace {

// Checks how Oracle-style SQL behaves on a session: the values and column kinds of expressions,
// joins, sequences, row ids, binds and blocks, and the errors for what is refused. Statements that
// return rows are prepared, bound and stepped, single values come from scalar(), and expected
// errors are taken as text through failure() and compared by prefix, by fragment or in full. Each
// test opens its own session, with demo data where it needs rows. Most queries avoid fixed row
// counts by comparing with a count read from the same database.
bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// One expression with the value and column kind it must give when selected from DUAL.
struct Expr {
    const char *expr;
    QVariant expected;   // invalid: NULL
    // Checked only where a value is expected. For a NULL result the kind written in the table is
    // not compared.
    ColumnKind kind;
};

// Evaluates each expression in a statement of its own. DUAL is the only table needed, so no demo
// data is loaded.
TEST(Dialect, FunctionsBehaveAsTheServer)
{
    auto s = kdbtest::openSession();
    // Some results look odd but follow from the format rules. In 'HHMMSS' the MM is the month and
    // HH the twelve-hour clock, so 14:07:09 on 5 March gives 020309. V00 shifts the number by two
    // decimals, so 1234.5 becomes 123450 and is filled up to 13 digits. Without FM a blank is kept
    // for the sign, as in ' 012'. An empty text is NULL, which is why SUBSTR past the end and TRIM
    // of blanks have no value.
    const std::vector<Expr> cases = {
        {"TO_CHAR(TO_DATE('05/03/2024','DD-MM-YYYY'),'YYYYMMDD')", "20240305", ColumnKind::Text},
        {"TO_CHAR(TO_DATE('05-03-2024 14:07:09','DD-MM-YYYY HH24:MI:SS'),'HH24MISS')", "140709", ColumnKind::Text},
        {"TO_CHAR(TO_DATE('05-03-2024 14:07:09','DD-MM-YYYY HH24:MI:SS'),'HHMMSS')", "020309", ColumnKind::Text},
        {"TO_CHAR(TO_DATE('5/3/2024','DD/MM/YYYY'),'DD/MM/YYYY')", "05/03/2024", ColumnKind::Text},
        {"TO_CHAR(1234.5,'FM00000000000V00')", "0000000123450", ColumnKind::Text},
        {"TO_CHAR(0.07,'FM00000000000V00')", "0000000000007", ColumnKind::Text},
        {"TO_CHAR(12,'000')", " 012", ColumnKind::Text},
        {"TO_CHAR(1234,'FM99')", "#####", ColumnKind::Text},
        {"TO_CHAR(2.5)", "2.5", ColumnKind::Text},
        {"NVL(NULL, 'x')", "x", ColumnKind::Text},
        {"DECODE(2, 1, 'a', 2, 'b', 'c')", "b", ColumnKind::Text},
        {"DECODE(NULL, NULL, 'n', 'o')", "n", ColumnKind::Text},
        {"DECODE(9, 1, 'a')", QVariant(), ColumnKind::Text},
        {"SUBSTR('abcdef', 0, 2)", "ab", ColumnKind::Text},
        {"SUBSTR('abcdef', -2)", "ef", ColumnKind::Text},
        {"SUBSTR('abc', 5)", QVariant(), ColumnKind::Text},
        {"TRIM('  a  ')", "a", ColumnKind::Text},
        {"TRIM('   ')", QVariant(), ColumnKind::Text},
        {"UPPER('ação')", "AÇÃO", ColumnKind::Text},
        {"LOWER('AÇÃO')", "ação", ColumnKind::Text},
        {"'a' || NULL || 1 || 'b'", "a1b", ColumnKind::Text},
        {"'x' || SUBSTR('abc', 2) || UPPER('d')", "xbcD", ColumnKind::Text},
        {"7 / 2", 3.5, ColumnKind::Float},
        {"3 * 7 / 2", 10.5, ColumnKind::Float},
        {"1 + 2", qlonglong(3), ColumnKind::Integer},
        {"10 - 2 * 3 + -1", qlonglong(3), ColumnKind::Integer},
        {"2 * (1 + 0.5)", 3.0, ColumnKind::Float},
        {"TO_DATE('28/02/2024','DD/MM/YYYY') + 1", QDateTime(QDate(2024, 2, 29), QTime(0, 0)), ColumnKind::DateTime},
        {"TO_DATE('01/03/2024','DD/MM/YYYY') - 0.5", QDateTime(QDate(2024, 2, 29), QTime(12, 0)), ColumnKind::DateTime},
        {"TO_DATE('01/03/2024','DD/MM/YYYY') - TO_DATE('01/02/2024','DD/MM/YYYY')", 29.0, ColumnKind::Float},
        {"NULL + 1", QVariant(), ColumnKind::Integer},
        {"TRUNC(7.9)", qlonglong(7), ColumnKind::Integer},
        {"TRUNC(TO_DATE('05/03/2024 10:11:12','DD/MM/YYYY HH24:MI:SS'))", QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
         ColumnKind::DateTime},
        {"TO_DATE('05/03/2024','DD/MM/YYYY')", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), ColumnKind::DateTime},
        {"NVL(TO_DATE(NULL), TO_DATE('01/01/2020','DD/MM/YYYY'))", QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
         ColumnKind::DateTime},
        {"LENGTH('')", QVariant(), ColumnKind::Integer},
        {"CASE WHEN '' IS NULL THEN 'null' ELSE 'text' END", "null", ColumnKind::Text},
    };
    for (const Expr &c : cases) {
        // The source literals are UTF-8, and fromUtf8 keeps accented letters such as those in the
        // UPPER and LOWER cases intact.
        auto st = s->prepare(QStringLiteral("SELECT %1 V FROM DUAL").arg(QString::fromUtf8(c.expr)));
        ASSERT_TRUE(st->step()) << c.expr;
        // The message adds the translated SQL, so that a wrong result can be traced to the
        // translation without running the statement by hand.
        EXPECT_EQ(st->value(0), c.expected) << c.expr << " -> " << st->value(0).toString().toStdString() << "\n"
                                            << st->translatedSql().toStdString();
        if (c.expected.isValid()) {
            EXPECT_EQ(st->columnKind(0), c.kind) << c.expr;
        }
    }
    EXPECT_TRUE(startsWith(failure(*s, "SELECT TO_DATE('31/02/2024','DD/MM/YYYY') FROM DUAL"), "ORA-01847"));
    // In DD/MM/YYYY the second number is the month, so 13 must be refused as a month and not be
    // swapped with the day.
    EXPECT_TRUE(startsWith(failure(*s, "SELECT TO_DATE('05/13/2024','DD/MM/YYYY') FROM DUAL"), "ORA-01843"));
}

// Reads the due dates in order and then counts them with a date bind, to show that text converted
// by TO_DATE and a bound QDateTime compare alike.
TEST(Dialect, DatesSortAndCompareAsDates)
{
    auto s = demo();
    auto st = s->prepare("SELECT DATA, VENCIMENTO FROM KUVRA_FIN.CHEQUE_PRE WHERE VENCIMENTO >= TO_DATE(:d, "
                         "'DD/MM/YYYY') ORDER BY VENCIMENTO");
    st->bind("d", "01/01/2000");
    // Starts out invalid, which Qt orders before every valid date, so the first row passes the
    // comparison below without a special case.
    QDateTime last;
    int rows = 0;
    while (st->step()) {
        ASSERT_EQ(st->columnKind(1), ColumnKind::DateTime);
        const QDateTime v = st->value(1).toDateTime();
        ASSERT_TRUE(v.isValid());
        EXPECT_LE(last, v);
        last = v;
        ++rows;
    }
    // With a single row the order would not have been tested at all.
    EXPECT_GT(rows, 1);
    // a bound date finds the same rows as the written one
    auto byBind = s->prepare("SELECT COUNT(*) FROM KUVRA_FIN.CHEQUE_PRE WHERE VENCIMENTO >= :d");
    // The value is bound as a QDateTime, without TO_DATE in the SQL. If it were stored in another
    // form than the column's, the comparison would go wrong and the count would differ.
    byBind->bind("d", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    ASSERT_TRUE(byBind->step());
    EXPECT_EQ(byBind->value(0).toInt(), rows);
}

// Checks the reported kind together with the QVariant type for table columns, SYSDATE and a window
// function, because callers depend on both.
TEST(Dialect, ColumnKindsFollowDeclaredAndExpressionTypes)
{
    auto s = demo();
    auto st = s->prepare(
        "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO, SYSDATE AGORA, COUNT(1) OVER () N FROM KUVRA_FIS.EMPRESA");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnKind(0), ColumnKind::Integer);
    EXPECT_EQ(st->value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(st->columnKind(1), ColumnKind::Text);
    EXPECT_EQ(st->columnKind(2), ColumnKind::Blob);
    EXPECT_EQ(st->value(2).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(st->columnKind(3), ColumnKind::DateTime);
    EXPECT_EQ(st->value(3).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(st->columnKind(4), ColumnKind::Integer);
    // The columns pass through a subquery and a SELECT *, so their kinds must be carried outwards
    // from the inner query. The quoted alias must keep its small letters on the same way.
    auto money = s->prepare("SELECT * FROM (SELECT VALOR, VENCIMENTO, SYSDATE \"Data\" FROM KUVRA_FIN.CHEQUE_PRE) X");
    ASSERT_TRUE(money->step());
    EXPECT_EQ(money->columnKind(0), ColumnKind::Float);
    EXPECT_EQ(money->value(0).typeId(), QMetaType::Double);
    EXPECT_EQ(money->columnKind(1), ColumnKind::DateTime);
    EXPECT_EQ(money->columnName(2), "Data");
    EXPECT_EQ(money->columnKind(2), ColumnKind::DateTime);
}

TEST(Dialect, HeadingsAreUpperCaseUnlessQuoted)
{
    auto s = demo();
    // The four columns cover a plain name, an unquoted alias, a quoted alias and an expression
    // without an alias. The last gets its own text in capitals as heading, here without blanks
    // because none were typed.
    auto st = s->prepare(
        "select codigo_banco, nome Nome_Banco, nome \"Nome\", nvl(max(codigo_banco),0)+1 from kuvra_fin.banco");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnName(0), "CODIGO_BANCO");
    EXPECT_EQ(st->columnName(1), "NOME_BANCO");
    EXPECT_EQ(st->columnName(2), "Nome");
    EXPECT_EQ(st->columnName(3), "NVL(MAX(CODIGO_BANCO),0)+1");
}

// Covers the (+) notation with one and with two optional tables, with a constant condition, and in
// an OR, where it is refused.
TEST(Dialect, OuterJoinsListRowsWithoutMatch)
{
    auto s = demo();
    // The account column is left out, so this bank has nothing to join with and must come back
    // with an empty account name.
    s->execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (999, 'Banco Sem Conta')");
    auto st = s->prepare("SELECT B.CODIGO_BANCO, C.NOME NOME_CONTA FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C "
                         "WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE AND B.CODIGO_BANCO = 999");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toInt(), 999);
    EXPECT_TRUE(st->isNull(1));
    // A second row would mean that the missing match was not held to one line per bank.
    EXPECT_FALSE(st->step());

    // two optional tables in one statement: a mapping with one code empty is still listed
    auto h =
        s->prepare("SELECT H.ID_HISTOR_CONCILIACAO_EXTRATO, HBC.DESCRICAO DESC_HIST_CRE, HBD.DESCRICAO DESC_HIST_DEB "
                   "FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO H, KUVRA_FIN.HISTORICO_BANCARIO HBC, "
                   "KUVRA_FIN.HISTORICO_BANCARIO HBD "
                   "WHERE HBC.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO "
                   "AND HBD.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO_DEB ORDER BY 1");
    int all = 0, withoutDebit = 0, withBoth = 0;
    while (h->step()) {
        ++all;
        if (h->isNull(2)) ++withoutDebit;
        if (!h->isNull(1) && !h->isNull(2)) ++withBoth;
    }
    // Every mapping must be listed exactly once: an inner join would lose those without a code,
    // and a wrong join condition would repeat some.
    EXPECT_EQ(all, s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO").toInt());
    // This and the next check make sure that the demo data holds both sorts of rows. Otherwise the
    // equal totals would prove little.
    EXPECT_GT(withoutDebit, 0);
    EXPECT_GT(withBoth, 0);

    // a constant condition on the optional table stays in the join
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    // If the condition on ATIVA were applied after the join, banks whose account does not have 'X'
    // would drop out. As part of the join it only empties the account side, so all banks are still
    // counted.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C "
                        "WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE AND C.ATIVA(+) = 'X'")
                  .toLongLong(),
              banks);
    EXPECT_TRUE(
        startsWith(failure(*s,
                           "SELECT 1 FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C "
                           "WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE OR B.CODIGO_BANCO = 1"),
                   "ORA-01719"));
}

// Runs a query that formats amounts, numbers its lines and repeats the totals on every row, and
// works out the same figures in C++ for comparison.
TEST(Dialect, RemittanceQueryNumbersAndTotals)
{
    auto s = demo();
    // ROWNUM + 1 leaves number 1 free and the total of COUNT + 2 leaves one more after the last
    // row. With three cheques the lines are 2, 3 and 4 and the total is 5.
    const QString sql =
        "SELECT CP.VALOR, TRIM(TO_CHAR(CP.VALOR,'FM00000000000V00')) VALOR_CHEQUE, ROWNUM + 1 SEQUENCIAL_LINHA, "
        "COUNT(1) OVER() + 2 TOTAL_LINHAS, COUNT(1) OVER() QTDE_REGISTROS, "
        "TRIM(TO_CHAR(SUM(CP.VALOR) OVER(),'FM00000000000V00')) VALOR_TOTAL, EM.CGC "
        "FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP, KUVRA_FIN.CLIENTE EM "
        "WHERE CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE AND EM.CODIGO_CLIENTE(+) = "
        "CP.CODIGO_CLIENTE_EMITENTE "
        "AND CI.ID_CUSTODIA_CHEQUE = :ID";
    auto st = s->prepare(sql);
    // The key is bound as a double and must still match the integer column.
    st->bind("ID", 3.0);
    int line = 2;
    double total = 0;
    int n = 0;
    QString totalText;
    while (st->step()) {
        const double v = st->value(0).toDouble();
        total += v;
        // V00 writes the amount in hundredths without a decimal point: 150.25 becomes 15025 and
        // then 0000000015025. Rounding is needed because v * 100 may come out slightly below the
        // whole number and would be cut off otherwise.
        EXPECT_EQ(st->value(1).toString(), QString::number(qRound64(v * 100)).rightJustified(13, u'0'));
        EXPECT_EQ(st->value(2).toInt(), line++);
        // The window sum is the same on every row, so keeping the one from the last row is enough.
        totalText = st->value(5).toString();
        ++n;
    }
    ASSERT_GT(n, 0);
    // Goes back to the first row without binding ID again. The totals could not be checked in the
    // loop, as n was not known until its end.
    st->reset();
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(3).toInt(), n + 2);
    EXPECT_EQ(st->value(4).toInt(), n);
    EXPECT_EQ(totalText, QString::number(qRound64(total * 100)).rightJustified(13, u'0'));
}

// Checks when a sequence moves, how its name is found, and that a statement with many rows gets a
// value for each.
TEST(Dialect, SequencesGiveOneValuePerRow)
{
    auto s = demo();
    // This has to come first: CURRVAL is an error only as long as the session has not yet called
    // NEXTVAL on the sequence.
    EXPECT_TRUE(startsWith(failure(*s, "SELECT KUVRA_FIN.SQ_CONFIG_BOLETO.CURRVAL FROM DUAL"), "ORA-08002"));
    const qlonglong a = s->scalar("SELECT SQ_CONFIG_BOLETO.NEXTVAL FROM DUAL").toLongLong();
    // Equal values show two things: CURRVAL does not move the sequence, and the name without a
    // schema means the same sequence as the one with KUVRA_FIN.
    EXPECT_EQ(s->scalar("SELECT KUVRA_FIN.SQ_CONFIG_BOLETO.CURRVAL FROM DUAL").toLongLong(), a);
    EXPECT_EQ(s->scalar("SELECT kuvra_fin.sq_config_boleto.nextval FROM DUAL").toLongLong(), a + 1);

    // The new product's id 900 marks the rows inserted next, so they can be counted apart from the
    // demo data.
    s->execute("INSERT INTO KUVRA_FIN.PRODUTO_FINANCEIRO (ID_PRODUTO_FINANCEIRO, DESCRICAO) VALUES (900, 'Teste')");
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    EXPECT_EQ(
        s->execute("INSERT INTO KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO (ID_BANCO_PRODUTO_FINANCEIRO, "
                   "ID_PRODUTO_FINANCEIRO, CODIGO_BANCO) "
                   "SELECT KUVRA_FIN.SQ_BANCO_PRODUTO_FINANCEIRO.NEXTVAL, 900, CODIGO_BANCO FROM KUVRA_FIN.BANCO"),
        banks);
    // Had NEXTVAL been evaluated once for the whole statement, all rows would share one id and the
    // distinct count could not reach the number of banks.
    EXPECT_EQ(s->scalar("SELECT COUNT(DISTINCT ID_BANCO_PRODUTO_FINANCEIRO) FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO "
                        "WHERE ID_PRODUTO_FINANCEIRO = 900")
                  .toLongLong(),
              banks);
    EXPECT_EQ(failure(*s, "SELECT SQ_NAO_EXISTE.NEXTVAL SEQUENCIAL FROM DUAL"), "ORA-02289: sequence does not exist");
    // The sequence exists in KUVRA_FIN but not in KUVRA_FIS. A schema that is written out must be
    // respected and not replaced by a search elsewhere.
    EXPECT_EQ(failure(*s, "SELECT KUVRA_FIS.SQ_CONFIG_BOLETO.NEXTVAL FROM DUAL"), "ORA-02289: sequence does not exist");

    // A name stored in small letters is still found, and counts on from where it was.
    if (kdbtest::onServer()) return;   // a row of the embedded database's own sequence table
    // Writes past the session straight into SQLite, so that the name is stored in small letters
    // exactly as given.
    ASSERT_EQ(sqlite3_exec(s->raw(),
                           "INSERT INTO KUVRA_FIN.KDB_SEQUENCE (SEQUENCE_NAME, LAST_NUMBER, INCREMENT_BY) "
                           "VALUES ('sq_minusculo', 40, 5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The row stands at 40 with a step of 5, so the first value is 45 and the next is 50, with or
    // without the schema in front of the name.
    EXPECT_EQ(s->scalar("SELECT SQ_MINUSCULO.NEXTVAL FROM DUAL").toLongLong(), 45);
    EXPECT_EQ(s->scalar("SELECT KUVRA_FIN.SQ_MINUSCULO.NEXTVAL FROM DUAL").toLongLong(), 50);
    sqlite3_stmt *last = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s->raw(),
                                 "SELECT LAST_NUMBER FROM KUVRA_FIN.KDB_SEQUENCE WHERE SEQUENCE_NAME = 'sq_minusculo'",
                                 -1, &last, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(last), SQLITE_ROW);
    // The stored number must have moved along with the values handed out. Had the values been
    // counted elsewhere, this row would still show 40.
    EXPECT_EQ(sqlite3_column_int64(last, 0), 50);
    // The statement was prepared directly with SQLite, so it is not in the session's care and has
    // to be released here.
    sqlite3_finalize(last);
}

// Checks that a block is undone as a whole outside and inside a transaction, and that its
// statements run one after the other when nothing fails.
TEST(Dialect, FailingBlockLeavesNothingBehind)
{
    auto s = demo();
    const qlonglong before = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO").toLongLong();
    ASSERT_GT(before, 0);
    // The DELETE and the package call come first and the failing procedure last, so there is
    // finished work to take back. The one bind :banco feeds both places that name it.
    const std::string err = failure(*s,
                                    "BEGIN DELETE KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE CODIGO_BANCO = :banco; "
                                    "KUVRA.PKG_KUVRA.SET_EMPRESA(:banco); "
                                    "KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.simula_falha; END;",
                                    {{"banco", 237}});
    EXPECT_TRUE(startsWith(err, "ORA-20001")) << err;
    EXPECT_NE(err.find("CTB_ONLINE"), std::string::npos);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO").toLongLong(), before);
    EXPECT_FALSE(s->inTransaction());

    // inside a transaction the failed block is undone and earlier work stays
    s->begin();
    // This single deletion is the caller's earlier work. It must survive the failure of the next
    // block.
    s->execute("DELETE KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE ID_HISTOR_CONCILIACAO_EXTRATO = 1");
    // The first DELETE empties the table and the second is expected to fail, so the block must
    // also give back the rows of the first.
    EXPECT_FALSE(
        failure(*s, "BEGIN DELETE KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO; DELETE KUVRA_FIN.BANCO; END;").empty());
    EXPECT_TRUE(s->inTransaction());
    // One less than before: the block's deletions are undone, but the caller's own is not. A full
    // rollback would show the old count, no undo at all would show 0.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO").toLongLong(), before - 1);
    s->rollback();
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO").toLongLong(), before);

    // a block that succeeds runs its parts in order
    s->execute("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:e); UPDATE KUVRA_FIN.BANCO SET TAXA = KUVRA.PKG_KUVRA.GET_EMPRESA "
               "WHERE CODIGO_BANCO = 237; END;",
               {{"e", 4.0}});
    // The UPDATE reads the company that the call before it has set. The value 4 therefore proves
    // the order as well as the result.
    EXPECT_EQ(s->scalar("SELECT TAXA FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237").toDouble(), 4.0);
    EXPECT_EQ(s->currentCompany(), 4.0);
}

// A second statement in the same text must be refused before any part of it runs, while a closing
// semicolon and comments after it are accepted.
TEST(Dialect, OneStatementPerCall)
{
    auto s = demo();
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    // The last text has no second statement, only a second semicolon, and is refused all the same.
    for (const char *sql :
         {"SELECT 1 FROM DUAL; DELETE KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO",
          "UPDATE DUAL SET DUMMY = DUMMY; DELETE KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO;",
          "BEGIN KUVRA.SET_NLS_PARAMETERS; END; DELETE KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO", "SELECT 1 FROM DUAL;;"}) {
        EXPECT_TRUE(startsWith(failure(*s, sql), "ORA-00911")) << sql;
    }
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong(), banks);
    // Three of the texts would empty this table, so rows still in it show that the part after the
    // semicolon did not run.
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO").toLongLong(), 0);
    EXPECT_EQ(failure(*s, "SELECT 1 FROM DUAL; -- the end\n/* really */"), "");
    // Semicolons within a string or a comment do not end the statement. A plain search for the
    // character would refuse this query.
    EXPECT_EQ(failure(*s, "SELECT ';' FROM DUAL /* ; */ -- ;"), "");
}

TEST(Dialect, ConstructsOutsideTheDialectAreRefusedByName)
{
    auto s = demo();
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"SELECT * FROM KUVRA_FIN.BANCO LIMIT 1", "LIMIT"},
        {"SELECT IFNULL(1, 2) FROM DUAL", "IFNULL"},
        {"SELECT DUMMY FROM DUAL CONNECT BY PRIOR DUMMY = DUMMY", "CONNECT"},
        {"SELECT NOME FROM KUVRA_FIN.BANCO WHERE ROWNUM <= 2 ORDER BY NOME", "ROWNUM"},
        {"SELECT NOME FROM KUVRA_FIN.BANCO WHERE NOME GLOB 'B*'", "GLOB"},
        {"SELECT [NOME] FROM KUVRA_FIN.BANCO", "["},
        {"CREATE TABLE KUVRA.X (A NUMBER)", "CREATE"},
        {"PRAGMA foreign_keys = OFF", "PRAGMA"},
        {"SELECT 1 FROM DUAL WHERE 1 == 1", "=="},
        {"SELECT 7 % 2 FROM DUAL", "%"},
        {"SELECT D.DUMMY(+) FROM DUAL D", "(+)"},
    };
    for (const auto &[sql, what] : cases) {
        const std::string err = failure(*s, sql);
        EXPECT_FALSE(err.empty()) << sql;
        EXPECT_NE(err.find(what), std::string::npos) << sql << " -> " << err;
    }
    // ROWNUM bounds without an ordering become a row limit
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM (SELECT NOME FROM KUVRA_FIN.BANCO WHERE ROWNUM <= 2)").toInt(), 2);
    // The other condition filters first and the limit applies to what is left, so one row remains
    // and not one row tested against the filter.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM (SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO > 0 AND ROWNUM = 1)")
                  .toInt(),
              1);
}

// A subquery compared with = may give no row or one row, but not two. SQLite alone would silently
// take the first, so the check has to come from the session.
TEST(Dialect, SubqueryAsAValueGivesOneRow)
{
    auto s = demo();
    const QString byCheck = "SELECT /*PRG #8804*/ MAX(I.ID_CUSTODIA_CHEQUE_ITEM) ID_CUSTODIA_CHEQUE_ITEM FROM "
                            "KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I "
                            "WHERE I.SEQUENCIAL_CHEQUE_PRE = (SELECT P.SEQUENCIAL_CHEQUE_PRE FROM KUVRA_FIN.CHEQUE_PRE "
                            "P WHERE P.CODIGO_BARRA = :c)";
    // Takes the barcode from a cheque that has a custody item, so the query below is sure to find
    // something.
    const QString barcode =
        s->scalar("SELECT CP.CODIGO_BARRA FROM KUVRA_FIN.CHEQUE_PRE CP, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI "
                  "WHERE CI.SEQUENCIAL_CHEQUE_PRE = CP.SEQUENCIAL_CHEQUE_PRE AND ROWNUM = 1")
            .toString();
    ASSERT_FALSE(barcode.isEmpty());
    EXPECT_FALSE(s->scalar(byCheck, {{"c", barcode}}).isNull());
    // No cheque has this barcode, so the subquery counts as NULL. MAX still returns one row, and
    // that row is NULL.
    EXPECT_TRUE(s->scalar(byCheck, {{"c", "000"}}).isNull());
    // Gives two cheques the same barcode, which turns the query that worked a moment ago into one
    // whose subquery has two rows.
    s->execute("UPDATE KUVRA_FIN.CHEQUE_PRE SET CODIGO_BARRA = :c WHERE SEQUENCIAL_CHEQUE_PRE IN (1, 2)",
               {{"c", barcode}});
    EXPECT_EQ(failure(*s, byCheck, {{"c", barcode}}), "ORA-01427: single-row subquery returns more than one row");
    // aggregates, IN, EXISTS and FROM subqueries are not single-row subqueries
    EXPECT_GT(s->scalar("SELECT (SELECT COUNT(1) FROM KUVRA_FIN.CHEQUE_PRE C WHERE C.CODIGO_BARRA = :c) N FROM DUAL",
                        {{"c", barcode}})
                  .toInt(),
              1);
    EXPECT_GT(
        s->scalar(
             "SELECT COUNT(*) FROM KUVRA_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE IN (SELECT SEQUENCIAL_CHEQUE_PRE "
             "FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM)")
            .toInt(),
        1);
    // The second subquery has a single row, so the product has as many rows as there are banks.
    // Subqueries in FROM must not be held to one row.
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM (SELECT NOME FROM KUVRA_FIN.BANCO) X, (SELECT 1 A FROM DUAL) Y").toInt(),
              1);
}

// Binds texts that would change the statement if they were pasted into it. The first would make
// the condition true for every bank, the second would start a DELETE.
TEST(Dialect, BindValuesNeverBecomeSql)
{
    auto s = demo();
    const qlonglong banks = s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong();
    for (const char *evil : {"x' OR '1'='1", "1; DELETE KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO", "' || (SELECT 1) || '"}) {
        // The parameter is written :n twice and bound once as N, so names are matched without
        // regard to case and one value fills both places. The second place compares text with a
        // number column, which must find nothing and raise no error.
        auto st = s->prepare("SELECT NOME FROM KUVRA_FIN.BANCO WHERE NOME = :n OR CODIGO_BANCO = :n");
        st->bind("N", evil);
        EXPECT_FALSE(st->step()) << evil;
    }
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toLongLong(), banks);
}

TEST(Dialect, LikeRegardsCaseAndEmptyTextIsNull)
{
    auto s = demo();
    // SQLite's LIKE ignores the case of plain letters by default. The session has to change that
    // for this count to be 0.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE NOME LIKE 'banco%'").toInt(), 0);
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE NOME LIKE 'Banco%'").toInt(), 0);
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE UPPER(NOME) LIKE 'BANCO%'").toInt(), 0);
    s->execute("INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*A', '', 1)");
    // The same empty text as in the row before, this time through a bind. Both ways must store
    // NULL.
    s->execute("INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*B', :v, 2)",
               {{"v", QString("")}});
    s->execute("INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('XBDE*C', 'x', 3)");
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE C_VALUE IS NULL").toInt(), 2);
    // Comparing with an empty text is comparing with NULL, which is not true for any row, not even
    // for the two counted above.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE C_VALUE = ''").toInt(), 0);
    // the asterisks of the hand-over pattern are ordinary characters
    EXPECT_EQ(s->scalar("select count(*) from kuvra.kuvra_session where name like '*BDE*%'").toInt(), 2);
    // The result of execute is the number of rows deleted. The XBDE*C row must stay, which it
    // would not if the asterisk matched any characters.
    EXPECT_EQ(s->execute("delete kuvra.kuvra_session where name like '*BDE*%'"), 2);
}

TEST(Dialect, RowidFindsTheRowAgain)
{
    auto s = demo();
    // ROWID is selected in a subquery and read through SELECT *, so it must pass outwards as an
    // ordinary column with its name.
    auto st = s->prepare("SELECT * FROM (SELECT ROWID, B.NOME FROM KUVRA_FIN.BANCO B WHERE CODIGO_BANCO = 237) X");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->columnName(0), "ROWID");
    EXPECT_EQ(st->columnKind(0), ColumnKind::Text);
    const QVariant rowid = st->value(0);
    EXPECT_EQ(rowid.typeId(), QMetaType::QString);
    EXPECT_EQ(s->scalar("SELECT NOME FROM KUVRA_FIN.BANCO WHERE ROWID = :r", {{"r", rowid}}).toString(),
              "Banco Bradesco S.A.");
}

// A ROWID handed to a caller names the same row for the row's life: after updates
// that move every row, the server's VACUUM FULL and new rows.
TEST(Dialect, RowidNamesTheSameRowAfterUpdatesVacuumAndInserts)
{
    auto s = demo();
    // A row that is deleted again later, so that its place becomes free and could be given to one
    // of the new rows.
    s->execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (899, 'Some')");
    std::vector<std::pair<qlonglong, QVariant>> seen;
    {
        // The statement lives only in this inner scope, so the reading is finished before the
        // table is changed.
        auto st = s->prepare(
            "SELECT CODIGO_BANCO, ROWID FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO <> 899 ORDER BY CODIGO_BANCO");
        while (st->step()) seen.emplace_back(st->value(0).toLongLong(), st->value(1));
    }
    ASSERT_GE(seen.size(), 3u);
    s->execute("UPDATE KUVRA_FIN.BANCO SET NOME = NOME || ' '");
    s->execute("DELETE FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 899");
    // Only the server has this command, which rewrites the table and with it the physical place of
    // the rows. On the embedded database the other steps have to do.
    if (s->isServer()) kdbtest::runOnServer(*s, QStringLiteral("VACUUM FULL kuvra_fin.banco"));
    // Codes 900 to 949 are new rows that could take over a freed place. If one of them got an id
    // from the list, the lookup below would return the wrong code.
    for (int i = 0; i < 50; ++i)
        s->execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (:c, 'Novo')", {{"c", 900 + i}});
    s->execute("UPDATE KUVRA_FIN.BANCO SET NOME = RTRIM(NOME)");
    for (const auto &[code, rowid] : seen) {
        EXPECT_EQ(s->scalar("SELECT CODIGO_BANCO FROM KUVRA_FIN.BANCO WHERE ROWID = :r", {{"r", rowid}}).toLongLong(),
                  code);
        // The id must also work in the WHERE of an UPDATE and hit exactly one row, not only in a
        // SELECT.
        EXPECT_EQ(s->execute("UPDATE KUVRA_FIN.BANCO SET NOME = NOME WHERE ROWID = :r", {{"r", rowid}}), 1);
    }
}

// Checks the emulated ALL_TAB_COLUMNS: type names and column numbers as the server gives them,
// views beside tables, and all three owners. It needs the schema only, so no demo data is loaded.
TEST(Dialect, DictionaryListsTablesAndViewsOfTheThreeSchemas)
{
    auto s = kdbtest::openSession();
    // The session keeps tables of its own, such as KDB_SEQUENCE, in these schemas. They must not
    // show up among the application's tables.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME LIKE 'KDB%'").toInt(), 0);
    EXPECT_EQ(s->scalar("SELECT DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'BANCO' "
                        "AND COLUMN_NAME = 'NOME'")
                  .toString(),
              "VARCHAR2");
    EXPECT_EQ(s->scalar("SELECT COLUMN_ID FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'BANCO' "
                        "AND COLUMN_NAME = 'CODIGO_BANCO'")
                  .toInt(),
              1);
    EXPECT_GT(
        s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' AND TABLE_NAME = 'V_CONFIG_BOLETO'")
            .toInt(),
        5);
    for (const char *owner : {"KUVRA", "KUVRA_FIN", "KUVRA_FIS"})
        EXPECT_GT(s->scalar("SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE OWNER = :o", {{"o", owner}}).toInt(), 0)
            << owner;
}

TEST(Dialect, BindNamesComeFromTheTextOutsideStringsAndComments)
{
    // Names in the string, the quoted identifier and both comments are skipped. :A is the same
    // name as :a and is not listed twice, and the spelling of the first occurrence is kept.
    EXPECT_EQ(parseBindNames("select :a, ':b', \":c\", /* :d */ -- :e\n :A, :empresa2, :1 from dual"),
              QStringList({"a", "empresa2", "1"}));
    auto s = kdbtest::openSession();
    auto st = s->prepare("SELECT :Empresa, :x, :EMPRESA FROM DUAL");
    // Unlike parseBindNames, the prepared statement gives the names in capitals. Three places in
    // the text make two parameters.
    EXPECT_EQ(st->paramNames(), QStringList({"EMPRESA", "X"}));
    st->bind("empresa", 3);
    // Positions count from 0 over the distinct names, so 1 is X. Counted from 1 it would overwrite
    // EMPRESA, and the checks for 3 would fail.
    st->bind(1, "y");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toInt(), 3);
    EXPECT_EQ(st->value(2).toInt(), 3);
    // A misspelt name must raise an error at once, or the parameter that was meant would go
    // unbound without notice.
    EXPECT_THROW(st->bind("nao_existe", 1), DbError);
}

}   // namespace
