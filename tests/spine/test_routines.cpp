// The data module's connect steps and the shared routines, on a real database.

#include "data/U_Datamodule_Library.h"
#include "data/shared_routines.h"
#include "banks/U_Banco.h"
#include "host/library.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "platform/ui/msgbox.h"

#include <QApplication>
#include <QBuffer>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kuvra;

namespace {

// Used on both sides of the connect tests: main puts it in the environment, and ConnectEvent
// stores it as the role's password in the database. The two must agree for the role to be enabled.
const char *const kRolePassword = "TESTROLEPASSWORD0000000000001";

class Routines : public ::testing::Test {
protected:
    // The shared routines are called without a connection or a data module, so the global has to
    // point to this one first. Attaching skips the connect steps, so no role is enabled, and tests
    // that need a current company call SetEmpresa themselves.
    void SetUp() override
    {
        session = kdbtest::openSession();
        dm = std::make_unique<TDataModule_Library>();
        DataModule_Library = dm.get();
        dm->Database1->attach(session->handle());
        // Company 1 has accented lower case letters for the name test; company 2 is stored without
        // a logo for the logo test.
        session->execute(QStringLiteral(
            "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Comércio ação ltda')"));
        session->execute(
            QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Sem logo')"));
    }
    // Undone in reverse: the global is cleared before its object goes, and the data module goes
    // before the session it is attached to.
    void TearDown() override
    {
        DataModule_Library = nullptr;
        dm.reset();
        session.reset();
    }
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<TDataModule_Library> dm;
};

TEST_F(Routines, NomeDaEmpresa)
{
    // Zero and negative codes stand for all companies, while a positive code without a row gives
    // an empty text and no error.
    EXPECT_EQ(NomeDaEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeDaEmpresa(-1), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeDaEmpresa(99), QString());
    // Only a to z change case: accented letters stay as stored.
    EXPECT_EQ(NomeDaEmpresa(1), QStringLiteral("COMéRCIO AçãO LTDA"));
}

TEST_F(Routines, EmpresaAtualFollowsSetEmpresa)
{
    dm->SetEmpresa(2);
    EXPECT_EQ(EmpresaAtual().toInt(), 2);
    dm->SetEmpresa(1);
    EXPECT_EQ(EmpresaAtual().toInt(), 1);
}

TEST_F(Routines, ProximoSequencialTrimsAndNamesAMissingSequence)
{
    // Blanks around the name are dropped, so both calls draw from one sequence and the second
    // number is one higher. A name used with its blanks would fail instead.
    const double a = ProximoSequencial(QStringLiteral("  KUVRA_FIN.SQ_TIPO_CODBAR "));
    const double b = ProximoSequencial(QStringLiteral("KUVRA_FIN.SQ_TIPO_CODBAR"));
    EXPECT_EQ(b, a + 1);
    try {
        // The blanks are in the argument but not in the expected message, so the name is trimmed
        // before the error text is built.
        ProximoSequencial(QStringLiteral(" KUVRA_FIN.SQ_NAO_EXISTE "));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Sequence KUVRA_FIN.SQ_NAO_EXISTE não existe!");
    }
}

TEST_F(Routines, BuscaValor)
{
    // The arguments are table, wanted column, key column, extra condition and key value. An empty
    // condition adds nothing to the query.
    EXPECT_EQ(BuscaValor(QStringLiteral("KUVRA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                         QStringLiteral("CODIGO_EMPRESA"), QString(), 2)
                  .toString(),
              QStringLiteral("Sem logo"));
    // A key without a row gives a null value rather than an error.
    EXPECT_TRUE(BuscaValor(QStringLiteral("KUVRA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("CODIGO_EMPRESA"), QString(), 42)
                    .isNull());
    // The condition is added in parentheses after AND.
    EXPECT_TRUE(BuscaValor(QStringLiteral("KUVRA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_EMPRESA = 1 OR CODIGO_EMPRESA = 3"),
                           2)
                    .isNull());
    // A key that looks like SQL is only a value.
    EXPECT_TRUE(BuscaValor(QStringLiteral("KUVRA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                           QStringLiteral("CODIGO_EMPRESA"), QString(), QStringLiteral("1 OR 1=1"))
                    .isNull());
}

TEST_F(Routines, LogotipoDaEmpresa)
{
    // A company without a logo gives a null pointer, not an empty image.
    dm->SetEmpresa(2);
    EXPECT_EQ(LogotipoDaEmpresa(), nullptr);

    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bmp;
    // The buffer writes straight into bmp, which then holds a whole encoded BMP file. The size
    // checked below therefore comes from decoding the stored bytes.
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    session->execute(QStringLiteral("UPDATE KUVRA_FIS.EMPRESA SET LOGOTIPO = :l WHERE CODIGO_EMPRESA = 2"),
                     {{QStringLiteral("l"), bmp}});
    // The stored logo changes between calls without a new SetEmpresa, so each call has to read the
    // row again; a result kept from the first call would still be null here.
    auto logo = LogotipoDaEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(8, 4));

    // Content that is no bitmap gives nothing, without a message.
    session->execute(QStringLiteral("UPDATE KUVRA_FIS.EMPRESA SET LOGOTIPO = :l WHERE CODIGO_EMPRESA = 2"),
                     {{QStringLiteral("l"), QByteArray("not a picture")}});
    EXPECT_EQ(LogotipoDaEmpresa(), nullptr);
}

TEST_F(Routines, DataServidorIsTheSessionClock)
{
    const QDateTime s = DataServidor();
    // The two clocks are read one after the other, so a gap of up to two seconds in either
    // direction is accepted.
    EXPECT_LE(std::llabs(s.secsTo(QDateTime::currentDateTime())), 2);
}

TEST_F(Routines, Espacos)
{
    EXPECT_EQ(Espacos(118), QString(118, QLatin1Char(' ')));
    // A count of zero or less gives the empty text.
    EXPECT_EQ(Espacos(0), QString());
    EXPECT_EQ(Espacos(-3), QString());
}

TEST_F(Routines, RegistroAlterado)
{
    kdata::Query q;
    // Keeps the edits in the query, so the table is not changed and cancel can drop them.
    q.cachedUpdates = true;
    // The order puts company 1 first, so the edits below work on its row and the text set back
    // later equals the stored one.
    q.setSql(QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA FROM KUVRA_FIS.EMPRESA ORDER BY 1"));
    // A null pointer and a closed query are both accepted and count as unchanged.
    EXPECT_FALSE(RegistroAlterado(nullptr));
    EXPECT_FALSE(RegistroAlterado(&q));   // closed
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q));   // browsing
    q.edit();
    q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("B"));
    EXPECT_TRUE(RegistroAlterado(&q));
    // The answer comes from comparing values, not from the edit state: the query is still editing
    // here, yet nothing differs.
    q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("Comércio ação ltda"));
    EXPECT_FALSE(RegistroAlterado(&q));   // changed and changed back
    q.fieldByName(QStringLiteral("NOME_FANTASIA")).setAsString(QString());
    EXPECT_FALSE(RegistroAlterado(&q));   // null set to the empty text
    q.cancel();
    // An appended row that holds no values counts as unchanged, although it is not in the table
    // yet.
    q.append();
    EXPECT_FALSE(RegistroAlterado(&q));
    q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).setValue(3);
    EXPECT_TRUE(RegistroAlterado(&q));   // a new row with one value
    q.cancel();
}

TEST_F(Routines, AbreQueryHandsTheQueryOverEvenWhenOpeningFails)
{
    std::unique_ptr<kdata::Query> q;
    // The query has to be stored in q before it is opened; otherwise the failure would leave q
    // null. The same q can then be passed again, and the second call leaves it open on the first
    // company.
    EXPECT_THROW(AbreQuery(q, QStringLiteral("SELECT * FROM KUVRA_FIN.NAO_EXISTE")), std::exception);
    EXPECT_NE(q, nullptr);
    AbreQuery(q, QStringLiteral("SELECT CODIGO_EMPRESA FROM KUVRA_FIS.EMPRESA ORDER BY 1"));
    EXPECT_TRUE(q->active());
    EXPECT_EQ(q->field(0).asInteger(), 1);
}

// The connect steps run only when the library opens its connection itself.
class ConnectEvent : public ::testing::TestWithParam<std::pair<const char *, int>> {};

TEST_P(ConnectEvent, DefaultCompanyBecomesTheSessionCompany)
{
    // The first session creates the database and stores the role's password. It ends with its
    // block, so the data module opens the location on its own.
    const QString at = kdbtest::newLocation();
    {
        auto s = kdbtest::openAt(at);
        s->setRolePassword(QStringLiteral("KUVRA_USER"), QString::fromLatin1(kRolePassword));
    }
    TDataModule_Library dm;
    // EmpresaAtual takes no argument and is called below, so the global has to name this local
    // object. It is cleared again before dm goes out of scope.
    DataModule_Library = &dm;
    QStringList params{QStringLiteral("PATH=") + at};
    // A null pointer leaves the parameter out altogether, which is a different case from a text
    // that is no number.
    if (GetParam().first)
        params << QStringLiteral("DEFAULT COMPANY=") + QString::fromUtf8(GetParam().first);
    dm.Database1->setParams(params);
    // Opening, unlike attach, runs the connect steps: they set the company and enable the role
    // with the password from the environment.
    dm.Database1->open();
    EXPECT_EQ(EmpresaAtual().toInt(), GetParam().second);
    EXPECT_EQ(dm.Database1->session()->enabledRole(), QStringLiteral("KUVRA_USER"));
    dm.Database1->close();
    DataModule_Library = nullptr;
}

// A number is taken as it is, 7 giving 7; a text that is no number and a missing parameter both
// end at company 1.
INSTANTIATE_TEST_SUITE_P(Values, ConnectEvent,
                         ::testing::Values(std::pair<const char *, int>{"7", 7}, std::pair<const char *, int>{"abc", 1},
                                           std::pair<const char *, int>{nullptr, 1}));

TEST(ConnectEventRole, AWrongPasswordFailsWithoutShowingIt)
{
    const QString at = kdbtest::newLocation();
    {
        auto s = kdbtest::openAt(at);
        // The database gets another password than the one main put in the environment, so enabling
        // the role during open has to fail.
        s->setRolePassword(QStringLiteral("KUVRA_USER"), QStringLiteral("THEREALPASSWORD00000000000001"));
    }
    TDataModule_Library dm;
    dm.Database1->setParams({QStringLiteral("PATH=") + at});
    try {
        dm.Database1->open();
        FAIL() << "opened with a wrong role password";
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("ORA-01979"))) << e.what();
        // Neither the password that was tried nor the one stored may appear in the error text.
        EXPECT_FALSE(text.contains(QString::fromLatin1(kRolePassword)));
        EXPECT_FALSE(text.contains(QStringLiteral("THEREALPASSWORD")));
    }
}

TEST(DataModule, AttachingRunsNoConnectSteps)
{
    auto s = kdbtest::openSession();
    TDataModule_Library dm;
    dm.Database1->attach(s->handle());
    // An attached session belongs to the host, so its role is left as it was, here none.
    EXPECT_TRUE(s->enabledRole().isEmpty());
    dm.Database1->detach();
}

// The bank list's global reference never names a window that is gone, also
// when reading the server time fails before the window is shown.
TEST(ExBanco, ServerTimeFailureLeavesNoReferenceBehind)
{
    // The library is linked in and driven directly here: load, hand over the session, use, exit,
    // unload, in the order a host would cause.
    auto s = kdbtest::openSession();
    LibraryLoad();
    DoDBSync(s->handle());
    // Reading the server time needs this table, so dropping it after the hand-over makes that read
    // fail while the connection itself still works.
    ASSERT_EQ(sqlite3_exec(s->raw(), "DROP TABLE temp.DUAL", nullptr, nullptr, nullptr), SQLITE_OK);
    kui::setBatchMode(true);
    for (bool modal : {true, false}) {
        EXPECT_THROW(DoExBanco(modal), std::exception);
        // Checked in both modes: the reference is null again and no window of that name remains,
        // not even a hidden one, since hidden widgets are listed too.
        EXPECT_EQ(F_Banco, nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), QStringLiteral("F_Banco"));
    }
    DoLibExit();
    LibraryUnload();
}

}   // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before any test opens a connection, because the connect steps take the role password
    // from the environment.
    qputenv("KUVRA_ROLE_PASSWORD", kRolePassword);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
