// Reading an OFX statement of 4,000 to 64,000 entries: the statement reader
// against a bare pass over the same file (read it, count its entries), in the
// same run. Both should grow with the file, not with its square.

#include "routines/ConferenciaExtrato.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes one synthetic statement per entry count and times two ways of reading it. arquivo creates
// the file when a size is first asked for, outside the timed loop, and returns the same path
// afterwards, so both benchmarks read identical bytes. The folder is a function-local static, so
// it lasts until the process exits and QTemporaryDir removes it.
QTemporaryDir &pasta()
{
    static QTemporaryDir d;
    return d;
}

QString arquivo(int entradas)
{
    const QString caminho = pasta().filePath(QStringLiteral("extrato-%1.ofx").arg(entradas));
    if (QFile::exists(caminho))
        return caminho;
    QByteArray s =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
        "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n<BANKMSGSRSV1><STMTTRNRS>"
        "<TRNUID>1<STMTRS><CURDEF>BRL\r\n<BANKACCTFROM><BANKID>0237<BRANCHID>1234<ACCTID>12345-6"
        "<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n<BANKTRANLIST><DTSTART>20261201<DTEND>20261231\r\n";
    for (int i = 0; i < entradas; ++i)
        s += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20261215120000[-3:BRT]\r\n<TRNAMT>-"
            + QByteArray::number(i % 9000 + 1) + ".25\r\n<FITID>" + QByteArray::number(i)
            + "\r\n<MEMO>PAGAMENTO DE T\xCDTULO " + QByteArray::number(i) + "\r\n</STMTTRN>\r\n";
    s += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n</OFX>\r\n";
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
    f.write(s);
    return caminho;
}

void BM_LeituraBase(benchmark::State &state)
{
    const QString caminho = arquivo(int(state.range(0)));
    for (auto _ : state) {
        QFile f(caminho);
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        // The closing tag has a slash after its bracket and does not match, so the count equals
        // the number of entries.
        benchmark::DoNotOptimize(b.count("<STMTTRN>"));
    }
    state.SetComplexityN(state.range(0));
}

void BM_LeExtratoOfx(benchmark::State &state)
{
    const QString caminho = arquivo(int(state.range(0)));
    for (auto _ : state) {
        const kuvra::ExtratoOfx e = kuvra::LeExtratoOfx(caminho);
        // A reader that drops entries would look fast, so a wrong count is reported as an error.
        if (e.lancamentos.size() != state.range(0))
            state.SkipWithError("entries lost");
        benchmark::DoNotOptimize(e.lancamentos.size());
    }
    state.SetComplexityN(state.range(0));
}

}   // namespace

// Range keeps both ends and adds the powers of 4 between them: 4000, 4096, 16384 and 64000.
BENCHMARK(BM_LeituraBase)
    ->RangeMultiplier(4)
    ->Range(4000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LeExtratoOfx)
    ->RangeMultiplier(4)
    ->Range(4000, 64000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
