// Opening a list screen and showing its first rows: over 100,000 rows against
// the same screen over 100 rows, in the same run. The grid reads rows as it
// needs them, so the cost of opening must not grow with the number of rows.

#include "data/U_Datamodule_Library.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_EntryGrid2.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Builds an in-memory database with two tables of one shape and times how long a grid screen takes
// to come up over either. The fixture is made once, on first use, and sets the global data module
// before a screen is created. Each iteration then creates a screen, shows it, handles the pending
// events, reads one cell through the grid's model and destroys the screen. The reporter keeps
// times by benchmark name, and main divides the large table's by the small one's before taking the
// fixture down.
struct Fixture {
    // Declared before dm so that it is destroyed after it: dm's Database1 is attached to this
    // session's handle.
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kuvra::TDataModule_Library> dm;

    Fixture()
    {
        session = kdb::Session::openMemory();
        dm = std::make_unique<kuvra::TDataModule_Library>();
        kuvra::DataModule_Library = dm.get();
        dm->Database1->attach(session->handle());
        // The session takes no DDL: the tables are made underneath it.
        for (const char *table : {"KUVRA_FIN.BENCH_LISTA_100", "KUVRA_FIN.BENCH_LISTA_100000"})
            sqlite3_exec(session->raw(),
                         (std::string("CREATE TABLE ") + table
                          + " (CODIGO NUMBER(10) PRIMARY KEY, NOME VARCHAR2(40), VALOR NUMBER(12,2), DATA DATE)")
                             .c_str(),
                         nullptr, nullptr, nullptr);
        fill(QStringLiteral("KUVRA_FIN.BENCH_LISTA_100"), 100);
        fill(QStringLiteral("KUVRA_FIN.BENCH_LISTA_100000"), 100000);
    }

    void fill(const QString &table, int rows)
    {
        // One transaction covers the whole table; otherwise SQLite would commit after each insert.
        session->begin();
        auto ins = session->prepare(
            QStringLiteral("INSERT INTO %1 (CODIGO, NOME, VALOR, DATA) VALUES (:C, :N, :V, :D)").arg(table));
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 1; i <= rows; ++i) {
            // SQLite accepts new bindings on a stepped statement only after a reset, which lets
            // one prepared insert serve every row.
            ins->reset();
            ins->bind(QStringLiteral("C"), qlonglong(i));
            ins->bind(QStringLiteral("N"), QStringLiteral("Cliente número %1").arg(i));
            ins->bind(QStringLiteral("V"), i * 1.25);
            // Offsets run from 0 to 364 days: row 1 is base plus one day, row 365 is base again.
            ins->bind(QStringLiteral("D"), base.addDays(i % 365));
            ins->step();
        }
        session->commit();
    }
};

std::unique_ptr<Fixture> g_fixture;

// openList calls this ahead of its timing loop, so filling the tables is not counted.
Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// A list screen as the bank list builds one: its query, data source and grid.
class Lista : public kuvra::TF_EntryGrid2 {
public:
    explicit Lista(const QString &table)
    {
        setCaption(QStringLiteral("Lista"));
        auto *q = new kdata::Query(this);
        // Sorting by CODIGO puts row 1 first, which is the row openList checks for.
        q->setSql(
            QStringLiteral("SELECT * FROM (SELECT CODIGO, NOME, VALOR, DATA FROM %1 ORDER BY CODIGO)").arg(table));
        q->cachedUpdates = true;
        auto *ds = new kdata::DataSource(this);
        ds->setDataSet(q);
        grid = new kui::DBGrid(ClientArea);
        grid->setDataSource(ds);
        grid->setReadOnly(true);
        (new QVBoxLayout(ClientArea))->addWidget(grid);
        MainTable = q;
    }
    kui::DBGrid *grid;
};

void openList(benchmark::State &state, const QString &table)
{
    fixture();
    for (auto _ : state) {
        Lista w(table);
        w.show();
        // show() leaves painting to queued events; this pass handles them inside the timed loop.
        QApplication::processEvents();
        // Column 1 is NOME in the select list, so row 0 must give the name stored with CODIGO 1.
        const QString first = w.grid->model()->data(w.grid->model()->index(0, 1)).toString();
        if (first != QStringLiteral("Cliente número 1"))
            state.SkipWithError("first row not shown");
        benchmark::DoNotOptimize(first);
        w.hide();
    }
}

void BM_ListScreen100(benchmark::State &state) { openList(state, QStringLiteral("KUVRA_FIN.BENCH_LISTA_100")); }
void BM_ListScreen100000(benchmark::State &state) { openList(state, QStringLiteral("KUVRA_FIN.BENCH_LISTA_100000")); }

BENCHMARK(BM_ListScreen100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScreen100000)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realPerIteration, cpuPerIteration;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // Aggregate rows are left out, and a run without iterations would divide by zero
            // below.
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                // Accumulated seconds over iterations: 0.5 s over 100 iterations is kept as 0.005.
                // A repeated run overwrites the earlier figure.
                realPerIteration[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
                cpuPerIteration[r.benchmark_name()] = r.cpu_accumulated_time / double(r.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}   // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto *times : {&reporter.cpuPerIteration, &reporter.realPerIteration}) {
        // A benchmark filter can leave either name out; the ratio is then not printed.
        const auto big = times->find("BM_ListScreen100000");
        const auto small = times->find("BM_ListScreen100");
        if (big != times->end() && small != times->end() && small->second > 0)
            std::printf("ratio list screen 100,000 rows / 100 rows (%s time): %.2f (target <= 1.50)\n",
                        times == &reporter.cpuPerIteration ? "cpu" : "real", big->second / small->second);
    }
    benchmark::Shutdown();
    // The global points into the fixture, so it is cleared before the fixture is freed, and both
    // happen while the QApplication still exists.
    kuvra::DataModule_Library = nullptr;
    g_fixture.reset();
    return 0;
}
