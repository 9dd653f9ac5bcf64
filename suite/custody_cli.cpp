/*
 * Runs the command-line side of the custody work: checking a batch, sending it to a file and
 * importing a return file. Each command parses its options, makes sure the host connection has the
 * expected alias, turns batch mode on and only then runs its database work inside guarded. Usage
 * and alias errors give exit code 2 before any query here runs; refusals and caught exceptions in
 * the body give 1. Results go to standard output, while problems found ahead of a sending go to
 * standard error.
 */
#include "suite/custody_cli.h"

#include "routines/confere_lote.h"
#include "iface/erro_sessao.h"
#include "suite/cli_options.h"
#include "suite/custody_windows.h"
#include "platform/ui/msgbox.h"

#include <QHash>

#include <cstdio>
#include <exception>

namespace suite {

namespace {

bool ensureHostAlias(kdata::Database &hostDb)
{
    // hostServerTime and the batch check reach the database through kHostAlias, not through
    // hostDb. Under another name, the queries made on hostDb and the work done by alias could go
    // to different connections. The comparison ignores case.
    if (hostDb.databaseName().compare(QLatin1String(kHostAlias), Qt::CaseInsensitive) != 0) {
        err(QStringLiteral("A conexão do host deve ter o nome %1").arg(QLatin1String(kHostAlias)));
        return false;
    }
    return true;
}

// Runs a command body; a refusal was already written by its message box.
template <class F> int guarded(F &&body)
{
    // Abort has its own handler ahead of the general one so that its refusal is not written twice.
    // Both handlers return 1, which leaves 2 for errors found before the body runs.
    try {
        return body();
    } catch (const kdata::Abort &) {
        return 1;
    } catch (const std::exception &e) {
        err(kuvra::comExplicacao(QString::fromUtf8(e.what())));
        return 1;
    }
}

// One line per problem, ITEM<TAB>issuer: text, then the summary.
void printCheck(const kuvra::ConferenciaLote &c, std::FILE *out)
{
    for (const kuvra::ProblemaLote &p : c.problemas) {
        // Item 0 prints as "-", so the first column is never empty.
        const QString item = p.item ? QString::number(p.item) : QStringLiteral("-");
        const QString texto = p.emitente.isEmpty() ? p.texto : p.emitente + QStringLiteral(": ") + p.texto;
        std::fprintf(out, "%s\t%s\n", item.toLocal8Bit().constData(), texto.toLocal8Bit().constData());
    }
    std::fprintf(out, "%s\n", c.resumo().toLocal8Bit().constData());
    std::fflush(out);
}

}   // namespace

int runConferir(const QStringList &args, kdata::Database &hostDb)
{
    const QString usage = QStringLiteral("Uso: conferir --lote ID");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--lote")}, usage, opt))
        return 2;
    // An absent --lote would read as an empty text, which toLongLong refuses just like "12a", so
    // this one flag catches a missing and a malformed ID.
    bool ok = false;
    const qlonglong lote = opt.value(QStringLiteral("--lote")).toLongLong(&ok);
    if (!ok) {
        err(usage);
        return 2;
    }
    if (!ensureHostAlias(hostDb))
        return 2;
    kui::setBatchMode(true);

    return guarded([&] {
        const QVariant situacao = hostDb.session()->scalar(
            QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
            {{QStringLiteral("ID"), lote}});
        if (situacao.isNull()) {
            err(QStringLiteral("Lote de custódia %1 não encontrado").arg(lote));
            return 1;
        }
        const kuvra::ConferenciaLote c =
            kuvra::ConfereLoteCustodia(QString::fromLatin1(kHostAlias), lote, hostServerTime().date());
        printCheck(c, stdout);
        return c.semProblemas() ? 0 : 1;
    });
}

int runRemessa(const QStringList &args, kdata::Database &hostDb, const Plugin &plugin)
{
    const QString usage =
        QStringLiteral("Uso: remessa --lote ID --arquivo CAMINHO [--data-envio \"AAAA-MM-DD HH:MM:SS\"] [--reenviar]");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--lote"), QStringLiteral("--arquivo"), QStringLiteral("--data-envio")},
                      usage, opt, {QStringLiteral("--reenviar")}))
        return 2;
    const bool reenviar = opt.contains(QStringLiteral("--reenviar"));
    bool ok = false;
    const qlonglong lote = opt.value(QStringLiteral("--lote")).toLongLong(&ok);
    if (!ok || opt.value(QStringLiteral("--arquivo")).isEmpty()) {
        err(usage);
        return 2;
    }
    // Stays invalid when --data-envio is absent, which later means the server's time. A given text
    // must match the whole pattern: a day without a time is refused, not completed.
    QDateTime envio;
    if (opt.contains(QStringLiteral("--data-envio"))) {
        envio = QDateTime::fromString(opt.value(QStringLiteral("--data-envio")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!envio.isValid()) {
            err(QStringLiteral("Data de envio inválida: %1 (use AAAA-MM-DD HH:MM:SS)")
                    .arg(opt.value(QStringLiteral("--data-envio"))));
            return 2;
        }
    }
    if (!ensureHostAlias(hostDb))
        return 2;
    kui::setBatchMode(true);

    return guarded([&] {
        const QVariant situacao = hostDb.session()->scalar(
            QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
            {{QStringLiteral("ID"), lote}});
        if (situacao.isNull()) {
            err(QStringLiteral("Lote de custódia %1 não encontrado").arg(lote));
            return 1;
        }
        // Sending again replaces the record of the first sending: only when asked for.
        const RemessaCustodia::Lote estado = RemessaCustodia::readBatch(lote);
        // This early test refuses before the batches are opened; send gets the same flag and can
        // still throw AlreadySent if the batch changes after this read.
        if (estado.enviado && !reenviar) {
            err(RemessaCustodia::alreadySentText(lote, estado)
                + QStringLiteral(" Para enviar novamente, use --reenviar."));
            return 1;
        }
        RemessaCustodia remessa;
        // The SITUACAO read above decides which batches are opened, and locate comes after that.
        // Its failure ends the command before send.
        remessa.openBatches(situacao.toString());
        if (!remessa.locate(lote)) {
            err(QStringLiteral("Lote de custódia %1 sem conta corrente ativa").arg(lote));
            return 1;
        }
        // Fixed once here so that the check and the sending work with the same moment, even when
        // they run on either side of midnight.
        if (!envio.isValid())
            envio = hostServerTime();
        // The problems are told; the batch goes as it is.
        if (const kuvra::ConferenciaLote c =
                kuvra::ConfereLoteCustodia(QString::fromLatin1(kHostAlias), lote, envio.date());
            !c.semProblemas())
            printCheck(c, stderr);
        try {
            remessa.send(plugin, opt.value(QStringLiteral("--arquivo")), envio, hostUser(), reenviar);
        } catch (const RemessaCustodia::AlreadySent &e) {
            // Sent by another user meanwhile.
            err(QString::fromUtf8(e.what()) + QStringLiteral(" Para enviar novamente, use --reenviar."));
            return 1;
        }
        std::printf("Arquivo de remessa gravado: %s\n",
                    opt.value(QStringLiteral("--arquivo")).toLocal8Bit().constData());
        std::fflush(stdout);
        return 0;
    });
}

int runRetorno(const QStringList &args, kdata::Database &hostDb, const Plugin &plugin)
{
    const QString usage = QStringLiteral("Uso: retorno --conta SEQUENCIAL_CONTA_CORRENTE --arquivo CAMINHO");
    QHash<QString, QString> opt;
    if (!parseOptions(args, {QStringLiteral("--conta"), QStringLiteral("--arquivo")}, usage, opt))
        return 2;
    bool ok = false;
    const qlonglong conta = opt.value(QStringLiteral("--conta")).toLongLong(&ok);
    if (!ok || opt.value(QStringLiteral("--arquivo")).isEmpty()) {
        err(usage);
        return 2;
    }
    if (!ensureHostAlias(hostDb))
        return 2;
    kui::setBatchMode(true);

    return guarded([&] {
        // Only the accounts the return window offers.
        auto st = hostDb.session()->prepare(QStringLiteral(
            "SELECT /*PRG #8804*/ CC.NOME, CC.ATIVA, CC.RETORNO_CUSTODIA_CHEQUE FROM KUVRA_FIN.CONTA_CORRENTE CC "
            "WHERE CC.SEQUENCIAL_CONTA_CORRENTE = :CONTA"));
        st->bind(QStringLiteral("CONTA"), conta);
        if (!st->step()) {
            err(QStringLiteral("Conta corrente %1 não encontrada").arg(conta));
            return 1;
        }
        // For the messages: account 12 named Centro reads "12 (Centro)". The number goes in first,
        // as its digits cannot bring in a new % marker.
        const QString nome = QStringLiteral("%1 (%2)").arg(conta).arg(st->value(0).toString());
        if (st->value(1).toString() != QLatin1String("S")) {
            err(QStringLiteral("A conta corrente %1 está inativa: o retorno de custódia não é importado para ela.")
                    .arg(nome));
            return 1;
        }
        // Spaces around the value and its case do not matter, unlike the exact "S" asked of ATIVA
        // above. A null reads as an empty text and is refused.
        if (st->value(2).toString().trimmed().toLower() != QLatin1String("ex_retorno_custodia_cheque_bradesco")) {
            err(QStringLiteral(
                    "A conta corrente %1 não está configurada para o retorno de custódia de cheques Bradesco "
                    "(campo RETORNO_CUSTODIA_CHEQUE da conta): o arquivo não foi importado.")
                    .arg(nome));
            return 1;
        }
        // Order matters: the returns are opened, then the header gets the account, file, server
        // time and user, and process runs last. The account tests come before all three, so a
        // refused account gets no header.
        RetornoCustodia retorno;
        retorno.openReturns();
        retorno.newHeader(conta, opt.value(QStringLiteral("--arquivo")), hostServerTime(), hostUser());
        const int importados = retorno.process(plugin);
        std::printf("Itens importados: %d\n", importados);
        std::fflush(stdout);
        return 0;
    });
}

}   // namespace suite
