// The two backends side by side: every statement text of the library and the host,
// the dialect tests' expressions and a few thousand generated statements run on the
// embedded database and on a server database with the same data, and must give the
// same headings, the same rows in the same order, the same rows affected and the
// same ORA codes. Needs the cluster named by KUVRA_TEST_PG.
#include "platform/db/session.h"
#include "tests/differential/statement_generator.h"
#include "tests/differential/statement_harvest.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

using namespace difftest;

namespace {

// What one statement gave, in a form two runs can be compared by.
struct Outcome {
    int code = 0;   // the ORA code, 0 when it succeeded
    QString error;
    QStringList header;   // name and kind of each column
    QStringList rows;   // each row's cells, typed
    qint64 affected = -1;
    bool onServer = false;   // the server ran the statement itself (not compared)

    bool operator==(const Outcome &o) const
    {
        return code == o.code && header == o.header && rows == o.rows && affected == o.affected;
    }
    QString describe() const
    {
        if (code) return error;
        QString s = header.join(u'|') + QStringLiteral(" (%1 rows, %2 affected)").arg(rows.size()).arg(affected);
        for (qsizetype i = 0; i < rows.size() && i < 8; ++i) s += QStringLiteral("\n      ") + rows[i];
        return s;
    }
};

QString cell(const kdb::Statement &st, int i)
{
    const QVariant v = st.value(i);
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Double: return QStringLiteral("d:") + QString::number(v.toDouble(), 'g', 15);
    case QMetaType::LongLong:
    case QMetaType::Int: return QStringLiteral("i:") + v.toString();
    case QMetaType::QDateTime: return QStringLiteral("t:") + v.toDateTime().toString(Qt::ISODate);
    case QMetaType::QByteArray: return QStringLiteral("b:") + QString::fromLatin1(v.toByteArray().toHex());
    default: return QStringLiteral("s:") + v.toString();
    }
}

// Whether the statement fixes the order of its rows: an ORDER BY of the statement itself
// (not of a subquery), or ROWNUM over an ordered subquery (the dialect's first rows).
// Rows of any other statement come in no defined order and are compared as a set.
bool ordersItsRows(const QString &sql)
{
    QString top;   // the text outside strings, comments and parentheses
    int depth = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            i = end < 0 ? sql.size() : end;
        } else if (c == u'-' && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end;
        } else if (c == u'/' && sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0) {
            top += c;
        }
        if (depth == 0 && !c.isLetterOrNumber() && c != u'_') top += u' ';
    }
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rownum(QStringLiteral("\\bROWNUM\\b"), QRegularExpression::CaseInsensitiveOption);
    return top.contains(orderBy) || (top.contains(rownum) && sql.contains(orderBy));
}

// Binds named as the suite names them get a value of the demo data; others a number as text.
QVariant bindValue(const QString &name)
{
    const QString n = name.toUpper();
    if (n.contains(QLatin1String("EMPRESA"))) return qlonglong(1);
    if (n.contains(QLatin1String("BANCO"))) return qlonglong(237);
    if (n.contains(QLatin1String("DATA")) || n.contains(QLatin1String("VENC")))
        return QDateTime(QDate(2026, 12, 10), QTime(0, 0));
    if (n == QLatin1String("CODIGO_BARRA")) return QStringLiteral("237123450012345678123456789012");
    if (n.contains(QLatin1String("USUARIO")) || n.contains(QLatin1String("NOME"))) return QStringLiteral("Ação");
    return QStringLiteral("1");
}

// Runs one statement in a transaction that is then undone, so that both databases stay alike.
Outcome run(kdb::Session &s, const QString &sql, int maxRows = 5000)
{
    Outcome o;
    try {
        s.begin();
        auto st = s.prepare(sql);
        for (const QString &p : st->paramNames()) st->bind(p, bindValue(p));
        for (int i = 0; i < st->columnCount(); ++i)
            o.header << st->columnName(i) + u'/' + QString::number(int(st->columnKind(i)));
        int count = 0;
        while (st->step() && count++ < maxRows) {
            QStringList cells;
            for (int i = 0; i < st->columnCount(); ++i) cells << cell(*st, i);
            o.rows << cells.join(u'|');
        }
        o.onServer = st->ranOnServer();
        if (!st->returnsRows()) o.affected = st->rowsAffected();
        if (!ordersItsRows(sql)) o.rows.sort();
    } catch (const kdb::DbError &e) {
        o = Outcome{};
        o.code = e.code();
        o.error = e.message();
    }
    try {
        s.rollback();
    } catch (const kdb::DbError &) {
    }
    return o;
}

// The rows our own test puts beside the demo data: NULL, '', accents, numbers and dates
// written as text, decimals, a check without an issuer.
void addRows(kdb::Session &s)
{
    const char *clientes[] = {
        "(900001, 'Ação Comercial', NULL, 'J', '00000000000191', 'São Paulo', 'SP', 1)",
        "(900002, 'acao comercial', '', 'F', '12345678901', 'sao paulo', 'sp', 0)",
        "(900003, 'ÁGUA MINERAL', 'Água', 'J', NULL, 'Belém', 'PA', 1)",
        "(900004, 'água mineral', 'agua', 'J', '10', NULL, NULL, 1)",
        "(900005, '10', '9', 'F', '9', '010', '10', 0)",
        "(900006, '2024-03-05', '05/03/2024', 'F', '20240305', '2024-03-05 10:11:12', 'DF', 1)",
        "(900007, 'Zé', 'zé', 'F', '', ' ', NULL, 1)",
        "(900008, 'O''Brien & Cia', '%_', 'J', NULL, 'Itaú', 'MG', 1)",
        "(900009, 'Ünico', 'ü', 'J', NULL, 'Çarão', 'CE', 1)",
        "(900010, 'zeta', 'ZETA', 'F', NULL, 'Zeta', 'ZZ', 0)",
        "(900011, ' espaço', '1.5', 'F', '0', '-1', 'a', 1)",
    };
    s.begin();
    for (const char *c : clientes)
        s.execute(
            QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, NOME_FANTASIA, TIPO_PESSOA, CGC, "
                           "CIDADE, UF, ATIVO) VALUES ")
            + QString::fromUtf8(c));
    const QVariant bancos[] = {qlonglong(237), qlonglong(341), qlonglong(1), QVariant(), qlonglong(999)};
    const double valores[] = {0.01, 0.1, 1, 10.5, 100.1, 1234.56, 99999.99, 0.07, 101.25, 3.33, 2, 1e6};
    const char *barras[] = {"237123450012345678123456789012", "", nullptr, "10", "00123", "9"};
    const char *obs[] = {"",    nullptr, "10",  "9",   "Ação", "2024-03-05",
                         "1.5", " a ",   "abc", "ABC", "ação", "05/03/2024"};
    for (int k = 0; k < 36; ++k) {
        QVariantMap b;
        b[QStringLiteral("ID")] = qlonglong(900001 + k);
        b[QStringLiteral("EMPRESA")] = qlonglong(k % 7 == 6 ? 2 : 1);
        b[QStringLiteral("CLIENTE")] = k % 9 == 8 ? QVariant() : QVariant(qlonglong(900001 + k % 11));
        b[QStringLiteral("BANCO")] = bancos[k % 5];
        b[QStringLiteral("AGENCIA")] = qlonglong((k * 37) % 5000);
        b[QStringLiteral("CONTA")] = k % 6 == 5 ? QVariant() : QVariant(qlonglong(1000 + k * 13));
        b[QStringLiteral("CHEQUE")] = qlonglong(k);
        b[QStringLiteral("BARRA")] = barras[k % 6] ? QVariant(QString::fromLatin1(barras[k % 6])) : QVariant();
        b[QStringLiteral("VALOR")] = valores[k % 12];
        b[QStringLiteral("DATA")] =
            QDateTime(QDate(2024, 1 + k % 12, 1 + (k * 7) % 28), QTime((k * 5) % 24, k % 60, (k * 11) % 60));
        b[QStringLiteral("VENC")] = QDateTime(QDate(2024, 2, 29).addDays(k * 17), QTime(0, 0));
        b[QStringLiteral("OBS")] = obs[k % 12] ? QVariant(QString::fromUtf8(obs[k % 12])) : QVariant();
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, "
                                 "CODIGO_CLIENTE_EMITENTE, CODIGO_BANCO, CODIGO_AGENCIA, NUMERO_CONTA, NUMERO_CHEQUE, "
                                 "CODIGO_BARRA, VALOR, DATA, VENCIMENTO, OBSERVACAO) VALUES (:ID, :EMPRESA, :CLIENTE, "
                                 ":BANCO, :AGENCIA, :CONTA, :CHEQUE, :BARRA, :VALOR, :DATA, :VENC, :OBS)"),
                  b);
    }
    s.commit();
}

class Differential : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariable("KUVRA_TEST_PG").isEmpty()) return;
        try {
            embedded_ = kdb::Session::openMemory().release();
            server_ = kdb::Session::createServer(kdbtest::newServerLocation()).release();
            for (kdb::Session *s : {embedded_, server_}) {
                s->loadDemoData();
                addRows(*s);
            }
        } catch (const std::exception &e) {
            setUpError_ = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete embedded_;
        delete server_;
        embedded_ = server_ = nullptr;
    }
    void SetUp() override
    {
        if (qEnvironmentVariable("KUVRA_TEST_PG").isEmpty())
            GTEST_FAIL() << "KUVRA_TEST_PG is not set: this test compares the embedded database with a PostgreSQL "
                            "server (bash scripts/pg-cluster.sh start DIR prints the URI to export)";
        ASSERT_TRUE(setUpError_.empty()) << setUpError_;
    }

    // Runs every statement on both and fails with the differences, each with where it came from.
    // Returns how many of the statements the server ran itself.
    static int compareAll(const std::vector<HarvestedStatement> &statements)
    {
        int onServer = 0;
        static const QRegularExpression sequence(QStringLiteral("NEXTVAL|CURRVAL"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression address(QStringLiteral("\\bROWID\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression clock(QStringLiteral("SYSDATE"), QRegularExpression::CaseInsensitiveOption);
        int differences = 0;
        int failedAlike = 0;
        std::string report;
        for (const HarvestedStatement &h : statements) {
            Outcome e = run(*embedded_, h.text);
            const Outcome s = run(*server_, h.text);
            onServer += s.onServer;
            if (e.code) ++failedAlike;
            bool same = e == s;
            if (!same && h.text.contains(clock)) {
                // The clock may have turned a second between the two runs.
                e = run(*embedded_, h.text);
                same = e == s;
            }
            if (!same && (h.text.contains(sequence) || h.text.contains(address))) {
                // Numbers a sequence gave inside an undone transaction are not handed out
                // again on the server (as on the dialect's own server), and a ROWID is each
                // backend's own address of the row; the rest must agree.
                same = e.code == s.code && e.header == s.header
                    && (h.text.contains(address) || (e.rows.size() == s.rows.size() && e.affected == s.affected));
            }
            if (same) continue;
            if (++differences <= 25) {
                report += "\n" + h.origin.toStdString() + ":\n  " + h.text.simplified().left(400).toStdString()
                    + "\n  embedded: " + e.describe().toStdString() + "\n  server:   " + s.describe().toStdString();
            }
        }
        EXPECT_EQ(differences, 0) << differences << " of " << statements.size()
                                  << " statements differ between the backends:" << report;
        // Statements that fail on both are compared by their code; most must run.
        EXPECT_LT(failedAlike, int(statements.size()) / 2)
            << "most statements failed on both: a broken harvest or fixture";
        std::printf("%d of %zu statements ran as the server's own SQL\n", onServer, statements.size());
        return onServer;
    }

    static inline kdb::Session *embedded_ = nullptr;
    static inline kdb::Session *server_ = nullptr;
    static inline std::string setUpError_;
};

const QString kRoot = QStringLiteral(KUVRA_SOURCE_DIR);

TEST_F(Differential, StatementsOfTheLibraryAndTheHost)
{
    const auto statements = harvestTree(kRoot,
                                        {QStringLiteral("plugin"), QStringLiteral("routines"), QStringLiteral("suite"),
                                         QStringLiteral("iface"), QStringLiteral("platform/data")});
    // The harvest itself: the remittance's, the import's and the copy block's texts are among them.
    int known = 0;
    for (const auto &h : statements)
        known += h.text.contains(QLatin1String("PRG# 8802")) || h.text.contains(QLatin1String("PRG #8804"))
            || h.text.startsWith(QLatin1String("DECLARE /*PRG #3564*/\n  CURSOR C_TIPO_CODBAR IS"));
    EXPECT_GE(known, 10) << "the harvest missed the custody statements or the copy block";
    ASSERT_GE(statements.size(), 60u);
    // the lists', lookups' and custody's plain queries are the server's own SQL
    EXPECT_GE(compareAll(statements), 25);
}

TEST_F(Differential, StatementsAndExpressionsOfTheDialectTests)
{
    // pg_schema_test checks the server's own tables underneath the session, not the dialect.
    QDirIterator it(kRoot + QStringLiteral("/tests/db"), {QStringLiteral("*.cpp")}, QDir::Files);
    QStringList files;
    while (it.hasNext()) files << it.next();
    files.removeIf([](const QString &f) { return f.endsWith(QLatin1String("/pg_schema_test.cpp")); });
    files.sort();
    std::vector<HarvestedStatement> statements;
    for (const QString &path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(f.readAll());
        const QString origin = path.mid(kRoot.size() + 1);
        for (const auto &found : {harvestSource(source, origin), harvestCaseTables(source, origin)})
            statements.insert(statements.end(), found.begin(), found.end());
    }
    ASSERT_GE(statements.size(), 150u);
    EXPECT_GE(compareAll(statements), 70);
}

TEST_F(Differential, GeneratedStatements)
{
    const quint32 seed =
        qEnvironmentVariableIsSet("KUVRA_DIFF_SEED") ? qEnvironmentVariable("KUVRA_DIFF_SEED").toUInt() : 29;
    const int count =
        qEnvironmentVariableIsSet("KUVRA_DIFF_COUNT") ? qEnvironmentVariableIntValue("KUVRA_DIFF_COUNT") : 3000;
    std::vector<HarvestedStatement> statements;
    StatementGenerator g(seed);
    for (int i = 0; i < count; ++i)
        statements.push_back({g.next(), QStringLiteral("generated #%1 (seed %2)").arg(i).arg(seed)});
    compareAll(statements);
}

// The harvest reads what the code writes: joined literals, wrapped literals, lists of lines.
TEST(Harvest, ReadsStatementsAsTheCodeWritesThem)
{
    const QString src =
        QStringLiteral("// SELECT in a comment is no statement\n"
                       "const char *const kQ =\n"
                       "    \"SELECT A,\\n\"\n"
                       "    \"       B FROM T\";\n"
                       "q->setSql(QStringList{QStringLiteral(\"SELECT X\"), QStringLiteral(\"  FROM Y\")});\n"
                       "const char *const kBlock[] = {\"BEGIN\", \"  NULL;\", \"END;\"};\n"
                       "auto s = QStringLiteral(\"SELECT \") + campo + QStringLiteral(\" FROM T\");\n"
                       "QString m = tr(\"Update failed\\\"\");\n"
                       "auto two = {\"SELECT 1 FROM DUAL\", \"SELECT 2 FROM DUAL\"};\n");
    const auto got = harvestSource(src, QStringLiteral("x.cpp"));
    QStringList texts;
    for (const auto &h : got) texts << h.text;
    EXPECT_EQ(texts,
              (QStringList{"SELECT A,\n       B FROM T", "SELECT X\n  FROM Y", "BEGIN\n  NULL;\nEND;", "SELECT ",
                           "Update failed\"", "SELECT 1 FROM DUAL", "SELECT 2 FROM DUAL"}));
    EXPECT_EQ(got[0].origin, QStringLiteral("x.cpp:3"));
}

}   // namespace
