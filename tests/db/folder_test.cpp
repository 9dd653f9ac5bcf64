// Database folders: an existing one is opened only when whole, a new one is made
// private and all or nothing.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace kdb;

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

std::string openFailure(const QString &dir, FolderCreation creation = FolderCreation::IfNew)
{
    try {
        Session::openFolder(dir, creation);
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 1157) << e.what();
        return e.what();
    }
    return {};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(FolderDamage, ExistingFolderIsRefusedNamingTheFileNeverRecreated)
{
    KDBTEST_EMBEDDED_ONLY("the files of a database folder");
    struct Case {
        const char *name;
        const char *file;
        std::function<void(const QString &)> damage;
        const char *says;
    };
    const std::vector<Case> cases = {
        {"emptied", "KUVRA_FIN.db", [](const QString &p) { QFile::resize(p, 0); }, "arquivo de dados vazio"},
        {"missing", "KUVRA_FIS.db", [](const QString &p) { QFile::remove(p); }, "arquivo de dados ausente"},
        {"garbage", "KUVRA.db", [](const QString &p) { writeFile(p, QByteArray(8192, 'x')); }, "danificado"},
        {"no version", "KUVRA_FIN.db",
         [](const QString &p) {
             // a sound database file that holds nothing of the schema
             QFile::remove(p);
             sqlite3 *db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE OUTRA (A INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "não tem a versão do esquema"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        {
            auto s = Session::openFolder(dir.path());
            s->execute("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Guardada')");
        }
        const QString damaged = dir.filePath(c.file);
        c.damage(damaged);
        const QFileInfo before(damaged);
        const std::string err = openFailure(dir.path());
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(damaged.toStdString()), std::string::npos) << c.name << ": " << err;
        // left as it was found
        const QFileInfo after(damaged);
        EXPECT_EQ(after.exists(), before.exists()) << c.name;
        EXPECT_EQ(after.size(), before.size()) << c.name;
        if (QString(c.file) != "KUVRA_FIS.db") {
            QFile fis(dir.filePath("KUVRA_FIS.db"));
            ASSERT_TRUE(fis.open(QIODevice::ReadOnly));
            EXPECT_TRUE(fis.readAll().contains("Guardada")) << c.name;
        }
    }
}

TEST(FolderDamage, OnlyAWhollyNewFolderIsCreated)
{
    KDBTEST_EMBEDDED_ONLY("what a folder holds");
    QTemporaryDir root;
    const QString absent = root.filePath("digitado/errado");
    EXPECT_NE(openFailure(absent, FolderCreation::Never).find("não existe"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(absent));

    const QString empty = root.filePath("vazia");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_NE(openFailure(empty, FolderCreation::Never).find("não contém uma base de dados"), std::string::npos);
    EXPECT_TRUE(QDir(empty).isEmpty());

    const QString other = root.filePath("outra");
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(other + "/notas.txt", "não é uma base");
    EXPECT_NE(openFailure(other).find("não contém uma base de dados"), std::string::npos);
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"notas.txt"});

    EXPECT_EQ(openFailure(empty), "");   // empty: new
    EXPECT_EQ(openFailure(empty, FolderCreation::Never), "");
}

TEST(FolderDamage, NewFolderAndItsFilesArePrivate)
{
    KDBTEST_EMBEDDED_ONLY("the modes of a folder and its files");
    QTemporaryDir root;
    const mode_t old = ::umask(022);
    const QString dir = root.filePath("nova/base");
    auto s = Session::openFolder(dir);
    EXPECT_EQ(modeOf(dir), 0700);
    for (const char *f : {"KDB_MAIN.db", "KUVRA.db", "KUVRA_FIN.db", "KUVRA_FIS.db"})
        EXPECT_EQ(modeOf(dir + "/" + f), 0600) << f;
    s->begin();
    s->execute("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Um')");
    EXPECT_EQ(modeOf(dir + "/KUVRA_FIS.db-journal"), 0600);
    s->commit();
    s.reset();
    // a main file lost is made again, privately (it holds no data)
    QFile::remove(dir + "/KDB_MAIN.db");
    s = Session::openFolder(dir, FolderCreation::Never);
    EXPECT_EQ(modeOf(dir + "/KDB_MAIN.db"), 0600);
    EXPECT_EQ(s->scalar("SELECT RAZAO_SOCIAL FROM KUVRA_FIS.EMPRESA").toString(), "Um");
    ::umask(old);
}

TEST(FolderDamage, FailedCreationLeavesNothingBehind)
{
    KDBTEST_EMBEDDED_ONLY("what a folder holds after a failed creation");
    QTemporaryDir root;
    const QString absent = root.filePath("nova");
    const QString empty = root.filePath("vazia");
    ASSERT_TRUE(QDir().mkpath(empty));
    for (const QString &dir : {absent, empty}) {
        EXPECT_THROW(Session::createFolder(dir,
                                           [](Session &s) {
                                               s.setRolePassword("KUVRA_USER", "X");
                                               s.execute(
                                                   "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, NULL)");
                                           }),
                     DbError);
    }
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_TRUE(QDir(empty).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // a folder that holds something is never a new one
    writeFile(empty + "/x", "x");
    EXPECT_THROW(Session::createFolder(empty), DbError);
    // and a set-up that succeeds is committed with the schema
    auto s = Session::createFolder(absent, [](Session &s) { s.loadDemoData(); });
    s.reset();
    s = Session::openFolder(absent, FolderCreation::Never);
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt(), 0);
}

// A creation killed half way (the process ends inside it) leaves a folder that
// every command names as unfinished, and that a new creation starts again.
TEST(FolderDamage, KilledCreationCanBeStartedAgain)
{
    KDBTEST_EMBEDDED_ONLY("a folder left by a killed creation");
    QTemporaryDir root;
    const QString dir = root.filePath("nova");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            Session::createFolder(dir, [](Session &s) {
                s.loadDemoData();
                ::raise(SIGKILL);
            });
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFileInfo::exists(dir + "/KUVRA_FIN.db"));

    EXPECT_NE(openFailure(dir, FolderCreation::Never).find("foi interrompida"), std::string::npos);
    EXPECT_TRUE(Session::isNewFolder(dir));
    auto s = Session::createFolder(dir, [](Session &s) { s.setRolePassword("KUVRA_USER", "X"); });
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt(), 0);
    s.reset();
    EXPECT_FALSE(Session::isNewFolder(dir));
    EXPECT_EQ(openFailure(dir, FolderCreation::Never), "");
    EXPECT_EQ(modeOf(dir + "/KUVRA_FIN.db"), 0600);
}

}   // namespace
