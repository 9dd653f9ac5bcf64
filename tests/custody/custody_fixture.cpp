/*
 * Builds magnetic lines, bank return records and a seeded database for the custody tests. A line
 * made by cmc7 is stored with a check through Db::addCheck and cut up again by retornoDetail, so a
 * return file can name a check that the database holds. Db puts the library's and the host's
 * connections on one session, where rows added through exec are seen by both. A test adds a batch
 * and its checks first and then ties them together with addItem. Two calls of snapshot, before and
 * after a step, show whether the custody tables moved.
 */
#include "tests/custody/custody_fixture.h"

#include "custody/custody.h"

#include <QDateTime>
#include <QFile>

#include <stdexcept>

namespace custody_test {

QString cmc7(const QString &banco, const QString &agencia, QChar c2, const QString &compe, const QString &numero,
             QChar tipo, QChar c1, const QString &conta, QChar c3)
{
    return banco + agencia + c2 + compe + numero + tipo + c1 + conta + c3;
}

// Spreads n over the fields so that neighbouring numbers give different lines: n = 40 gives agency
// 1040, C2 0, number 000040, C1 4, account 0000000040 and C3 0, thirty characters long. The three
// check digits are plain digits of n and are not calculated, so the batch check has problems to
// report on such lines.
QString cmc7For(int n)
{
    return cmc7(QStringLiteral("341"), QStringLiteral("%1").arg(1000 + n % 9000, 4, 10, QChar('0')),
                QChar('0' + n % 10), QStringLiteral("018"), QStringLiteral("%1").arg(n % 1000000, 6, 10, QChar('0')),
                QChar('5'), QChar('0' + (n / 10) % 10), QStringLiteral("%1").arg(n, 10, 10, QChar('0')),
                QChar('0' + (n / 100) % 10));
}

QByteArray record(std::initializer_list<std::pair<int, QByteArray>> fields, int width)
{
    QByteArray r(width, ' ');
    for (const auto &f : fields) {
        // A field that runs past the width makes the record longer instead of being cut. Positions
        // count from 1, hence the -1, and where two fields overlap the later one in the list wins.
        if (f.first - 1 + f.second.size() > r.size())
            r.resize(f.first - 1 + f.second.size(), ' ');
        r.replace(f.first - 1, f.second.size(), f.second);
    }
    return r;
}

QByteArray retornoHeader(const QByteArray &agencia, const QByteArray &conta, const QByteArray &compe)
{
    return record({{1, "0"}, {2, "RETORNO"}, {48, agencia}, {56, conta}, {78, compe}});
}

QByteArray retornoDetail(const QString &c, const QByteArray &item)
{
    const QByteArray m = c.toLatin1();
    auto at = [&](int from, int n) { return m.mid(from - 1, n); };
    // The return record holds the fields of the magnetic line in another order, the clearing code
    // first. The ten-digit account gets two zeros in front and so fills columns 12 to 23, right up
    // to C1 at 24. With a blank item the reader has the magnetic line alone to find the check by.
    return record({{1, at(9, 3)},
                   {4, at(1, 3)},
                   {7, at(4, 4)},
                   {11, at(8, 1)},
                   {12, "00" + at(20, 10)},
                   {24, at(19, 1)},
                   {25, at(12, 6)},
                   {31, at(30, 1)},
                   {51, at(18, 1)},
                   {132, item}});
}

QByteArray retornoTrailer() { return record({{1, QByteArray(47, '9')}}); }

Db::Db() : Db(kdbtest::openSession()) {}

// The ids inserted here must agree with the constants in the header (account 1, clients 10 to 12),
// since the tests refer to these rows by them.
Db::Db(std::unique_ptr<kdb::Session> s) : session(std::move(s))
{
    lib.setDatabaseName(QStringLiteral("Data_Base"));
    lib.attach(session->handle());
    host.setDatabaseName(QStringLiteral("Kuvra_Host"));
    host.attach(session->handle());

    exec(QStringLiteral(
        "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA TESTE LTDA')"));
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')"));
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
                        "VALUES (1, 237, 123, 'CENTRO')"));
    exec(QStringLiteral(
        "INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, "
        "CODIGO_EMPRESA, NUMERO_CONTA, DIGITO, NOME, ATIVA, CODIGO_EMPRESA_CUSTODIA, "
        "CODIGO_FILIAL_CUSTODIA, RETORNO_CUSTODIA_CHEQUE) "
        "VALUES (1, 1, 1, 12345678, 'X', 'CUSTODIA', 'S', 4321, 7, 'ex_retorno_custodia_cheque_bradesco')"));
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                        "VALUES (10, 'CLIENTE JURIDICO', 'J', '12345678000199')"));
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                        "VALUES (11, 'CLIENTE FISICO', 'F', '12345678901')"));
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                        "VALUES (12, 'CLIENTE ALFANUMERICO', 'J', '12ABC34501DE35')"));
}

Db::~Db()
{
    // A test can end in the middle of a transaction, so that is undone first. Both databases then
    // let go of the handle while the session that owns it is still alive.
    if (session->inTransaction())
        session->rollback();
    host.detach();
    lib.detach();
}

void Db::exec(const QString &sql, const QVariantMap &binds) { session->execute(sql, binds); }

QVariant Db::scalar(const QString &sql, const QVariantMap &binds) { return session->scalar(sql, binds); }

qlonglong Db::addCheck(const QString &c, double valor, const QDate &data, const QDate &vencimento, qlonglong cliente)
{
    // Checks, batches and items draw from one counter, so the first id is 1001 and no two
    // generated ids are equal. The tests that choose their own item ids stay below that.
    const qlonglong id = ++next_;
    // Client 0 means a check without an issuer and is bound as NULL. Both dates are stored at
    // midnight.
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, "
                        "CODIGO_CLIENTE_EMITENTE, CODIGO_BARRA, VALOR, DATA, VENCIMENTO) "
                        "VALUES (:ID, 1, :CLI, :BARRA, :VALOR, :DATA, :VENC)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("CLI"), cliente ? QVariant(cliente) : QVariant()},
          {QStringLiteral("BARRA"), c},
          {QStringLiteral("VALOR"), valor},
          {QStringLiteral("DATA"), QDateTime(data, QTime(0, 0))},
          {QStringLiteral("VENC"), QDateTime(vencimento, QTime(0, 0))}});
    return id;
}

qlonglong Db::addBatch(const QString &situacao, qlonglong conta)
{
    const qlonglong id = ++next_;
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, DATA, "
                        "SEQUENCIAL_CONTA_CORRENTE, SITUACAO) VALUES (:ID, 1, :DATA, :CONTA, :SIT)"),
         {{QStringLiteral("ID"), id},
          {QStringLiteral("DATA"), QDateTime(QDate(2024, 1, 10), QTime(0, 0))},
          {QStringLiteral("CONTA"), conta},
          {QStringLiteral("SIT"), situacao}});
    return id;
}

qlonglong Db::addItem(qlonglong lote, qlonglong cheque, qlonglong id)
{
    // A given id is stored as it is and does not move the counter, so it must not be in use
    // already.
    if (id == 0)
        id = ++next_;
    exec(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, "
                        "ID_CUSTODIA_CHEQUE, SEQUENCIAL_CHEQUE_PRE) VALUES (:ID, :LOTE, :CHEQUE)"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("LOTE"), lote}, {QStringLiteral("CHEQUE"), cheque}});
    return id;
}

QString Db::snapshot()
{
    QString out;
    // The fixed order makes unchanged tables give equal text. CHEQUE_PRE is not listed, so a
    // change to a check itself does not show here.
    for (const char *sql :
         {"SELECT ID_CUSTODIA_CHEQUE, SITUACAO, ARQUIVO, DATA_ENVIO, USUARIO_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE "
          "ORDER BY 1",
          "SELECT ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, SEQUENCIAL_CHEQUE_PRE, RETORNO FROM "
          "KUVRA_FIN.CUSTODIA_CHEQUE_ITEM ORDER BY 1",
          "SELECT ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, NOME_ARQUIVO FROM "
          "KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO ORDER BY 1",
          "SELECT ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM FROM "
          "KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM ORDER BY 1"}) {
        auto st = session->prepare(QString::fromLatin1(sql));
        while (st->step()) {
            for (int i = 0; i < st->columnCount(); ++i)
                out += st->value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        out += QStringLiteral("--\n");
    }
    return out;
}

suite::Plugin directPlugin()
{
    suite::Plugin p;
    p.ex_remessa_custodia_cheque_bradesco = [](kuvra::RemessaCustodiaWindow **w) { kuvra::GravaRemessaCustodia(w); };
    p.ex_retorno_custodia_cheque_bradesco = [](kuvra::RetornoCustodiaWindow **w) { kuvra::LeRetornoCustodia(w); };
    return p;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too, so no test goes on with a truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The marker tells an absent file from an empty one in a comparison.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

}   // namespace custody_test
