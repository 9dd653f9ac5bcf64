/*
 * Runs two commands that print tab-separated tables to standard output and send messages to
 * standard error. Each checks its options first, returning 2 on a wrong command line before the
 * database is touched, and then works inside guarded, which holds one read transaction and turns
 * standard exceptions into exit code 1. runBoleto analyses a code and, given a type, cuts the
 * fields configured for it; runExtrato reads a statement and matches its entries against the
 * bank's mappings.
 */
#include "suite/bank_cli.h"

#include "platform/data/transaction.h"
#include "routines/CodigoBoleto.h"
#include "routines/ConferenciaExtrato.h"
#include "routines/ValorPorExtenso.h"
#include "suite/cli_options.h"

#include <QDate>
#include <QHash>
#include <QTextStream>

#include <cstdio>

namespace suite {

namespace {

// With no default case, a compiler that checks enum switches can point out a new kind left without
// a label.
QString especie(kuvra::EspecieCodigo e)
{
    switch (e) {
    case kuvra::EspecieCodigo::BoletoBarras: return QStringLiteral("Boleto bancário (código de barras)");
    case kuvra::EspecieCodigo::BoletoLinha: return QStringLiteral("Boleto bancário (linha digitável)");
    case kuvra::EspecieCodigo::ArrecadacaoBarras: return QStringLiteral("Arrecadação (código de barras)");
    case kuvra::EspecieCodigo::ArrecadacaoLinha: return QStringLiteral("Arrecadação (linha digitável)");
    case kuvra::EspecieCodigo::Invalido: break;
    }
    return QStringLiteral("Inválido");
}

// The command's reads see one state of the data; a failure ends that first.
template <class F> int guarded(kdata::Database &hostDb, F &&body)
{
    try {
        // Declared inside the try, so when body throws, unwinding destroys the transaction before
        // the message is written. A body that returns 1 still reaches the commit, and its code is
        // passed on.
        kdata::Transaction leitura(hostDb, kdata::Transaction::Ends::Own, kdata::Transaction::Work::Reads);
        const int rc = body();
        leitura.commit();
        return rc;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return 1;
    }
}

}   // namespace

int runBoleto(const QStringList &args, kdata::Database &hostDb)
{
    const QString usage = QStringLiteral(
        "Uso: boleto --codigo LINHA_DIGITAVEL_OU_CODIGO_DE_BARRAS [--tipo ID_TIPO_CODBAR] [--referencia DD/MM/AAAA]");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--codigo"), QStringLiteral("--tipo"), QStringLiteral("--referencia")},
                      usage, opt))
        return 2;
    if (!opt.contains(QStringLiteral("--codigo"))) {
        err(usage);
        return 2;
    }
    // Starts true because --tipo may be missing, which leaves 0; when it is given toLongLong
    // decides, so 12 passes and 12a is refused.
    bool ok = true;
    const qlonglong tipo =
        opt.contains(QStringLiteral("--tipo")) ? opt.value(QStringLiteral("--tipo")).toLongLong(&ok) : 0;
    if (!ok) {
        err(QStringLiteral("Tipo de código de barras inválido: %1 (informe o número do tipo)")
                .arg(opt.value(QStringLiteral("--tipo"))));
        return 2;
    }
    // the day the due-date factor is read on; fixed, the answers can be reproduced
    QDate referencia = QDate::currentDate();
    if (opt.contains(QStringLiteral("--referencia"))) {
        // The day must exist as well as fit the form: 31/02/2024 gives an invalid date.
        referencia = QDate::fromString(opt.value(QStringLiteral("--referencia")), QStringLiteral("dd/MM/yyyy"));
        if (!referencia.isValid()) {
            err(QStringLiteral("Data de referência inválida: %1 (use DD/MM/AAAA)")
                    .arg(opt.value(QStringLiteral("--referencia"))));
            return 2;
        }
    }
    // The lambda borrows the locals by reference, which holds because guarded runs it before
    // returning.
    return guarded(hostDb, [&] {
        const kuvra::AnaliseCodigoBoleto a =
            kuvra::AnalisaCodigoBoleto(opt.value(QStringLiteral("--codigo")), referencia);
        QTextStream out(stdout);
        out << "Espécie\t" << especie(a.especie) << '\n';
        if (!a.codigoBarras.isEmpty())
            out << "Código de barras\t" << visible(a.codigoBarras) << '\n';
        if (!a.linhaDigitavel.isEmpty())
            out << "Linha digitável\t" << visible(a.linhaDigitavel) << '\n';
        if (a.especie == kuvra::EspecieCodigo::BoletoBarras || a.especie == kuvra::EspecieCodigo::BoletoLinha) {
            out << "Banco\t" << visible(a.banco) << '\n';
            // a factor that names no date prints nothing; the errors say why
            if (a.vencimento.isValid())
                out << "Vencimento\t" << a.vencimento.toString(QStringLiteral("dd/MM/yyyy")) << '\n';
            else if (a.fatorVencimento == 0)
                out << "Vencimento\tsem vencimento\n";
        }
        if (a.arrecadacao() && !a.segmento.isEmpty())
            out << "Segmento\t" << visible(a.segmento) << '\n';
        // A value that was not read prints no line, so it cannot be taken for zero.
        if (a.especie != kuvra::EspecieCodigo::Invalido && a.valorLido)
            out << (a.valorEfetivo ? "Valor\t" : "Valor de referência\t") << kuvra::ValorEmReais(a.valorCentavos)
                << '\n';
        // The exit code follows the code itself. An unknown type turns it into 1 further down, but
        // a field that falls outside the code does not.
        int rc = a.valido() ? 0 : 1;
        // the code's own errors are said whatever becomes of the type
        auto dizErros = [&] {
            // out is buffered and err writes at once, so without the flush the messages could
            // appear ahead of the table on a shared terminal.
            out.flush();
            for (const QString &e : a.erros)
                err(e);
        };
        if (opt.contains(QStringLiteral("--tipo"))) {
            kdata::Query q;
            q.setDatabaseName(hostDb.databaseName());
            q.setSql(QStringList{QStringLiteral("SELECT ORDEM, NOME_CAMPO, DESCRICAO, TIPO, POSICAO, TAMANHO"),
                                 QStringLiteral("  FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = :ID"),
                                 QStringLiteral(" ORDER BY TIPO, ORDEM")});
            q.paramByName(QStringLiteral("ID")).setAsInteger(tipo);
            q.open();
            // An empty field list cannot tell an unknown type from one with no fields set up, so
            // the type's own row is looked up too.
            const QVariant existe = hostDb.session()->scalar(
                QStringLiteral("SELECT DESCRICAO FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = :ID"),
                {{QStringLiteral("ID"), tipo}});
            if (existe.isNull()) {
                dizErros();
                err(QStringLiteral("Tipo de código de barras %1 não encontrado.").arg(tipo));
                return 1;
            }
            out << "Tipo\t" << tipo << ' ' << visible(existe.toString()) << '\n';
            out << "Ordem\tCampo\tDescrição\tTipo\tPosição\tTamanho\tValor\n";
            for (; !q.eof(); q.next()) {
                // 1 gets the typeable-line label below, any other number the barcode one.
                const int t = int(q.fieldByName(QStringLiteral("TIPO")).asInteger());
                const auto corte = kuvra::CortaCampo(a, t, int(q.fieldByName(QStringLiteral("POSICAO")).asInteger()),
                                                     int(q.fieldByName(QStringLiteral("TAMANHO")).asInteger()));
                // visible escapes tabs too, so one inside a name prints as \x09 and cannot shift
                // the columns. A cut outside the code gets a marker, which keeps it apart from an
                // empty value.
                out << q.fieldByName(QStringLiteral("ORDEM")).asString() << '\t'
                    << visible(q.fieldByName(QStringLiteral("NOME_CAMPO")).asString()) << '\t'
                    << visible(q.fieldByName(QStringLiteral("DESCRICAO")).asString()) << '\t'
                    << (t == 1 ? "Linha Digitável" : "Código Barra") << '\t'
                    << q.fieldByName(QStringLiteral("POSICAO")).asString() << '\t'
                    << q.fieldByName(QStringLiteral("TAMANHO")).asString() << '\t'
                    << (corte.foraDoCodigo ? QStringLiteral("(fora do código)") : visible(corte.valor)) << '\n';
            }
        }
        dizErros();
        return rc;
    });
}

int runExtrato(const QStringList &args, kdata::Database &hostDb)
{
    const QString usage = QStringLiteral("Uso: extrato --banco CODIGO_BANCO --arquivo CAMINHO.ofx");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--banco"), QStringLiteral("--arquivo")}, usage, opt))
        return 2;
    bool ok = false;
    // A missing --banco gives an empty text, which toInt refuses, so the option needs no test of
    // its own. 001 and 1 name the same bank.
    const int banco = opt.value(QStringLiteral("--banco")).toInt(&ok);
    if (!ok || opt.value(QStringLiteral("--arquivo")).isEmpty()) {
        err(usage);
        return 2;
    }
    return guarded(hostDb, [&] {
        // Looked up before the file is read, so a mistyped bank is reported as such and not as a
        // statement without mappings.
        const QVariant nome = hostDb.session()->scalar(
            QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :B"), {{QStringLiteral("B"), banco}});
        if (nome.isNull()) {
            err(QStringLiteral("Banco %1 não encontrado.").arg(banco));
            return 1;
        }
        const kuvra::ExtratoOfx e = kuvra::LeExtratoOfx(opt.value(QStringLiteral("--arquivo")));
        if (!e.erro.isEmpty()) {
            err(e.erro);
            return 1;
        }
        // Warnings leave the exit code alone.
        for (const QString &a : kuvra::AvisosDoExtrato(e, banco))
            err(QStringLiteral("Aviso: ") + a);
        const QList<kuvra::MapeamentoExtrato> maps = kuvra::MapeamentosDoBanco(banco, hostDb.databaseName());
        // The result is read by position: c.linhas[i] belongs to e.lancamentos[i], and its
        // mapeamentos are indexes into maps, not ids. Neither list may be sorted or filtered
        // before the loop below is done.
        const kuvra::ConferenciaExtrato c = kuvra::ConfereExtrato(e.lancamentos, maps);
        QTextStream out(stdout);
        out << "Conta\tData\tValor\tLado\tTexto\tSituação\tMapeamento\tCódigo\n";
        for (int i = 0; i < e.lancamentos.size(); ++i) {
            const auto &l = e.lancamentos[i];
            const auto &r = c.linhas[i];
            QStringList ids;
            // Indexes 0 and 2 become the ids of maps[0] and maps[2], joined by a comma; with no
            // match the column stays empty.
            for (int m : r.mapeamentos)
                ids << QString::number(maps[m].id);
            out << (l.cartao ? QStringLiteral("cartão ") + l.conta : l.conta) << '\t'
                << l.data.toString(QStringLiteral("dd/MM/yyyy")) << '\t' << kuvra::ValorEmReais(l.valorCentavos) << '\t'
                << (l.credito ? "C" : "D") << '\t' << l.texto << '\t' << kuvra::TextoSituacao(r.situacao) << '\t'
                << ids.join(QLatin1Char(',')) << '\t' << r.codigo << '\n';
        }
        out << e.lancamentos.size() << " de " << e.totalLancamentos()
            << " lançamentos lidos\tConciliadas: " << c.conciliadas << "\tSem mapeamento: " << c.semMapeamento
            << "\tAmbíguas: " << c.ambiguas << "\tSem código: " << c.semCodigo << '\n';
        out.flush();
        for (const kuvra::LancamentoRecusado &r : e.recusados)
            err(kuvra::TextoRecusado(r));
        // The entries that were read are printed and counted all the same, but one refused entry
        // is enough for 1.
        return e.recusados.isEmpty() ? 0 : 1;
    });
}

}   // namespace suite
