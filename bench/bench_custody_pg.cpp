// The custody files on a PostgreSQL server: the library's writer and reader
// over a server session against bare libpq loops doing the same database work
// (prepared statements, one transaction) in the same run; and the throughput of
// four importers, each its own process and session, bringing four return files
// into one database at once, against one importer alone. Ratios are printed at
// the end.
//
// The server is the maintenance URI in KUVRA_BENCH_PG or KUVRA_TEST_PG (from
// `bash scripts/pg-cluster.sh start DIR`); a database of its own is created
// there and dropped at the end. KUVRA_BENCH_CHECKS sets the number of checks
// (default 20,000).

#include "bench/custody_bench.h"
#include "custody/custody.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/msgbox.h"
#include "suite/custody_windows.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the importers
// inherit the environment.
extern char **environ;

namespace {

constexpr qlonglong kLote = 1;
// The number of part files and of processes in the larger importer run. RatioReporter looks that
// run up by a name with a literal 4 in it, so the two have to change together.
constexpr int kImporters = 4;
const char *const kZeros23 = "00000000000000000000000";

// Read once, so that the data, the files and the item counts agree for the whole run. An unset or
// unreadable variable counts as 0, and anything below 40 gives the default: 39 becomes 20000,
// while 40 is kept.
int checks()
{
    static const int n = [] {
        const int v = qEnvironmentVariableIntValue("KUVRA_BENCH_CHECKS");
        return v >= kImporters * 10 ? v : 20000;
    }();
    return n;
}

// An empty variable counts as unset. When both are empty, main skips the benchmark.
QString maintenanceUri()
{
    const QString b = qEnvironmentVariable("KUVRA_BENCH_PG");
    return b.isEmpty() ? qEnvironmentVariable("KUVRA_TEST_PG") : b;
}

// The same URI naming another database: the path after the authority.
QString withDatabase(const QString &uri, const QString &db)
{
    // The query part is set aside before the path is looked for, because a parameter's value can
    // contain slashes itself. With database x, an ending host/postgres?a=b becomes host/x?a=b, and
    // a URI without a path gets one.
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    // The keyword form of a connection string has no scheme and is refused here.
    if (scheme < 0)
        throw std::runtime_error("not a libpq URI: " + uri.toStdString());
    const qsizetype query = uri.indexOf(QLatin1Char('?'), scheme + 3);
    const QString head = query < 0 ? uri : uri.left(query);
    const QString tail = query < 0 ? QString() : uri.mid(query);
    const qsizetype slash = head.indexOf(QLatin1Char('/'), scheme + 3);
    return (slash < 0 ? head : head.left(slash)) + QLatin1Char('/') + db + tail;
}

// ------------------------------------------------------------ bare libpq
class Pg {
public:
    explicit Pg(const QString &uri) : c_(PQconnectdb(uri.toUtf8().constData()))
    {
        if (PQstatus(c_) != CONNECTION_OK)
            fail("connect");
        // Drops server notices, such as the one DROP DATABASE IF EXISTS gives when there is
        // nothing to drop; they would mix with the results table.
        PQsetNoticeProcessor(
            c_, [](void *, const char *) {}, nullptr);
        // Planned for each run's values: a generic plan made while the return
        // items were few scans that table whole for every line as the import fills it.
        exec("SET plan_cache_mode = force_custom_plan");
    }
    ~Pg() { PQfinish(c_); }
    // The object owns its connection, and a copy would finish it a second time.
    Pg(const Pg &) = delete;
    Pg &operator=(const Pg &) = delete;

    PGconn *conn() { return c_; }
    // For statements whose rows do not matter. The result is cleared before fail throws; the error
    // text belongs to the connection and survives that.
    void exec(const char *sql)
    {
        PGresult *r = PQexec(c_, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            fail(sql);
    }
    // No parameter types are given, so the server infers them from the statement. A prepared name
    // lasts as long as this connection.
    void prepare(const char *name, const char *sql)
    {
        PGresult *r = PQprepare(c_, name, sql, 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            fail(sql);
    }
    // Runs a prepared statement with text parameters; the caller clears the result.
    PGresult *run(const char *name, std::initializer_list<const char *> params)
    {
        // Null lengths and formats mean that every parameter is text ending in a null byte, and
        // the final 0 asks for results as text too. On failure the result is cleared here, since
        // the caller does not get it.
        std::vector<const char *> v(params);
        PGresult *r = PQexecPrepared(c_, name, int(v.size()), v.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            PQclear(r);
            fail(name);
        }
        return r;
    }
    [[noreturn]] void fail(const char *what)
    {
        throw std::runtime_error(std::string(what) + ": " + PQerrorMessage(c_));
    }

private:
    PGconn *c_;
};

using custody_bench::cmc7For;

// Header (agency 123, account 12345678), one detail line per check from first
// to last naming the item (every tenth with a blank item, matched by its
// magnetic line), a trailer.
QByteArray returnFile(int first, int last)
{
    QByteArray out;
    // Each record starts as 250 blanks, and every replacement is as long as what it replaces, so
    // the offsets of the fields do not shift.
    QByteArray h(250, ' ');
    h.replace(47, 4, "0123");
    h.replace(55, 10, "0012345678");
    h.replace(77, 5, "COMPE");
    out += h + "\r\n";
    for (int n = first; n <= last; ++n) {
        const QByteArray m = cmc7For(n).toLatin1();
        // Spreads the bar code over the offsets from which BM_Retorno_BareLibpq puts it together
        // again; the two have to change together.
        QByteArray l(250, ' ');
        l.replace(0, 3, m.mid(8, 3));
        l.replace(3, 3, m.mid(0, 3));
        l.replace(6, 4, m.mid(3, 4));
        l.replace(10, 1, m.mid(7, 1));
        l.replace(11, 12, "00" + m.mid(19, 10));
        l.replace(23, 1, m.mid(18, 1));
        l.replace(24, 6, m.mid(11, 6));
        l.replace(30, 1, m.mid(29, 1));
        l.replace(50, 1, m.mid(17, 1));
        // Check 7 gets "0000000000007", while check 10 keeps its blanks, which read as 0 and lead
        // to the search by bar code.
        if (n % 10 != 0)
            l.replace(131, 13, QByteArray::number(n).rightJustified(13, '0'));
        out += l + "\r\n";
    }
    // 47 nines and 203 blanks make up the 250 characters. The leading 9 is how the bare loop
    // recognises the trailer.
    out += QByteArray(47, '9') + QByteArray(203, ' ') + "\r\n";
    return out;
}

// A short write is refused as well, since a cut file would be measured as if it were whole.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Aliases of the host and the plug-in on one session.
struct Connections {
    // Both aliases use the handle of the session passed in, so that session has to outlive this
    // object.
    kdata::Database lib, host;
    explicit Connections(kdb::Session &s)
    {
        lib.setDatabaseName(QStringLiteral("Data_Base"));
        lib.attach(s.handle());
        host.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        host.attach(s.handle());
    }
};

// A database of this run on the server, dropped again however the run ends.
struct ScratchDatabase {
    // The order matters: members are initialised as declared, and uri is made from the other two.
    QString maintenance, name, uri;
    ScratchDatabase()
        : maintenance(maintenanceUri()), name(QStringLiteral("kuvra_bench_custody_%1").arg(::getpid())),
          uri(withDatabase(maintenance, name))
    {
        Pg admin(maintenance);
        // The name carries the process id, which keeps simultaneous runs apart. A database left by
        // an earlier process with the same id is dropped first, or CREATE would fail.
        admin.exec(("DROP DATABASE IF EXISTS " + name.toStdString()).c_str());
        admin.exec(("CREATE DATABASE " + name.toStdString()).c_str());
    }
    ~ScratchDatabase()
    {
        // An exception leaving a destructor would end the program, so a failed drop is only
        // reported.
        try {
            Pg admin(maintenance);
            // FORCE ends sessions still connected to the database, which would otherwise block the
            // drop.
            admin.exec(("DROP DATABASE IF EXISTS " + name.toStdString() + " WITH (FORCE)").c_str());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_custody_pg: %s\n", e.what());
        }
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;
};

// The schemas made by the session layer, the few registry rows through it,
// the checks of the batch copied in by libpq.
struct World {
    // Destruction runs from the bottom up: the connections, then the session, then the database is
    // dropped, and the directory goes last. Moving db below session would drop the database while
    // its own session is still open.
    QTemporaryDir dir;
    ScratchDatabase db;
    const QString uri = db.uri;
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<Connections> connections;
    QString retorno;   // every check
    std::vector<QString> parts;   // one quarter of the checks each, for the importers

    World()
    {
        session = kdb::Session::createServer(uri);
        connections = std::make_unique<Connections>(*session);
        kdb::Session &s = *session;
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')"));
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')"));
        // Agency 123 and account 12345678 are the ones returnFile writes into its header.
        s.execute(
            QStringLiteral("INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
                           "VALUES (1, 237, 123, 'CENTRO')"));
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, "
                                 "CODIGO_EMPRESA, NUMERO_CONTA, DIGITO, NOME, ATIVA, CODIGO_EMPRESA_CUSTODIA, "
                                 "CODIGO_FILIAL_CUSTODIA) VALUES (1, 1, 1, 12345678, 'X', 'CUSTODIA', 'S', 4321, 7)"));
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                                 "VALUES (10, 'J', 'J', '12345678000199')"));
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, DATA, "
                                 "SEQUENCIAL_CONTA_CORRENTE, SITUACAO) VALUES (1, 1, SYSDATE, 1, 'P')"));
        // The bare baseline's return header (the library's make their own).
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, "
                                 "SEQUENCIAL_CONTA_CORRENTE, DATA, CODIGO_EMPRESA, NOME_ARQUIVO) "
                                 "VALUES (KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL, 1, SYSDATE, 1, 'x')"));
        copyChecks();

        retorno = dir.filePath(QStringLiteral("retorno.ret"));
        writeFile(retorno, returnFile(1, checks()));
        // Whole division: 20000 checks give parts of 5000, the second running from 5001 to 10000.
        // With 42 checks the parts hold 10 each, and checks 41 and 42 are in none of them.
        const int quarter = checks() / kImporters;
        for (int k = 0; k < kImporters; ++k) {
            parts.push_back(dir.filePath(QStringLiteral("retorno%1.ret").arg(k + 1)));
            writeFile(parts.back(), returnFile(k * quarter + 1, (k + 1) * quarter));
        }
    }

    // The checks and the batch's items, as the host would have stored them.
    void copyChecks()
    {
        Pg pg(uri);
        pg.exec("BEGIN");
        // Runs one COPY from standard input, with row giving the text line of check n. The server
        // has to answer PGRES_COPY_IN before any data may be sent.
        auto copy = [&](const char *sql, const std::function<QByteArray(int)> &row) {
            PGresult *r = PQexec(pg.conn(), sql);
            const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
            PQclear(r);
            if (!ok)
                pg.fail(sql);
            QByteArray chunk;
            for (int n = 1; n <= checks(); ++n) {
                chunk += row(n);
                // Rows are gathered into chunks of a little over 1 MiB, and the last check sends
                // what remains, so neither the number of calls nor the memory grows row by row.
                if (chunk.size() > (1 << 20) || n == checks()) {
                    if (PQputCopyData(pg.conn(), chunk.constData(), int(chunk.size())) != 1)
                        pg.fail(sql);
                    chunk.clear();
                }
            }
            // This only ends the sending. Whether the server accepted the rows is known from the
            // result fetched next.
            if (PQputCopyEnd(pg.conn(), nullptr) != 1)
                pg.fail(sql);
            r = PQgetResult(pg.conn());
            const bool done = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!done)
                pg.fail(sql);
        };
        // Fields are separated by tabs and \N is COPY's null. Check 1 has client 10 and the value
        // 101.25; check 2 has no client and the value 102.25.
        copy("COPY kuvra_fin.cheque_pre (sequencial_cheque_pre, codigo_empresa, codigo_cliente_emitente, codigo_barra, "
             "valor, data, vencimento) FROM STDIN",
             [](int n) {
                 return QByteArray::number(n) + "\t1\t" + (n % 2 ? QByteArray("10") : QByteArray("\\N")) + '\t'
                     + cmc7For(n).toLatin1() + '\t' + QByteArray::number(100.0 + n % 1000 + 0.25, 'f', 2)
                     + "\t2024-01-05 00:00:00\t2024-03-20 00:00:00\n";
             });
        copy("COPY kuvra_fin.custodia_cheque_item (id_custodia_cheque_item, id_custodia_cheque, sequencial_cheque_pre) "
             "FROM STDIN",
             [](int n) { return QByteArray::number(n) + "\t1\t" + QByteArray::number(n) + '\n'; });
        pg.exec("COMMIT");
        // Gives the planner statistics for the freshly loaded tables, so that it does not plan the
        // measured statements from default guesses.
        pg.exec("ANALYZE");
    }
};

// A plain pointer and not a static object, so that main decides when the world is destroyed and
// the database dropped with it.
World *g_world = nullptr;

World &world()
{
    if (!g_world)
        g_world = new World;
    return *g_world;
}

// ------------------------------------------------------------ remittance
using custody_bench::Remessa;

// The window and its query are created in every iteration, so their cost is part of the library's
// time. The target is written again under the same path.
void BM_Remessa_Library(benchmark::State &state)
{
    World &w = world();
    const QString target = w.dir.filePath(QStringLiteral("remessa.txt"));
    for (auto _ : state) {
        Remessa r(target, kLote);
        r.Q_RemessaChequesCustodia()->open();
        kuvra::RemessaCustodiaWindow *p = &r;
        kuvra::GravaRemessaCustodia(&p);
    }
    state.SetItemsProcessed(state.iterations() * checks());
}

// Relies on the date's text having the year first: "2024-03-20 00:00:00" gives "20240320".
QByteArray digits(const char *t)
{
    QByteArray out;
    for (; t && *t && out.size() < 8; ++t)
        if (*t >= '0' && *t <= '9')
            out += *t;
    return out;
}

// The batch's statement as the server would run it written by hand; the file
// written as the library writes it.
void BM_Remessa_BareLibpq(benchmark::State &state)
{
    World &w = world();
    Pg pg(w.uri);
    // The readers below use column positions 0 to 17, so a column moved here moves there too.
    // to_char gives the value as thirteen digits of cents, 101.25 becoming 0000000010125. Record
    // numbers count the header as 1: the first check is 2, and with 20000 checks the trailer is
    // 20002.
    pg.prepare("cheques",
               "SELECT cc.codigo_empresa_custodia, cc.numero_conta, cc.digito, cc.codigo_filial_custodia, "
               "       ag.codigo_agencia, cp.codigo_barra, to_char(cp.valor * 100, 'FM0000000000000'), cp.data, "
               "       cp.vencimento, cp.codigo_cliente_emitente, em.cgc, em.tipo_pessoa, ch.id_custodia_cheque, "
               "       ci.id_custodia_cheque_item, row_number() OVER () + 1, count(1) OVER () + 2, count(1) OVER (), "
               "       to_char(sum(cp.valor) OVER () * 100, 'FM0000000000000') "
               "  FROM kuvra_fin.custodia_cheque ch "
               "  JOIN kuvra_fin.custodia_cheque_item ci ON ci.id_custodia_cheque = ch.id_custodia_cheque "
               "  JOIN kuvra_fin.cheque_pre cp ON cp.sequencial_cheque_pre = ci.sequencial_cheque_pre "
               "  JOIN kuvra_fin.conta_corrente cc ON cc.sequencial_conta_corrente = ch.sequencial_conta_corrente "
               "  JOIN kuvra_fin.agencia ag ON ag.sequencial_agencia = cc.sequencial_agencia "
               "  LEFT JOIN kuvra_fin.cliente em ON em.codigo_cliente = cp.codigo_cliente_emitente "
               " WHERE ch.id_custodia_cheque = $1");
    const std::string target = w.dir.filePath(QStringLiteral("bare.txt")).toStdString();
    const std::string lote = std::to_string(kLote);
    for (auto _ : state) {
        pg.exec("BEGIN");
        // libpq holds the whole result in memory before the first record is written, which is why
        // the row count is known in advance.
        PGresult *r = pg.run("cheques", {lote.c_str()});
        FILE *f = std::fopen(target.c_str(), "wb");
        char rec[256];
        long long qtde = 0, linhas = 0;
        std::string total;
        const int rows = PQntuples(r);
        for (int i = 0; i < rows; ++i) {
            // These pointers belong to the result and are valid until PQclear, which comes only
            // after the trailer is written.
            auto txt = [&](int c) { return PQgetvalue(r, i, c); };
            auto num = [&](int c) { return std::atoll(PQgetvalue(r, i, c)); };
            if (i == 0) {
                std::snprintf(rec, sizeof rec, "0%sCUSTODIA00000%06lld%s237%05lld%013lld%-1s %05lld%118s%s%60s\r\n",
                              "20240115", num(0), "134509", num(4), num(1), txt(2), num(3), "", "0000000001", "");
                std::fwrite(rec, 1, 252, f);
            }
            const char *b = txt(5);
            const QByteArray data = digits(txt(7));
            const QByteArray venc = digits(txt(8));
            // PQgetvalue gives an empty string for a null, so a missing issuer has to be asked for
            // explicitly.
            const bool semEmitente = PQgetisnull(r, i, 9);
            const char *cgc = semEmitente ? "" : txt(10);
            char issuer[17] = "0000000000000000";
            // The four digits in the middle of the CGC are widened to five, giving 1+8+5+2 = 16
            // characters, as many as the zeros used without an issuer.
            if (!semEmitente)
                std::snprintf(issuer, sizeof issuer, "0%.8s%05d%.2s", cgc, std::atoi(std::string(cgc + 8, 4).c_str()),
                              cgc + 12);
            const long long loteLinha = num(12);
            // The pieces of the bar code are cut by precision, without copying them. The fields
            // add up to 250 characters plus CR and LF, so the 252 bytes written are the whole
            // record.
            std::snprintf(
                rec, sizeof rec,
                "1%.3s%.3s%.4s%.1s00%.10s%.1s%.6s%.1s0000%.13s%.1s%s%s%s%s%07lld000%s%012lld%013lld%36s%010lld%60s\r\n",
                b + 8, b, b + 3, b + 18, b + 19, b + 7, b + 11, b + 29, txt(6), b + 17, data.constData(),
                venc.constData(), issuer, kZeros23, loteLinha, semEmitente ? "0006" : "0004", loteLinha, num(13), "",
                num(14), "");
            std::fwrite(rec, 1, 252, f);
            linhas = num(15);
            qtde = num(16);
            total = txt(17);
        }
        std::snprintf(rec, sizeof rec, "9%sCUSTODIA%09lld0000%.13s%137s%010lld%60s\r\n", "20240115", qtde,
                      total.c_str(), "", linhas, "");
        std::fwrite(rec, 1, 252, f);
        std::fclose(f);
        PQclear(r);
        pg.exec("COMMIT");
        // A join that lost or doubled rows would still write a file, but its time could not be
        // compared with the library's.
        if (rows != checks()) {
            state.SkipWithError("the batch's statement read the wrong number of checks");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * checks());
}

// ------------------------------------------------------------ return
// The host's own return for a file: a new header for its account and the
// header's items, as the return window makes them.
struct Retorno : suite::RetornoCustodia {
    explicit Retorno(const QString &path)
    {
        // Kept apart from read() so that an importer can prepare its window before it says "ready"
        // and store the header inside the transaction it begins after "go". BENCH is also the
        // usuario value by which BM_Retorno_Importers deletes headers.
        openReturns();
        newHeader(1, path, QDateTime::currentDateTime(), QStringLiteral("BENCH"));
    }
    // Stores the header (its items refer to it) and reads the file.
    void read()
    {
        MainTable()->post();
        MainTable()->applyUpdates();
        openItems();
        kuvra::RetornoCustodiaWindow *p = this;
        kuvra::LeRetornoCustodia(&p);
    }
};

void BM_Retorno_Library(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        w.session->begin();
        // The temporary return is gone at the end of this statement, before the rollback takes
        // away the rows it worked on.
        Retorno(w.retorno).read();
        state.PauseTiming();
        w.session->rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * checks());
}

// Per line the reader's lookups (the item, or the check by its magnetic line;
// whether it came back before), the sequence and the insert.
void BM_Retorno_BareLibpq(benchmark::State &state)
{
    World &w = world();
    Pg pg(w.uri);
    // Prepared once for the connection and ahead of the timed loop, so the iterations pay only for
    // running the statements.
    pg.prepare("item",
               "SELECT id_custodia_cheque_item FROM kuvra_fin.custodia_cheque_item WHERE id_custodia_cheque_item = $1");
    pg.prepare(
        "cheque",
        "SELECT max(i.id_custodia_cheque_item) FROM kuvra_fin.custodia_cheque_item i WHERE i.sequencial_cheque_pre = "
        "(SELECT p.sequencial_cheque_pre FROM kuvra_fin.cheque_pre p WHERE p.codigo_barra = $1)");
    pg.prepare("count",
               "SELECT count(1) FROM kuvra_fin.custodia_cheque_retorno_item WHERE id_custodia_cheque_item = $1");
    // A rollback does not give sequence numbers back, so each iteration goes on from where the
    // last one stopped.
    pg.prepare("seq", "SELECT nextval('kuvra_fin.sq_custodia_retorno_item')");
    // The items go to return header 1, the row World inserts for this loop.
    pg.prepare("ins",
               "INSERT INTO kuvra_fin.custodia_cheque_retorno_item (id_custodia_retorno_item, "
               "id_custodia_cheque_retorno, id_custodia_cheque_item) VALUES ($1, 1, $2)");
    const std::string path = w.retorno.toStdString();
    // Takes over the result: copies the first value, then clears it. No row and a null both give
    // an empty string; the null matters because max() over nothing still returns one row.
    auto first = [](PGresult *r) {
        const std::string v = PQntuples(r) && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return v;
    };
    for (auto _ : state) {
        int errors = 0;
        pg.exec("BEGIN");
        FILE *f = std::fopen(path.c_str(), "rb");
        char line[512];
        int n = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (n++ == 0 || line[0] == '9')
                continue;
            // A blank number field reads as 0, which is true of every tenth line, and the line is
            // then matched by its bar code.
            char num[14] = {0};
            std::memcpy(num, line + 131, 13);
            const long long id = std::atoll(num);
            std::string found;
            if (id) {
                const std::string v = std::to_string(id);
                found = first(pg.run("item", {v.c_str()}));
            } else {
                // Filled with zeros so that the 30 characters end in a null byte, as a text
                // parameter must.
                char m[31] = {0};
                std::memcpy(m, line + 3, 3);
                std::memcpy(m + 3, line + 6, 4);
                m[7] = line[10];
                std::memcpy(m + 8, line, 3);
                std::memcpy(m + 11, line + 24, 6);
                m[17] = line[50];
                m[18] = line[23];
                std::memcpy(m + 19, line + 13, 10);
                m[29] = line[30];
                found = first(pg.run("cheque", {m}));
            }
            // An item not found is counted as "0", because the server would reject an empty string
            // as a number and the error would hide the failed lookup.
            const std::string c = first(pg.run("count", {found.empty() ? "0" : found.c_str()}));
            const std::string next = first(pg.run("seq", {}));
            // An item that is missing or has come back before stops the file at once; the rollback
            // below still runs, and then the benchmark is marked as failed.
            if (found.empty() || c != "0") {
                ++errors;
                break;
            }
            PQclear(pg.run("ins", {next.c_str(), found.c_str()}));
        }
        std::fclose(f);
        // Undoing the import is not timed. It is needed so that the next iteration finds no
        // earlier returns.
        state.PauseTiming();
        pg.exec("ROLLBACK");
        state.ResumeTiming();
        if (errors) {
            state.SkipWithError("lookups failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * checks());
}

// ------------------------------------------------------------ importers at once
// An importer is this program run again with --importer: it opens its own
// session, prepares its return window, says "ready", waits for "go" on its
// standard input, imports and commits, and says "done".
int importer(const QString &uri, const QString &file)
{
    try {
        auto session = kdb::Session::openServer(uri);
        Connections c(*session);
        Retorno r(file);
        // Standard output is a pipe here and therefore buffered. Without the flush the parent
        // would wait in answer() for a word still held in this process.
        std::printf("ready\n");
        std::fflush(stdout);
        // The end of input instead of a line means the parent gave up before "go"; the importer
        // then leaves without having begun its transaction.
        char go[16];
        if (!std::fgets(go, sizeof go, stdin))
            return 1;
        session->begin();
        r.read();
        // The commit comes before "done", so the time the parent measures includes it.
        session->commit();
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}

// The streams stay null until they are opened, and finish() skips those that are.
struct Child {
    pid_t pid = 0;
    FILE *to = nullptr;   // its standard input
    FILE *from = nullptr;   // its standard output
};

Child spawnImporter(const QString &uri, const QString &file)
{
    // Close-on-exec, so that no importer holds another's pipes open.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies made as descriptors 0 and 1 do not carry the close-on-exec mark, so they stay
    // open in the importer while the pipes' original descriptors close.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const std::string u = uri.toStdString(), f = file.toStdString();
    // Linux's link to the running program, so the importer is this same executable wherever it was
    // started from.
    char self[] = "/proc/self/exe";
    // Four arguments and the closing null, which gives the argc of 4 that main tests for. The
    // strings u and f have to live until posix_spawn returns.
    std::vector<char *> argv{self, const_cast<char *>("--importer"), const_cast<char *>(u.c_str()),
                             const_cast<char *>(f.c_str()), nullptr};
    Child c;
    const int rc = posix_spawn(&c.pid, self, &fa, nullptr, argv.data(), environ);
    // The parent then closes its copies of the child's two ends. If it kept the writing end,
    // answer() would see no end of file when an importer dies.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start an importer");
    // The streams take over the descriptors, so closing them in finish() closes the pipes.
    c.to = ::fdopen(in[1], "w");
    c.from = ::fdopen(out[0], "r");
    return c;
}

// Waits for one line and removes its line ending, so that it can be compared with "ready" or
// "done". An importer that ended early becomes an error text, not an endless wait.
std::string answer(Child &c)
{
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, c.from))
        return "error: the importer ended without a word";
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The pipes are closed before the wait: an importer still waiting for "go" then reads the end of
// its input and exits, where waiting first would block for good. The exit status is not used, as
// the outcome came through answer().
void finish(std::vector<Child> &children)
{
    for (Child &c : children) {
        if (c.to)
            std::fclose(c.to);
        if (c.from)
            std::fclose(c.from);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
    }
    children.clear();
}

// Wall time from "go" until the last importer has committed; the start of the
// processes and their connections are not counted. Each imports a quarter of
// the checks.
void BM_Retorno_Importers(benchmark::State &state)
{
    World &w = world();
    const int n = int(state.range(0));
    Pg pg(w.uri);
    for (auto _ : state) {
        std::vector<Child> children;
        std::string error;
        // Importer k gets part k, so the argument must not exceed kImporters, the number of part
        // files.
        for (int k = 0; k < n; ++k)
            children.push_back(spawnImporter(w.uri, w.parts[size_t(k)]));
        // Every child is asked even after a failure, because answer() is called before the rest of
        // the condition is tested; the first error is the one kept.
        for (Child &c : children)
            if (const std::string a = answer(c); a != "ready" && error.empty())
                error = a;
        if (!error.empty()) {
            finish(children);
            state.SkipWithError(error.c_str());
            break;
        }
        // The clock starts only once all importers are ready.
        const auto t0 = std::chrono::steady_clock::now();
        for (Child &c : children) {
            std::fputs("go\n", c.to);
            std::fflush(c.to);
        }
        // Asking them in turn does not distort the time: an early "done" waits in its pipe, and
        // the loop ends only after the slowest has answered.
        for (Child &c : children)
            if (const std::string a = answer(c); a != "done" && error.empty())
                error = a;
        const auto t1 = std::chrono::steady_clock::now();
        finish(children);
        // The measured span replaces the library's own clock, as UseManualTime asks at
        // registration.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // The importers have committed, so their work is deleted and not rolled back. Items go
        // before the headers they refer to, and the condition on usuario spares header 1, which
        // the bare loop needs.
        pg.exec("DELETE FROM kuvra_fin.custodia_cheque_retorno_item");
        pg.exec("DELETE FROM kuvra_fin.custodia_cheque_retorno WHERE usuario = 'BENCH'");
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Counts whole quarters, the same division that made the part files.
    state.SetItemsProcessed(state.iterations() * n * (checks() / kImporters));
}

// Much of the work happens in the server, which this process's CPU time would miss, so real time
// decides. The settings also add parts after a slash to the reported name, and the prefixes in
// RatioReporter count on that slash.
BENCHMARK(BM_Remessa_BareLibpq)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Remessa_Library)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Retorno_BareLibpq)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Retorno_Library)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Retorno_Importers)->Arg(1)->Arg(kImporters)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints each library/bare ratio, and how many times the work of one importer
// four importers do in the same time, after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Collects the time of each successful run under its full name, arguments and settings
    // included, for use in Finalize. Aggregates are left out.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("Remessa");
        ratio("Retorno");
        // Four importers do four times the work of one. If one takes 1000 ms and four take 2000
        // ms, the result is 4 * 1000 / 2000 = 2.00; a value of 4 would be perfect scaling.
        const double one = time("BM_Retorno_Importers/1/"), four = time("BM_Retorno_Importers/4/");
        if (one > 0 && four > 0)
            std::printf("throughput %d importers / 1 importer = %.2f\n", kImporters, kImporters * one / four);
    }

private:
    // The time of the first run whose name begins so.
    double time(const std::string &prefix) const
    {
        // The slash at the end of the prefix keeps "/1/" from matching a longer number. A
        // benchmark that was filtered out or failed gives 0, and its figures are then not printed.
        for (const auto &[name, t] : times_)
            if (name.rfind(prefix, 0) == 0)
                return t;
        return 0;
    }
    void ratio(const std::string &what)
    {
        const double lib = time("BM_" + what + "_Library/"), bare = time("BM_" + what + "_BareLibpq/");
        if (lib > 0 && bare > 0)
            std::printf("ratio %s library/bare = %.2f\n", what.c_str(), lib / bare);
    }
    std::map<std::string, double> times_;
};

}   // namespace

int main(int argc, char **argv)
{
    kui::setBatchMode(true);   // a refusal is written to standard error; no one is there to answer a box
    // Comes before the rest so that an importer uses the database it is given and does not create
    // one of its own.
    if (argc == 4 && std::strcmp(argv[1], "--importer") == 0)
        return importer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (maintenanceUri().isEmpty()) {
        std::printf("bench_custody_pg: skipped: neither KUVRA_BENCH_PG nor KUVRA_TEST_PG names a PostgreSQL server "
                    "(start one with: bash scripts/pg-cluster.sh start DIR)\n");
        // Having no server counts as a skip and not as a failure, hence the zero.
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);   // an importer that died is reported, not fatal
    benchmark::Initialize(&argc, argv);
    try {
        // Built here, ahead of the benchmarks, so that the loading is in no measurement and a
        // failure ends in a message.
        world();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_custody_pg: cannot prepare the database: %s\n", e.what());
        // Still null when the constructor threw, and then this does nothing. In that case the
        // members already built were destroyed on the way out, the scratch database among them.
        delete g_world;
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Drops the scratch database, after the last benchmark has closed its own connection.
    delete g_world;
    return 0;
}
