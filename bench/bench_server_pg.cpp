// A company's database on a PostgreSQL server, as the workstation sees it over a
// network: the list screen's first page, a lookup by prefix, a remittance of a
// batch and the import of its return file, and eight users looking up at once;
// each through the session layer and through bare libpq doing the same work in
// the same run (the native statement, a set-based import). Ratios are printed at
// the end; the list and the lookup also report the host's memory taken while
// their statement is open (host_MB).
//
// The server is the maintenance URI in KUVRA_BENCH_PG or KUVRA_TEST_PG (from
// `bash scripts/pg-cluster.sh start DIR`); a database of its own is made there
// and dropped at the end.
//   KUVRA_BENCH_ROWS      customers and checks (default 20,000; 1,000,000 for a company)
//   KUVRA_BENCH_BATCH     checks of the batch and lines of its return (default 10,000)
//   KUVRA_BENCH_DELAY_US  every connection goes through a relay that delays each
//                         message to the server by this much (1000: a LAN's 1 ms round trip)

#include "bench/custody_bench.h"
#include "custody/custody.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/msgbox.h"
#include "suite/custody_windows.h"
#include "tests/support/pg_relay.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Prepares a throwaway PostgreSQL database and times four jobs on it, each in a Library and a
// Native variant. One shared World holds the data, the session, the optional relay and the return
// file; main builds it before the first benchmark and deletes it last, which drops the database.
// Setup connects directly, while the measured work uses the World's uri and so passes through the
// relay if there is one. Jobs that write run in a transaction that is rolled back with the timer
// paused, so each iteration meets the same data. The reporter collects times and rates by name and
// prints the ratios when all runs are over.
constexpr int kPage = 50;

// An unset variable or one that is not a number reads as 0, so these, zero and negative values all
// give the fallback.
int envInt(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}
int rows() { return envInt("KUVRA_BENCH_ROWS", 20000); }
// Capped by rows() because batch item n refers to check n, and only checks 1 to rows() exist. With
// 5,000 rows the default batch shrinks from 10,000 to 5,000.
int batch() { return std::min(envInt("KUVRA_BENCH_BATCH", 10000), rows()); }
// Read without a fallback, since 0 has a meaning here: no relay is started.
int delayUs() { return qEnvironmentVariableIntValue("KUVRA_BENCH_DELAY_US"); }

// KUVRA_BENCH_PG wins over KUVRA_TEST_PG. An empty result means that neither is set, and main
// stops on it before world() is reached.
QString maintenanceUri()
{
    const QString b = qEnvironmentVariable("KUVRA_BENCH_PG");
    return b.isEmpty() ? qEnvironmentVariable("KUVRA_TEST_PG") : b;
}

// Puts db in place of the database named in the URI and keeps the parameters: a URI ending in
// /old?k=v ends in /new?k=v. A URI without a database gets one appended.
QString withDatabase(const QString &uri, const QString &db)
{
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    // The parameters are cut off before the slash is looked for, so a slash inside a parameter
    // value, such as a socket directory, is not taken for the start of the database name.
    const qsizetype query = uri.indexOf(QLatin1Char('?'), scheme + 3);
    const QString head = query < 0 ? uri : uri.left(query);
    const QString tail = query < 0 ? QString() : uri.mid(query);
    // Starting three characters after the scheme skips the two slashes of the separator itself.
    const qsizetype slash = head.indexOf(QLatin1Char('/'), scheme + 3);
    return (slash < 0 ? head : head.left(slash)) + QLatin1Char('/') + db + tail;
}

// The memory an open statement takes at its peak: freed memory handed back and
// the peak reset before (Linux: /proc/self/clear_refs), the peak resident size
// after, less the resident size before.
double statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The key includes its colon. A line with 2048 kB after the key gives the word 2048, returned
    // as 2,097,152 bytes; a missing key or an unreadable file gives 0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}
double startPeak()
{
    ::malloc_trim(0);
    // Writing 5 makes Linux set the peak resident size (VmHWM) back to the current size. It
    // follows the trim, so memory already freed does not raise the new starting point.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return statusBytes("VmRSS:");
}
// The argument is the value startPeak() returned; the call has to come while the statement or
// result is still held.
double peakSince(double before) { return statusBytes("VmHWM:") - before; }

// ------------------------------------------------------------ bare libpq
class Pg {
public:
    // A connection that cannot be made ends in an exception, so a constructed Pg is always
    // connected at the start.
    explicit Pg(const QString &uri) : c_(PQconnectdb(uri.toUtf8().constData()))
    {
        if (PQstatus(c_) != CONNECTION_OK)
            fail("connect");
        // libpq prints server notices to stderr by default; the empty handler keeps them out of
        // the benchmark's output.
        PQsetNoticeProcessor(
            c_, [](void *, const char *) {}, nullptr);
    }
    ~Pg() { PQfinish(c_); }
    // The destructor finishes the connection, so a copy would finish it twice.
    Pg(const Pg &) = delete;
    Pg &operator=(const Pg &) = delete;
    PGconn *conn() { return c_; }
    void exec(const std::string &sql) { PQclear(check(PQexec(c_, sql.c_str()), sql.c_str())); }
    // No parameter types are given; the server infers them from the statement.
    void prepare(const char *name, const char *sql) { PQclear(check(PQprepare(c_, name, sql, 0, nullptr), sql)); }
    // Parameters and results travel as text. The caller owns the returned result and must PQclear
    // it, and the strings pointed to must live until the call returns.
    PGresult *run(const char *name, std::initializer_list<const char *> params)
    {
        std::vector<const char *> v(params);
        return check(PQexecPrepared(c_, name, int(v.size()), v.data(), nullptr, nullptr, 0), name);
    }
    // COPY ... FROM STDIN of rows made by row(n), n = 1..count.
    void copy(const char *sql, int count, const std::function<QByteArray(int)> &row)
    {
        // The server must first answer that it is ready for copy data; any other status goes to
        // fail() with the SQL as context.
        PGresult *r = PQexec(c_, sql);
        if (PQresultStatus(r) != PGRES_COPY_IN)
            fail(sql);
        PQclear(r);
        QByteArray chunk;
        for (int n = 1; n <= count; ++n) {
            chunk += row(n);
            // Rows are gathered until the chunk passes 1 MiB, which saves a call per row; the test
            // on n sends the remainder after the last row.
            if (chunk.size() > (1 << 20) || n == count) {
                if (PQputCopyData(c_, chunk.constData(), int(chunk.size())) != 1)
                    fail(sql);
                chunk.clear();
            }
        }
        if (PQputCopyEnd(c_, nullptr) != 1)
            fail(sql);
        PQclear(check(PQgetResult(c_), sql));
        // libpq accepts a new command only after PQgetResult has returned null, so remaining
        // results are drained here.
        while (PGresult *more = PQgetResult(c_))
            PQclear(more);
    }
    [[noreturn]] void fail(const char *what)
    {
        throw std::runtime_error(std::string(what) + ": " + PQerrorMessage(c_));
    }

private:
    // Passes a good result through, still owned by the caller. On failure it copies the message
    // before PQclear frees the text, then throws, so callers never have to free a failed result.
    PGresult *check(PGresult *r, const char *what)
    {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const std::string e = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(std::string(what) + ": " + e);
        }
        return r;
    }
    PGconn *c_;
};

using custody_bench::cmc7For;
using custody_bench::returnFile;

// Two database names attached to one session handle, so queries opened under either name work in
// the same session and see its open transaction.
struct Connections {
    kdata::Database lib, host;
    explicit Connections(kdb::Session &s)
    {
        lib.setDatabaseName(QStringLiteral("Data_Base"));
        lib.attach(s.handle());
        host.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        host.attach(s.handle());
    }
};

// The database of this run: the schemas made by the session layer, the
// registry rows through it, the customers, checks and the batch copied in by libpq.
struct World {
    QTemporaryDir dir;
    QString maintenance = maintenanceUri();
    // The process id keeps two runs on one machine from choosing the same database name.
    QString name = QStringLiteral("kuvra_bench_server_%1").arg(::getpid());
    // Uses maintenance and name, so it has to stay declared after both.
    QString direct = withDatabase(maintenance, name);
    std::unique_ptr<kdbtest::PgRelay> relay;
    QString uri;   // through the relay when there is one
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<Connections> connections;
    QString retorno;

    // Works in a fixed order: create the database, lay down the schemas, load the rows, then start
    // the relay and open the session that the benchmarks use.
    World()
    {
        Pg(maintenance).exec("CREATE DATABASE " + name.toStdString());
        kdb::Session::createServer(direct);
        {
            // This block's end closes the loading connection before the relay and the session are
            // set up.
            Pg pg(direct);
            // The whole load is one transaction, so it is either complete or absent.
            pg.exec("BEGIN");
            pg.exec("INSERT INTO kuvra_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'EMPRESA')");
            pg.exec("INSERT INTO kuvra_fin.banco (codigo_banco, nome) VALUES (237, 'BRADESCO')");
            pg.exec("INSERT INTO kuvra_fin.agencia (sequencial_agencia, codigo_banco, codigo_agencia, nome) VALUES (1, "
                    "237, 123, 'CENTRO')");
            pg.exec(
                "INSERT INTO kuvra_fin.conta_corrente (sequencial_conta_corrente, sequencial_agencia, codigo_empresa, "
                "numero_conta, digito, nome, ativa, codigo_empresa_custodia, codigo_filial_custodia, "
                "retorno_custodia_cheque) "
                "VALUES (1, 1, 1, 12345678, 'X', 'CUSTODIA', 'S', 4321, 7, 'ex_retorno_custodia_cheque_bradesco')");
            pg.copy("COPY kuvra_fin.cliente (codigo_cliente, nome, tipo_pessoa, cgc, cidade, uf) FROM STDIN", rows(),
                    [](int n) {
                        // names in an order other than the keys'
                        const int k = int((qlonglong(n) * 7919) % rows()) + 1;
                        // Customer n is named after (n * 7919) % rows() + 1: with 20,000 rows
                        // customer 1 gets 0007920 and customer 3 gets 0003758. The product is
                        // taken in 64 bits because it passes the int range at 1,000,000 rows.
                        // Names are distinct unless rows() is a multiple of the prime 7919.
                        return QByteArray::number(n) + "\tCLIENTE " + QByteArray::number(k).rightJustified(7, '0')
                            + "\tJ\t" + QByteArray::number(10000000000000LL + n) + "\tCIDADE\tSP\n";
                    });
            pg.copy("COPY kuvra_fin.cheque_pre (sequencial_cheque_pre, codigo_empresa, codigo_cliente_emitente, "
                    "codigo_barra, "
                    "valor, data, vencimento) FROM STDIN",
                    rows(), [](int n) {
                        // Check n is issued by customer n, and its value repeats every 1,000
                        // checks: check 1 is worth 101.25, check 1000 is worth 100.25.
                        return QByteArray::number(n) + "\t1\t" + QByteArray::number(n) + '\t' + cmc7For(n).toLatin1()
                            + '\t' + QByteArray::number(100.0 + n % 1000 + 0.25, 'f', 2)
                            + "\t2024-01-05 00:00:00\t2024-03-20 00:00:00\n";
                    });
            pg.exec("INSERT INTO kuvra_fin.custodia_cheque (id_custodia_cheque, codigo_empresa, data, "
                    "sequencial_conta_corrente, "
                    "situacao) VALUES (1, 1, localtimestamp(0), 1, 'P')");
            // Item, check and customer share the same number, all in batch 1.
            pg.copy("COPY kuvra_fin.custodia_cheque_item (id_custodia_cheque_item, id_custodia_cheque, "
                    "sequencial_cheque_pre) FROM STDIN",
                    batch(), [](int n) { return QByteArray::number(n) + "\t1\t" + QByteArray::number(n) + '\n'; });
            pg.exec("INSERT INTO kuvra_fin.custodia_cheque_retorno (id_custodia_cheque_retorno, "
                    "sequencial_conta_corrente, data, "
                    "codigo_empresa, nome_arquivo) VALUES (1, 1, localtimestamp(0), 1, 'x')");
            pg.exec("COMMIT");
            // Gives the planner statistics on the rows just loaded, so the first measured
            // statements are not planned on guesses.
            pg.exec("ANALYZE");
        }
        if (delayUs() > 0) {
            relay = std::make_unique<kdbtest::PgRelay>(direct, std::chrono::microseconds(delayUs()));
            uri = relay->uri();
        } else {
            uri = direct;
        }
        // Opened on uri, not direct, so that its traffic takes the relay's delay.
        session = kdb::Session::openServer(uri);
        connections = std::make_unique<Connections>(*session);
        retorno = dir.filePath(QStringLiteral("retorno.ret"));
        QFile f(retorno);
        // The file has as many lines of checks as the batch, and the import benchmarks both read
        // it.
        if (!f.open(QIODevice::WriteOnly) || f.write(returnFile(batch())) < 0)
            throw std::runtime_error("cannot write the return file");
    }
    ~World()
    {
        // Taken down from the user to the used: the connections hold the session's handle, and the
        // session may be talking through the relay.
        connections.reset();
        session.reset();
        relay.reset();
        try {
            // PostgreSQL will not drop a database from a connection to that same database, hence
            // the maintenance URI; FORCE ends sessions that are still on it.
            Pg(maintenance).exec("DROP DATABASE IF EXISTS " + name.toStdString() + " WITH (FORCE)");
        } catch (const std::exception &e) {
            // Reported and not passed on, because an exception leaving a destructor ends the
            // program.
            std::fprintf(stderr, "bench_server_pg: %s\n", e.what());
        }
    }
};

World *g_world = nullptr;
World &world()
{
    // If the constructor throws, g_world stays null and main's delete does nothing.
    if (!g_world)
        g_world = new World;
    return *g_world;
}

// ------------------------------------------------------------ the list's first page
const char *const kLista = "SELECT CODIGO_CLIENTE, NOME, CIDADE, UF FROM KUVRA_FIN.CLIENTE ORDER BY NOME";
const char *const kPrefixo =
    "SELECT CODIGO_CLIENTE, NOME, CIDADE, UF FROM KUVRA_FIN.CLIENTE WHERE NOME LIKE :P ORDER BY NOME";

// A page of a statement through the session; the memory it holds while open.
void page(benchmark::State &state, const QString &sql, const std::function<QString(int)> &prefix)
{
    // An empty prefix function means that the statement has no parameter to bind. Preparing is
    // inside the loop and thus timed.
    World &w = world();
    double most = 0;
    int i = 0;
    for (auto _ : state) {
        const double before = startPeak();
        auto st = w.session->prepare(sql);
        if (prefix)
            st->bind(QStringLiteral("P"), prefix(i++));
        int n = 0;
        // The count is tested first, so after 50 rows no further step is made to fetch a 51st.
        while (n < kPage && st->step()) {
            benchmark::DoNotOptimize(st->value(1));
            ++n;
        }
        // Read while st is still open, so the rows it holds are counted.
        most = std::max(most, peakSince(before));
        if (n == 0) {
            state.SkipWithError("no rows");
            break;
        }
    }
    // The largest figure over the iterations, not an average.
    state.counters["host_MB"] = most / (1 << 20);
}

void nativePage(benchmark::State &state, const char *sql, const std::function<QString(int)> &prefix)
{
    World &w = world();
    // Connecting and preparing happen once, ahead of the loop, so only execution and reading are
    // timed.
    Pg pg(w.uri);
    pg.prepare("page", sql);
    double most = 0;
    int i = 0;
    for (auto _ : state) {
        const double before = startPeak();
        // Kept in a variable because the parameter pointer refers to its bytes until run()
        // returns.
        const QByteArray p = prefix ? prefix(i++).toUtf8() : QByteArray();
        PGresult *r = prefix ? pg.run("page", {p.constData()}) : pg.run("page", {});
        for (int k = 0; k < PQntuples(r); ++k)
            benchmark::DoNotOptimize(PQgetvalue(r, k, 1));
        // Taken before PQclear, while the complete result is in memory.
        most = std::max(most, peakSince(before));
        const int n = PQntuples(r);
        PQclear(r);
        if (n == 0) {
            state.SkipWithError("no rows");
            break;
        }
    }
    state.counters["host_MB"] = most / (1 << 20);
}

// Cycles through the first four digits of the seven-digit names. With 20,000 rows there are 20
// prefixes: i = 1 gives 37 % 20 = 17, so the pattern CLIENTE 0017% matches the 1,000 names from
// 0017000 to 0017999. Below 2,000 rows the only prefix is 0000.
QString prefixOf(int i)
{
    return QStringLiteral("CLIENTE %1%").arg((i * 37) % std::max(1, rows() / 1000), 4, 10, QChar('0'));
}

void BM_FirstPage_Library(benchmark::State &state) { page(state, QString::fromLatin1(kLista), {}); }
void BM_FirstPage_Native(benchmark::State &state)
{
    nativePage(state, "SELECT codigo_cliente, nome, cidade, uf FROM kuvra_fin.cliente ORDER BY nome LIMIT 50", {});
}
void BM_Prefix_Library(benchmark::State &state) { page(state, QString::fromLatin1(kPrefixo), prefixOf); }
void BM_Prefix_Native(benchmark::State &state)
{
    nativePage(
        state,
        "SELECT codigo_cliente, nome, cidade, uf FROM kuvra_fin.cliente WHERE nome LIKE $1 ORDER BY nome LIMIT 50",
        prefixOf);
}

// ------------------------------------------------------------ remittance of the batch
// The writer over the host's queries, in one transaction that records the sending
// (undone after each run, untimed).
void BM_Remessa_Library(benchmark::State &state)
{
    World &w = world();
    const QString target = w.dir.filePath(QStringLiteral("remessa.txt"));
    for (auto _ : state) {
        w.session->begin();
        {
            // The inner block destroys the window and its queries before the rollback.
            custody_bench::Remessa r(target, 1);
            // Opened before the writer is called, and inside the measured time.
            r.Q_RemessaChequesCustodia()->open();
            kuvra::RemessaCustodiaWindow *p = &r;
            kuvra::GravaRemessaCustodia(&p);
            w.session->execute(
                QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'E', DATA_ENVIO = SYSDATE "
                               "WHERE ID_CUSTODIA_CHEQUE = 1"));
        }
        state.PauseTiming();
        // Puts the batch back to not sent, so the next iteration writes the same remittance.
        w.session->rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch());
}

// The batch's checks in one native statement, a record per check, the sending recorded.
void BM_Remessa_Native(benchmark::State &state)
{
    World &w = world();
    Pg pg(w.uri);
    // Values leave the server as 13 digits of cents, so 101.25 becomes 0000000010125. The left
    // join keeps a check whose customer is missing, with null customer columns.
    pg.prepare("cheques",
               "SELECT cc.codigo_empresa_custodia, cc.numero_conta, cc.digito, ag.codigo_agencia, cp.codigo_barra, "
               "       to_char(cp.valor * 100, 'FM0000000000000'), cp.data, cp.vencimento, em.cgc, em.tipo_pessoa, "
               "       ci.id_custodia_cheque_item, row_number() OVER () + 1, count(1) OVER () + 2, "
               "       to_char(sum(cp.valor) OVER () * 100, 'FM0000000000000') "
               "  FROM kuvra_fin.custodia_cheque ch "
               "  JOIN kuvra_fin.custodia_cheque_item ci ON ci.id_custodia_cheque = ch.id_custodia_cheque "
               "  JOIN kuvra_fin.cheque_pre cp ON cp.sequencial_cheque_pre = ci.sequencial_cheque_pre "
               "  JOIN kuvra_fin.conta_corrente cc ON cc.sequencial_conta_corrente = ch.sequencial_conta_corrente "
               "  JOIN kuvra_fin.agencia ag ON ag.sequencial_agencia = cc.sequencial_agencia "
               "  LEFT JOIN kuvra_fin.cliente em ON em.codigo_cliente = cp.codigo_cliente_emitente "
               " WHERE ch.id_custodia_cheque = $1");
    const std::string target = w.dir.filePath(QStringLiteral("nativa.txt")).toStdString();
    for (auto _ : state) {
        pg.exec("BEGIN");
        PGresult *r = pg.run("cheques", {"1"});
        // Opening with wb empties the file of the previous iteration and writes line ends as
        // given.
        FILE *f = std::fopen(target.c_str(), "wb");
        char rec[512];
        for (int i = 0; i < PQntuples(r); ++i) {
            // Reads a cell of row i; libpq returns an empty string for a null, so the formatting
            // below never gets a null pointer.
            auto t = [&](int c) { return PQgetvalue(r, i, c); };
            std::snprintf(rec, sizeof rec, "1%-30.30s%13s%-19.19s%-19.19s%-14.14s%1s%010lld%010lld%010lld%-120s\r\n",
                          t(4), t(5), t(6), t(7), t(8), t(9), std::atoll(t(10)), std::atoll(t(11)), std::atoll(t(12)),
                          "");
            std::fwrite(rec, 1, 252, f);
        }
        std::fclose(f);
        // Kept for the test after the rollback, because the result is freed on the next line.
        const int n = PQntuples(r);
        PQclear(r);
        pg.exec("UPDATE kuvra_fin.custodia_cheque SET situacao = 'E', data_envio = localtimestamp(0) WHERE "
                "id_custodia_cheque = 1");
        state.PauseTiming();
        pg.exec("ROLLBACK");
        state.ResumeTiming();
        if (n != batch()) {
            state.SkipWithError("wrong number of checks");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch());
}

// ------------------------------------------------------------ import of the return
class Retorno : public kuvra::RetornoCustodiaWindow {
public:
    // Stands in for the import window: it opens the list of returns, goes to return 1, which World
    // inserted, and puts the file's path into it. The item query is then opened empty, with an
    // insert statement ready for its cached rows.
    explicit Retorno(const QString &path)
    {
        main_.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        main_.setSql(QString::fromUtf8(suite::custody_sql::kSqlRetornos));
        main_.cachedUpdates = true;
        main_.open();
        while (!main_.eof()
               && main_.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).value().toLongLong() != 1)
            main_.next();
        // The row must be in edit state before a field can be set. The new path replaces the x
        // that World stored, and nothing is posted here.
        main_.edit();
        main_.fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(path);
        itens_.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        itens_.setSql(QString::fromUtf8(suite::custody_sql::kSqlItensRetorno));
        // Return 1 is the only one loaded, so -1 selects no items and the import starts from an
        // empty set.
        itens_.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).setAsFloat(-1);
        upd_.insertSql = QStringList{QStringLiteral(
            "INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, "
            "ID_CUSTODIA_CHEQUE_ITEM) VALUES (:ID_CUSTODIA_RETORNO_ITEM, :ID_CUSTODIA_CHEQUE_RETORNO, "
            ":ID_CUSTODIA_CHEQUE_ITEM)")};
        itens_.cachedUpdates = true;
        // The update object is a member of this window, so the query refers to it without owning
        // it.
        itens_.updateObject = &upd_;
        itens_.open();
    }
    kdata::Query *MainTable() override { return &main_; }
    kdata::Query *Q_RetornoCustodia() override { return &itens_; }

private:
    kdata::Query main_, itens_;
    kdata::UpdateSql upd_;
};

// Building the window, and with it opening both queries, is part of the measured time, as is
// reading the file from its path.
void BM_Import_Library(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        w.session->begin();
        {
            Retorno r(w.retorno);
            kuvra::RetornoCustodiaWindow *p = &r;
            kuvra::LeRetornoCustodia(&p);
        }
        state.PauseTiming();
        // Removes what the import inserted; without this the next iteration would meet lines that
        // are already imported.
        w.session->rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch());
}

// Set-based: the file's keys copied in at once, matched (by item, or by magnetic
// line), checked (every line found, none imported before) and inserted by statements.
void BM_Import_Native(benchmark::State &state)
{
    World &w = world();
    Pg pg(w.uri);
    QFile f(w.retorno);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the return file");
    // Read and split once, outside the timing; cutting the keys out of the lines is timed.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (auto _ : state) {
        pg.exec("BEGIN");
        pg.exec("CREATE TEMP TABLE linha (n int, item bigint, cmc7 text) ON COMMIT DROP");
        std::vector<QByteArray> keys;
        // Leaves out the first element and the last, which is empty when the file ends in a line
        // break.
        for (int i = 1; i + 1 < lines.size(); ++i) {
            const QByteArray &l = lines[i];
            // The item number takes 13 characters from offset 131, so 144 is the shortest line
            // that holds all of it. Lines starting with 9 are not checks to match.
            if (l.size() < 144 || l[0] == '9')
                continue;
            const QByteArray item = l.mid(131, 13).trimmed();
            // Reassembles the magnetic line from its scattered parts: 3 + 4 + 1 + 3 + 6 + 1 + 1 +
            // 10 + 1 makes 30 characters, to be compared with codigo_barra.
            const QByteArray m = l.mid(3, 3) + l.mid(6, 4) + l.mid(10, 1) + l.mid(0, 3) + l.mid(24, 6) + l.mid(50, 1)
                + l.mid(23, 1) + l.mid(13, 10) + l.mid(30, 1);
            // A blank item number is sent as \N, which COPY reads as null, and the line is then
            // matched by its magnetic line. The number i + 1 is the line's position in the file
            // counted from 1.
            keys.push_back(QByteArray::number(i + 1) + '\t' + (item.isEmpty() ? QByteArray("\\N") : item) + '\t' + m
                           + '\n');
        }
        // copy() counts rows from 1, the vector from 0.
        pg.copy("COPY linha FROM STDIN", int(keys.size()), [&](int n) { return keys[size_t(n - 1)]; });
        // The item number is tried first. Failing that, the highest item whose check has the same
        // magnetic line is taken; a line matching neither stays in the table with a null item, so
        // it can be counted.
        pg.exec("CREATE TEMP TABLE achado ON COMMIT DROP AS "
                "SELECT l.n, coalesce(i.id_custodia_cheque_item, "
                "       (SELECT max(ci.id_custodia_cheque_item) FROM kuvra_fin.custodia_cheque_item ci "
                "          JOIN kuvra_fin.cheque_pre cp ON cp.sequencial_cheque_pre = ci.sequencial_cheque_pre "
                "         WHERE cp.codigo_barra = l.cmc7)) item "
                "  FROM linha l LEFT JOIN kuvra_fin.custodia_cheque_item i ON i.id_custodia_cheque_item = l.item");
        PGresult *r = PQexec(
            pg.conn(),
            "SELECT count(*) FILTER (WHERE a.item IS NULL), count(*) FILTER (WHERE EXISTS "
            "(SELECT 1 FROM kuvra_fin.custodia_cheque_retorno_item ri WHERE ri.id_custodia_cheque_item = a.item)) "
            "FROM achado a");
        // The status is tested first, as a failed query has no row to read. Both counts must be 0:
        // no line unmatched and no item already imported.
        const bool clean = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == 0
            && std::atoi(PQgetvalue(r, 0, 1)) == 0;
        PQclear(r);
        // Sequence values are not given back by a rollback, so the ids keep rising from one
        // iteration to the next without clashing.
        pg.exec(
            "INSERT INTO kuvra_fin.custodia_cheque_retorno_item (id_custodia_retorno_item, id_custodia_cheque_retorno, "
            "id_custodia_cheque_item) SELECT nextval('kuvra_fin.sq_custodia_retorno_item'), 1, item FROM achado ORDER "
            "BY n");
        state.PauseTiming();
        // Also removes both temporary tables, so the next iteration can create them under the same
        // names.
        pg.exec("ROLLBACK");
        state.ResumeTiming();
        if (!clean) {
            state.SkipWithError("lines not matched");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch());
}

// ------------------------------------------------------------ users looking up at once
// Each thread its own session (or connection); lookups by prefix, first page.
void BM_Lookups_Library(benchmark::State &state)
{
    World &w = world();
    // Static, so all threads share it and the sessions are opened one at a time; the lookups run
    // without it.
    static std::mutex opening;
    std::unique_ptr<kdb::Session> s;
    {
        std::lock_guard<std::mutex> l(opening);
        s = kdb::Session::openServer(w.uri);
    }
    int i = state.thread_index() * 1000;
    for (auto _ : state) {
        auto st = s->prepare(QString::fromLatin1(kPrefixo));
        st->bind(QStringLiteral("P"), prefixOf(i++));
        for (int n = 0; n < kPage && st->step(); ++n)
            benchmark::DoNotOptimize(st->value(1));
    }
    // One lookup is one item, and the framework adds up the threads, so the rate is that of all
    // users together.
    state.SetItemsProcessed(state.iterations());
}

void BM_Lookups_Native(benchmark::State &state)
{
    World &w = world();
    // Each thread connects for itself, since a libpq connection cannot be used by two threads at
    // once.
    Pg pg(w.uri);
    pg.prepare(
        "page",
        "SELECT codigo_cliente, nome, cidade, uf FROM kuvra_fin.cliente WHERE nome LIKE $1 ORDER BY nome LIMIT 50");
    int i = state.thread_index() * 1000;
    for (auto _ : state) {
        const QByteArray p = prefixOf(i++).toUtf8();
        PQclear(pg.run("page", {p.constData()}));
    }
    state.SetItemsProcessed(state.iterations());
}

// Most of the work is done in the server's process, which this process's CPU time would miss.
// UseRealTime also adds /real_time to the name, and Finalize() relies on that for the lookups.
BENCHMARK(BM_FirstPage_Native)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage_Library)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefix_Native)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefix_Library)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remessa_Native)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remessa_Library)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import_Native)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import_Library)->UseRealTime()->Unit(benchmark::kMillisecond);
// The thread counts appear in the names as threads:1 and threads:8, which Finalize() looks up;
// changing them here means changing them there.
BENCHMARK(BM_Lookups_Native)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookups_Library)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Library/native ratios, and the throughput of eight users against one's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context &c) override
    {
        std::printf("rows %d, batch %d, relay delay %d us per message to the server\n", rows(), batch(), delayUs());
        // The base class's answer is passed on because the framework does not run the benchmarks
        // if it is false.
        return ConsoleReporter::ReportContext(c);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // Failed runs were filtered out above, so their times never enter a ratio. With
                // repetitions the last one remains.
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
                const auto it = r.counters.find("items_per_second");
                if (it != r.counters.end())
                    rates_[r.benchmark_name()] = it->second.value;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Each word must match the middle part of a pair of benchmark names; a pair that was
        // filtered out or failed gives 0 and prints no line.
        for (const char *what : {"FirstPage", "Prefix", "Remessa", "Import"}) {
            const double lib = find(times_, std::string("BM_") + what + "_Library"),
                         nat = find(times_, std::string("BM_") + what + "_Native");
            if (lib > 0 && nat > 0)
                std::printf("ratio %s library/native = %.2f\n", what, lib / nat);
        }
        for (const char *who : {"Library", "Native"}) {
            const double one = find(rates_, std::string("BM_Lookups_") + who + "/real_time/threads:1"),
                         eight = find(rates_, std::string("BM_Lookups_") + who + "/real_time/threads:8");
            if (one > 0 && eight > 0)
                std::printf("throughput %s 8 users / 1 user = %.2f\n", who, eight / one);
        }
    }

private:
    // Matches by the start of the name because the framework appends parts such as /real_time.
    // Returns 0 when nothing matches, which callers take as no measurement.
    static double find(const std::map<std::string, double> &m, const std::string &prefix)
    {
        for (const auto &[name, v] : m)
            if (name.rfind(prefix, 0) == 0)
                return v;
        return 0;
    }
    std::map<std::string, double> times_, rates_;
};

}   // namespace

int main(int argc, char **argv)
{
    kui::setBatchMode(true);
    // Tested before anything connects. A machine without a server ends with status 0, as a skip
    // and not as a failure.
    if (maintenanceUri().isEmpty()) {
        std::printf("bench_server_pg: skipped: neither KUVRA_BENCH_PG nor KUVRA_TEST_PG names a PostgreSQL server "
                    "(start one with: bash scripts/pg-cluster.sh start DIR)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    try {
        // Built here so that loading is not timed and the threaded benchmarks find g_world already
        // set.
        world();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_server_pg: cannot prepare the database: %s\n", e.what());
        delete g_world;
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // World sits behind a plain pointer, so only this delete runs the destructor that drops the
    // database.
    delete g_world;
    return 0;
}
