// kuvra-host remessa of a 200,000-check batch, as a clerk runs it, against what a
// user would write instead: a plain Python 3 script over the same database folder
// with the standard sqlite3 module (remessa_script.py), writing the same bytes.
// Both run as processes; time is wall time, memory the process's peak resident
// size. The files must be byte-identical or the benchmark fails.

#include "bench/custody_bench.h"
#include "platform/db/session.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Times whole child processes. World builds a database folder through a session and holds the
// command lines that work on it; each command goes through run, which starts the process and
// returns its exit code, times and peak memory. measure turns those results into manual time and
// counters, and RatioReporter gathers them by benchmark name to print the ratios at the end. main
// first runs both remittance programs on the shared World and compares their files, so a mismatch
// ends the program before any benchmark starts.
constexpr int kChecks = 200000;
constexpr int kReturnLines = 1000000;
const char *const kEnvio = "2024-01-15 13:45:09";
const char *const kUser = "BENCH";
const char *const kRolePassword = "BENCHROLEPASSWORD00000000000001";

// exit is the command's own code, or -2 when the process did not exit normally. The memory and
// processor figures stay 0 when the report cannot be read.
struct Run {
    int exit = -1;
    double seconds = 0;
    double peakMb = 0;
    double cpuSeconds = 0;   // user and system
};

// Runs a program under GNU time, whose report is the program's own peak (a
// child forked from this process would count this process's pages as well).
Run run(std::vector<std::string> argv)
{
    // The process id in the name keeps two benchmark processes from overwriting each other's
    // report. Within one process the runs follow one another, so a single file is enough.
    static const std::string peakFile =
        QDir::temp().filePath(QStringLiteral("kuvra-bench-peak-%1").arg(::getpid())).toStdString();
    argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M %U %S", "-o", peakFile});
    // execv takes an array of char pointers ended by a null. These point into the strings of argv,
    // so argv must not change from here until the fork.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // The child leaves only through execv or _exit. A normal exit would run the static destructors
    // copied from the parent, among them the one that deletes the shared database folder. A failed
    // start reaches the parent as exit code 127.
    if (pid == 0) {
        ::setenv("KUVRA_ROLE_PASSWORD", kRolePassword, 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(127);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    QFile f(QString::fromStdString(peakFile));
    if (f.open(QIODevice::ReadOnly)) {
        // GNU time puts an extra line before the figures when the command fails, so only the last
        // line is read. The fields are peak kilobytes, user seconds and system seconds: "51200
        // 1.50 0.25" gives 50 MB and 1.75 s.
        const QList<QByteArray> said = f.readAll().trimmed().split('\n').last().split(' ');
        if (said.size() == 3) {
            r.peakMb = said[0].toDouble() / 1024.0;
            r.cpuSeconds = said[1].toDouble() + said[2].toDouble();
        }
    }
    return r;
}

// KUVRA_BENCH_HOST names another build's kuvra-host (to compare two builds).
std::string hostPath()
{
    // An empty variable counts as unset.
    const char *other = std::getenv("KUVRA_BENCH_HOST");
    return other && *other ? other : KUVRA_HOST_PATH;
}

// Owns a temporary folder with the database, the output files and, on request, the return file;
// destroying the World deletes them all. A failed init or an unwritable return file aborts the
// process, since nothing could be measured.
struct World {
    QTemporaryDir dir;
    std::string folder, hostOut, scriptOut, retorno;

    // A batch of that many checks; with a return, the bank's file naming each of them.
    explicit World(int checks, bool withReturn = false)
    {
        folder = dir.filePath(QStringLiteral("db")).toStdString();
        hostOut = dir.filePath(QStringLiteral("host.txt")).toStdString();
        scriptOut = dir.filePath(QStringLiteral("script.txt")).toStdString();
        // This uses the built-in path even when KUVRA_BENCH_HOST names another program, so the
        // database is always created by this build. It has to come before the session, which is
        // opened with FolderCreation::Never.
        if (run({KUVRA_HOST_PATH, "--db", folder, "init"}).exit != 0)
            std::abort();
        auto s = kdb::Session::openFolder(QString::fromStdString(folder), kdb::FolderCreation::Never);
        // One transaction covers the fixed rows and all the checks, which spares a commit for each
        // of several hundred thousand inserts.
        s->begin();
        for (const char *sql :
             {"INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')",
              "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'BRADESCO')",
              "INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
              "VALUES (1, 237, 123, 'CENTRO')",
              "INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, CODIGO_EMPRESA, "
              "NUMERO_CONTA, DIGITO, NOME, ATIVA, CODIGO_EMPRESA_CUSTODIA, CODIGO_FILIAL_CUSTODIA, "
              "RETORNO_CUSTODIA_CHEQUE) "
              "VALUES (1, 1, 1, 12345678, 'X', 'CUSTODIA', 'S', 4321, 7, 'EX_RETORNO_CUSTODIA_CHEQUE_BRADESCO')",
              "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) VALUES (10, 'J', 'J', "
              "'12345678000195')",
              "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) VALUES (11, 'F', 'F', "
              "'12345678909')",
              "INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, DATA, "
              "SEQUENCIAL_CONTA_CORRENTE, "
              "SITUACAO) VALUES (1, 1, SYSDATE, 1, 'P')"})
            s->execute(QString::fromLatin1(sql));
        auto cheque = s->prepare(QStringLiteral(
            "INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, CODIGO_CLIENTE_EMITENTE, "
            "CODIGO_BARRA, VALOR, DATA, VENCIMENTO) VALUES (:ID, 1, :CLI, :BARRA, :VALOR, :DATA, :VENC)"));
        auto item = s->prepare(
            QStringLiteral("INSERT INTO KUVRA_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                           "SEQUENCIAL_CHEQUE_PRE) VALUES (:ID, 1, :ID)"));
        const QDateTime data(QDate(2024, 1, 5), QTime(0, 0)), venc(QDate(2024, 3, 20), QTime(0, 0));
        for (int n = 1; n <= checks; ++n) {
            cheque->reset();
            cheque->bind(QStringLiteral("ID"), qlonglong(n));
            // Clients take turns, and every third check has none: n = 4 binds client 10, n = 5
            // binds client 11 and n = 6 binds null.
            cheque->bind(QStringLiteral("CLI"), n % 3 == 0 ? QVariant() : QVariant(qlonglong(10 + n % 3 - 1)));
            cheque->bind(QStringLiteral("BARRA"), custody_bench::cmc7For(n));
            // Values run from 100.25 to 1099.25 and repeat every 1000 checks: n = 1 gives 101.25
            // and n = 1000 gives 100.25. A quarter is exact in binary, so the stored doubles carry
            // no rounding error.
            cheque->bind(QStringLiteral("VALOR"), 100.0 + n % 1000 + 0.25);
            cheque->bind(QStringLiteral("DATA"), data);
            cheque->bind(QStringLiteral("VENC"), venc);
            cheque->step();
            item->reset();
            // The statement names :ID twice, so this one value makes item n point to check n.
            item->bind(QStringLiteral("ID"), qlonglong(n));
            item->step();
        }
        s->commit();
        if (withReturn) {
            retorno = dir.filePath(QStringLiteral("retorno.ret")).toStdString();
            QFile f(QString::fromStdString(retorno));
            if (!f.open(QIODevice::WriteOnly) || f.write(custody_bench::returnFile(checks)) < 0)
                std::abort();
        }
    }

    Run host()
    {
        // Batch 1 is sent by main and again in each iteration, so the command line is the same
        // every time and carries --reenviar. The fixed kEnvio goes to the script too, as a
        // differing send time could make the files differ.
        return run({hostPath(), "--db", folder, "--user", kUser, "remessa", "--lote", "1", "--arquivo", hostOut,
                    "--data-envio", kEnvio, "--reenviar"});
    }
    Run script() { return run({"/usr/bin/python3", REMESSA_SCRIPT_PATH, folder, "1", scriptOut, kEnvio, kUser}); }
    // Each import needs a file not imported yet: the first one is the measure.
    Run import()
    {
        return run({hostPath(), "--db", folder, "--user", kUser, "retorno", "--conta", "1", "--arquivo", retorno});
    }
};

World &world()
{
    // Built on the first call, which main makes before the benchmarks start, and then shared by
    // both remittance benchmarks.
    static World w(kChecks);
    return w;
}

QByteArray contents(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened reads as empty, which main treats as a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class F> void measure(benchmark::State &state, F &&once)
{
    // The peak is the highest of the iterations, while processor time is summed here and averaged
    // after the loop.
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        const Run r = once();
        // Returning here leaves the counters unset, so a failed command contributes no figures to
        // the ratios.
        if (r.exit != 0) {
            state.SkipWithError("the command failed");
            return;
        }
        // The benchmarks are registered with UseManualTime, so this value, taken around the child
        // process, is the time reported.
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peakMb);
        cpu += r.cpuSeconds;
    }
    state.counters["peak_MB"] = peak;
    // On a busy machine the wall time waits for the disk; the processor time does not.
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kChecks);
}

void BM_Remessa_Host(benchmark::State &state)
{
    measure(state, [] { return world().host(); });
}
void BM_Remessa_PythonScript(benchmark::State &state)
{
    measure(state, [] { return world().script(); });
}

// The import of a 1,000,000-line return, all or nothing: its peak memory.
void BM_Retorno_Host(benchmark::State &state)
{
    // A World of its own, built before the timed loop, so the million inserts are not part of the
    // measured time and the remittance database stays as it was.
    static World w(kReturnLines, true);
    measure(state, [] { return w.import(); });
}

// The iteration counts are fixed, so the library does not repeat these slow commands to reach a
// minimum time.
BENCHMARK(BM_Remessa_PythonScript)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Remessa_Host)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Retorno_Host)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Prints the usual console table and keeps the figures of each benchmark until Finalize, because a
// ratio needs results that arrive in separate reports.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Run here is the library's type, inherited from the reporter base, and not the struct
    // returned by run.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &r : runs)
            // With repetitions the median stands for the run, not the last repetition.
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")) {
                // function_name is the bare name without suffixes such as the iteration count,
                // which is why Finalize can look it up by the plain function name.
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
                const auto peak = r.counters.find("peak_MB");
                if (peak != r.counters.end())
                    peaks_[r.run_name.function_name] = peak->second;
                const auto cpu = r.counters.find("cpu_s");
                if (cpu != r.counters.end())
                    cpu_[r.run_name.function_name] = cpu->second;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto host = times_.find("BM_Remessa_Host"), script = times_.find("BM_Remessa_PythonScript");
        // With a filter on the command line or a failed run, either side may be absent; the ratio
        // is printed only when both were recorded. For example, 9000 ms against 2500 ms prints
        // 3.60.
        if (host != times_.end() && script != times_.end() && host->second > 0)
            std::printf("ratio script/host = %.2f (target >= 3.0); host peak %.0f MB (target < 100)\n",
                        script->second / host->second, peaks_["BM_Remessa_Host"]);
        if (cpu_["BM_Remessa_Host"] > 0)
            std::printf("ratio script/host by processor time = %.2f\n",
                        cpu_["BM_Remessa_PythonScript"] / cpu_["BM_Remessa_Host"]);
        if (peaks_.count("BM_Retorno_Host"))
            std::printf("import of %d lines: peak %.0f MB (target < 300)\n", kReturnLines, peaks_["BM_Retorno_Host"]);
    }

private:
    using Run = benchmark::BenchmarkReporter::Run;
    std::map<std::string, double> times_, peaks_, cpu_;
};

}   // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The bytes first: a faster program writing another file proves nothing.
    World &w = world();
    if (w.host().exit != 0 || w.script().exit != 0) {
        std::fprintf(stderr, "a remittance failed\n");
        return 1;
    }
    const QByteArray a = contents(w.hostOut), b = contents(w.scriptOut);
    // Two empty results would compare equal, so an empty host file is rejected first.
    if (a.isEmpty() || a != b) {
        std::fprintf(stderr, "the script's file differs from kuvra-host's (%lld and %lld bytes)\n", qlonglong(a.size()),
                     qlonglong(b.size()));
        return 1;
    }
    std::printf("files equal: %lld bytes\n", qlonglong(a.size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
