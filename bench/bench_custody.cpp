// Custody files of 100,000 checks: the library's writer and reader against bare
// loops over SQLite doing the same work, in the same run. Ratios are printed at
// the end.

#include "bench/custody_bench.h"
#include "custody/custody.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "suite/custody_windows.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Sets the rows World stores, the length of the return file and the items counted per iteration,
// so the three stay in step.
constexpr int kChecks = 100000;
// The id of the one batch World inserts; every item row refers to it.
constexpr qlonglong kLote = 1;
const char *const kZeros23 = "00000000000000000000000";

using custody_bench::cmc7For;

QByteArray returnFile() { return custody_bench::returnFile(kChecks); }

// One in-memory database and one return file shared by the four benchmarks. The members are
// destroyed in reverse order, so the two connections go before the session whose handle they use,
// and the directory goes last.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<kdb::Session> session = kdb::Session::openMemory();
    kdata::Database lib, host;
    QString retorno;

    World()
    {
        // Two aliases are attached to one session handle, so what the library and the host's
        // windows do falls in the same transaction.
        lib.setDatabaseName(QStringLiteral("Data_Base"));
        lib.attach(session->handle());
        host.setDatabaseName(QString::fromLatin1(suite::kHostAlias));
        host.attach(session->handle());
        kdb::Session &s = *session;
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')"));
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')"));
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
        // One transaction holds the 200,000 inserts below, two per check, instead of a commit for
        // each.
        s.begin();
        auto cheque = s.prepare(QStringLiteral(
            "INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, "
            "CODIGO_BARRA, VALOR, DATA, VENCIMENTO) VALUES (:ID, 1, :CLI, :BARRA, :VALOR, :DATA, :VENC)"));
        auto item = s.prepare(
            QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                           "SEQUENCIAL_CHEQUE_PRE) VALUES (:ID, 1, :ID)"));
        const QDateTime data(QDate(2024, 1, 5), QTime(0, 0)), venc(QDate(2024, 3, 20), QTime(0, 0));
        for (int n = 1; n <= kChecks; ++n) {
            cheque->bind(QStringLiteral("ID"), qlonglong(n));
            // Odd checks get client 10 and even ones a null issuer, so half of the lines take each
            // branch of the issuer field in the remittance.
            cheque->bind(QStringLiteral("CLI"), n % 2 ? QVariant(qlonglong(10)) : QVariant());
            cheque->bind(QStringLiteral("BARRA"), cmc7For(n));
            // The values run from 100.25 to 1099.25, and check 1 is worth 101.25. A quarter is
            // exact in binary, so the sums carry no rounding error.
            cheque->bind(QStringLiteral("VALOR"), 100.0 + n % 1000 + 0.25);
            cheque->bind(QStringLiteral("DATA"), data);
            cheque->bind(QStringLiteral("VENC"), venc);
            cheque->step();
            cheque->reset();
            // Item n belongs to check n, as the statement uses :ID for both columns.
            item->bind(QStringLiteral("ID"), qlonglong(n));
            item->step();
            item->reset();
        }
        // A return header for the bare loop, whose insert names header 1; the library's run makes
        // its own through newHeader.
        s.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO, "
                                 "SEQUENCIAL_CONTA_CORRENTE, DATA, CODIGO_EMPRESA, NOME_ARQUIVO) "
                                 "VALUES (KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL, 1, SYSDATE, 1, 'x')"));
        s.commit();
        retorno = dir.filePath(QStringLiteral("retorno.ret"));
        QFile f(retorno);
        if (!f.open(QIODevice::WriteOnly) || f.write(returnFile()) < 0)
            std::abort();
    }
};

// Built on the first call. The benchmarks call it ahead of their timed loop, so the setup is not
// measured, and the later ones find the same world.
World &world()
{
    static World w;
    return w;
}

// ------------------------------------------------------------ remittance
using custody_bench::Remessa;

// Building the window and opening its query are timed together with the writing, as the bare loop
// times its own query. Each iteration writes to the same target path.
void BM_Remessa_Library(benchmark::State &state)
{
    World &w = world();
    const QString target = w.dir.filePath(QStringLiteral("remessa.txt"));
    for (auto _ : state) {
        Remessa r(target, kLote);
        r.Q_RemessaChequesCustodia()->open();
        // The writer takes the address of a window pointer, so the pointer to the base type needs
        // a variable of its own.
        kuvra::RemessaCustodiaWindow *p = &r;
        kuvra::GravaRemessaCustodia(&p);
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}

// Keeps the first eight digits of a date's text: "2024-03-20 00:00:00" gives "20240320". A null
// pointer gives an empty array.
QByteArray digits(const unsigned char *t)
{
    QByteArray out;
    for (; t && *t && out.size() < 8; ++t)
        if (*t >= '0' && *t <= '9')
            out += char(*t);
    return out;
}

// Writes the file in one pass over the rows: the header from the first row, a record for each row,
// and the trailer from totals that the statement repeats on every row.
void BM_Remessa_BareSqlite(benchmark::State &state)
{
    World &w = world();
    // The statement is the library's own, translated by the session, so both sides run the same
    // query. Only the translation stays outside the timing; SQLite prepares the statement anew in
    // each iteration.
    const QByteArray sql =
        w.session->prepare(QString::fromUtf8(suite::custody_sql::kSqlChequesLote))->translatedSql().toUtf8();
    const std::string target = w.dir.filePath(QStringLiteral("bare.txt")).toStdString();
    sqlite3 *db = w.session->raw();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_bind_int64(st, 1, kLote);
        FILE *f = std::fopen(target.c_str(), "wb");
        // A record is 250 characters plus CR and LF. With the terminator that makes 253 bytes,
        // which fit here, and exactly 252 are written.
        char rec[256];
        bool first = true;
        long long qtde = 0, linhas = 0;
        std::string total;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The text belongs to SQLite and is valid only until the statement steps again, so
            // whatever must outlive the row is copied.
            auto txt = [&](int c) { return reinterpret_cast<const char *>(sqlite3_column_text(st, c)); };
            if (first) {
                std::snprintf(rec, sizeof rec, "0%sCUSTODIA00000%06lld%s237%05lld%013lld%-1s %05lld%118s%s%60s\r\n",
                              "20240115", sqlite3_column_int64(st, 0), "134509", sqlite3_column_int64(st, 4),
                              sqlite3_column_int64(st, 1), txt(2), sqlite3_column_int64(st, 3), "", "0000000001", "");
                std::fwrite(rec, 1, 252, f);
                first = false;
            }
            const char *b = txt(5);
            const QByteArray data = digits(sqlite3_column_text(st, 7));
            const QByteArray venc = digits(sqlite3_column_text(st, 8));
            const bool semEmitente = sqlite3_column_type(st, 9) == SQLITE_NULL;
            const char *cgc = semEmitente ? "" : txt(10);
            char issuer[17] = "0000000000000000";
            // Sixteen digits: a zero, the first eight of the CGC, the next four widened to five,
            // and the last two. 12345678000199 becomes 0123456780000199. Without an issuer the
            // sixteen zeros stay.
            if (!semEmitente)
                std::snprintf(issuer, sizeof issuer, "0%.8s%05d%.2s", cgc, std::atoi(std::string(cgc + 8, 4).c_str()),
                              cgc + 12);
            const long long lote = sqlite3_column_int64(st, 12);
            // The precisions cut pieces out of the 30-character bar code in the order the record
            // wants them. The item number, column 13, lands at offset 131, the place where the
            // return loop reads it back.
            std::snprintf(
                rec, sizeof rec,
                "1%.3s%.3s%.4s%.1s00%.10s%.1s%.6s%.1s0000%.13s%.1s%s%s%s%s%07lld000%s%012lld%013lld%36s%010lld%60s\r\n",
                b + 8, b, b + 3, b + 18, b + 19, b + 7, b + 11, b + 29, txt(6), b + 17, data.constData(),
                venc.constData(), issuer, kZeros23, lote, semEmitente ? "0006" : "0004", lote,
                sqlite3_column_int64(st, 13), "", sqlite3_column_int64(st, 14), "");
            std::fwrite(rec, 1, 252, f);
            // Overwritten on every row with the same values, so the trailer can use them once the
            // cursor is past the end. The total is copied into a string for the same reason.
            linhas = sqlite3_column_int64(st, 15);
            qtde = sqlite3_column_int64(st, 16);
            total = txt(17);
        }
        std::snprintf(rec, sizeof rec, "9%sCUSTODIA%09lld0000%.13s%137s%010lld%60s\r\n", "20240115", qtde,
                      total.c_str(), "", linhas, "");
        std::fwrite(rec, 1, 252, f);
        std::fclose(f);
        sqlite3_finalize(st);
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}

// ------------------------------------------------------------ return
// The host's own return: a new header for the file's account, stored first (its
// items refer to it), then the items the reader adds.
void readReturn(const QString &path)
{
    suite::RetornoCustodia r;
    r.openReturns();
    r.newHeader(1, path, QDateTime::currentDateTime(), QStringLiteral("BENCH"));
    r.MainTable()->post();
    r.MainTable()->applyUpdates();
    r.openItems();
    kuvra::RetornoCustodiaWindow *p = &r;
    kuvra::LeRetornoCustodia(&p);
}

// Each import is rolled back outside the timing. Left in place, its items would make the next
// iteration find every check as already returned.
void BM_Retorno_Library(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        w.session->begin();
        readReturn(w.retorno);
        state.PauseTiming();
        w.session->rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}

// Does for each line what the import needs from the database: find the item, count its earlier
// returns, take the next number and insert the row.
void BM_Retorno_BareSqlite(benchmark::State &state)
{
    World &w = world();
    kdb::Session &s = *w.session;
    auto tr = [&](const char *sql) { return s.prepare(QString::fromUtf8(sql))->translatedSql().toUtf8(); };
    const QByteArray qItem = tr(
        "SELECT ID_CUSTODIA_CHEQUE_ITEM FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID");
    const QByteArray qCheque = tr(
        "SELECT MAX(I.ID_CUSTODIA_CHEQUE_ITEM) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I WHERE I.SEQUENCIAL_CHEQUE_PRE = "
        "(SELECT P.SEQUENCIAL_CHEQUE_PRE FROM KUVRA_FIN.CHEQUE_PRE P WHERE P.CODIGO_BARRA = :B)");
    const QByteArray qCount =
        tr("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID");
    // Already in SQLite's own form, so it is not translated. A single statement advances the
    // sequence and returns the new number.
    const QByteArray qSeq("UPDATE KUVRA_FIN.KDB_SEQUENCE SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY "
                          "WHERE SEQUENCE_NAME = 'SQ_CUSTODIA_RETORNO_ITEM' RETURNING LAST_NUMBER");
    const QByteArray qIns =
        tr("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, "
           "ID_CUSTODIA_CHEQUE_ITEM) VALUES (:A, 1, :B)");
    sqlite3 *db = s.raw();
    const std::string path = w.retorno.toStdString();
    for (auto _ : state) {
        sqlite3_stmt *item, *cheque, *count, *seq, *ins;
        // Prepared inside the timed loop, so that the cost of preparing counts for each import.
        sqlite3_prepare_v2(db, qItem.constData(), -1, &item, nullptr);
        sqlite3_prepare_v2(db, qCheque.constData(), -1, &cheque, nullptr);
        sqlite3_prepare_v2(db, qCount.constData(), -1, &count, nullptr);
        sqlite3_prepare_v2(db, qSeq.constData(), -1, &seq, nullptr);
        sqlite3_prepare_v2(db, qIns.constData(), -1, &ins, nullptr);
        if (!item || !cheque || !count || !seq || !ins) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        int errors = 0;
        s.begin();
        FILE *f = std::fopen(path.c_str(), "rb");
        char line[512];
        int n = 0;
        while (std::fgets(line, sizeof line, f)) {
            // Skips the header, which is the first line, and the trailer, which starts with a 9.
            if (n++ == 0 || line[0] == '9')
                continue;
            // Thirteen characters at offset 131 hold the item number, and the spare byte ends the
            // string: "0000000000042" gives 42. A blank field gives 0 and sends the line to the
            // search by bar code.
            char num[14] = {0};
            std::memcpy(num, line + 131, 13);
            const long long id = std::atoll(num);
            long long found = 0;
            if (id) {
                sqlite3_bind_int64(item, 1, id);
                if (sqlite3_step(item) == SQLITE_ROW)
                    found = sqlite3_column_int64(item, 0);
                sqlite3_reset(item);
            } else {
                // Puts the 30 characters of the bar code back in their stored order, undoing the
                // rearrangement of the file's record: 3+4+1+3+6+1+1+10+1. The length is passed to
                // the bind, so no terminator is needed.
                char m[31];
                std::memcpy(m, line + 3, 3);
                std::memcpy(m + 3, line + 6, 4);
                m[7] = line[10];
                std::memcpy(m + 8, line, 3);
                std::memcpy(m + 11, line + 24, 6);
                m[17] = line[50];
                m[18] = line[23];
                std::memcpy(m + 19, line + 13, 10);
                m[29] = line[30];
                sqlite3_bind_text(cheque, 1, m, 30, SQLITE_TRANSIENT);
                if (sqlite3_step(cheque) == SQLITE_ROW)
                    found = sqlite3_column_int64(cheque, 0);
                sqlite3_reset(cheque);
            }
            // When neither search matched, found is still 0 and the line counts as an error below.
            sqlite3_bind_int64(count, 1, found);
            sqlite3_step(count);
            // The value is read before the reset, which ends the row; the reset in turn is
            // required before the statement can be bound again for the next line.
            const long long c = sqlite3_column_int64(count, 0);
            sqlite3_reset(count);
            sqlite3_step(seq);
            const long long next = sqlite3_column_int64(seq, 0);
            sqlite3_reset(seq);
            if (!found || c)
                ++errors;
            sqlite3_bind_int64(ins, 1, next);
            sqlite3_bind_int64(ins, 2, found);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        std::fclose(f);
        for (sqlite3_stmt *st : {item, cheque, count, seq, ins})
            sqlite3_finalize(st);
        // A line that matched nothing, or an item returned before, means the loop did not do the
        // work being compared, so the run is marked as failed and gives no time.
        if (errors) {
            s.rollback();
            state.SkipWithError("lookups failed");
            break;
        }
        state.PauseTiming();
        s.rollback();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChecks);
}

BENCHMARK(BM_Remessa_BareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Remessa_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Retorno_BareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Retorno_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints each library/bare ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Results arrive in several calls, one group after another, so the times are only collected
    // here and compared in Finalize.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            // With repetitions the median stands for the run, not the last repetition.
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The targets are only printed beside the ratios; missing one does not change the exit
        // code.
        ratio("Remessa", 1.5);
        ratio("Retorno", 2.0);
    }

private:
    // Prints nothing when one side is absent, for instance because of a filter or an error. 300 ms
    // for the library against 200 ms for the bare loop prints 1.50.
    void ratio(const std::string &what, double target)
    {
        const auto lib = times_.find("BM_" + what + "_Library");
        const auto bare = times_.find("BM_" + what + "_BareSqlite");
        if (lib == times_.end() || bare == times_.end() || bare->second <= 0)
            return;
        std::printf("ratio %s library/bare = %.2f (target <= %.1f)\n", what.c_str(), lib->second / bare->second,
                    target);
    }
    // Real time by function name, such as BM_Remessa_Library; a later result for the same name
    // replaces the earlier one.
    std::map<std::string, double> times_;
};

}   // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
