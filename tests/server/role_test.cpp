// The application role init makes on a server: a workstation's login role that
// is a member of it works with the suite's tables and sequences, and cannot read
// or write the layer's own tables nor change the schemas.
#include "platform/db/session.h"
#include "tests/server/pg_raw.h"
#include "tests/support/test_backend.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using servertest::Raw;

TEST(ServerRole, AClerkOfTheApplicationRoleWorksWithTheSuitesTablesOnly)
{
    if (!kdbtest::onServer())
        GTEST_SKIP() << "roles of the server";
    const QString at = kdbtest::newLocation();
    kdbtest::createAt(at,
                      [](kdb::Session &s) { s.setRolePassword(QStringLiteral("R_CAIXA"), QStringLiteral("segredo")); });
    Raw owner(at);
    const QString database = owner.must(QStringLiteral("SELECT current_database()"));
    const QString app = database.left(59) + QStringLiteral("_app");
    ASSERT_EQ(owner.must(QStringLiteral("SELECT rolcanlogin::text FROM pg_roles WHERE rolname = $1"), {app}),
              QStringLiteral("false"));
    // a login role for the workstation, as the README tells the administrator
    const QString clerk = database.left(55) + QStringLiteral("_caixa");
    owner.fails(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(clerk));   // left by an earlier run
    owner.must(QStringLiteral("GRANT \"%1\" TO \"%2\"").arg(app, clerk));
    QString uri = at;
    uri.replace(QRegularExpression(QStringLiteral("([?&])user=[^&]*")), QStringLiteral("\\1user=") + clerk);
    ASSERT_NE(uri, at);

    auto s = kdb::Session::openServer(uri);
    s->execute(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (9, 'NOVE')"));
    s->execute(QStringLiteral("UPDATE KUVRA_FIN.BANCO SET NOME = 'NOVO' WHERE CODIGO_BANCO = 9"));
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO")).toString(), QStringLiteral("NOVO"));
    const qlonglong first =
        s->scalar(QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL")).toLongLong();
    EXPECT_EQ(s->scalar(QStringLiteral("SELECT KUVRA_FIN.SQ_CUSTODIA_CHEQUE_RETORNO.NEXTVAL FROM DUAL")).toLongLong(),
              first + 1);
    EXPECT_EQ(s->execute(QStringLiteral("DELETE FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 9")), 1);
    // SET ROLE is checked by the server without handing out the hash
    s->enableRole(QStringLiteral("r_caixa"), QStringLiteral("segredo"));
    EXPECT_EQ(s->enabledRole(), QStringLiteral("R_CAIXA"));
    for (const auto &[role, password, code] : {std::tuple{"R_CAIXA", "errada", 1979}, std::tuple{"R_CAIXA", "", 1979},
                                               std::tuple{"R_OUTRO", "segredo", 1919}}) {
        try {
            s->enableRole(QLatin1String(role), QLatin1String(password));
            ADD_FAILURE() << role << " " << password;
        } catch (const kdb::DbError &e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
    }

    // the layer's own tables and the schemas, underneath the session
    Raw raw(uri);
    const char *const refused[] = {
        "SELECT * FROM kuvra.kdb_role",
        "UPDATE kuvra.kdb_role SET password_hash = 'x'",
        "INSERT INTO kuvra.kdb_role (role_name) VALUES ('R_NOVO')",
        "INSERT INTO kuvra_fin.kdb_schema_version VALUES (99, localtimestamp(0))",
        "DELETE FROM kuvra_fis.kdb_schema_version",
        "CREATE TABLE kuvra_fin.outra (a int)",
        "ALTER TABLE kuvra_fin.banco ADD COLUMN x int",
        "DROP TABLE kuvra_fin.banco",
        "CREATE SEQUENCE kuvra_fin.sq_outra",
    };
    for (const char *sql : refused)
        EXPECT_TRUE(raw.fails(QLatin1String(sql)).startsWith(QLatin1String("42501")))
            << sql << ": " << raw.fails(QLatin1String(sql)).toStdString();
    EXPECT_EQ(raw.must(QStringLiteral("SELECT count(*) FROM kuvra_fin.kdb_schema_version")).toInt() > 0, true);
}

}   // namespace
