// kuvra-host: the suite's stand-in. Opens the embedded database, prepares the
// session as the suite's host does, loads the plug-in and drives its exports.
//
//   kuvra-host [--db DIR] [--language N] [--company N] [--user NAME]     windows
//   kuvra-host --db DIR init [--demo]
//   kuvra-host --db DIR sql "STATEMENT"...
//   kuvra-host --db DIR remessa --lote ID --arquivo PATH [--data-envio "YYYY-MM-DD HH:MM:SS"] [--reenviar]
//   kuvra-host --db DIR retorno --conta SEQUENCIAL_CONTA_CORRENTE --arquivo PATH
//   kuvra-host --db DIR boleto --codigo CODE [--tipo ID_TIPO_CODBAR]
//   kuvra-host --db DIR extrato --banco CODIGO_BANCO --arquivo PATH.ofx

#include "platform/data/dataset.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "suite/bank_cli.h"
#include "suite/host_db.h"
#include "suite/host_window.h"
#include "suite/plugin.h"

#if __has_include("suite/custody_cli.h")
#include "suite/custody_cli.h"
#define SUITE_HAS_CUSTODY_CLI 1
#endif

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// The host's own safety net: a failure escaping an event handler never ends the process.
class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        bool result = false;
        kui::guard(receiver, [&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};

void usage()
{
    std::fputs("uso: kuvra-host [--db DIR] [--language N] [--company N] [--user NOME] [init [--demo] | sql \"COMANDO\"... |\n"
               "                 remessa --lote ID --arquivo CAMINHO [--data-envio \"AAAA-MM-DD HH:MM:SS\"] [--reenviar] |\n"
               "                 retorno --conta SEQUENCIAL --arquivo CAMINHO |\n"
               "                 boleto --codigo CODIGO [--tipo ID_TIPO_CODBAR] |\n"
               "                 extrato --banco CODIGO_BANCO --arquivo CAMINHO.ofx]\n",
               stderr);
}

}  // namespace

int main(int argc, char **argv)
{
    // Commands run without windows: nobody is there to answer a message box.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    suite::HostOptions opt;
    QString command;
    QStringList rest;
    for (int i = 0; i < raw.size(); ++i) {
        const QString &a = raw[i];
        auto value = [&]() -> QString {
            if (i + 1 >= raw.size()) {
                usage();
                std::exit(2);
            }
            return raw[++i];
        };
        // A number option takes a whole number, nothing else.
        auto whole = [&]() -> int {
            const QString option = a;
            const QString text = value();
            bool ok = false;
            const int n = text.toInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "Valor inválido para %s: \"%s\" (informe um número inteiro)\n",
                             qPrintable(option), text.toLocal8Bit().constData());
                usage();
                std::exit(2);
            }
            return n;
        };
        if (command.isEmpty() && a == QLatin1String("--db"))
            opt.dbDir = value();
        else if (command.isEmpty() && a == QLatin1String("--language"))
            opt.language = whole();
        else if (command.isEmpty() && a == QLatin1String("--company"))
            opt.company = whole();
        else if (command.isEmpty() && a == QLatin1String("--user"))
            opt.user = value();
        else if (command.isEmpty() && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            usage();
            return 0;
        } else if (command.isEmpty())
            command = a;
        else
            rest << a;
    }
    if (!command.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    HostApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kuvra-host"));
    kui::setBatchMode(!command.isEmpty());

    try {
        if (command == QLatin1String("init")) {
            if (opt.dbDir.isEmpty()) {
                usage();
                return 2;
            }
            if (suite::initDatabase(opt.dbDir, rest.contains(QStringLiteral("--demo"))))
                std::printf("Banco de dados criado em %s\n", qPrintable(opt.dbDir));
            else
                std::printf("Banco de dados já existente em %s: conferido, nada foi criado\n", qPrintable(opt.dbDir));
            return 0;
        }
        if (!command.isEmpty() && command != QLatin1String("sql") && command != QLatin1String("remessa")
            && command != QLatin1String("retorno") && command != QLatin1String("boleto")
            && command != QLatin1String("extrato")) {
            usage();
            return 2;
        }

        auto session = suite::openHostDatabase(opt, /*demoWhenNew=*/opt.dbDir.isEmpty());
        kdata::Database hostDb;
        hostDb.setDatabaseName(QStringLiteral("Kuvra_Host"));
        hostDb.attach(session->handle());
        suite::enableRoleAndCompany(hostDb, opt.company);

        if (command == QLatin1String("sql"))
            return suite::runSqlCommand(hostDb, rest);
        if (command == QLatin1String("boleto"))
            return suite::runBoleto(rest, hostDb);
        if (command == QLatin1String("extrato"))
            return suite::runExtrato(rest, hostDb);

        suite::writeHandOverRows(hostDb, suite::handOverParameters(opt));
        suite::Plugin plugin = suite::loadPlugin();
        plugin.DBSync(nullptr, session->handle(), nullptr);

        int rc = 0;
        if (command == QLatin1String("remessa") || command == QLatin1String("retorno")) {
#ifdef SUITE_HAS_CUSTODY_CLI
            rc = command == QLatin1String("remessa") ? suite::runRemessa(rest, hostDb, plugin)
                                                      : suite::runRetorno(rest, hostDb, plugin);
#else
            std::fputs("Comando indisponível nesta versão.\n", stderr);
            rc = 2;
#endif
        } else {
            suite::HostWindow w(plugin, hostDb);
            w.show();
            rc = app.exec();
        }
        plugin.LibExit();
        suite::unloadPlugin(plugin);
        hostDb.detach();
        return rc;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
