// Walking a 100,000-row query and reading every field as text: the access layer
// against bare sqlite3 calls on the same connection, in the same run.

#include "platform/data/dataset.h"
#include "platform/db/session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Fills one in-memory table and times two full walks over it that run the same SQL text and turn
// each cell into a QString. One walk goes through a query object and its fields, the other steps a
// raw statement on the connection that the session owns. Both add up the text lengths and count
// the rows, so neither can drop work or stop early unnoticed. The reporter stores a time for each
// walk, and main prints the first divided by the second.
constexpr int kRows = 100000;

struct Fixture {
    // Outlives db, which is declared after it and attached to its handle.
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kdata::Database> db;

    Fixture()
    {
        session = kdb::Session::openMemory();
        db = std::make_unique<kdata::Database>();
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->attach(session->handle());
        // The session takes no DDL: the table is made underneath it.
        sqlite3_exec(session->raw(),
                     "CREATE TABLE KUVRA_FIN.BENCH_ITEM (ID NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40), "
                     "VALOR NUMBER(12,2), DATA DATE, OBS VARCHAR2(60))",
                     nullptr, nullptr, nullptr);
        // A single transaction spares a commit for each of the inserts.
        session->begin();
        auto ins = session->prepare(QStringLiteral("INSERT INTO KUVRA_FIN.BENCH_ITEM (ID, NOME, VALOR, DATA, OBS) "
                                                   "VALUES (:ID, :NOME, :VALOR, :DATA, :OBS)"));
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 1; i <= kRows; ++i) {
            ins->reset();
            ins->bind(QStringLiteral("ID"), qlonglong(i));
            ins->bind(QStringLiteral("NOME"), QStringLiteral("Cliente número %1").arg(i));
            ins->bind(QStringLiteral("VALOR"), i * 1.25);
            // Rows not divisible by 3 carry a time of day (row 1 is 00:00:37 on the base date);
            // the others fall on midnight, row 3 being base plus three days.
            ins->bind(QStringLiteral("DATA"), i % 3 ? base.addSecs(qint64(i) * 37) : base.addDays(i % 365));
            // Every fifth row gets a null OBS, so both walks also meet NULL cells. Row 98 gets the
            // number 1, from 98 % 97.
            ins->bind(QStringLiteral("OBS"),
                      i % 5 ? QVariant(QStringLiteral("Observação %1").arg(i % 97)) : QVariant());
            ins->step();
        }
        session->commit();
    }
};

// The first call builds the table; both benchmarks make it before their loops, so the load is not
// timed.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

const char *const kSql = "SELECT ID, NOME, VALOR, DATA, OBS FROM KUVRA_FIN.BENCH_ITEM";

void BM_QueryWalk(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        // A new query for each iteration puts opening and closing it inside the measured time.
        kdata::Query q;
        q.setSql(QString::fromLatin1(kSql));
        q.open();
        const int n = q.fieldCount();
        // The field pointers are collected once and used for all rows; each asString() must
        // therefore give the value of the row that next() has reached.
        std::vector<kdata::Field *> fields;
        for (int i = 0; i < n; ++i)
            fields.push_back(&q.field(i));
        qsizetype chars = 0;
        int rows = 0;
        for (; !q.eof(); q.next()) {
            for (kdata::Field *f : fields)
                chars += f->asString().size();
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(chars);
    }
    // Gives the reporter a rows-per-second figure: 10 iterations count as 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same walk with bare sqlite3 calls; each cell becomes a QString, as a caller would get it.
void BM_BareSqliteWalk(benchmark::State &state)
{
    sqlite3 *raw = fixture().session->raw();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        // A failed prepare leaves st null, so there is nothing to finalize before returning.
        if (sqlite3_prepare_v2(raw, kSql, -1, &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(raw));
            return;
        }
        const int n = sqlite3_column_count(st);
        qsizetype chars = 0;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                // The text call comes before the byte count, because it may convert the value and
                // the count must be that of the UTF-8 text. A NULL cell gives a null pointer and
                // length 0, which becomes an empty string.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                const int len = sqlite3_column_bytes(st, i);
                chars += QString::fromUtf8(text, len).size();
            }
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_QueryWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteWalk)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realPerIteration, cpuPerIteration;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // With repetitions the median stands for the run, not the last repetition.
            if ((r.run_type == Run::RT_Iteration && r.iterations > 0) || r.aggregate_name == "median") {
                // The function name carries no repetition or aggregate suffix, so the median lands
                // on the same key as the single runs and replaces them.
                realPerIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpuPerIteration[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}   // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time is the steadier figure on a shared machine; both are printed.
    for (const auto *times : {&reporter.cpuPerIteration, &reporter.realPerIteration}) {
        // With a filter on the command line one of the two may not have run, and no ratio is
        // printed.
        const auto ours = times->find("BM_QueryWalk");
        const auto bare = times->find("BM_BareSqliteWalk");
        if (ours != times->end() && bare != times->end() && bare->second > 0)
            std::printf("ratio query walk / bare sqlite3 walk (%s time): %.2f (target <= 2.00)\n",
                        times == &reporter.cpuPerIteration ? "cpu" : "real", ours->second / bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
