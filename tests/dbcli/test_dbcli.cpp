// kuvra-host's database commands as a user runs them: init and sql on folders that
// are new, damaged, mistyped, read-only, full or locked by another process.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kPassword = "SENHADETESTE0123456789ABCDEFG";

struct Outcome {
    int exit = -1;
    QString out, err;
};

QProcessEnvironment baseEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KUVRA_ROLE_PASSWORD"), QString::fromLatin1(kPassword));
    return env;
}

Outcome host(const QStringList &args, const QProcessEnvironment &env = baseEnvironment(),
             std::function<void()> inChild = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(QStringLiteral(KUVRA_HOST_PATH), args);
    Outcome r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<não terminou>");
        return r;
    }
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The value under the header line of a one-column answer.
QString answer(const Outcome &r) { return r.out.split(u'\n').value(1); }

Outcome init(const QString &dir, bool demo = false)
{
    QStringList args{"--db", dir, "init"};
    if (demo)
        args << "--demo";
    return host(args);
}

Outcome sql(const QString &dir, const QString &statement, const QProcessEnvironment &env = baseEnvironment(),
            std::function<void()> inChild = {})
{
    return host({"--db", dir, "sql", statement}, env, inChild);
}

TEST(DbCli, DamagedOrMistypedFolderIsRefusedNamingIt)
{
    KDBTEST_EMBEDDED_ONLY("damages a file of the folder");
    QTemporaryDir root;
    const QString dir = root.filePath("base");
    Outcome r = init(dir, true);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("criado"));
    const QString count = "SELECT COUNT(*) FROM KUVRA_FIN.BANCO";
    r = sql(dir, count);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_GT(answer(r).toInt(), 0);
    r = init(dir);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("já existente")) << r.out.toStdString();

    const QString fin = QDir(dir).filePath("KUVRA_FIN.db");
    ASSERT_TRUE(QFile::resize(fin, 0));
    // the window start shows it in a box too: answered here by the box logger
    QProcessEnvironment boxes = baseEnvironment();
    boxes.insert("LD_PRELOAD", BOX_LOG_PATH);
    const Outcome windows = host({"--db", dir}, boxes);
    EXPECT_TRUE(windows.out.startsWith("BOX ") && windows.out.contains(fin)) << windows.out.toStdString();
    for (Outcome again : {sql(dir, count), init(dir), windows}) {
        if (again.out.startsWith("BOX "))
            again.out.clear();
        EXPECT_EQ(again.exit, 1) << again.out.toStdString();
        EXPECT_TRUE(again.err.contains(fin)) << again.err.toStdString();
        EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
    }
    EXPECT_EQ(QFileInfo(fin).size(), 0);

    // a mistyped --db creates nothing and says how a new database is made
    const QString typo = root.filePath("bsae");
    r = sql(typo, count);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(typo) && r.err.contains("init")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(typo));
}

// init --demo run twice (as the README's first steps would): the second one
// checks and succeeds; a folder of other files is told as not empty.
TEST(DbCli, InitDemoTwiceAndAFolderOfOtherFiles)
{
    const QString dir = kdbtest::newLocation();
    Outcome r = init(dir, true);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString count = "SELECT COUNT(*) FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM";
    const QString before = answer(sql(dir, count));
    r = init(dir, true);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("já existente") && r.out.contains("conferido")) << r.out.toStdString();
    EXPECT_FALSE(r.err.contains("ORA-")) << r.err.toStdString();
    EXPECT_EQ(answer(sql(dir, count)), before);

    if (kdbtest::onServer())
        return;   // the rest is about a folder
    QTemporaryDir root;
    const QString other = root.filePath("notas");
    ASSERT_TRUE(QDir().mkpath(other));
    QFile f(other + "/lista.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    r = init(other, true);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("não está vazia") && r.err.contains("não contém uma base de dados")
                && r.err.contains(other))
        << r.err.toStdString();
    EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::Hidden), QStringList{"lista.txt"});
}

TEST(DbCli, FirstInitThatFailsLeavesNothing)
{
    KDBTEST_EMBEDDED_ONLY("what a folder holds after a failed init");
    QTemporaryDir root;
    // a password file that others can read
    const QString pwFile = root.filePath("role-password");
    QFile f(pwFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kPassword);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(pwFile).constData(), 0644), 0);
    QProcessEnvironment env = baseEnvironment();
    env.remove("KUVRA_ROLE_PASSWORD");
    env.insert("KUVRA_ROLE_PASSWORD_FILE", pwFile);
    const QString dir = root.filePath("base");
    Outcome r = host({"--db", dir, "init"}, env);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(pwFile)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir));

    // a file size limit reached half way: the cause is named, nothing stays
    r = host({"--db", dir, "init", "--demo"}, baseEnvironment(), [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("não há espaço") && r.err.contains("limite de tamanho")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(init(dir, true).exit, 0);
}

// A new password that cannot reach the disk: nobody would know the one stored
// in the database, so the init fails, names the file and creates nothing.
TEST(DbCli, InitWhosePasswordCannotBeWrittenCreatesNothing)
{
    QTemporaryDir root;
    const QString dir = kdbtest::newLocation();
    const QString pwFile = root.filePath("config/role-password");
    QProcessEnvironment env = baseEnvironment();
    env.remove("KUVRA_ROLE_PASSWORD");
    env.insert("KUVRA_ROLE_PASSWORD_FILE", pwFile);
    const Outcome r = host({"--db", dir, "init"}, env, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10, 10};   // less than the password
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(pwFile) && r.err.contains("não há espaço")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("criado")) << r.out.toStdString();
    EXPECT_TRUE(QDir(root.filePath("config")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // nothing of a database either: the next init creates one
    const Outcome again = host({"--db", dir, "init"}, env);
    EXPECT_EQ(again.exit, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("criado")) << again.out.toStdString();
    EXPECT_EQ(QFileInfo(pwFile).size(), 29);
    EXPECT_EQ(sql(dir, "SELECT 1 FROM DUAL", env).exit, 0);
}

TEST(DbCli, MissingRolePasswordNamesTheSetting)
{
    QTemporaryDir root;
    const QString dir = kdbtest::newLocation();
    ASSERT_EQ(init(dir).exit, 0);
    QProcessEnvironment env = baseEnvironment();
    env.remove("KUVRA_ROLE_PASSWORD");
    const QString pwFile = root.filePath("nao-existe");
    env.insert("KUVRA_ROLE_PASSWORD_FILE", pwFile);
    const Outcome r = sql(dir, "SELECT 1 FROM DUAL", env);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("KUVRA_ROLE_PASSWORD") && r.err.contains(pwFile)) << r.err.toStdString();
}

// Each database keeps its own password setting: trying the demo and then the
// team's database needs no juggling of one file, and a setting that belongs to
// another database is told as such.
TEST(DbCli, EachDatabaseHasItsOwnRolePassword)
{
    QTemporaryDir config;
    QProcessEnvironment env = baseEnvironment();
    env.remove("KUVRA_ROLE_PASSWORD");
    env.remove("KUVRA_ROLE_PASSWORD_FILE");
    env.insert("XDG_CONFIG_HOME", config.path());
    const QString a = kdbtest::newLocation(), b = kdbtest::newLocation();
    ASSERT_EQ(host({"--db", a, "init"}, env).exit, 0);
    ASSERT_EQ(host({"--db", b, "init"}, env).exit, 0);
    QDir files(config.filePath("kuvra/role-passwords"));
    const QStringList names = files.entryList(QDir::Files);
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    auto read = [&](const QString &name) {
        QFile f(files.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_NE(read(names[0]), read(names[1]));
    const QString one = "SELECT COUNT(*) N FROM DUAL";
    EXPECT_EQ(sql(a, one, env).exit, 0);
    EXPECT_EQ(sql(b, one, env).exit, 0);

    // b's file given a's password: refused in Portuguese, naming b's file; a still opens
    QString fileOfB;
    for (const QString &n : names) {
        QProcessEnvironment only = env;
        only.insert("KUVRA_ROLE_PASSWORD_FILE", files.filePath(n));
        if (sql(b, one, only).exit == 0)
            fileOfB = files.filePath(n);
    }
    ASSERT_FALSE(fileOfB.isEmpty());
    const QString fileOfA = files.filePath(names[0]) == fileOfB ? files.filePath(names[1]) : files.filePath(names[0]);
    ASSERT_TRUE(QFile::remove(fileOfB));
    ASSERT_TRUE(QFile::copy(fileOfA, fileOfB));
    ASSERT_EQ(::chmod(QFile::encodeName(fileOfB).constData(), 0600), 0);
    Outcome r = sql(b, one, env);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("não corresponde à base de dados") && r.err.contains(fileOfB)
                && r.err.contains("ORA-01979"))
        << r.err.toStdString();
    EXPECT_EQ(sql(a, one, env).exit, 0);

    // without a file of its own: which setting is missing and where it goes
    ASSERT_TRUE(QFile::remove(fileOfB));
    r = sql(b, one, env);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("não está configurada") && r.err.contains(fileOfB)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("ORA-")) << r.err.toStdString();
    // the single file of earlier versions still serves a database without its own
    ASSERT_TRUE(QFile::rename(fileOfA, config.filePath("kuvra/role-password")));
    EXPECT_EQ(sql(a, one, env).exit, 0);
}

TEST(DbCli, ReadOnlyFolderIsNamed)
{
    KDBTEST_EMBEDDED_ONLY("the modes of a folder");
    QTemporaryDir root;
    const QString dir = root.filePath("base");
    ASSERT_EQ(init(dir).exit, 0);
    // as root, the command runs as nobody: permissions bind only other users
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        for (const QString &name : QDir(dir).entryList(QDir::Files))
            ASSERT_EQ(::chown(QFile::encodeName(dir + "/" + name).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
    QProcessEnvironment env = baseEnvironment();
    env.insert("HOME", root.path());
    std::function<void()> asUser;
    if (asRoot)
        asUser = [] {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        };
    Outcome r = sql(dir, "SELECT COUNT(*) FROM KUVRA_FIN.BANCO", env, asUser);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();   // reading still works
    r = sql(dir, "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (9, 'Nova')", env, asUser);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("somente para leitura") && r.err.contains(dir)) << r.err.toStdString();
    ::chmod(QFile::encodeName(dir).constData(), 0700);
}

TEST(DbCli, ReadingTakesNoWriteLockAndAWaitNamesTheHolder)
{
    KDBTEST_EMBEDDED_ONLY("SQLite's lock of the whole database; the server locks rows");
    QTemporaryDir root;
    const QString dir = root.filePath("base");
    ASSERT_EQ(init(dir).exit, 0);
    auto writer = kdb::Session::openFolder(dir, kdb::FolderCreation::Never);
    writer->begin();
    writer->execute("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Em importação')");

    QElapsedTimer t;
    t.start();
    Outcome r = sql(dir, "SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA");
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(answer(r), "0");
    EXPECT_LT(t.elapsed(), 4500);   // did not wait out the lock

    r = sql(dir, "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Outra')");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("ORA-00054: resource busy")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("em gravação pelo processo %1 (dbcli_tests").arg(::getpid())))
        << r.err.toStdString();
    writer->rollback();
}

}   // namespace
