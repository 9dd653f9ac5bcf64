// Queries the server runs itself, on both backends: a list read a part at a time
// goes on whatever the session does between two parts, and a bound value means
// what it means on the embedded database.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Native : public ::testing::Test {
protected:
    void SetUp() override
    {
        s = kdbtest::openSession();
        s->begin();
        for (int i = 1; i <= kClientes; ++i)
            s->execute(QStringLiteral(
                           "INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA) VALUES (:C, :N, 'F')"),
                       {{QStringLiteral("C"), i},
                        {QStringLiteral("N"), QStringLiteral("CLIENTE %1").arg(i, 4, 10, QChar(u'0'))}});
        s->commit();
    }
    // More rows than the server's first page, so the rest is read later.
    static constexpr int kClientes = 300;
    std::unique_ptr<kdb::Session> s;
};

// Between two parts of the list the session writes, fails, and undoes work (which
// ends the server's transaction the list was read in); the list goes on to its end.
TEST_F(Native, AListReadInPartsGoesOnWhateverTheSessionDoesMeanwhile)
{
    const std::pair<const char *, std::function<void(kdb::Session &)>> meanwhile[] = {
        {"a write of its own",
         [](kdb::Session &x) {
             x.execute(QStringLiteral("INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (1, 'B')"));
         }},
        {"a write that fails",
         [](kdb::Session &x) {
             EXPECT_THROW(x.execute(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA) "
                                                   "VALUES (1, 'DE NOVO', 'F')")),
                          kdb::DbError);
         }},
        {"a transaction undone",
         [](kdb::Session &x) {
             x.begin();
             x.execute(QStringLiteral("DELETE FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 8"));
             x.rollback();
         }},
        {"another query read to its end",
         [](kdb::Session &x) {
             EXPECT_EQ(x.scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CLIENTE")).toInt(), kClientes);
         }},
    };
    for (const auto &[what, act] : meanwhile) {
        SCOPED_TRACE(what);
        auto st = s->prepare(QStringLiteral("SELECT CODIGO_CLIENTE, NOME FROM KUVRA_FIN.CLIENTE ORDER BY NOME DESC"));
        QStringList names;
        for (int i = 0; i < 10 && st->step(); ++i)
            names << st->value(1).toString();
        EXPECT_EQ(st->ranOnServer(), kdbtest::onServer());
        act(*s);
        while (st->step())
            names << st->value(1).toString();
        ASSERT_EQ(names.size(), kClientes);
        for (int i = 0; i < kClientes; ++i)
            EXPECT_EQ(names[i], QStringLiteral("CLIENTE %1").arg(kClientes - i, 4, 10, QChar(u'0'))) << i;
    }
}

// A value bound where the server would take it otherwise than the embedded database
// (a text that is no number against a number column) keeps the dialect's meaning.
TEST_F(Native, ABoundValueMeansWhatItMeansOnTheEmbeddedDatabase)
{
    const struct {
        QVariant value;
        int count;
    } cases[] = {
        {qlonglong(5), 1},          {QStringLiteral("5"), 1}, {5.0, 1},
        {QStringLiteral("abc"), 0}, {QStringLiteral(""), 0},  {QVariant(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        auto st = s->prepare(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = :C"));
        st->bind(QStringLiteral("C"), c.value);
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->value(0).toInt(), c.count);
        EXPECT_EQ(st->value(0).typeId(), QMetaType::LongLong);
    }
    auto st = s->prepare(QStringLiteral("SELECT NOME FROM KUVRA_FIN.CLIENTE WHERE UPPER(NOME) LIKE :P ORDER BY NOME"));
    st->bind(QStringLiteral("P"), QStringLiteral("CLIENTE 029%"));
    QStringList names;
    while (st->step())
        names << st->value(0).toString();
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(names.value(0), QStringLiteral("CLIENTE 0290"));
}

}   // namespace
