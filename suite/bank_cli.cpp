#include "suite/bank_cli.h"

#include "banks/CodigoBoleto.h"
#include "banks/ConferenciaExtrato.h"
#include "banks/ValorPorExtenso.h"
#include "suite/cli_options.h"

#include <QHash>
#include <QTextStream>

#include <cstdio>

namespace suite {

namespace {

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

template <class F> int guarded(kdata::Database &hostDb, F &&body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        if (hostDb.connected() && hostDb.inTransaction())
            hostDb.rollback();
        err(QString::fromUtf8(e.what()));
        return 1;
    }
}

}  // namespace

int runBoleto(const QStringList &args, kdata::Database &hostDb)
{
    const QString usage = QStringLiteral("Uso: boleto --codigo LINHA_DIGITAVEL_OU_CODIGO_DE_BARRAS [--tipo ID_TIPO_CODBAR]");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--codigo"), QStringLiteral("--tipo")}, usage, opt))
        return 2;
    if (!opt.contains(QStringLiteral("--codigo"))) {
        err(usage);
        return 2;
    }
    bool ok = true;
    const qlonglong tipo = opt.contains(QStringLiteral("--tipo")) ? opt.value(QStringLiteral("--tipo")).toLongLong(&ok) : 0;
    if (!ok) {
        err(QStringLiteral("Tipo de código de barras inválido: %1 (informe o número do tipo)").arg(opt.value(QStringLiteral("--tipo"))));
        return 2;
    }
    return guarded(hostDb, [&] {
        const kuvra::AnaliseCodigoBoleto a = kuvra::AnalisaCodigoBoleto(opt.value(QStringLiteral("--codigo")));
        QTextStream out(stdout);
        out << "Espécie\t" << especie(a.especie) << '\n';
        if (!a.codigoBarras.isEmpty())
            out << "Código de barras\t" << visible(a.codigoBarras) << '\n';
        if (!a.linhaDigitavel.isEmpty())
            out << "Linha digitável\t" << visible(a.linhaDigitavel) << '\n';
        if (a.especie == kuvra::EspecieCodigo::BoletoBarras || a.especie == kuvra::EspecieCodigo::BoletoLinha) {
            out << "Banco\t" << visible(a.banco) << '\n';
            out << "Vencimento\t" << (a.vencimento.isValid() ? a.vencimento.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("sem vencimento")) << '\n';
        }
        if (a.arrecadacao())
            out << "Segmento\t" << visible(a.segmento) << '\n';
        if (a.especie != kuvra::EspecieCodigo::Invalido)
            out << (a.valorEfetivo ? "Valor\t" : "Valor de referência\t") << kuvra::ValorEmReais(a.valorCentavos) << '\n';
        int rc = a.valido() ? 0 : 1;
        if (tipo) {
            kdata::Query q;
            q.setDatabaseName(hostDb.databaseName());
            q.setSql(QStringList{QStringLiteral("SELECT ORDEM, NOME_CAMPO, DESCRICAO, TIPO, POSICAO, TAMANHO"),
                                 QStringLiteral("  FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = :ID"),
                                 QStringLiteral(" ORDER BY TIPO, ORDEM")});
            q.paramByName(QStringLiteral("ID")).setAsInteger(tipo);
            q.open();
            const QVariant existe = hostDb.session()->scalar(
                QStringLiteral("SELECT DESCRICAO FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = :ID"), {{QStringLiteral("ID"), tipo}});
            if (existe.isNull()) {
                out.flush();
                err(QStringLiteral("Tipo de código de barras %1 não encontrado.").arg(tipo));
                return 1;
            }
            out << "Tipo\t" << tipo << ' ' << visible(existe.toString()) << '\n';
            out << "Ordem\tCampo\tDescrição\tTipo\tPosição\tTamanho\tValor\n";
            for (; !q.eof(); q.next()) {
                const int t = int(q.fieldByName(QStringLiteral("TIPO")).asInteger());
                const auto corte = kuvra::CortaCampo(a, t, int(q.fieldByName(QStringLiteral("POSICAO")).asInteger()),
                                                     int(q.fieldByName(QStringLiteral("TAMANHO")).asInteger()));
                out << q.fieldByName(QStringLiteral("ORDEM")).asString() << '\t'
                    << visible(q.fieldByName(QStringLiteral("NOME_CAMPO")).asString()) << '\t'
                    << visible(q.fieldByName(QStringLiteral("DESCRICAO")).asString()) << '\t'
                    << (t == 1 ? "Linha Digitável" : "Código Barra") << '\t'
                    << q.fieldByName(QStringLiteral("POSICAO")).asString() << '\t'
                    << q.fieldByName(QStringLiteral("TAMANHO")).asString() << '\t'
                    << (corte.foraDoCodigo ? QStringLiteral("(fora do código)") : visible(corte.valor)) << '\n';
            }
        }
        out.flush();
        for (const QString &e : a.erros)
            err(e);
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
    const int banco = opt.value(QStringLiteral("--banco")).toInt(&ok);
    if (!ok || opt.value(QStringLiteral("--arquivo")).isEmpty()) {
        err(usage);
        return 2;
    }
    return guarded(hostDb, [&] {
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
        const QList<kuvra::MapeamentoExtrato> maps = kuvra::MapeamentosDoBanco(banco, hostDb.databaseName());
        const kuvra::ConferenciaExtrato c = kuvra::ConfereExtrato(e.lancamentos, maps);
        QTextStream out(stdout);
        out << "Data\tValor\tLado\tTexto\tSituação\tMapeamento\tCódigo\n";
        for (int i = 0; i < e.lancamentos.size(); ++i) {
            const auto &l = e.lancamentos[i];
            const auto &r = c.linhas[i];
            QStringList ids;
            for (int m : r.mapeamentos)
                ids << QString::number(maps[m].id);
            out << l.data.toString(QStringLiteral("dd/MM/yyyy")) << '\t' << kuvra::ValorEmReais(l.valorCentavos) << '\t'
                << (l.credito ? "C" : "D") << '\t' << l.texto << '\t' << kuvra::TextoSituacao(r.situacao) << '\t'
                << ids.join(QLatin1Char(',')) << '\t' << r.codigo << '\n';
        }
        out << "Linhas: " << e.lancamentos.size() << "\tConciliadas: " << c.conciliadas << "\tSem mapeamento: "
            << c.semMapeamento << "\tAmbíguas: " << c.ambiguas << "\tSem código: " << c.semCodigo << '\n';
        out.flush();
        return 0;
    });
}

}  // namespace suite
