// Names and comments the session reads from the server's catalogue: a table
// made there with a crafted name is refused without running what the name
// says; a crafted column comment neither hides a column nor stops the open.
#include "platform/db/session.h"
#include "tests/server/pg_raw.h"
#include "tests/support/test_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using servertest::Raw;

#define SERVER_ONLY()                                                                                                  \
    do {                                                                                                               \
        if (!kdbtest::onServer())                                                                                      \
            GTEST_SKIP() << "the server's catalogue";                                                                  \
    } while (0)

QStringList headings(kdb::Session &s, const QString &sql)
{
    auto st = s.prepare(sql);
    st->step();
    QStringList out;
    for (int i = 0; i < st->columnCount(); ++i)
        out << st->columnName(i) + u' ' + st->declaredType(i);
    return out;
}

TEST(ServerCatalogue, ACraftedTableNameIsRefusedAndNothingItSaysRuns)
{
    SERVER_ONLY();
    const QString at = kdbtest::newLocation();
    kdbtest::createAt(at);
    QTemporaryDir cwd;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    // The name closes the engine's quote and goes on with statements of its own.
    Raw(at).must(QStringLiteral("CREATE TABLE kuvra_fin.\"x\"\" USING kdb_pg(KUVRA_FIN, BANCO); "
                                "ATTACH 'PWN' AS PWN; CREATE TABLE PWN.T(A); --\" (a int)"));
    std::string error;
    try {
        kdbtest::openAt(at, kdb::FolderCreation::Never);
    } catch (const kdb::DbError &e) {
        error = e.what();
    }
    QDir::setCurrent(before);
    EXPECT_NE(error.find("ORA-00903"), std::string::npos) << error;
    EXPECT_NE(error.find("não é um identificador simples"), std::string::npos) << error;
    EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(cwd.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

TEST(ServerCatalogue, ACraftedColumnNameIsRefused)
{
    SERVER_ONLY();
    const QString at = kdbtest::newLocation();
    kdbtest::createAt(at);
    Raw(at).must(QStringLiteral("ALTER TABLE kuvra_fin.banco ADD COLUMN \"a\"\" NUMBER, \"\"b\" numeric"));
    try {
        kdbtest::openAt(at, kdb::FolderCreation::Never);
        FAIL() << "opened";
    } catch (const kdb::DbError &e) {
        EXPECT_EQ(e.code(), 904) << e.what();
    }
}

// A comment that is not a declared type of the column's kind gives way to the
// server's own type of the column.
TEST(ServerCatalogue, ACraftedColumnCommentNeitherHidesNorStops)
{
    SERVER_ONLY();
    const QString at = kdbtest::newLocation();
    kdbtest::createAt(at);
    const QString sql = QStringLiteral("SELECT * FROM KUVRA_FIN.CLIENTE");
    const QStringList clean = headings(*kdbtest::openAt(at, kdb::FolderCreation::Never), sql);
    ASSERT_TRUE(clean.contains(QStringLiteral("NOME VARCHAR2(100)"))) << clean.join(u',').toStdString();
    const char *const comments[] = {
        "VARCHAR2(100) HIDDEN",   // hides the column from SELECT *
        "VARCHAR2(100), \"EXTRA\" NUMBER",   // a column that is not there
        "VARCHAR2(100)) --",   // the declaration no longer parses
        "NUMBER(3)",   // another kind than the server's
        "",
    };
    for (const char *comment : comments) {
        SCOPED_TRACE(comment);
        Raw raw(at);
        raw.must(QStringLiteral("SELECT set_config('kuvra.c', $1, false)"), {QString::fromUtf8(comment)});
        raw.must(QStringLiteral("DO $$ BEGIN EXECUTE format('COMMENT ON COLUMN kuvra_fin.cliente.nome IS %L', "
                                "current_setting('kuvra.c')); END $$"));
        auto s = kdbtest::openAt(at, kdb::FolderCreation::Never);
        const QStringList now = headings(*s, sql);
        EXPECT_EQ(now, clean) << now.join(u',').toStdString();
        EXPECT_EQ(s->scalar(QStringLiteral("SELECT DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = 'KUVRA_FIN' "
                                           "AND TABLE_NAME = 'CLIENTE' AND COLUMN_NAME = 'NOME'"))
                      .toString(),
                  QStringLiteral("VARCHAR2"));
    }
}

}   // namespace
