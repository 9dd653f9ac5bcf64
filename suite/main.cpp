// kuvra-host: the suite's stand-in. Opens the embedded database, prepares the
// session as the suite's host does, loads the plug-in and drives its exports.
//
//   kuvra-host [--db DIR] [--language N] [--company N] [--user NAME]     windows
//   kuvra-host --db DIR init [--demo]
//   kuvra-host --db DIR sql "STATEMENT"...
//   kuvra-host --db DIR remessa --lote ID --arquivo PATH [--data-envio "YYYY-MM-DD HH:MM:SS"] [--reenviar]
//   kuvra-host --db DIR retorno --conta SEQUENCIAL_CONTA_CORRENTE --arquivo PATH
//   kuvra-host --db DIR conferir --lote ID
//   kuvra-host --db DIR boleto --codigo CODE [--tipo ID_TIPO_CODBAR]
//   kuvra-host --db DIR extrato --banco CODIGO_BANCO --arquivo PATH.ofx

#include "iface/erro_sessao.h"
#include "platform/data/dataset.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "suite/bank_cli.h"
#include "suite/host_db.h"
#include "suite/host_window.h"
#include "suite/plugin.h"

#if __has_include("suite/custody_cli.h")
#include "suite/custody_cli.h"
// Without this macro remessa, retorno and conferir are still accepted as command names, but they
// answer with a message and exit code 2.
#define SUITE_HAS_CUSTODY_CLI 1
#endif

#include <QApplication>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// The host's own safety net: a failure escaping an event handler never ends the process.
class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    // The result travels out through a captured variable because the guarded function returns
    // nothing. If the handler throws, the assignment never happens and the event is reported as
    // not handled, with false.
    bool notify(QObject *receiver, QEvent *event) override
    {
        bool result = false;
        kui::guard(receiver, [&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};

// Prints the short syntax on standard error and returns; each caller then ends with exit code 2
// itself.
void usage()
{
    std::fputs(
        "uso: kuvra-host [--db DIR] [--language N] [--company N] [--user NOME] [init [--demo] | sql \"COMANDO\"... |\n"
        "                 remessa --lote ID --arquivo CAMINHO [--data-envio \"AAAA-MM-DD HH:MM:SS\"] [--reenviar] |\n"
        "                 retorno --conta SEQUENCIAL --arquivo CAMINHO |\n"
        "                 conferir --lote ID |\n"
        "                 boleto --codigo CODIGO [--tipo ID_TIPO_CODBAR] |\n"
        "                 extrato --banco CODIGO_BANCO --arquivo CAMINHO.ofx]\n",
        stderr);
}

// The whole description, on standard output (the man page says the same).
void help()
{
    // The defaults quoted in this text, language 1 and company 1, repeat the initial values in
    // HostOptions, so both places have to change together.
    std::fputs("Kuvra: cadastro de bancos e custódia de cheques.\n"
               "\n"
               "uso: kuvra-host [OPÇÕES] [COMANDO ...]\n"
               "\n"
               "Sem comando, abre a janela principal (Bancos, Bancos (não modal) e as janelas\n"
               "de custódia de cheques).\n"
               "\n"
               "Opções:\n"
               "  --db PASTA        pasta da base de dados (padrão: a entrada db da seção [base]\n"
               "                    de ~/.config/Kuvra/kuvra-host.conf, ou ~/.local/share/kuvra/demo,\n"
               "                    criada com dados de demonstração na primeira vez); outra\n"
               "                    pasta deve já conter uma base (veja init); ou um servidor\n"
               "                    PostgreSQL: --db postgresql://usuario@servidor/base\n"
               "  --language N      idioma das janelas de detalhe: 1 português, 2 espanhol,\n"
               "                    3 inglês (padrão 1)\n"
               "  --company N       empresa da sessão (padrão 1)\n"
               "  --user NOME       usuário da sessão (padrão: o usuário do sistema)\n"
               "  -h, --help        mostra esta ajuda\n"
               "\n"
               "Comandos:\n"
               "  init [--demo]\n"
               "      cria a base numa pasta nova ou vazia (com dados de demonstração se\n"
               "      --demo); numa base existente, só confere.\n"
               "  sql \"COMANDO\" ...\n"
               "      executa os comandos numa transação; linhas separadas por tabulação.\n"
               "  remessa --lote ID --arquivo CAMINHO [--data-envio \"AAAA-MM-DD HH:MM:SS\"] [--reenviar]\n"
               "      grava o arquivo de remessa do lote de custódia e registra o envio;\n"
               "      um lote já enviado só com --reenviar. Os problemas que conferir\n"
               "      encontraria vão para a saída de erro; o lote é enviado assim mesmo.\n"
               "  retorno --conta SEQUENCIAL_CONTA_CORRENTE --arquivo CAMINHO\n"
               "      importa o arquivo de retorno de custódia da conta, tudo ou nada.\n"
               "  conferir --lote ID\n"
               "      confere o lote de custódia antes do envio (linhas magnéticas, CNPJ/CPF\n"
               "      dos emitentes, valores, datas, cheques já em custódia): uma linha por\n"
               "      problema, ITEM<TAB>texto, e um resumo. Saída 0 sem problemas, 1 com\n"
               "      problemas. Nada é gravado.\n"
               "  boleto --codigo CODIGO [--tipo ID_TIPO_CODBAR]\n"
               "      confere a linha digitável ou o código de barras de um boleto e, com um\n"
               "      tipo de código de barras, mostra o valor de cada campo. Nada é gravado.\n"
               "  extrato --banco CODIGO_BANCO --arquivo CAMINHO.ofx\n"
               "      confere um extrato OFX com os mapeamentos de histórico do banco.\n"
               "      Nada é gravado.\n"
               "\n"
               "Senha do papel KUVRA_USER, uma por base: variável KUVRA_ROLE_PASSWORD, o arquivo\n"
               "indicado por KUVRA_ROLE_PASSWORD_FILE ou o arquivo da base em\n"
               "~/.config/kuvra/role-passwords/ (legível só pelo dono).\n"
               "\n"
               "Saída: 0 sucesso, 1 recusa ou falha (mensagem na saída de erro), 2 linha de\n"
               "comando inválida. Manual: man kuvra-host.\n",
               stdout);
}

}   // namespace

// Control narrows in stages: the arguments are parsed, the database location is settled, and the
// application object is created. Then init runs on its own, before any session is opened here. The
// commands sql, boleto, extrato and conferir need the session but return before the plug-in is
// loaded. Only remessa, retorno and the main window go through the hand-over, the plug-in and its
// shutdown. Failures thrown inside the try block end in the handler at the bottom, which returns
// 1, while a wrong command line returns 2.
int main(int argc, char **argv)
{
    // Commands run without windows: nobody is there to answer a message box.
    QStringList raw;
    // The arguments are copied before the application object exists, because the platform setting
    // below depends on whether a command was given.
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    suite::HostOptions opt;
    QString command;
    QStringList rest;
    // The index is shared with value(), which moves it past the argument it consumes. With
    // "--company 3 sql X", index 0 matches the option, value() steps to 1 and returns "3", and the
    // loop goes on at 2, where "sql" becomes the command and "X" goes to rest.
    for (int i = 0; i < raw.size(); ++i) {
        const QString &a = raw[i];
        auto value = [&]() -> QString {
            if (i + 1 >= raw.size()) {
                usage();
                // Leaving at once loses nothing here: neither the application object nor a
                // database session exists yet.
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
            // Texts such as "12x" or "1.5", and numbers too large for an int, fail the conversion.
            // Negative numbers and zero pass, since no range is checked at this point.
            if (!ok) {
                std::fprintf(stderr, "Valor inválido para %s: \"%s\" (informe um número inteiro)\n", qPrintable(option),
                             text.toLocal8Bit().constData());
                usage();
                std::exit(2);
            }
            return n;
        };
        // Each global option is recognised only while no command has been seen. After the command
        // everything goes to rest untouched, so a command may have options of its own, and a --db
        // written after it does not select the database. An unknown option written before the
        // command, such as --foo, is itself taken as the command and refused further down.
        if (command.isEmpty() && a == QLatin1String("--db"))
            opt.dbDir = value();
        else if (command.isEmpty() && a == QLatin1String("--language"))
            opt.language = whole();
        else if (command.isEmpty() && a == QLatin1String("--company"))
            opt.company = whole();
        else if (command.isEmpty() && a == QLatin1String("--user"))
            opt.user = value();
        else if (command.isEmpty() && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            // Help is answered as soon as it is met, so it needs neither a database nor a display.
            help();
            return 0;
        } else if (command.isEmpty())
            command = a;
        else
            rest << a;
    }
    // This must come before the application object is built, because Qt chooses its platform
    // plug-in during that construction. A platform already set in the environment is kept, and a
    // start without a command keeps the normal display.
    if (!command.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Without --db, the settings file may name the team's database: a start
    // from the menu has no command line.
    QString dbSource;
    if (opt.dbDir.isEmpty()) {
        // Organisation and application are named explicitly because the application object, which
        // could supply defaults, does not exist yet.
        const QSettings settings(QStringLiteral("Kuvra"), QStringLiteral("kuvra-host"));
        const QString db = settings.value(QStringLiteral("base/db")).toString().trimmed();
        // A blank entry counts as no entry, since the value is trimmed first. dbDir then stays
        // empty and the default folder is used.
        if (!db.isEmpty()) {
            opt.dbDir = db;
            dbSource =
                QStringLiteral("A base de dados vem da entrada db da seção [base] do arquivo de configuração %1.")
                    .arg(settings.fileName());
        }
    }

    HostApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kuvra-host"));
    kui::setBatchMode(!command.isEmpty());

    try {
        // This is handled before the session is opened below, because openHostDatabase expects a
        // given folder to hold a database already, while init may have to create it.
        if (command == QLatin1String("init")) {
            // The location may also have come from the settings file; init is refused only when
            // neither source names one.
            if (opt.dbDir.isEmpty()) {
                usage();
                return 2;
            }
            // a server's URI is shown without its password
            const QString shown =
                kdb::Session::isServerLocation(opt.dbDir) ? kdb::Session::displayLocation(opt.dbDir) : opt.dbDir;
            switch (suite::initDatabase(opt.dbDir, rest.contains(QStringLiteral("--demo")))) {
            case suite::InitResult::Created: std::printf("Banco de dados criado em %s\n", qPrintable(shown)); break;
            case suite::InitResult::Checked:
                std::printf("Banco de dados já existente em %s: conferido, nada foi criado\n", qPrintable(shown));
                break;
            case suite::InitResult::DemoLoaded:
                std::printf("Banco de dados já existente em %s: conferido; dados de demonstração carregados\n",
                            qPrintable(shown));
                break;
            case suite::InitResult::DemoNotLoaded:
                std::printf("Banco de dados já existente em %s: conferido, nada foi criado (a base já tem bancos "
                            "cadastrados; os dados de demonstração não foram carregados de novo)\n",
                            qPrintable(shown));
                break;
            }
            return 0;
        }
        // Checked before the database is opened, so a mistyped command does not create the default
        // folder. A new command needs an entry here and a branch below: without the entry it ends
        // in the usage text, and without the branch it would fall through to the main window.
        if (!command.isEmpty() && command != QLatin1String("sql") && command != QLatin1String("remessa")
            && command != QLatin1String("retorno") && command != QLatin1String("boleto")
            && command != QLatin1String("extrato") && command != QLatin1String("conferir")) {
            usage();
            return 2;
        }

        // By now dbDir also holds a location taken from the settings file, so demonstration data
        // is requested only when neither the command line nor the settings chose a database.
        auto session = suite::openHostDatabase(opt, /*demoWhenNew=*/opt.dbDir.isEmpty());
        kdata::Database hostDb;
        hostDb.setDatabaseName(QStringLiteral("Kuvra_Host"));
        // hostDb works on the session's own handle and the session stays the owner. It is declared
        // after the session, so it is also destroyed first when an exception unwinds this block.
        hostDb.attach(session->handle());
        suite::enableRoleAndCompany(hostDb, opt.company);

        if (command == QLatin1String("sql"))
            return suite::runSqlCommand(hostDb, rest);
        if (command == QLatin1String("boleto"))
            return suite::runBoleto(rest, hostDb);
        if (command == QLatin1String("extrato"))
            return suite::runExtrato(rest, hostDb);
        if (command == QLatin1String("conferir")) {
#ifdef SUITE_HAS_CUSTODY_CLI
            return suite::runConferir(rest, hostDb);
#else
            std::fputs("Comando indisponível nesta versão.\n", stderr);
            return 2;
#endif
        }

        // The order matters from here to removeHostMark: leftovers of dead hosts go first, then
        // this host's rows are written, then DBSync lets the plug-in take them. The mark can go
        // only after that, as it tells this host's rows from those of another host on the same
        // database.
        suite::removeStaleHandOverRows(hostDb);
        suite::writeHandOverRows(hostDb, suite::handOverParameters(opt));
        suite::Plugin plugin = suite::loadPlugin();
        // The plug-in receives the same session handle that hostDb uses, so the session must stay
        // open until the plug-in has been shut down.
        plugin.DBSync(nullptr, session->handle(), nullptr);
        suite::removeHostMark(hostDb);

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
            // The window lives only in this branch, so it is destroyed before LibExit runs and
            // before the plug-in it refers to is unloaded.
            suite::HostWindow w(plugin, hostDb);
            w.show();
            rc = app.exec();
        }
        // Shutdown runs in the reverse order of the start: the plug-in finishes while its code is
        // still loaded and the session still open, then the library is closed, and then hostDb
        // lets go of the handle. The session itself closes on return.
        plugin.LibExit();
        suite::unloadPlugin(plugin);
        hostDb.detach();
        return rc;
    } catch (const std::exception &e) {
        QString text = kuvra::comExplicacao(QString::fromUtf8(e.what()));
        // dbSource is filled only when the settings file supplied the location, so the user is
        // pointed to that file just when it played a part.
        if (!dbSource.isEmpty())
            text += QLatin1Char('\n') + dbSource;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // A start from the menu has no terminal to read standard error.
        if (command.isEmpty())
            kui::messageBox(QStringLiteral("O Kuvra não pôde ser iniciado.\n\n%1\n\nAjuda: man kuvra-host ou o guia do "
                                           "usuário em /usr/share/doc/kuvra/guia.")
                                .arg(text),
                            kui::MsgKind::Error, kui::mbOK, QStringLiteral("Kuvra"));
        return 1;
    }
}
