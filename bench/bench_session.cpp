// Single-row lookups by key: through a fresh kdb::Statement per lookup (same
// text, so the translated and prepared statement comes from the session's
// cache) against one bare prepared sqlite3 statement. Prints the ratio.
#include "platform/db/session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Both benchmarks run this many lookups per iteration, so their times per iteration can be divided
// by each other directly.
constexpr int kLookups = 10000;

// Built on the first call and then shared, so both benchmarks read the same demo rows over one
// connection. Each calls it before its timed loop, which keeps opening and loading out of the
// figures.
kdb::Session &session()
{
    static std::unique_ptr<kdb::Session> s = [] {
        auto p = kdb::Session::openMemory();
        p->loadDemoData();
        return p;
    }();
    return *s;
}

// The loops pick a key with i % k.size(), so the table must hold at least one row. With 3 keys,
// lookups 0 to 4 use keys 0, 1, 2, 0, 1.
const std::vector<qlonglong> &keys()
{
    static const std::vector<qlonglong> k = [] {
        std::vector<qlonglong> out;
        auto st = session().prepare("SELECT CODIGO_BANCO FROM KUVRA_FIN.BANCO ORDER BY 1");
        while (st->step())
            out.push_back(st->value(0).toLongLong());
        return out;
    }();
    return k;
}

void BM_BareSqlite(benchmark::State &state)
{
    sqlite3 *db = session().raw();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = ?1", -1, &st, nullptr);
    const auto &k = keys();
    for (auto _ : state) {
        qint64 chars = 0;
        for (int i = 0; i < kLookups; ++i) {
            sqlite3_bind_int64(st, 1, k[size_t(i) % k.size()]);
            // The text becomes a QString here because the session side also ends in one; without
            // it the bare side would skip the UTF-8 conversion.
            if (sqlite3_step(st) == SQLITE_ROW)
                chars += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                           sqlite3_column_bytes(st, 0))
                             .size();
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // next key depends on this.
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(chars);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SessionStatement(benchmark::State &state)
{
    kdb::Session &s = session();
    const QString sql = QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :codigo");
    const QString name = QStringLiteral("codigo");
    const auto &k = keys();
    for (auto _ : state) {
        qint64 chars = 0;
        for (int i = 0; i < kLookups; ++i) {
            // The handle lives for one lookup only, so creating, binding and destroying it are all
            // timed. The SQL text and parameter name are built outside the loop and are not.
            auto st = s.prepare(sql);
            st->bind(name, k[size_t(i) % k.size()]);
            if (st->step())
                chars += st->value(0).toString().size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Adjusted times come in the benchmark's own unit, so both registrations need the same one for the
// ratio to hold.
BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionStatement)->Unit(benchmark::kMillisecond);

// Remembers the time per iteration of each benchmark to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A later run overwrites an earlier one under the same function name, so with repetitions
        // the median, reported after the single runs, is what stays.
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

}   // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bare = reporter.times.find("BM_BareSqlite");
    const auto ours = reporter.times.find("BM_SessionStatement");
    // A filter that leaves out either benchmark prints no ratio. Times of 2.0 and 2.8 ms give
    // 1.40.
    if (bare != reporter.times.end() && ours != reporter.times.end() && bare->second > 0)
        std::printf("ratio session/bare (CPU time) = %.2f (target <= 1.50)\n", ours->second / bare->second);
    benchmark::Shutdown();
    return 0;
}
