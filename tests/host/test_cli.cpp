// kuvra-host run as a process on a real database folder, as a clerk or a script
// runs it: options, the custody commands, and disks that fail under them.

#include "tests/custody/custody_fixture.h"

#include "custody/custody.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace custody_test;

namespace {

// kuvraHost hands this to the program in the environment of each run. An entry in env can replace
// it, as KUVRA_ROLE_PASSWORD= does to take the setting away.
const char *const kRolePassword = "TESTROLEPASSWORD0000000000001";

struct Outcome {
    int exit = -1;   // -1: did not finish in time
    QString out, err;
};

// With terminal set, standard error goes to a pseudo-terminal and what the
// program wrote there comes back in err.
Outcome kuvraHost(const QStringList &args, const QStringList &env = {}, int timeoutMs = 60000, bool terminal = false)
{
    // The caller's own environment is the base, then come the two defaults and last the env
    // entries, so a test's entry wins over both.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("KUVRA_ROLE_PASSWORD"), QString::fromLatin1(kRolePassword));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Only the first equals sign separates name from value:
    // ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 sets ASAN_OPTIONS to everything after
    // its first sign. An entry without a value sets the variable to an empty string.
    for (const QString &kv : env)
        e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
    QProcess p;
    p.setProcessEnvironment(e);
    // Stays -1 when no terminal is asked for; the rest of the function tests it to tell the two
    // ways of running apart.
    int master = -1;
    QByteArray slave;
    if (terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return {};
        // ptsname answers from a static buffer, so the name is copied. The copy is made before the
        // fork, and the modifier holds it by reference, so slave must live until the program has
        // started.
        slave = ::ptsname(master);
        // Runs in the child between fork and exec, where only async-signal-safe calls are allowed;
        // open and dup2 are such calls. The dup2 puts the terminal in the place of the pipe
        // QProcess made for standard error, while standard output stays a pipe.
        p.setChildProcessModifier([&slave] {
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
        });
    }
    p.start(QStringLiteral(KUVRA_HOST_PATH), args);
    Outcome r;
    // The terminal is read while the program runs: a full one would hold it up.
    QByteArray said;
    // Reads whatever is waiting and stops at the first read that gives nothing or fails. It must
    // not be called before O_NONBLOCK is set below, or the read would wait for more text and the
    // time limit would never be looked at.
    auto drain = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            said.append(buf, n);
    };
    if (master >= 0)
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    // Without a terminal a single wait covers the whole time limit. With one, the wait is cut into
    // slices of 20 ms so that the terminal is emptied between them, and the clock decides when the
    // limit has passed.
    while (!p.waitForFinished(master >= 0 ? 20 : timeoutMs)) {
        if (master >= 0)
            drain();
        if (master < 0 || clock.elapsed() > timeoutMs) {
            // The second wait reaps the killed process before p is destroyed. The result goes back
            // with exit still -1 and without any text, so a test that expects an exit code fails
            // on it.
            p.kill();
            p.waitForFinished();
            if (master >= 0)
                ::close(master);
            return r;
        }
    }
    // -2 marks a program ended by a crash or signal, which keeps it apart from a real exit code
    // and from the -1 of a run that hit the time limit.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    if (master >= 0) {
        // Picks up what was written since the last slice; a program that ends within the first 20
        // ms is read only here. It must come before the close, which throws away unread text.
        drain();
        ::close(master);
        r.err = QString::fromLocal8Bit(said);
    }
    return r;
}

// Each test gets its own database, created by the program's init, with one batch of two cheques
// that is not yet sent. Commands run in a separate process through host(), while the test looks at
// their effect through db, its own connection to the same database. What a test sees there is
// therefore what the program really stored, not what it said.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp ends it and keeps the test body from running, so the tests can
        // rely on every member being filled.
        ASSERT_TRUE(dir.isValid());
        folder = kdbtest::newLocation();
        out = dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        const Outcome init = kuvraHost({QStringLiteral("--db"), folder, QStringLiteral("init")});
        ASSERT_EQ(init.exit, 0) << init.err.toStdString();
        // Has to follow init: the folder is opened with FolderCreation::Never, so the database
        // must already be there.
        db = std::make_unique<Db>(kdbtest::openAt(folder, kdb::FolderCreation::Never));
        lote = db->addBatch();
        // cheques and itens are filled in step: itens[i] is the batch item of cheques[i]. The
        // tests of return files pair them by index.
        for (int i = 0; i < 2; ++i) {
            cheques.push_back(cmc7For(70 + i));
            itens.push_back(
                db->addItem(lote, db->addCheck(cheques.back(), 100 + i, QDate(2024, 1, 5), QDate(2024, 3, 20))));
        }
    }

    // The two prepends give "--db", folder, then args, so global options in args still come before
    // the command. Tests that choose the database in another way call kuvraHost directly.
    Outcome host(QStringList args, const QStringList &env = {}, int timeoutMs = 60000, bool terminal = false)
    {
        args.prepend(folder);
        args.prepend(QStringLiteral("--db"));
        return kuvraHost(args, env, timeoutMs, terminal);
    }

    // Status of the fixture's batch: the tests expect P as long as no sending is recorded and E
    // afterwards.
    QString situacao()
    {
        return db
            ->scalar(QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
                     {{QStringLiteral("ID"), lote}})
            .toString();
    }

    // The list starts with the command word, so a test puts global options such as --user in front
    // of it and switches such as --reenviar behind it.
    QStringList remessa(const QString &target)
    {
        return {QStringLiteral("remessa"),
                QStringLiteral("--lote"),
                QString::number(lote),
                QStringLiteral("--arquivo"),
                target,
                QStringLiteral("--data-envio"),
                QStringLiteral("2024-01-15 13:45:09")};
    }

    // Holds out and the other files the tests make, and removes them when it is destroyed, so
    // tests need no cleaning up of their own.
    QTemporaryDir dir;
    QString folder, out;
    std::unique_ptr<Db> db;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    std::vector<qlonglong> itens;
};

// Number options take whole numbers; anything else is refused before the
// database is touched.
TEST_F(Cli, NumberOptionsTakeWholeNumbersOnly)
{
    // Asks the database session for its company, so the accepted cases show that the option's
    // value got as far as the session and was not just parsed.
    const QString sql = QStringLiteral("SELECT KUVRA.PKG_KUVRA.GET_EMPRESA EMPRESA FROM DUAL");
    // An empty value is refused just like text instead of counting as not given, and -3 is read as
    // the value of --company although it begins with a dash.
    struct Case {
        QStringList options;
        int exit;
        const char *said;   // on standard error, or the company on standard output
    } cases[] = {
        {{"--company", "abc"}, 2, "Valor inválido para --company: \"abc\""},
        {{"--company", "1.5"}, 2, "Valor inválido para --company: \"1.5\""},
        {{"--company", ""}, 2, "Valor inválido para --company: \"\""},
        {{"--language", "x"}, 2, "Valor inválido para --language: \"x\""},
        {{"--company", "7"}, 0, "7"},
        {{"--company", "-3"}, 0, "-3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const Outcome r = host(c.options + QStringList{QStringLiteral("sql"), sql});
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        if (c.exit == 0) {
            // The sql command prints the column name and then one line for each row, so company 7
            // gives "EMPRESA\n7\n".
            EXPECT_EQ(r.out, QStringLiteral("EMPRESA\n%1\n").arg(QString::fromUtf8(c.said)));
        } else {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
}

// A start from the menu that fails before the main window: the user, who has no
// terminal, reads why and what to do in a box; a command only writes to
// standard error. The settings file chooses the database of a menu start.
TEST_F(Cli, FailedStartIsShownInABox)
{
    // The test never creates this path. It serves both as a password file that cannot be read and
    // as a folder without a database.
    const QString missing = dir.filePath(QStringLiteral("nada"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // The ASSERT only leaves this lambda, not the test. The file lands below config, which the
    // program searches because XDG_CONFIG_HOME points there.
    auto settingsNaming = [&](const QString &db) {
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Kuvra")));
        writeFile(config + QStringLiteral("/Kuvra/kuvra-host.conf"), "[base]\ndb=" + db.toUtf8() + "\n");
    };
    const QString preload = QStringLiteral("LD_PRELOAD=") + QStringLiteral(BOX_LOG_PATH);
    const QString xdg = QStringLiteral("XDG_CONFIG_HOME=") + config;
    struct Case {
        const char *name;
        QStringList args;
        QStringList env;
        QString db;   // named by the settings file
        const char *said;
    } cases[] = {
        {"no password setting",
         {"--db", folder},
         {"KUVRA_ROLE_PASSWORD=", "KUVRA_ROLE_PASSWORD_FILE=" + missing},
         {},
         "não está configurada"},
        {"a folder without a database", {"--db", missing}, {}, {}, "init"},
        {"a server that does not answer",
         {"--db", "postgresql://kuvra@127.0.0.1:1/kuvra?connect_timeout=2"},
         {},
         {},
         "Não foi possível conectar ao servidor de base de dados"},
        {"the settings file names a folder without a database", {}, {}, missing, "arquivo de configuração"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case or run left, so that only a case with db set finds a
        // settings file and the order of the cases does not matter.
        QFile::remove(config + QStringLiteral("/Kuvra/kuvra-host.conf"));
        if (!c.db.isEmpty())
            settingsNaming(c.db);
        const Outcome r = kuvraHost(c.args, c.env + QStringList{preload, xdg}, 30000);
        EXPECT_EQ(r.exit, 1) << r.out.toStdString() << r.err.toStdString();
        // The box must be the very first output. Without it the remaining checks of the case would
        // say nothing, hence ASSERT.
        ASSERT_TRUE(r.out.startsWith(QStringLiteral("BOX Kuvra|O Kuvra não pôde ser iniciado.")))
            << r.out.toStdString();
        EXPECT_EQ(r.out.count(QStringLiteral("BOX ")), 1);
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.said))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        // a command in the same situation: standard error only
        const Outcome cmd =
            kuvraHost(c.args + QStringList{"sql", "SELECT 1 FROM DUAL"}, c.env + QStringList{preload, xdg}, 30000);
        EXPECT_EQ(cmd.exit, 1);
        // The box library is preloaded for this run too, so a box opened by the command would show
        // up in its output.
        EXPECT_FALSE(cmd.out.contains(QStringLiteral("BOX "))) << cmd.out.toStdString();
        EXPECT_TRUE(cmd.err.contains(QString::fromUtf8(c.said))) << cmd.err.toStdString();
    }
    // the settings file naming the database: no --db needed
    settingsNaming(folder);
    // Runs without --db, so the 1 counted below, the fixture's single batch, can only come from
    // the database named in the settings file.
    const Outcome r = kuvraHost({"sql", "SELECT COUNT(*) N FROM KUVRA_FIN.CUSTODIA_CHEQUE"}, {xdg});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("N\n1\n"));
}

// Who sent a batch is who ran the program, unless --user names another.
TEST_F(Cli, SendingIsRecordedByTheSystemUser)
{
    // The program is started by this process and inherits its user id, so both look up the same
    // account.
    const passwd *pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw);
    struct Case {
        QStringList options;
        QString recorded;
    } cases[] = {
        {{}, QString::fromLocal8Bit(pw->pw_name)},
        {{"--user", "ANA"}, QStringLiteral("ANA")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recorded.toStdString());
        // The second case sends a batch that the first has already marked as sent; --reenviar
        // allows that. It also writes over the same r.txt.
        const Outcome r =
            host(c.options + remessa(QDir(out).filePath(QStringLiteral("r.txt"))) + QStringList{"--reenviar"});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(db->scalar(QStringLiteral(
                                 "SELECT USUARIO_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
                             {{QStringLiteral("ID"), lote}})
                      .toString(),
                  c.recorded);
    }
}

// A disk that fails to sync the file or its folder: the command fails, says so,
// the batch is not marked as sent and no file is left (also none renamed into
// place before the folder's sync).
TEST_F(Cli, RemessaWhoseSyncFailsIsNotRecorded)
{
    const QString target = QDir(out).filePath(QStringLiteral("remessa.txt"));
    struct Case {
        const char *name;
        // The file variable is compared as a prefix, so out with a slash also catches a temporary
        // name in that folder. The folder variable must match the whole path, so it has no slash
        // at the end. Both are compared with the path from /proc/self/fd, in which symbolic links
        // are resolved.
        QString failing;
    } cases[] = {
        {"the file's data", QStringLiteral("KUVRA_TEST_FAIL_SYNC_FILE=") + out + u'/'},
        {"the folder", QStringLiteral("KUVRA_TEST_FAIL_SYNC_DIR=") + out},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        // A host built with AddressSanitizer refuses to start when another library is loaded ahead
        // of its runtime; verify_asan_link_order=0 lifts that check.
        const Outcome r = host(remessa(target),
                               {QStringLiteral("LD_PRELOAD=") + QStringLiteral(FAILING_SYNC_PATH), c.failing,
                                QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")});
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Não foi possível gravar o arquivo %1").arg(target)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Input/output error"))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("gravado")));
        EXPECT_EQ(situacao(), QStringLiteral("P"));
        EXPECT_TRUE(db->scalar(QStringLiteral("SELECT DATA_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE")).isNull());
        EXPECT_FALSE(QFile::exists(target));
        // Hidden files are listed as well, since a temporary file may have a name that begins with
        // a dot.
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());   // no temporary file left
    }
    // The same command without the preloaded library must work, which shows that the failures came
    // from the disk errors and that they left the batch ready to be sent.
    const Outcome good = host(remessa(target));
    EXPECT_EQ(good.exit, 0) << good.err.toStdString();
    EXPECT_EQ(situacao(), QStringLiteral("E"));
    // Four records of 252 bytes, 1008 in all; a file cut short would not pass.
    EXPECT_EQ(readFile(target).size(), 4 * 252);
}

// A full disk is named with its folder; the file that was at the target stays
// when the sending is not recorded; the new file is the owner's only.
TEST_F(Cli, RemessaOnAFullDiskKeepsTheOldFile)
{
    const QString target = QDir(out).filePath(QStringLiteral("remessa.txt"));
    const QStringList preload = {QStringLiteral("LD_PRELOAD=") + QStringLiteral(FAILING_SYNC_PATH),
                                 QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")};
    struct Case {
        const char *name;
        QString failing;
        const char *said;
    } cases[] = {
        {"a full disk", QStringLiteral("KUVRA_TEST_FULL_DISK=") + out + u'/',
         "o disco está cheio; não há espaço na pasta"},
        {"the folder's sync after the rename", QStringLiteral("KUVRA_TEST_FAIL_SYNC_DIR=") + out, "Input/output error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that one case cannot pass on what another left at the
        // target.
        writeFile(target, "ANTIGO");
        const Outcome r = host(remessa(target), preload + QStringList{c.failing});
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        if (c.failing.startsWith(QLatin1String("KUVRA_TEST_FULL_DISK"))) {
            EXPECT_TRUE(r.err.contains(out)) << r.err.toStdString();
        }
        EXPECT_FALSE(r.err.contains(QStringLiteral("desconhecido"))) << r.err.toStdString();
        EXPECT_EQ(situacao(), QStringLiteral("P"));
        // Holds for both cases: whether the failure comes while the new file is being written or
        // only at the folder's sync, the old content must be at the target when the command ends.
        EXPECT_EQ(readFile(target), QByteArray("ANTIGO"));
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remessa.txt")});
    }
    const Outcome good = host(remessa(target));
    EXPECT_EQ(good.exit, 0) << good.err.toStdString();
    EXPECT_EQ(readFile(target).size(), 4 * 252);
    // Takes the owner's read and write bits away and expects nothing to remain, so any right for
    // group or others, or to execute, fails. Qt reports the rights of the current user separately
    // from the owner's, so both pairs are masked.
    EXPECT_EQ(
        QFileInfo(target).permissions()
            & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::Permissions());
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remessa.txt")});
}

// An option given twice is refused, whichever value would have won; text from
// outside never reaches the terminal as control characters.
TEST_F(Cli, RepeatedOptionsAndControlCharacters)
{
    // The valid batch number comes second: if the last value won, the batch would be sent, and the
    // status and the empty folder below would show it.
    const Outcome twice =
        host({QStringLiteral("remessa"), QStringLiteral("--lote"), QStringLiteral("3"), QStringLiteral("--lote"),
              QString::number(lote), QStringLiteral("--arquivo"), QDir(out).filePath(QStringLiteral("r.txt"))});
    EXPECT_EQ(twice.exit, 2);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("Opção repetida: --lote"))) << twice.err.toStdString();
    EXPECT_EQ(situacao(), QStringLiteral("P"));
    EXPECT_TRUE(QDir(out).isEmpty());

    // The first sequence would set a terminal's title and the second clear its screen. The exit
    // code is left open here; what counts is that neither stream repeats the escape character.
    const Outcome boleto =
        host({QStringLiteral("boleto"), QStringLiteral("--codigo"), QStringLiteral("\x1b]0;x\x07\x1b[2J23790.50400")});
    EXPECT_FALSE(boleto.out.contains(QChar(0x1b)) || boleto.err.contains(QChar(0x1b))
                 || boleto.err.contains(QChar(0x07)))
        << boleto.out.toStdString() << boleto.err.toStdString();
    // Here the control characters are in the option's name, which an error message is likely to
    // repeat.
    const Outcome unknown = host({QStringLiteral("boleto"), QStringLiteral("--\x1b[2Jx"), QStringLiteral("1")});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_FALSE(unknown.err.contains(QChar(0x1b))) << unknown.err.toStdString();
}

// Every line end a return file may have; lines and files no record can be.
TEST_F(Cli, RetornoLineEndsAndFilesThatAreNoReturn)
{
    const QList<QByteArray> lines = {retornoHeader(), retornoDetail(cheques[0], ""),
                                     retornoDetail(cheques[1], QByteArray::number(itens[1])), retornoTrailer()};
    // Puts end after the last line too; the case without it chops that one character off.
    auto joined = [&](const QByteArray &end) { return lines.join(end) + end; };
    const QString fifo = dir.filePath(QStringLiteral("fifo.ret"));
    // Opening a pipe that has no writer normally blocks, so a program that opened it like a plain
    // file would hang here until the time limit.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray tooLong = joined("\r\n");
    tooLong.insert(2 * 252 + 250, ' ');   // the second detail line has 251 characters

    struct Case {
        const char *name;
        QByteArray bytes;   // written to a file, unless path is given
        QString path;
        int exit;
        const char *said;
    } cases[] = {
        {"CR LF", joined("\r\n"), {}, 0, "Itens importados: 2"},
        {"LF", joined("\n"), {}, 0, "Itens importados: 2"},
        {"CR", joined("\r"), {}, 0, "Itens importados: 2"},
        {"CR without the last one", joined("\r").chopped(1), {}, 0, "Itens importados: 2"},
        {"a line over 250 characters",
         tooLong,
         {},
         1,
         "Linha com mais de 250 caracteres, fora do layout de retorno. Linha: 3"},
        {"no line end at all",
         QByteArray(300000, '0'),
         {},
         1,
         "Linha com mais de 250 caracteres, fora do layout de retorno. Linha: 1"},
        {"a UTF-8 mark before the header", "\xEF\xBB\xBF" + joined("\r\n"), {}, 1, "começa com a marca UTF-8 (BOM)"},
        {"a device", {}, QStringLiteral("/dev/zero"), 1, "não é um arquivo comum"},
        {"a pipe", {}, fifo, 1, "não é um arquivo comum"},
        {"a folder", {}, out, 1, "não é um arquivo comum"},
    };
    const QString before = db->snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = c.path;
        if (path.isEmpty()) {
            path = dir.filePath(QStringLiteral("retorno.ret"));
            writeFile(path, c.bytes);
        }
        QElapsedTimer clock;
        clock.start();
        // The time limit is short because /dev/zero never ends and the pipe never delivers; a
        // program stuck on either comes back with exit -1 instead of 1.
        const Outcome r = host({QStringLiteral("retorno"), QStringLiteral("--conta"), QString::number(kConta),
                                QStringLiteral("--arquivo"), path},
                               {}, 20000);
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        EXPECT_TRUE((c.exit == 0 ? r.out : r.err).contains(QString::fromUtf8(c.said)))
            << r.out.toStdString() << r.err.toStdString();
        EXPECT_LT(clock.elapsed(), 15000);
        if (c.exit == 0) {
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")).toInt(),
                      2);
            // Items go before the return rows they belong to. Both are removed so that the next
            // case can import the same cheques and the snapshot below can match.
            db->exec(QStringLiteral("DELETE FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"));
            db->exec(QStringLiteral("DELETE FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO"));
        }
        // After a refused file this shows that nothing was stored; after an import, that nothing
        // the snapshot covers was changed beyond the rows just deleted.
        EXPECT_EQ(db->snapshot(), before);
    }
}

// The program's exit codes for a batch check: 1 with problems (the lines on
// standard output), 0 without, 2 for a command line it cannot read.
TEST_F(Cli, ConferirExitCodes)
{
    // Its cheque falls due a year from today, whenever the test runs, unlike the fixture's cheques
    // with their fixed dates in 2024.
    const qlonglong sound = db->addBatch();
    db->addItem(sound,
                db->addCheck(QStringLiteral("001167450188501015900000123455"), 10, QDate(2024, 1, 5),
                             QDate::currentDate().addYears(1)));
    const QString before = db->snapshot();
    struct Case {
        QStringList args;
        int exit;
        QString out;
    } cases[] = {
        {{"conferir", "--lote", QString::number(lote)},
         1,
         QStringLiteral("Lote %1: 2 cheques, 8 problemas em 2 cheques.\n").arg(lote)},
        {{"conferir", "--lote", QString::number(sound)},
         0,
         QStringLiteral("Lote %1: 1 cheque, nenhum problema.\n").arg(sound)},
        {{"conferir"}, 2, {}},
        {{"conferir", "--lote", "um"}, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome r = host(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        // For the unreadable command lines out is empty and this check passes whatever was
        // printed; the line count below is what demands silence there.
        EXPECT_TRUE(r.out.endsWith(c.out)) << r.out.toStdString();
        // One line for each problem and one for the summary: 8 + 1 = 9 for the fixture's batch, 1
        // for the sound one, and 0 when the command line is refused.
        EXPECT_EQ(r.out.count(u'\n'), c.exit == 1 ? 9 : c.exit == 0 ? 1 : 0) << r.out.toStdString();
    }
    EXPECT_EQ(db->snapshot(), before);
}

// A long job tells how far it has come on a terminal, on one line rewritten in
// place; a script reading standard error gets nothing but errors.
TEST_F(Cli, ProgressOnlyOnATerminal)
{
    const qlonglong grande = db->addBatch();
    QByteArray big = retornoHeader() + "\r\n";
    // The numbers start at 1000 to stay clear of the fixture's 70 and 71. With header and trailer
    // the file has 352 lines, the total in the import's progress line.
    for (int i = 0; i < 350; ++i) {
        const QString c = cmc7For(1000 + i);
        db->addItem(grande, db->addCheck(c, 1 + i, QDate(2024, 1, 5), QDate(2024, 3, 20)));
        big += retornoDetail(c, "") + "\r\n";
    }
    big += retornoTrailer() + "\r\n";
    const QString file = dir.filePath(QStringLiteral("grande.ret"));
    writeFile(file, big);

    struct Case {
        const char *name;
        QStringList args;
        bool terminal;
        // Inside the table below, out is still the fixture's folder; the text expected on standard
        // output is reached as c.out.
        const char *out;
        const char *last;   // the progress line last written; empty: nothing on standard error
    } cases[] = {
        {"remittance to a pipe",
         {"remessa", "--lote", QString::number(grande), "--arquivo", out + "/a.txt"},
         false,
         "Arquivo de remessa gravado: ",
         ""},
        {"remittance to a terminal",
         {"remessa", "--lote", QString::number(grande), "--arquivo", out + "/b.txt", "--reenviar"},
         true,
         "Arquivo de remessa gravado: ",
         "\r350 de 350 cheques gravados no arquivo de remessa\r\n"},
        {"import to a terminal",
         {"retorno", "--conta", QString::number(kConta), "--arquivo", file},
         true,
         "Itens importados: 350",
         "\r352 de 352 linhas do arquivo de retorno lidas\r\n"},
        {"import to a pipe",
         {"retorno", "--conta", QString::number(kConta), "--arquivo", file},
         false,
         "Itens importados: 350",
         ""},
        {"small remittance to a terminal",
         {"remessa", "--lote", QString::number(lote), "--arquivo", out + "/c.txt"},
         true,
         "Arquivo de remessa gravado: ",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Qt's own notice of a missing runtime folder would be noise here.
        const Outcome r = host(c.args, {QStringLiteral("XDG_RUNTIME_DIR=") + dir.path()}, 60000, c.terminal);
        EXPECT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.out))) << r.out.toStdString();
        EXPECT_EQ(r.out.count(u'\n'), 1) << r.out.toStdString();
        if (*c.last) {
            EXPECT_TRUE(r.err.endsWith(QString::fromUtf8(c.last))) << r.err.toStdString();
            // The last progress line alone holds two carriage returns, one at its start and one
            // that the terminal puts before the line feed, so a third has to come from earlier
            // output.
            EXPECT_GT(r.err.count(u'\r'), 2) << r.err.toStdString();
        } else if (c.args.first() == QLatin1String("remessa")) {
            // The check's problems of the fixture's made-up lines, ending in their summary; no progress.
            EXPECT_FALSE(r.err.contains(QStringLiteral("cheques gravados"))) << r.err.toStdString();
            // The program ends its lines with a line feed; a terminal turns that into CR LF, a
            // pipe passes it on as it is.
            EXPECT_TRUE(r.err.endsWith(QStringLiteral(" cheques.\n"))
                        || r.err.endsWith(QStringLiteral(" cheques.\r\n")))
                << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err.toStdString(), "");
        }
        // Each file is imported once: the second import is refused after the first.
        if (c.args.first() == QLatin1String("retorno") && c.terminal)
            db->exec(QStringLiteral("DELETE FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"));
    }
}

}   // namespace
