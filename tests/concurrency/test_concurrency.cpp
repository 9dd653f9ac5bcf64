// Several users on one database at once: kuvra-host processes beside sessions
// of this process, on the embedded database and (KUVRA_TEST_BACKEND=postgresql)
// on a server of the cluster in KUVRA_TEST_PG. A custody job here is stopped in
// its progress report while another host starts on the same batch or file.

#include "tests/custody/custody_fixture.h"

#include "custody/custody.h"
#include "custody/custody_seq.h"
#include "data/shared_routines.h"
#include "host/U_Erro.h"
#include "iface/erro_sessao.h"
#include "suite/confere_lote_window.h"
#include "suite/custody_windows.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

using namespace custody_test;
using kui::MsgResult;

namespace {

const char *const kRolePassword = "TESTROLEPASSWORD0000000000001";

bool onServer() { return qEnvironmentVariable("KUVRA_TEST_BACKEND") == QLatin1String("postgresql"); }

// One statement on the cluster's maintenance database (or the database at uri);
// the first value of the answer.
QString onCluster(const QString &sql, QByteArray uri = {})
{
    if (uri.isEmpty())
        uri = qgetenv("KUVRA_TEST_PG");
    if (uri.isEmpty())
        throw std::runtime_error("KUVRA_TEST_BACKEND=postgresql needs KUVRA_TEST_PG (the cluster's URI)");
    PGconn *c = PQconnectdb(uri.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach KUVRA_TEST_PG: " + why);
    }
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    const QString value =
        st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    const std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        throw std::runtime_error(sql.toStdString() + ": " + why);
    return value;
}

// Where a test's database lives: a folder, or a new database on the server
// (dropped again at the end).
struct Place {
    Place(const QTemporaryDir &dir)
    {
        if (!onServer()) {
            location = dir.filePath(QStringLiteral("db"));
            return;
        }
        static int n = 0;
        name = QStringLiteral("kconc_%1_%2").arg(::getpid()).arg(++n);
        onCluster(QStringLiteral("CREATE DATABASE %1").arg(name));
        QUrl u(qEnvironmentVariable("KUVRA_TEST_PG"));
        u.setPath(u'/' + name);
        location = u.toString();
    }
    ~Place()
    {
        if (!name.isEmpty())
            onCluster(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
    std::unique_ptr<kdb::Session> open() const
    {
        return kdb::Session::isServerLocation(location)
            ? kdb::Session::openServer(location)
            : kdb::Session::openFolder(location, kdb::FolderCreation::Never);
    }
    // The server ends every session on this database but the caller's.
    void dropConnections() const
    {
        onCluster(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' "
                                 "AND pid <> pg_backend_pid()")
                      .arg(name));
    }
    // Until some session of this database waits for a row held by another, at most 10 s.
    void waitForAWaiter() const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000
               && onCluster(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' "
                                           "AND wait_event_type = 'Lock'")
                                .arg(name))
                       .toInt()
                   == 0)
            QThread::msleep(50);
    }
    QString location, name;
};

struct Outcome {
    int exit = -1;   // -1: did not finish in time
    QString out, err;
};

QProcess *startHost(const QString &location, QStringList args)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("KUVRA_ROLE_PASSWORD"), QString::fromLatin1(kRolePassword));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    auto *p = new QProcess;
    p->setProcessEnvironment(e);
    args.prepend(location);
    args.prepend(QStringLiteral("--db"));
    p->start(QStringLiteral(KUVRA_HOST_PATH), args);
    return p;
}

Outcome finish(QProcess *p, int timeoutMs = 60000)
{
    std::unique_ptr<QProcess> owned(p);
    Outcome r;
    if (!p->waitForFinished(timeoutMs)) {
        p->kill();
        p->waitForFinished();
        return r;
    }
    r.exit = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p->readAllStandardError());
    return r;
}

// Runs once, at the first progress report of the job.
struct Once {
    std::function<void()> fn;
    void operator()()
    {
        if (auto f = std::exchange(fn, nullptr))
            f();
    }
};

// The host's return data seen through a window whose progress report acts.
class ImportWindow : public kuvra::RetornoCustodiaWindow {
public:
    explicit ImportWindow(suite::RetornoCustodia &d) : d_(d) {}
    kdata::Query *MainTable() override { return d_.MainTable(); }
    kdata::Query *Q_RetornoCustodia() override { return d_.Q_RetornoCustodia(); }
    bool progresso(qint64, qint64) override
    {
        atProgress();
        return true;
    }
    Once atProgress;

private:
    suite::RetornoCustodia &d_;
};

class Sending : public suite::RemessaCustodia {
public:
    bool progresso(qint64, qint64) override
    {
        atProgress();
        return true;
    }
    Once atProgress;
};

class Conc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        place = std::make_unique<Place>(dir);
        const Outcome init = finish(startHost(place->location, {QStringLiteral("init")}));
        ASSERT_EQ(init.exit, 0) << init.err.toStdString();
        db = std::make_unique<Db>(place->open());
        lote = db->addBatch();
        for (int i = 0; i < 2; ++i) {
            cheques.push_back(cmc7For(40 + i));
            itens.push_back(
                db->addItem(lote, db->addCheck(cheques.back(), 100 + i, QDate(2024, 1, 5), QDate(2024, 3, 20))));
        }
    }
    void TearDown() override
    {
        // A session whose connection was taken away cannot roll back.
        if (db) {
            try {
                if (db->session->inTransaction())
                    db->session->rollback();
            } catch (...) {
            }
        }
        db.reset();
        place.reset();
    }

    // Until the host just started is held up by this process's open work. The
    // embedded database shows no waiter: the host is given the time to get there.
    void waitForTheOtherHost()
    {
        if (onServer())
            place->waitForAWaiter();
        else
            QThread::msleep(1500);
    }

    // Two checks, then enough filler lines for a progress report.
    QString returnFile()
    {
        QByteArray bytes = retornoHeader() + "\r\n";
        for (size_t i = 0; i < itens.size(); ++i)
            bytes += retornoDetail(cheques[i], QByteArray::number(itens[i])) + "\r\n";
        for (int i = 0; i < 70; ++i)
            bytes += retornoTrailer() + "\r\n";
        const QString path = dir.filePath(QStringLiteral("retorno.ret"));
        writeFile(path, bytes);
        return path;
    }

    QStringList remessa(const QString &target, const char *when)
    {
        return {QStringLiteral("remessa"),
                QStringLiteral("--lote"),
                QString::number(lote),
                QStringLiteral("--arquivo"),
                target,
                QStringLiteral("--data-envio"),
                QString::fromLatin1(when)};
    }

    // Read through a new session: what every other user sees now.
    QVariant seen(const char *sql)
    {
        auto s = place->open();
        const QString text = QString::fromLatin1(sql);
        return text.contains(QLatin1String(":ID")) ? s->scalar(text, {{QStringLiteral("ID"), lote}}) : s->scalar(text);
    }

    QTemporaryDir dir;
    std::unique_ptr<Place> place;
    std::unique_ptr<Db> db;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    std::vector<qlonglong> itens;
    suite::Plugin plugin = directPlugin();
};

const char *const kHeaders = "SELECT COUNT(*) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO";
const char *const kItems = "SELECT COUNT(*) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM";
const char *const kSituacao = "SELECT SITUACAO || '/' || NVL(USUARIO_ENVIO, '-') FROM KUVRA_FIN.CUSTODIA_CHEQUE "
                              "WHERE ID_CUSTODIA_CHEQUE = :ID";

// A second host imports the file while the first one is halfway through it:
// one import stores it, the other is refused as a file imported before.
TEST_F(Conc, OneReturnFileImportedByTwoHostsIsStoredOnce)
{
    const QString file = returnFile();
    suite::RetornoCustodia retorno;
    retorno.openReturns();
    retorno.newHeader(kConta, file, QDateTime(QDate(2024, 4, 2), QTime(9, 0)), QStringLiteral("ANA"));
    ImportWindow window(retorno);
    QProcess *other = nullptr;
    window.atProgress.fn = [&] {
        other = startHost(place->location,
                          {QStringLiteral("retorno"), QStringLiteral("--conta"), QString::number(kConta),
                           QStringLiteral("--arquivo"), file});
        waitForTheOtherHost();
    };
    EXPECT_EQ(retorno.process(plugin, &window), 2);
    ASSERT_NE(other, nullptr);
    const Outcome b = finish(other);
    EXPECT_EQ(b.exit, 1) << b.out.toStdString();
    EXPECT_TRUE(b.err.contains(QString::fromUtf8(kuvra::custody_msg::kFalha)
                               + QString::fromUtf8(kuvra::custody_msg::kJaImportado) + QStringLiteral("2")))
        << b.err.toStdString();
    EXPECT_EQ(seen(kHeaders).toInt(), 1);
    EXPECT_EQ(seen(kItems).toInt(), 2);
}

// A second host sends the batch while the first one writes its file: one file,
// one sending recorded, the second told when and by whom.
TEST_F(Conc, OneBatchSentByTwoHostsWritesOneFile)
{
    const QString mine = dir.filePath(QStringLiteral("a.txt")), theirs = dir.filePath(QStringLiteral("b.txt"));
    Sending sending;
    sending.openBatches(QStringLiteral("P"));
    ASSERT_TRUE(sending.locate(lote));
    QProcess *other = nullptr;
    sending.atProgress.fn = [&] {
        other = startHost(place->location, remessa(theirs, "2024-01-16 10:00:00"));
        waitForTheOtherHost();
    };
    sending.send(plugin, mine, QDateTime(QDate(2024, 1, 15), QTime(13, 45, 9)), QStringLiteral("ANA"));
    ASSERT_NE(other, nullptr);
    const Outcome b = finish(other);
    EXPECT_EQ(b.exit, 1) << b.out.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("O lote %1 já foi enviado em 15/01/2024 às 13:45:09 por ANA.").arg(lote)))
        << b.err.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("--reenviar"))) << b.err.toStdString();
    EXPECT_EQ(readFile(mine).size(), 4 * 252);
    EXPECT_FALSE(QFile::exists(theirs));
    EXPECT_EQ(seen(kSituacao).toString(), QStringLiteral("E/ANA"));
}

// The clerk confirms a pending batch, and before the file is written another
// host sends it: the window asks again, as for any batch already sent, and
// sends only when told to.
TEST_F(Conc, WindowAsksAgainForABatchSentMeanwhile)
{
    struct Case {
        const char *name;
        MsgResult again;
        const char *file;   // the clerk's file, when written
        const char *envio;   // the sending recorded
    } cases[] = {
        {"No", MsgResult::No, nullptr, "2024-01-16 10:00:00"},
        {"Yes", MsgResult::Yes, "c.txt", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'P', DATA_ENVIO = NULL, "
                                "USUARIO_ENVIO = NULL WHERE ID_CUSTODIA_CHEQUE = :ID"),
                 {{QStringLiteral("ID"), lote}});
        const QString theirs = dir.filePath(QStringLiteral("b.txt")), mine = dir.filePath(QStringLiteral("c.txt"));
        QFile::remove(theirs);
        QFile::remove(mine);
        suite::TF_RemessaCustodiaCheque w(plugin);
        w.show();
        ASSERT_EQ(w.selectedBatch(), lote);
        w.askFileName = [&](QWidget *, const QString &) { return mine; };
        // The fixture's made-up lines have problems: sent anyway.
        w.runProblems = [](suite::TF_ConfereLoteCustodia &) { return int(QDialog::Accepted); };
        std::vector<QString> texts;
        kui::setMessageBoxResponder([&](const kui::MessageBoxCall &call) {
            texts.push_back(call.text);
            if (texts.size() == 1) {
                const Outcome b = finish(startHost(place->location, remessa(theirs, "2024-01-16 10:00:00")));
                EXPECT_EQ(b.exit, 0) << b.err.toStdString();
                return MsgResult::Yes;
            }
            return texts.size() == 2 ? c.again : call.defaultButton;
        });
        QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
        kui::setMessageBoxResponder({});
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], QStringLiteral("Enviar o lote %1: 2 cheques, R$ 201,00?").arg(lote));
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("O lote %1 já foi enviado em 16/01/2024 às 10:00:00").arg(lote)))
            << texts[1].toStdString();
        EXPECT_TRUE(texts[1].endsWith(QStringLiteral("\nEnviar novamente o lote %1: 2 cheques, R$ 201,00?").arg(lote)))
            << texts[1].toStdString();
        EXPECT_TRUE(QFile::exists(theirs));
        EXPECT_EQ(QFile::exists(mine), c.file != nullptr);
        const QString envio = seen("SELECT TO_CHAR(DATA_ENVIO, 'YYYY-MM-DD HH24:MI:SS') FROM KUVRA_FIN.CUSTODIA_CHEQUE "
                                   "WHERE ID_CUSTODIA_CHEQUE = :ID")
                                  .toString();
        if (c.envio)
            EXPECT_EQ(envio, QString::fromLatin1(c.envio));
        else
            EXPECT_NE(envio, QStringLiteral("2024-01-16 10:00:00"));
    }
}

// Another user's open transaction holds the batch: after the bounded wait the
// command says the record is in use, writes no file and leaves the batch pending.
TEST_F(Conc, HeldBatchIsInUseByAnotherUser)
{
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    std::unique_ptr<kdb::Session> holder;
    sqlite3 *file = nullptr;
    if (onServer()) {
        holder = place->open();
        holder->begin();
        holder->execute(
            QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE SET SITUACAO = SITUACAO WHERE ID_CUSTODIA_CHEQUE = :ID"),
            {{QStringLiteral("ID"), lote}});
    } else {
        // The embedded database holds whole schema files: the batch's alone, so
        // that the host still starts (it writes to another one).
        ASSERT_EQ(sqlite3_open(QFile::encodeName(place->location + QStringLiteral("/KUVRA_FIN.db")).constData(), &file),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const Outcome r = finish(startHost(place->location, remessa(target, "2024-01-15 13:45:09")));
    if (holder)
        holder->rollback();
    if (file) {
        sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(file);
    }
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kuvra::kRegistroEmUso) + QStringLiteral("\nORA-00054")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(seen(kSituacao).toString(), QStringLiteral("P/-"));
}

// A save that waited for a row another user holds reaches the error window as
// a record in use, with the server's text kept as the technical information.
TEST_F(Conc, ErrorWindowSaysTheRecordIsInUse)
{
    auto holder = place->open();
    holder->begin();
    holder->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'BRADESCO S.A.' WHERE CODIGO_BANCO = 237"));
    db->session->setBusyTimeout(300);
    QString raw;
    try {
        db->exec(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'BANCO BRADESCO' WHERE CODIGO_BANCO = 237"));
    } catch (const std::exception &e) {
        raw = QString::fromUtf8(e.what());
    }
    holder->rollback();
    ASSERT_TRUE(raw.startsWith(QStringLiteral("ORA-00054"))) << raw.toStdString();

    kuvra::TF_Erro erro;
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!erro.isVisible())
            return;
        answer.stop();
        shown = erro.Memo1->toPlainText();
        // With CUSTODY_RENDER_DIR set, a picture of the window as the clerk sees it.
        if (const QString to = qEnvironmentVariable("CUSTODY_RENDER_DIR"); !to.isEmpty())
            erro.grab().save(to + QStringLiteral("/F_Erro_em_uso.png"));
        QTest::mouseClick(erro.SpeedButton1, Qt::LeftButton);
    });
    answer.start(20);
    erro.Translate(nullptr, std::runtime_error(raw.toStdString()));
    EXPECT_EQ(shown, QString::fromUtf8(kuvra::kRegistroEmUso));
    EXPECT_EQ(erro.sMensagemTecnica, raw);
}

// A sequence read while another user holds the embedded database fails with
// the wait's own text, not as a sequence that does not exist.
TEST_F(Conc, SequenceOfAHeldDatabaseIsNoMissingSequence)
{
    if (onServer())
        GTEST_SKIP() << "the server's sequences never wait for another user";
    const QString name = QStringLiteral("KUVRA_FIN.SQ_CUSTODIA_RETORNO_ITEM");
    struct Case {
        const char *name;
        std::function<void(const QString &)> read;
    } cases[] = {
        {"ProximoSequencial", [](const QString &n) { kuvra::ProximoSequencial(n); }},
        {"the return reader's", [this](const QString &n) { kuvra::SequenceReader(db->s(), n).next(); }},
    };
    db->session->setBusyTimeout(200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto failure = [&](const QString &n) {
            try {
                c.read(n);
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        auto holder = place->open();
        holder->begin();
        EXPECT_TRUE(failure(name).startsWith(QStringLiteral("ORA-00054"))) << failure(name).toStdString();
        holder->rollback();
        EXPECT_EQ(failure(QStringLiteral("KUVRA_FIN.SQ_NENHUMA")),
                  QStringLiteral("Sequence KUVRA_FIN.SQ_NENHUMA não existe!"));
    }
}

// The server ends the importing session halfway through the file: nothing of
// the import is stored, and the message says the connection was lost.
TEST_F(Conc, ImportWhoseConnectionIsLostStoresNothing)
{
    if (!onServer())
        GTEST_SKIP() << "a connection is lost only on the server";
    const QString file = returnFile();
    suite::RetornoCustodia retorno;
    retorno.openReturns();
    retorno.newHeader(kConta, file, QDateTime(QDate(2024, 4, 2), QTime(9, 0)), QStringLiteral("ANA"));
    ImportWindow window(retorno);
    window.atProgress.fn = [&] { place->dropConnections(); };
    QString said;
    try {
        retorno.process(plugin, &window);
    } catch (const std::exception &e) {
        said = kuvra::comExplicacao(QString::fromUtf8(e.what()));
    }
    EXPECT_TRUE(said.contains(
        QStringLiteral("foi perdida e a importação do arquivo não foi registrada: nenhum item foi gravado")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ORA-0311"))) << said.toStdString();
    EXPECT_EQ(seen(kHeaders).toInt(), 0);
    EXPECT_EQ(seen(kItems).toInt(), 0);
}

// The server ends the sending session while the file is written: the batch
// stays pending and no file is left to be taken for a sent one.
TEST_F(Conc, SendingWhoseConnectionIsLostLeavesNoFile)
{
    if (!onServer())
        GTEST_SKIP() << "a connection is lost only on the server";
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    Sending sending;
    sending.openBatches(QStringLiteral("P"));
    ASSERT_TRUE(sending.locate(lote));
    sending.atProgress.fn = [&] { place->dropConnections(); };
    QString said;
    try {
        sending.send(plugin, target, QDateTime(QDate(2024, 1, 15), QTime(13, 45, 9)), QStringLiteral("ANA"));
    } catch (const std::exception &e) {
        said = kuvra::comExplicacao(QString::fromUtf8(e.what()));
    }
    EXPECT_TRUE(said.startsWith(QString::fromUtf8(kuvra::kConexaoPerdida))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("o arquivo de remessa %1 foi removido").arg(target)))
        << said.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(seen(kSituacao).toString(), QStringLiteral("P/-"));
}

// The connection lost under the remittance window: the user is told once, in
// Portuguese with the server's text, although reading the list again fails too.
TEST_F(Conc, LostConnectionIsToldOnceInTheWindow)
{
    if (!onServer())
        GTEST_SKIP() << "a connection is lost only on the server";
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    ASSERT_EQ(w.selectedBatch(), lote);
    w.askFileName = [&](QWidget *, const QString &) { return dir.filePath(QStringLiteral("remessa.txt")); };
    // The fixture's made-up lines have problems: sent anyway.
    w.runProblems = [](suite::TF_ConfereLoteCustodia &) { return int(QDialog::Accepted); };
    std::vector<QString> texts;
    kui::setMessageBoxResponder([&](const kui::MessageBoxCall &call) {
        texts.push_back(call.text);
        if (texts.size() == 1)
            place->dropConnections();   // while the clerk reads the question
        return MsgResult::Yes;
    });
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    kui::setMessageBoxResponder({});
    ASSERT_EQ(texts.size(), 2u) << texts.back().toStdString();
    EXPECT_TRUE(texts[1].startsWith(QString::fromUtf8(kuvra::kConexaoPerdida) + QStringLiteral("\nORA-031")))
        << texts[1].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("remessa.txt"))));
}

// The server ends a kuvra-host's session while it imports a long file: the
// command says the connection was lost and nothing of the file is stored.
TEST_F(Conc, HostWhoseConnectionIsLostMidImportStoresNothing)
{
    if (!onServer())
        GTEST_SKIP() << "a connection is lost only on the server";
    QByteArray bytes = retornoHeader() + "\r\n";
    db->s().begin();
    for (int i = 0; i < 400; ++i) {
        const QString c = cmc7For(100 + i);
        const qlonglong item = db->addItem(lote, db->addCheck(c, 10, QDate(2024, 1, 5), QDate(2024, 3, 20)));
        bytes += retornoDetail(c, QByteArray::number(item)) + "\r\n";
    }
    db->s().commit();
    bytes += retornoTrailer() + "\r\n";
    const QString file = dir.filePath(QStringLiteral("longo.ret"));
    writeFile(file, bytes);

    QProcess *host = startHost(place->location,
                               {QStringLiteral("retorno"), QStringLiteral("--conta"), QString::number(kConta),
                                QStringLiteral("--arquivo"), file});
    ASSERT_TRUE(host->waitForStarted());
    // Its session once it holds the first items of the file.
    const QString holding =
        QStringLiteral("SELECT a.pid FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid "
                       "WHERE a.application_name = 'kuvra-host (pid %1)' AND l.mode = 'RowExclusiveLock' "
                       "AND l.relation = 'kuvra_fin.custodia_cheque_item'::regclass")
            .arg(host->processId());
    QString pid;
    QElapsedTimer t;
    t.start();
    while (pid.isEmpty() && t.elapsed() < 30000 && host->state() == QProcess::Running) {
        pid = onCluster(holding, place->location.toUtf8());
        if (pid.isEmpty())
            QThread::msleep(10);
    }
    ASSERT_FALSE(pid.isEmpty()) << "the import never held an item";
    onCluster(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    const Outcome r = finish(host);
    EXPECT_EQ(r.exit, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("foi perdida e a importação do arquivo não foi registrada: nenhum item foi gravado")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ORA-0311"))) << r.err.toStdString();
    EXPECT_EQ(seen(kHeaders).toInt(), 0);
    EXPECT_EQ(seen(kItems).toInt(), 0);
}

}   // namespace
