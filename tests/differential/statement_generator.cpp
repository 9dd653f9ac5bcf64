/*
 * Writes random SELECT statements in the dialect over three KUVRA_FIN tables, so that two
 * databases can be given the same text. next() draws a FROM clause into from_ and then a statement
 * shape; the shape methods fill it with expressions and conditions that call one another with a
 * shrinking depth until they end in a column or a literal. Columns are drawn by what from_ offers,
 * so nothing here can run before next() has set it. Row order is fixed by an ORDER BY of the
 * statement or of the subquery under its ROWNUM, which lets rows be compared one by one.
 */
#include "tests/differential/statement_generator.h"

#include <QStringList>

namespace difftest {

namespace {

// One bit per table, and the bit's position is also the index into kNumbers, kTexts and kDates: P
// = 2 is 1 << 1, so its columns stand at index 1. A new table needs the next bit, an entry in all
// three arrays and a longer loop in column().
enum Table { C = 1, P = 2, B = 4 };

// Columns by table and kind of value: NUMBER(p), NUMBER(p,s), VARCHAR2, CHAR, DATE.
const QStringList kNumbers[3] = {
    {"C.CODIGO_CLIENTE", "C.ATIVO"},
    {"P.SEQUENCIAL_CHEQUE_PRE", "P.CODIGO_EMPRESA", "P.CODIGO_BANCO", "P.CODIGO_AGENCIA", "P.NUMERO_CONTA",
     "P.NUMERO_CHEQUE", "P.VALOR", "P.VALOR", "P.CODIGO_CLIENTE_EMITENTE"},
    {"B.CODIGO_BANCO", "B.TAXA", "B.QUANTIDADE_LINHAS"},
};
const QStringList kTexts[3] = {
    {"C.NOME", "C.NOME_FANTASIA", "C.TIPO_PESSOA", "C.CGC", "C.CIDADE", "C.UF"},
    {"P.CODIGO_BARRA", "P.OBSERVACAO"},
    {"B.NOME", "B.CEP", "B.INCIDE_FLUXO", "B.CIDADE"},
};
// Only P has dates; for a source without it column(Type::Date) returns an empty string and date()
// falls back to a literal.
const QStringList kDates[3] = {{}, {"P.DATA", "P.VENCIMENTO"}, {}};

// condition() draws from the first six entries where it wants a number other than NULL, so NULL
// has to stay behind them.
const QStringList kNumberLiterals = {"0", "1",       "-3",   "2.5", "0.1",    "100.10",
                                     "7", "1234.56", "-0.5", "237", "900005", "NULL"};
// Numbers and dates written as text stand beside plain words, so implicit conversions meet text
// that converts and text that fails. In the dialect '' is NULL.
const QStringList kTextLiterals = {"''",   "'abc'", "'Ação'",       "'ÁGUA'",       "'água'", "'10'",
                                   "'9'",  "'010'", "'2024-03-05'", "'05/03/2024'", "' x '",  "'1.5'",
                                   "'Zé'", "'%_'",  "'O''Brien'",   "NULL",         "'a'",    "'S'"};
const QStringList kDateLiterals = {"TO_DATE('05/03/2024','DD/MM/YYYY')",
                                   "TO_DATE('29/02/2024 23:59:59','DD/MM/YYYY HH24:MI:SS')",
                                   "TO_DATE('2024-12-31','YYYY-MM-DD')", "TO_DATE(NULL)"};
const QStringList kNumberFormats = {"'FM00000000000V00'", "'000'",      "'FM99'",    "'9999'",
                                    "'FM9990.00'",        "'99999.99'", "'FM000000'"};
// date() parses text with the first two formats only, so those two must stay in front and describe
// a whole date.
const QStringList kDateFormats = {"'DD/MM/YYYY'", "'YYYYMMDD'", "'HH24:MI:SS'", "'DD-MM-YYYY HH24:MI'",
                                  "'MM/YYYY'",    "'DDMMYY'",   "'HHMMSS'"};
// No % may be followed by a digit, here or in kTextLiterals: rownumSelect() passes finished SQL
// through chained arg() calls, and the second call would take %1 inside a pattern for its own
// place marker.
const QStringList kPatterns = {"'A%'", "'%ç%'", "'_g%'", "'%'", "''", "'1%'", "'%a_'", "'Á%'", "'%o'", "'Z_'"};
const QStringList kCompare = {"=", "<>", "!=", "<", "<=", ">", ">="};

}   // namespace

// The bits in tables must match the aliases in from, or column() offers columns the statement
// cannot see. Without a condition join is an empty string, not null, because callers test its
// first character.
struct StatementGenerator::Source {
    const char *from;
    const char *join;   // joined to the generated condition with AND
    const char *key;   // orders the rows completely
    int tables;
};

namespace {
const char *const kCheckKey = "P.SEQUENCIAL_CHEQUE_PRE";
}

// Draws from the columns of all tables in the source together. With P | B the number pool has 9 +
// 3 = 12 entries, and P.VALOR, listed twice, fills two of them.
QString StatementGenerator::column(Type t)
{
    QStringList pool;
    for (int i = 0; i < 3; ++i) {
        if (!(from_->tables & (1 << i))) continue;
        pool << (t == Type::Number ? kNumbers[i] : t == Type::Text ? kTexts[i] : kDates[i]);
    }
    if (pool.isEmpty()) return {};
    return pool[pick(int(pool.size()))];
}

QString StatementGenerator::expr(Type t, int depth)
{
    switch (t) {
    case Type::Number: return number(depth);
    case Type::Text: return text(depth);
    case Type::Date: return date(depth);
    }
    return {};
}

// Operands get depth - 1 and depth 0 gives only a column or literal, so the recursion through
// text(), date() and condition() ends. Sums and differences carry their own parentheses because
// they may land inside other arithmetic.
QString StatementGenerator::number(int depth)
{
    if (depth <= 0 || chance(30)) {
        const QString c = column(Type::Number);
        if (!c.isEmpty() && chance(70)) return c;
        return kNumberLiterals[pick(int(kNumberLiterals.size()))];
    }
    const int d = depth - 1;
    switch (pick(22)) {
    case 0: return QStringLiteral("(%1 + %2)").arg(number(d), number(d));
    case 1: return QStringLiteral("(%1 - %2)").arg(number(d), number(d));
    case 2: return QStringLiteral("(%1 * %2)").arg(number(d), number(d));
    case 3: return QStringLiteral("(%1 / %2)").arg(number(d), number(d));
    case 4: return QStringLiteral("MOD(%1, %2)").arg(number(d), number(d));
    // The parentheses matter for the minus sign: -(-3) is a number, while --3 would start a
    // comment.
    case 5: return QStringLiteral("%1(%2)").arg(QStringList{"ABS", "SIGN", "CEIL", "FLOOR", "-"}[pick(5)], number(d));
    // The digits run from -1 to 2, so rounding left of the decimal point is covered too: 1234.56
    // at -1 gives 1230.
    case 6: return QStringLiteral("ROUND(%1, %2)").arg(number(d)).arg(pick(4) - 1);
    case 7: return QStringLiteral("TRUNC(%1, %2)").arg(number(d)).arg(pick(4) - 1);
    case 8: return QStringLiteral("%1(%2)").arg(chance(50) ? "ROUND" : "TRUNC", number(d));
    case 9: return QStringLiteral("LENGTH(%1)").arg(text(d));
    case 10: return QStringLiteral("INSTR(%1, %2)").arg(text(d), kTextLiterals[pick(int(kTextLiterals.size()))]);
    // The start runs from -2 to 2; a negative one searches backwards from the end of the text.
    case 11: return QStringLiteral("INSTR(%1, 'a', %2, %3)").arg(text(d)).arg(pick(5) - 2).arg(1 + pick(2));
    // Text such as 'abc' makes the statement fail, which still tests something: both databases
    // must then report the same code.
    case 12:
        return QStringLiteral("TO_NUMBER(%1)")
            .arg(chance(50) ? kTextLiterals[pick(int(kTextLiterals.size()))] : text(d));
    case 13: return QStringLiteral("NVL(%1, %2)").arg(number(d), number(d));
    case 14: return QStringLiteral("NVL2(%1, %2, %3)").arg(expr(anyType(), d), number(d), number(d));
    case 15: return QStringLiteral("DECODE(%1, %2, %3, %4)").arg(number(d), number(0), number(d), number(d));
    case 16: return QStringLiteral("%1(%2, %3)").arg(chance(50) ? "GREATEST" : "LEAST", number(d), number(d));
    case 17: return QStringLiteral("COALESCE(%1, %2, %3)").arg(number(d), number(d), number(d));
    case 18: return QStringLiteral("NULLIF(%1, %2)").arg(number(d), number(d));
    case 19: return QStringLiteral("MONTHS_BETWEEN(%1, %2)").arg(date(d), date(d));
    case 20: return QStringLiteral("(%1 - %2)").arg(date(d), date(d));
    default: return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(condition(d), number(d), number(d));
    }
}

// Nests and ends as number() does.
QString StatementGenerator::text(int depth)
{
    if (depth <= 0 || chance(30)) {
        const QString c = column(Type::Text);
        if (!c.isEmpty() && chance(70)) return c;
        return kTextLiterals[pick(int(kTextLiterals.size()))];
    }
    const int d = depth - 1;
    switch (pick(20)) {
    // Needs no parentheses, since text goes only into function arguments, further concatenations,
    // CASE branches and conditions, whose operators bind less tightly.
    case 0: return QStringLiteral("%1 || %2").arg(text(d), text(d));
    case 1: return QStringLiteral("%1 || %2").arg(text(d), number(d));
    case 2: return QStringLiteral("%1(%2)").arg(QStringList{"UPPER", "LOWER", "INITCAP"}[pick(3)], text(d));
    case 3: return QStringLiteral("SUBSTR(%1, %2)").arg(text(d)).arg(QStringList{"0", "1", "2", "-2", "5"}[pick(5)]);
    case 4: return QStringLiteral("SUBSTR(%1, %2, %3)").arg(text(d)).arg(pick(4) - 1).arg(pick(4));
    case 5: return QStringLiteral("%1(%2)").arg(QStringList{"TRIM", "LTRIM", "RTRIM"}[pick(3)], text(d));
    case 6: return QStringLiteral("LTRIM(%1, '0')").arg(text(d));
    // The width runs from 0 to 7, so longer text is cut rather than padded.
    case 7: return QStringLiteral("%1(%2, %3, '*')").arg(chance(50) ? "LPAD" : "RPAD", text(d)).arg(pick(8));
    case 8: return QStringLiteral("REPLACE(%1, 'a', 'o')").arg(text(d));
    // The second list is one shorter, so Á has no partner and is removed: 'Ação' becomes 'ACAo'
    // and 'ÁGUA' becomes 'GUA'.
    case 9: return QStringLiteral("TRANSLATE(%1, 'aãçÁ', 'AAC')").arg(text(d));
    case 10: return QStringLiteral("TO_CHAR(%1)").arg(number(d));
    // A number too wide for its format, such as 1234.56 in '000', comes out as # signs instead of
    // an error.
    case 11: return QStringLiteral("TO_CHAR(%1, %2)").arg(number(d), kNumberFormats[pick(int(kNumberFormats.size()))]);
    case 12: return QStringLiteral("TO_CHAR(%1, %2)").arg(date(d), kDateFormats[pick(int(kDateFormats.size()))]);
    case 13: return QStringLiteral("NVL(%1, %2)").arg(text(d), text(d));
    case 14: return QStringLiteral("NVL2(%1, %2, %3)").arg(expr(anyType(), d), text(d), text(d));
    case 15: return QStringLiteral("DECODE(%1, %2, %3, %4)").arg(text(d), text(0), text(d), text(d));
    case 16: return QStringLiteral("TO_CHAR(%1)").arg(date(d));
    case 17: return QStringLiteral("%1 || ''").arg(number(d));
    default: return QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(condition(d), text(d), text(d));
    }
}

QString StatementGenerator::date(int depth)
{
    if (depth <= 0 || chance(30)) {
        const QString c = column(Type::Date);
        if (!c.isEmpty() && chance(70)) return c;
        return kDateLiterals[pick(int(kDateLiterals.size()))];
    }
    const int d = depth - 1;
    switch (pick(8)) {
    case 0: return QStringLiteral("(%1 + %2)").arg(date(d)).arg(QStringList{"1", "30", "0.5", "-1"}[pick(4)]);
    case 1: return QStringLiteral("(%1 - %2)").arg(date(d)).arg(QStringList{"1", "365", "0.25"}[pick(3)]);
    // The months run from -13 to 13, past a whole year both ways. From the last day of a month the
    // result is again a last day: 29/02/2024 plus 1 is 31/03/2024.
    case 2: return QStringLiteral("ADD_MONTHS(%1, %2)").arg(date(d)).arg(pick(27) - 13);
    case 3: return QStringLiteral("LAST_DAY(%1)").arg(date(d));
    case 4: return QStringLiteral("TRUNC(%1)").arg(date(d));
    case 5: return QStringLiteral("NVL(%1, %2)").arg(date(d), date(d));
    case 6: return QStringLiteral("TO_DATE(%1, %2)").arg(text(d), kDateFormats[pick(2)]);
    // Without an ELSE the date is NULL whenever the condition does not hold.
    default: return QStringLiteral("CASE WHEN %1 THEN %2 END").arg(condition(d), date(d));
    }
}

// At depth 0 the draw stops at case 7, which leaves out the cases that nest further conditions;
// operands are then drawn at depth 0 as well.
QString StatementGenerator::condition(int depth)
{
    const int d = depth > 0 ? depth - 1 : 0;
    switch (pick(depth > 0 ? 12 : 8)) {
    case 0:
    case 1: {
        // Mixed kinds on purpose: text against numbers and dates.
        const Type a = anyType();
        const Type b = chance(60) ? a : anyType();
        return QStringLiteral("%1 %2 %3").arg(expr(a, d), kCompare[pick(int(kCompare.size()))], expr(b, d));
    }
    case 2:
        return QStringLiteral("%1 %2LIKE %3")
            .arg(text(d), chance(25) ? "NOT " : "", kPatterns[pick(int(kPatterns.size()))]);
    case 3: {
        // One type serves the tested value and the whole list, so this case does not mix kinds as
        // the comparison above does.
        const Type t = anyType();
        return QStringLiteral("%1 %2IN (%3, %4, %5)")
            .arg(expr(t, d), chance(30) ? "NOT " : "", expr(t, 0), expr(t, 0), expr(t, 0));
    }
    case 4: {
        const Type t = anyType();
        return QStringLiteral("%1 %2BETWEEN %3 AND %4")
            .arg(expr(t, d), chance(20) ? "NOT " : "", expr(t, 0), expr(t, 0));
    }
    case 5: return QStringLiteral("%1 IS %2NULL").arg(expr(anyType(), d), chance(50) ? "NOT " : "");
    case 6:
        // The column tested and the column used are separate draws and may differ, but whether the
        // result is empty depends only on the source's tables.
        return QStringLiteral("%1 = %2").arg(column(Type::Number).isEmpty() ? number(0) : column(Type::Number),
                                             number(0));
    case 7:
        if (from_->tables & C)
            return QStringLiteral("%1EXISTS (SELECT 1 FROM KUVRA_FIN.CHEQUE_PRE X WHERE X.CODIGO_CLIENTE_EMITENTE = "
                                  "C.CODIGO_CLIENTE "
                                  "AND X.VALOR > %2)")
                .arg(chance(30) ? "NOT " : "", kNumberLiterals[pick(6)]);
        return QStringLiteral(
                   "P.CODIGO_CLIENTE_EMITENTE IN (SELECT CODIGO_CLIENTE FROM KUVRA_FIN.CLIENTE WHERE ATIVO = %1)")
            .arg(pick(2));
    case 8: return QStringLiteral("NOT (%1)").arg(condition(d));
    case 9:
    case 10: return QStringLiteral("(%1 AND %2)").arg(condition(d), condition(d));
    // The parentheses keep the OR together when a caller joins this condition to the source's join
    // with AND.
    default: return QStringLiteral("(%1 OR %2)").arg(condition(d), condition(d));
    }
}

// Sorts by position, which also works for set operations and computed columns. With two keys it
// may give "1 DESC NULLS LAST, 2"; half of the draws name no NULLS rule and so test the default
// place of NULL.
QString StatementGenerator::orderTail(int columns)
{
    QStringList keys;
    const int n = 1 + pick(columns);
    for (int i = 0; i < n; ++i) {
        QString k = QString::number(i + 1);
        k += QStringList{"", " ASC", " DESC"}[pick(3)];
        k += QStringList{"", "", " NULLS FIRST", " NULLS LAST"}[pick(4)];
        keys << k;
    }
    return keys.join(QStringLiteral(", "));
}

QString StatementGenerator::plainSelect()
{
    QStringList items;
    const int n = 1 + pick(3);
    // The names C1, C2 and so on keep the columns distinct when rownumSelect() wraps this query
    // and selects X.*.
    for (int i = 0; i < n; ++i) items << expr(anyType(), 1 + pick(3)) + QStringLiteral(" C") + QString::number(i + 1);
    QStringList where;
    if (*from_->join) where << QString::fromLatin1(from_->join);
    if (chance(75)) where << condition(1 + pick(2));
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(items.join(QStringLiteral(", ")), QString::fromLatin1(from_->from));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The source's key comes last to settle ties between the drawn sort keys; without it equal
    // rows could come in a different order on each database.
    return sql + QStringLiteral(" ORDER BY ") + orderTail(n) + QStringLiteral(", ") + QString::fromLatin1(from_->key);
}

QString StatementGenerator::groupSelect()
{
    // Drawn once and used in both the select list and GROUP BY, because the two texts must be the
    // same expression.
    const QString g = expr(anyType(), pick(3));
    QStringList aggregates = {QStringLiteral("COUNT(*) N")};
    const QString num = number(pick(2));
    aggregates << QStringLiteral("%1(%2) A").arg(QStringList{"SUM", "AVG", "MIN", "MAX", "COUNT"}[pick(5)], num);
    if (chance(50)) aggregates << QStringLiteral("%1(%2) T").arg(chance(50) ? "MIN" : "MAX", text(pick(2)));
    if (chance(30)) aggregates << QStringLiteral("COUNT(DISTINCT %1) D").arg(expr(anyType(), 0));
    QStringList where;
    if (*from_->join) where << QString::fromLatin1(from_->join);
    if (chance(50)) where << condition(1);
    QString sql = QStringLiteral("SELECT %1 G, %2 FROM %3")
                      .arg(g, aggregates.join(QStringLiteral(", ")), QString::fromLatin1(from_->from));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" GROUP BY ") + g;
    if (chance(25)) sql += QStringLiteral(" HAVING COUNT(*) > 1");
    // Each group has its own value of G, so sorting by that column alone fixes the order.
    return sql + QStringLiteral(" ORDER BY ") + orderTail(1);
}

// The sorting happens inside the subquery, so ROWNUM counts rows already in order. The limit runs
// from 0 to 5, and "<= 0", "< 0" and "< 1" give no rows.
QString StatementGenerator::rownumSelect()
{
    const QString inner = plainSelect();
    const int k = pick(6);
    switch (pick(3)) {
    case 0: return QStringLiteral("SELECT * FROM (%1) WHERE ROWNUM <= %2").arg(inner).arg(k);
    case 1: return QStringLiteral("SELECT ROWNUM RN, X.* FROM (%1) X WHERE ROWNUM < %2").arg(inner).arg(k);
    default: return QStringLiteral("SELECT * FROM (%1) WHERE ROWNUM = 1").arg(inner);
    }
}

QString StatementGenerator::setSelect()
{
    // Shared by both sides, since a set operation needs columns of the same kind.
    const Type t = anyType();
    auto side = [&] {
        QString s = QStringLiteral("SELECT %1 V FROM %2").arg(expr(t, pick(3)), QString::fromLatin1(from_->from));
        QStringList where;
        if (*from_->join) where << QString::fromLatin1(from_->join);
        if (chance(60)) where << condition(1);
        if (!where.isEmpty()) s += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        return s;
    };
    const QString op = QStringList{"UNION", "UNION ALL", "MINUS", "INTERSECT"}[pick(4)];
    // DISTINCT allows sorting only by what is selected, so the source's key cannot be added; with
    // a single column, rows that tie are identical anyway.
    if (chance(30))
        return QStringLiteral("SELECT DISTINCT %1 V FROM %2 ORDER BY %3")
            .arg(expr(t, pick(3)), QString::fromLatin1(from_->from), orderTail(1));
    return QStringLiteral("%1 %2 %3 ORDER BY %4").arg(side(), op, side(), orderTail(1));
}

QString StatementGenerator::next()
{
    // Static because from_ keeps a pointer into it after the call. A key must be unique per row: a
    // customer joined to several checks repeats, so that source sorts by customer and then check.
    static const Source kSources[] = {
        {"KUVRA_FIN.CLIENTE C", "", "C.CODIGO_CLIENTE", C},
        {"KUVRA_FIN.CHEQUE_PRE P", "", kCheckKey, P},
        {"KUVRA_FIN.CHEQUE_PRE P, KUVRA_FIN.CLIENTE C", "P.CODIGO_CLIENTE_EMITENTE = C.CODIGO_CLIENTE(+)", kCheckKey,
         P | C},
        {"KUVRA_FIN.CHEQUE_PRE P LEFT JOIN KUVRA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = P.CODIGO_CLIENTE_EMITENTE", "",
         kCheckKey, P | C},
        {"KUVRA_FIN.CHEQUE_PRE P, KUVRA_FIN.BANCO B", "P.CODIGO_BANCO = B.CODIGO_BANCO(+)", kCheckKey, P | B},
        {"KUVRA_FIN.CLIENTE C, KUVRA_FIN.CHEQUE_PRE P", "C.CODIGO_CLIENTE = P.CODIGO_CLIENTE_EMITENTE(+)",
         "C.CODIGO_CLIENTE, P.SEQUENCIAL_CHEQUE_PRE", C | P},
        {"KUVRA_FIN.CHEQUE_PRE P, KUVRA_FIN.CLIENTE C", "P.CODIGO_CLIENTE_EMITENTE = C.CODIGO_CLIENTE", kCheckKey,
         P | C},
        {"KUVRA_FIN.CHEQUE_PRE P, KUVRA_FIN.CLIENTE C",
         "P.CODIGO_CLIENTE_EMITENTE = C.CODIGO_CLIENTE(+) AND C.ATIVO(+) = 1", kCheckKey, P | C},
        {"KUVRA_FIN.BANCO B", "", "B.CODIGO_BANCO", B},
    };
    from_ = &kSources[pick(int(std::size(kSources)))];
    // Out of ten draws, two give groups, two ROWNUM, one a set operation or DISTINCT, and five a
    // plain query.
    switch (pick(10)) {
    case 0:
    case 1: return groupSelect();
    case 2:
    case 3: return rownumSelect();
    case 4: return setSelect();
    default: return plainSelect();
    }
}

}   // namespace difftest
