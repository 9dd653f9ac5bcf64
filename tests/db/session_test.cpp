// The session on real files: schema install and reopen, transactions across
// schemas, a second session, locking, errors, the role password and the routines.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace kdb;

namespace {

// Runs a statement that is expected to fail and gives back the error text. An empty result means
// it went through, so the tests below also use EXPECT_EQ(failure(...), "") to assert success. Only
// DbError is caught; another exception type would still end the test.
std::string failure(Session &s, const QString &sql, const QVariantMap &binds = {})
{
    try {
        s.execute(sql, binds);
    } catch (const DbError &e) {
        return e.what();
    }
    return {};
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// never scanned.
bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Shared by the tests, which bind :c and :n. This row and the one below belong to different
// schemas, so writing both in one transaction exercises a commit across schemas.
const char *kCompany = "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:c, :n)";
const char *kCustomer = "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA) VALUES (:c, :n, 'F')";

TEST(Folder, NewFolderGetsTheSchemaAndReopenKeepsData)
{
    // The location is kept apart from the session, so the same place can be opened three times.
    // The inner blocks end each session before the next one opens, and what is read later must
    // therefore come from storage.
    const QString at = kdbtest::newLocation();
    {
        auto s = kdbtest::openAt(at);
        EXPECT_EQ(s->schemaVersion(), 1);
        if (!kdbtest::onServer()) {
            EXPECT_EQ(s->folder(), QDir(at).absolutePath());
            for (const char *f : {"KUVRA.db", "KUVRA_FIN.db", "KUVRA_FIS.db"})
                EXPECT_TRUE(QFile::exists(QDir(at).filePath(f))) << f;
        }
    }
    {
        auto s = kdbtest::openAt(at);
        s->execute(kCompany, {{"c", 5}, {"n", "Empresa Cinco"}});
        // The first number drawn is 1. The next session must draw 2, which shows that the position
        // of the sequence is stored with the data and a number is not handed out again after a
        // reopen.
        EXPECT_EQ(s->scalar("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toInt(), 1);
    }
    auto s = kdbtest::openAt(at);
    EXPECT_EQ(s->schemaVersion(), 1);
    EXPECT_EQ(s->scalar("SELECT RAZAO_SOCIAL FROM KUVRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 5").toString(),
              "Empresa Cinco");
    EXPECT_EQ(s->scalar("SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL FROM DUAL").toInt(), 2);
    // demo data only when asked, and never twice
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt(), 0);
    s->loadDemoData();
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt(), 0);
    EXPECT_THROW(s->loadDemoData(), DbError);
}

TEST(Folder, FailedCreationLeavesNothingAndASetUpThatSucceedsIsKept)
{
    const QString at = kdbtest::newLocation();
    // The password and the demo data are written before the last insert fails, so there is real
    // work to undo. That insert cannot succeed, as NOME may not be null. The exception has to
    // travel out of the callback and through createAt.
    EXPECT_THROW(kdbtest::createAt(at,
                                   [](Session &s) {
                                       s.setRolePassword("KUVRA_USER", "X");
                                       s.loadDemoData();
                                       s.execute("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, NULL)");
                                   }),
                 DbError);
    // FolderCreation::Never is what makes this a proof: an open that may create would simply build
    // a new folder and hide whatever the failed attempt had left.
    EXPECT_THROW(kdbtest::openAt(at, FolderCreation::Never), DbError);
    auto s = kdbtest::createAt(at, [](Session &s) { s.loadDemoData(); });
    // Close before reopening. In a plain assignment the right side runs first, so the new session
    // would open while the old one was still alive.
    s.reset();
    s = kdbtest::openAt(at, FolderCreation::Never);
    EXPECT_GT(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO").toInt(), 0);
    EXPECT_THROW(kdbtest::createAt(at), DbError);   // never made twice
}

TEST(Folder, FilesUseARollbackJournalAndForeignKeys)
{
    KDBTEST_EMBEDDED_ONLY("the journal mode of SQLite's files");
    // Declared before the session, so it is destroyed after it: the database is closed before its
    // directory is removed.
    QTemporaryDir dir;
    auto s = Session::openFolder(dir.path());
    // SQLite keeps a journal mode for each attached database, so each one is asked by name. A
    // commit over several attached files is atomic as a whole with a rollback journal but not with
    // WAL, and transactions across schemas rely on that. "delete" is SQLite's name for the usual
    // rollback journal.
    for (const char *schema : {"main", "KUVRA", "KUVRA_FIN", "KUVRA_FIS"}) {
        sqlite3_stmt *st = nullptr;
        const std::string sql = std::string("PRAGMA ") + schema + ".journal_mode";
        ASSERT_EQ(sqlite3_prepare_v2(s->raw(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is compared
        // first.
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "delete") << schema;
        sqlite3_finalize(st);
    }
    // SQLite leaves foreign keys unenforced unless the connection turns them on, so the proof is a
    // row that breaks one: the folder is new and BANCO has no bank 12345.
    EXPECT_TRUE(
        startsWith(failure(*s,
                           "INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) "
                           "VALUES (1, 12345, 1, 'Sem banco')"),
                   "ORA-02291"));
}

TEST(Folder, CommitAcrossTwoSchemasSurvivesReopenAndRollbackUndoesBoth)
{
    const QString at = kdbtest::newLocation();
    {
        auto s = kdbtest::openAt(at);
        // Three transactions write the same pair of tables and end in three ways: committed,
        // rolled back and abandoned. Only pair 1 may be left, so each count below is 1; a 2 or 3
        // would mean that an unfinished half was kept.
        s->begin();
        EXPECT_TRUE(s->inTransaction());
        s->execute(kCompany, {{"c", 1}, {"n", "Um"}});
        s->execute(kCustomer, {{"c", 1}, {"n", "Cliente Um"}});
        s->commit();
        EXPECT_FALSE(s->inTransaction());
        s->begin();
        s->execute(kCompany, {{"c", 2}, {"n", "Dois"}});
        s->execute(kCustomer, {{"c", 2}, {"n", "Cliente Dois"}});
        s->rollback();
        s->begin();
        s->execute(kCompany, {{"c", 3}, {"n", "Tres"}});
        s->execute(kCustomer, {{"c", 3}, {"n", "Cliente Tres"}});
        // the session goes away without a commit
    }
    auto s = kdbtest::openAt(at);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA").toInt(), 1);
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.CLIENTE").toInt(), 1);
    // The join has no condition and would multiply rows. With one row on each side it gives
    // exactly one, which also shows that both halves come from the same transaction.
    EXPECT_EQ(
        s->scalar("SELECT E.RAZAO_SOCIAL || '/' || C.NOME FROM KUVRA_FIS.EMPRESA E, KUVRA_FIN.CLIENTE C").toString(),
        "Um/Cliente Um");
}

TEST(Folder, SecondSessionSeesCommittedDataOnly)
{
    const QString at = kdbtest::newLocation();
    auto a = kdbtest::openAt(at);
    auto b = kdbtest::openAt(at);
    a->begin();
    a->execute(kCompany, {{"c", 1}, {"n", "Um"}});
    // Read while the other session's transaction is still open: the answer must be the old state,
    // and the reader must not be stopped by the writer.
    EXPECT_EQ(b->scalar("SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA").toInt(), 0);
    a->commit();
    EXPECT_EQ(b->scalar("SELECT RAZAO_SOCIAL FROM KUVRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1").toString(), "Um");
    // the session state is each session's own
    a->execute("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:e); END;", {{"e", 7.0}});
    EXPECT_EQ(a->currentCompany(), 7.0);
    EXPECT_TRUE(b->scalar("SELECT KUVRA.PKG_KUVRA.GET_EMPRESA FROM DUAL").isNull());
}

// One query reads one state of the data, however many scans it makes: values moved
// between two rows by another session while the query is half read are seen by the
// next query, never half by this one (the embedded database's writer waits instead).
TEST(Folder, AQueryReadsOneStateOfTheDataWhileAnotherSessionMovesValues)
{
    const QString at = kdbtest::newLocation();
    auto a = kdbtest::openAt(at);
    auto b = kdbtest::openAt(at);
    a->execute("INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('A', 10)");
    a->execute("INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('B', 10)");
    // a scan of its own for each row's value
    auto st = a->prepare("SELECT X.NAME, (SELECT Y.N_VALUE FROM KUVRA.KUVRA_SESSION Y WHERE Y.NAME = X.NAME) "
                         "FROM KUVRA.KUVRA_SESSION X WHERE X.NAME IN ('A', 'B')");
    // Stops after the first of two rows, so the query is still open when the other session writes.
    // There is no ORDER BY, and either row may come first; the sum does not depend on it.
    ASSERT_TRUE(st->step());
    double total = st->value(1).toDouble();
    // Both sessions run on this one thread, so the reader cannot move on while the writer waits.
    // Where the writer is blocked, only the timeout ends the wait, and a short one keeps the test
    // quick.
    b->setBusyTimeout(200);
    bool moved = true;
    try {
        // Moves 0.01 from A to B, which leaves the true sum at 9.99 + 10.01 = 20. A query that
        // mixed both states would give 10 + 10.01 = 20.01 if A was read first, or 10 + 9.99 =
        // 19.99 if B was.
        b->begin();
        b->execute("UPDATE KUVRA.KUVRA_SESSION SET N_VALUE = N_VALUE - 0.01 WHERE NAME = 'A'");
        b->execute("UPDATE KUVRA.KUVRA_SESSION SET N_VALUE = N_VALUE + 0.01 WHERE NAME = 'B'");
        b->commit();
    } catch (const DbError &e) {
        // Being refused is a valid outcome only on the embedded database, and only as "busy" (54).
        // The rollback then drops the half-done move, so the sums below still hold and no lock
        // stays behind.
        EXPECT_FALSE(a->isServer()) << e.what();
        EXPECT_EQ(e.code(), 54) << e.what();
        b->rollback();
        moved = false;
    }
    ASSERT_TRUE(st->step());
    total += st->value(1).toDouble();
    EXPECT_FALSE(st->step());
    EXPECT_DOUBLE_EQ(total, 20.0);
    // Lets go of the finished query, so that the reads below are new queries and may see the move.
    // The expected value of B depends on whether the move was committed.
    st.reset();
    EXPECT_DOUBLE_EQ(a->scalar("SELECT N_VALUE FROM KUVRA.KUVRA_SESSION WHERE NAME = 'B'").toDouble(),
                     moved ? 10.01 : 10.0);
    EXPECT_DOUBLE_EQ(a->scalar("SELECT SUM(N_VALUE) FROM KUVRA.KUVRA_SESSION").toDouble(), 20.0);
}

// An UPDATE that finds its rows by LIKE or a range locks those rows only: another
// user's update of another row goes on (the embedded database locks the whole
// database instead).
TEST(Folder, AnUpdateByLikeOrRangeLocksOnlyTheRowsItWrites)
{
    if (!kdbtest::onServer()) GTEST_SKIP() << "the server's row locks";
    const QString at = kdbtest::newLocation();
    auto a = kdbtest::openAt(at);
    auto b = kdbtest::openAt(at);
    a->execute(kCompany, {{"c", 1}, {"n", "Um"}});
    a->execute(kCompany, {{"c", 2}, {"n", "Dois"}});
    a->begin();
    // Neither of these two updates matches a row: no name begins with Zz and the highest code is
    // 2. They must leave no lock behind, or the update of row 2 by the other session would be held
    // up.
    EXPECT_EQ(a->execute("UPDATE KUVRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'x' WHERE RAZAO_SOCIAL LIKE 'Zz%'"), 0);
    EXPECT_EQ(a->execute("UPDATE KUVRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'x' WHERE CODIGO_EMPRESA > 100"), 0);
    // The underscore stands for exactly one character, so 'U_' matches 'Um' and not 'Dois'. Row 1
    // is now written and stays locked until the commit.
    EXPECT_EQ(a->execute("UPDATE KUVRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Uno' WHERE RAZAO_SOCIAL LIKE 'U_'"), 1);
    // The update of row 1 below waits for a lock that this same thread holds, so it can end only
    // by timing out.
    b->setBusyTimeout(300);
    EXPECT_EQ(b->execute("UPDATE KUVRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Deux' WHERE CODIGO_EMPRESA = 2"), 1);
    EXPECT_EQ(startsWith(failure(*b, "UPDATE KUVRA_FIS.EMPRESA SET RAZAO_SOCIAL = 'One' WHERE CODIGO_EMPRESA = 1"),
                         "ORA-00054"),
              true);
    a->commit();
    // Finds 'Uno' and 'Deux', so both sessions' updates were kept and the refused 'One' overwrote
    // nothing.
    EXPECT_EQ(b->scalar("SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA WHERE RAZAO_SOCIAL IN ('Uno', 'Deux')").toInt(), 2);
}

// The names the lookups search have their indexes on the server: "contendo" by trigrams.
TEST(Folder, ServerSearchesNamesByTrigramIndexes)
{
    if (!kdbtest::onServer()) GTEST_SKIP() << "the server's indexes";
    auto s = kdbtest::openSession();
    // The block raises an exception when the index is missing or is not a trigram one, which turns
    // the check into a throw. arg() fills both places marked %1; the other percent signs are not
    // followed by a digit, so they stay as LIKE wildcards.
    for (const char *index : {"kdb_trgm_cliente_nome", "kdb_trgm_banco_nome", "kdb_trgm_agencia_nome"})
        EXPECT_NO_THROW(kdbtest::runOnServer(*s,
                                             QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_indexes WHERE "
                                                            "indexname = '%1' AND indexdef LIKE '%gin_trgm_ops%') THEN "
                                                            "RAISE EXCEPTION 'no index %1'; END IF; END$$")
                                                 .arg(QLatin1String(index))))
            << index;
}

TEST(Folder, LockedDatabaseFailsClearlyAfterABoundedWait)
{
    KDBTEST_EMBEDDED_ONLY("SQLite's lock of the whole database; the server locks rows");
    QTemporaryDir dir;
    auto a = Session::openFolder(dir.path());
    auto b = Session::openFolder(dir.path());
    // The lock is not released while b waits, since a runs on the same thread; this limit is what
    // ends the wait.
    b->setBusyTimeout(300);
    a->begin();
    a->execute(kCompany, {{"c", 1}, {"n", "Um"}});
    QElapsedTimer t;
    t.start();
    const std::string err = failure(*b, kCompany, {{"c", 2}, {"n", "Dois"}});
    EXPECT_EQ(err,
              "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired; em uso por outra sessão "
              "deste mesmo processo");
    // Shows that the session did wait before giving up. The bound is a little under the 300 ms set
    // above, so a slightly short wait does not fail the test.
    EXPECT_GE(t.elapsed(), 250);
    // A begin is refused while another session is writing, rather than the first write after it.
    // The failed begin must not count as an open transaction, or the insert further down would
    // wait for a commit that nobody makes.
    EXPECT_THROW(b->begin(), DbError);
    EXPECT_FALSE(b->inTransaction());
    // opening an up-to-date folder only reads: it does not wait for the writer
    t.restart();
    auto c = Session::openFolder(dir.path());
    // The writer stays open throughout, so an open that needed its lock could not get it. The
    // generous limit allows for slow machines.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA").toInt(), 0);
    a->commit();
    // The very insert that was refused now goes through, so the timeout left the session usable.
    EXPECT_EQ(failure(*b, kCompany, {{"c", 2}, {"n", "Dois"}}), "");
    EXPECT_EQ(a->scalar("SELECT COUNT(*) FROM KUVRA_FIS.EMPRESA").toInt(), 2);
}

TEST(Errors, ReadLikeTheServer)
{
    auto s = kdbtest::openSession();
    s->loadDemoData();
    // Each entry pairs a statement with the beginning of its expected message, some with the code
    // alone. The cases share one session and run in order, so a failed statement must change
    // nothing: bank 237 has to be there for the later ones. BANCO is on both sides of foreign
    // keys, so changing its code to 9237 orphans children (2292), while pointing its account at
    // 987654 lacks a parent (2291). An empty string counts as null, as in Oracle.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"SELECT * FROM KUVRA_FIN.NAO_EXISTE", "ORA-00942: table or view does not exist"},
        {"SELECT NAO_EXISTE FROM KUVRA_FIN.BANCO", "ORA-00904: \"NAO_EXISTE\": invalid identifier"},
        {"INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'Outro')",
         "ORA-00001: unique constraint (KUVRA_FIN.BANCO.CODIGO_BANCO) violated"},
        {"INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (998, '')",
         "ORA-01400: cannot insert NULL into (\"BANCO\".\"NOME\")"},
        {"UPDATE KUVRA_FIN.BANCO SET NOME = NULL WHERE CODIGO_BANCO = 237", "ORA-01407"},
        {"DELETE KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237", "ORA-02292: integrity constraint"},
        // An update breaks a key from either side; the server tells which.
        {"UPDATE KUVRA_FIN.BANCO SET CODIGO_BANCO = 9237 WHERE CODIGO_BANCO = 237",
         "ORA-02292: integrity constraint (KUVRA_FIN.BANCO) violated - child record found"},
        {"UPDATE KUVRA_FIN.BANCO SET SEQUENCIAL_CONTA_CORRENTE = 987654 WHERE CODIGO_BANCO = 237",
         "ORA-02291: integrity constraint (KUVRA_FIN.BANCO) violated - parent key not found"},
        {"UPDATE KUVRA_FIN.AGENCIA SET CODIGO_BANCO = 12345 WHERE CODIGO_BANCO = 237",
         "ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found"},
        {"BEGIN UPDATE KUVRA_FIN.BANCO SET CODIGO_BANCO = 9237 WHERE CODIGO_BANCO = 237; END;", "ORA-02292"},
        {"INSERT INTO KUVRA_FIN.AGENCIA (SEQUENCIAL_AGENCIA, CODIGO_BANCO, CODIGO_AGENCIA, NOME) VALUES (99999, 12345, "
         "1, 'X')",
         "ORA-02291: integrity constraint"},
        {"SELECT SQ_NADA.NEXTVAL FROM DUAL", "ORA-02289: sequence does not exist"},
        {"BEGIN KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.simula_falha; END;", "ORA-20001: CTB_ONLINE"},
        {"BEGIN KUVRA.PKG_NADA.FAZ; END;", "ORA-06550"},
        {"SELEKT 1 FROM DUAL", "ORA-00900: invalid SQL statement"},
        {"INSERT INTO DUAL VALUES ('Y')", "ORA-01031"},
    };
    for (const auto &[sql, text] : cases) {
        const std::string err = failure(*s, sql);
        EXPECT_TRUE(startsWith(err, text)) << sql << "\n -> " << err;
    }
    // failure() returns only the text, so the exception is caught here to check the number, which
    // is the ORA code without prefix or leading zeros, and that message() and what() carry the
    // same text.
    try {
        s->execute("DELETE KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237");
        FAIL();
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), 2292);
        EXPECT_EQ(e.message(), QString::fromUtf8(e.what()));
    }
}

TEST(Errors, TellingTheSideOfABrokenKeyKeepsTheTransaction)
{
    auto s = kdbtest::openSession();
    s->loadDemoData();
    s->begin();
    // This change is the witness: if working out which side of the key broke ended or rolled back
    // the caller's transaction, the new name would be lost.
    s->execute("UPDATE KUVRA_FIN.BANCO SET NOME = 'Mudado' WHERE CODIGO_BANCO = 237");
    EXPECT_TRUE(startsWith(failure(*s, "UPDATE KUVRA_FIN.BANCO SET CODIGO_BANCO = 9237 WHERE CODIGO_BANCO = 237"),
                           "ORA-02292"));
    EXPECT_TRUE(s->inTransaction());
    EXPECT_EQ(s->scalar("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237").toString(),
              QStringLiteral("Mudado"));
    // The refused update itself must leave nothing, even though the transaction around it goes on.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 9237").toInt(), 0);
    s->rollback();
    EXPECT_NE(s->scalar("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237").toString(),
              QStringLiteral("Mudado"));
    // Outside a transaction as well, and the key checks are on again afterwards.
    EXPECT_TRUE(startsWith(failure(*s, "UPDATE KUVRA_FIN.BANCO SET CODIGO_BANCO = 9237 WHERE CODIGO_BANCO = 237"),
                           "ORA-02292"));
    // A transaction left open here would swallow the statements that follow, as nobody would
    // commit them.
    EXPECT_FALSE(s->inTransaction());
    EXPECT_TRUE(startsWith(failure(*s, "UPDATE KUVRA_FIN.AGENCIA SET CODIGO_BANCO = 12345 WHERE CODIGO_BANCO = 237"),
                           "ORA-02291"));
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA WHERE CODIGO_BANCO = 12345").toInt(), 0);
}

TEST(Errors, UserMessagesInPortuguese)
{
    auto s = kdbtest::openSession();
    // Returns the QVariant itself, so that a null answer can be told from an empty text. The key
    // "1" belongs to the positional bind :1.
    auto msg = [&](const QVariant &raw) {
        return s->scalar("select kuvra.pkg_erro.mensagem_erro(:1) mensagem from dual", {{"1", raw}});
    };
    EXPECT_TRUE(msg("ORA-00001: unique constraint (BANCO.CODIGO_BANCO) violated").toString().startsWith("Já existe"));
    EXPECT_TRUE(msg("ORA-02292: integrity constraint (KUVRA_FIN.BANCO) violated - child record found")
                    .toString()
                    .contains("dependem"));
    EXPECT_TRUE(msg("ORA-02291: integrity constraint (KUVRA_FIN.AGENCIA) violated - parent key not found")
                    .toString()
                    .contains("não existe"));
    // The field named to the user is the column, the second of the two quoted names, without its
    // table.
    EXPECT_EQ(msg("ORA-01400: cannot insert NULL into (\"BANCO\".\"NOME\")").toString(),
              "O campo NOME é obrigatório e não foi preenchido.");
    // An error raised by the application keeps its own wording: the ORA-20001 prefix and the
    // ORA-06512 line after it are cut off. Text without an ORA code passes unchanged, and null
    // stays null.
    EXPECT_EQ(msg("ORA-20001: CTB_ONLINE: falhou\nORA-06512: at line 1").toString(), "CTB_ONLINE: falhou");
    EXPECT_EQ(msg("Erro qualquer").toString(), "Erro qualquer");
    EXPECT_TRUE(msg(QVariant()).isNull());
}

TEST(Role, PasswordIsCheckedAndNeverShown)
{
    const QString secret = "S3GREDO9ABCDEFGHIJKLMNOPQRSTU";
    const QString at = kdbtest::newLocation();
    {
        auto s = kdbtest::openAt(at);
        s->setRolePassword("KUVRA_USER", secret);
        s->execute("SET ROLE KUVRA_USER IDENTIFIED BY " + secret);
        EXPECT_EQ(s->enabledRole(), "KUVRA_USER");
    }
    auto s = kdbtest::openAt(at);
    // The password is stored, but the enabled role belongs to the session: a new one starts
    // without it.
    EXPECT_TRUE(s->enabledRole().isEmpty());
    const QString wrong = "ERRADA0000000000000000000000X";
    // A wrong password, none at all, and a wrong one followed by a word or a semicolon. The odd
    // forms matter because the password must be masked in these too.
    for (const QString &sql : {"SET ROLE KUVRA_USER IDENTIFIED BY " + wrong, QString("SET ROLE KUVRA_USER"),
                               "SET ROLE KUVRA_USER IDENTIFIED BY " + wrong + " EXTRA",
                               "SET ROLE KUVRA_USER IDENTIFIED BY " + wrong + ";"}) {
        try {
            // prepare() is inside the try so that a refusal may come from it or from step(). When
            // it succeeds, neither the original nor the translated text it keeps may show the
            // password; the failure line is reached only if both calls pass.
            auto st = s->prepare(sql);
            EXPECT_FALSE(st->translatedSql().contains(wrong));
            EXPECT_FALSE(st->sql().contains(wrong));
            st->step();
            ADD_FAILURE() << "accepted " << sql.toStdString();
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), 1979) << e.what();
            EXPECT_FALSE(e.message().contains(wrong));
            EXPECT_FALSE(e.message().contains(secret));
        }
    }
    // The right password does not help with an unknown role, which has its own code. After all
    // these refusals no role may be enabled.
    EXPECT_TRUE(startsWith(failure(*s, "SET ROLE OUTRO IDENTIFIED BY " + secret), "ORA-01919"));
    EXPECT_TRUE(s->enabledRole().isEmpty());
    EXPECT_EQ(failure(*s, "SET ROLE KUVRA_USER IDENTIFIED BY " + secret), "");
    // a setting may begin with a digit
    s->setRolePassword("KUVRA_USER", "7" + secret);
    // A trailing semicolon is not part of the password: the same ending that was refused above
    // with a wrong one is accepted with the right one.
    EXPECT_EQ(failure(*s, "SET ROLE KUVRA_USER IDENTIFIED BY 7" + secret + ";"), "");
    // Setting a new password replaces the old one, which stops working at once. The first nine
    // characters are exactly the code, "ORA-01979".
    EXPECT_EQ(failure(*s, "SET ROLE KUVRA_USER IDENTIFIED BY " + secret).substr(0, 9), "ORA-01979");
    // Puts the first password back, so the checks below look for the one that is stored now.
    s->setRolePassword("KUVRA_USER", secret);
    if (kdbtest::onServer()) return;   // what follows reads the embedded database's table and files
    // only a salted hash is stored
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s->raw(), "SELECT SALT, PASSWORD_HASH FROM KUVRA.KDB_ROLE", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GT(sqlite3_column_bytes(st, 0), 0);
    EXPECT_FALSE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))).contains(secret));
    sqlite3_finalize(st);
    // Searches the raw bytes of the files, which also covers what no query would return, such as
    // remains of earlier values in unused pages.
    for (const char *f : {"KDB_MAIN.db", "KUVRA.db"}) {
        QFile file(QDir(at).filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << f;
    }
}

TEST(Routines, RightsCompanyAndAccountingInconsistencies)
{
    auto s = kdbtest::openSession();
    const char *rights =
        "SELECT NVL(kuvra.pkg_kuvra.get_NO_INSERT,0) NO_INSERT, NVL(kuvra.pkg_kuvra.get_NO_UPDATE,0) NO_UPDATE, "
        "NVL(kuvra.pkg_kuvra.get_NO_DELETE,0) NO_DELETE from DUAL";
    // Gives the three rights as digits in the order insert, update, delete: "101" means that
    // inserting and deleting are barred and updating is not.
    auto read = [&] {
        auto st = s->prepare(rights);
        EXPECT_TRUE(st->step());
        return QString("%1%2%3").arg(st->value(0).toInt()).arg(st->value(1).toInt()).arg(st->value(2).toInt());
    };
    s->setUserName("ana");
    EXPECT_EQ(read(), "000");
    // Given under "ANA" for the user set as "ana", so case does not matter, and the change shows
    // without setting the user again.
    s->setRights("ANA", true, false, true);
    EXPECT_EQ(read(), "101");
    // A user with no rights recorded reads as zeros, not as what the previous user had.
    s->setUserName("bruno");
    EXPECT_EQ(read(), "000");

    EXPECT_TRUE(s->scalar("SELECT KUVRA.PKG_KUVRA.GET_EMPRESA FROM DUAL").isNull());
    s->execute("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;", {{"empresa", 7.0}});
    EXPECT_EQ(s->scalar("select KUVRA.PKG_KUVRA.Get_Empresa EMPRESA from dual").toInt(), 7);
    EXPECT_EQ(s->currentCompany(), 7.0);

    s->execute("INSERT INTO KUVRA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
               "DESCRICAO_ERRO) "
               "VALUES (1, SYSDATE, 10, 'NF', '123', 'Conta contábil inexistente')");
    // The pending row is written through to INCONSISTENCIA_CONTABILIZACAO. The uneven spacing, and
    // END right after a semicolon, must be accepted as well.
    s->execute("BEGIN  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    EXPECT_EQ(s->scalar("SELECT DESCRICAO_ERRO FROM KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO").toString(),
              "Conta contábil inexistente");
    s->execute("BEGIN  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
               "KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO").toInt(), 0);
    // The block above deletes directly only from INCONSISTENCIA_CONTABILIZACAO, so the pending
    // table must have been emptied by one of the routines.
    EXPECT_EQ(s->scalar("SELECT COUNT(*) FROM KUVRA_FIS.INCONSISTENCIA_PENDENTE").toInt(), 0);
}

TEST(StatementCache, KeepsStatementsIndependent)
{
    auto s = kdbtest::openSession();
    s->loadDemoData();
    const QString sql = "SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :c";
    // Two live statements with the same text: each needs its own bindings and position, so the
    // cache may not hand the same one out twice while it is in use.
    auto a = s->prepare(sql);
    auto b = s->prepare(sql);
    a->bind("c", 237);
    b->bind("c", 1);
    ASSERT_TRUE(a->step());
    ASSERT_TRUE(b->step());
    EXPECT_NE(a->value(0), b->value(0));
    // Gives the first statement up for reuse, with 237 still bound to it.
    a.reset();
    auto c = s->prepare(sql);   // from the cache: no bindings left over
    // An unbound :c is null, and a comparison with null matches no row. A binding left over from
    // before would find bank 237 and return true.
    EXPECT_FALSE(c->step());
    // a statement that outlives its session fails cleanly
    auto orphan = s->prepare("SELECT 1 FROM DUAL");
    // The other statements are still alive here too and are destroyed only at the end of the test,
    // so their clean-up must also cope with a session that is gone.
    s.reset();
    EXPECT_THROW(orphan->step(), DbError);
}

}   // namespace
