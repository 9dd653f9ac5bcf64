/*
 * Runs the host program as a child process and checks what its boleto and extrato commands give
 * back: exit code, standard output and error text. One demo database is created before the first
 * test and shared by the rest, so a test that changed its data would affect later ones. Tests pass
 * their arguments through roda, which adds the database and the environment and returns a Saida.
 * In these tests 0 means a full result, 1 input that was understood but found wrong, and 2
 * arguments that could not be used.
 */
#include "tests/support/test_backend.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Saida {
    int codigo;
    QString out, err;
};

// The members are static because gtest builds a new fixture object for each test, while the
// directory and the database have to last for the whole suite.
class ComandosDoBanco : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Has to exist before the first roda call, which builds the password file's path from it.
        dir_ = new QTemporaryDir;
        db_ = kdbtest::newLocation();
        ASSERT_EQ(roda({QStringLiteral("init"), QStringLiteral("--demo")}).codigo, 0);
    }
    static void TearDownTestSuite() { delete dir_; }

    static Saida roda(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // init and the later commands get the same path, so they agree on one password file inside
        // the suite's own directory.
        env.insert(QStringLiteral("KUVRA_ROLE_PASSWORD_FILE"), dir_->filePath(QStringLiteral("role-password")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // The database option goes before the command name, so callers pass just the command and
        // its own arguments.
        p.start(QStringLiteral(KUVRA_HOST_PATH), QStringList{QStringLiteral("--db"), db_} + args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    static QTemporaryDir *dir_;
    static QString db_;
};
QTemporaryDir *ComandosDoBanco::dir_ = nullptr;
QString ComandosDoBanco::db_;

}   // namespace

TEST_F(ComandosDoBanco, BoletoValidoCortaOsCamposDoTipo)
{
    // the standard's worked example, typed with dots and blanks; demo type 1 (Banco do Brasil)
    const Saida s = roda({QStringLiteral("boleto"), QStringLiteral("--codigo"),
                          QStringLiteral("00190.50095 40144.816069 06809.350314 3 37370000000100"),
                          QStringLiteral("--tipo"), QStringLiteral("1")});
    EXPECT_EQ(s.codigo, 0) << s.err.toStdString();
    // The barcode is rebuilt from the typed line: 0019, general digit 3, factor 3737, amount
    // 0000000100, then 05009 + 4014481606 + 0680935031. The digits 5, 9 and 4 that close the first
    // three typed groups are dropped.
    EXPECT_TRUE(s.out.contains(QStringLiteral("Código de barras\t00193373700000001000500940144816060680935031\n")));
    EXPECT_TRUE(s.out.contains(QStringLiteral("Valor\t1,00\n")));
    EXPECT_TRUE(s.out.contains(QStringLiteral("\tCódigo Barra\t10\t10\t0000000100\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("\tLinha Digitável\t34\t4\t3737\n")));
}

TEST_F(ComandosDoBanco, BoletoRuimDizOQueEstaErrado)
{
    // The first row is the valid line with its general digit changed from 3 to 4. Type 0 is a
    // number, so it is looked up and ends with 1, while "um" ends with 2. Two rows pass the code
    // "1", which is far too short, to show that an unusable type or date is still reported with 2.
    const struct {
        QStringList args;
        int codigo;
        const char *mensagem;
    } casos[] = {
        {{QStringLiteral("--codigo"), QStringLiteral("00190500954014481606906809350314437370000000100")},
         1,
         "Dígito verificador geral (campo 4) inválido: informado 4, calculado 3"},
        {{QStringLiteral("--codigo"), QStringLiteral("0019A")}, 1, "não são dígitos: \"A\""},
        {{QStringLiteral("--codigo"), QStringLiteral("00193373700000001000500940144816060680935031"),
          QStringLiteral("--tipo"), QStringLiteral("999")},
         1,
         "Tipo de código de barras 999 não encontrado."},
        {{QStringLiteral("--codigo"), QStringLiteral("1"), QStringLiteral("--tipo"), QStringLiteral("um")},
         2,
         "Tipo de código de barras inválido: um"},
        {{QStringLiteral("--tipo"), QStringLiteral("1")}, 2, "Uso: boleto"},
        {{QStringLiteral("--codigo"), QStringLiteral("00193373700000001000500940144816060680935031"),
          QStringLiteral("--tipo"), QStringLiteral("0")},
         1,
         "Tipo de código de barras 0 não encontrado."},
        // an unknown type does not hide what is wrong with the code
        {{QStringLiteral("--codigo"), QStringLiteral("00190500954014481606906809350314437370000000100"),
          QStringLiteral("--tipo"), QStringLiteral("999")},
         1,
         "Dígito verificador geral (campo 4) inválido"},
        {{QStringLiteral("--codigo"), QStringLiteral("1"), QStringLiteral("--referencia"),
          QStringLiteral("31/02/2026")},
         2,
         "Data de referência inválida: 31/02/2026"},
    };
    for (const auto &c : casos) {
        const Saida s = roda(QStringList{QStringLiteral("boleto")} + c.args);
        EXPECT_EQ(s.codigo, c.codigo) << c.mensagem;
        EXPECT_TRUE(s.err.contains(QString::fromUtf8(c.mensagem))) << s.err.toStdString();
    }
}

TEST_F(ComandosDoBanco, BoletoDizOQueOCodigoDiz)
{
    // The first three rows share factor 6679. Counted in days from 07/10/1997 it gives 20/01/2016;
    // factors run from 1000 to 9999 and start again, so it also means a day 9000 days later,
    // 10/09/2040. The reference day decides. On 01/01/2025 neither is accepted: the due date is
    // left out and the code is 1, but the amount is still printed.
    const struct {
        QStringList args;
        int codigo;
        QStringList tem, naoTem;
    } casos[] = {
        // the factor is read in the payment window of the reference day
        {{QStringLiteral("--codigo"), QStringLiteral("23797667900000123451234567890123456789012345"),
          QStringLiteral("--referencia"), QStringLiteral("15/12/2026")},
         0,
         {QStringLiteral("Vencimento\t10/09/2040\n")},
         {}},
        {{QStringLiteral("--codigo"), QStringLiteral("23797667900000123451234567890123456789012345"),
          QStringLiteral("--referencia"), QStringLiteral("15/12/2016")},
         0,
         {QStringLiteral("Vencimento\t20/01/2016\n")},
         {}},
        {{QStringLiteral("--codigo"), QStringLiteral("23797667900000123451234567890123456789012345"),
          QStringLiteral("--referencia"), QStringLiteral("01/01/2025")},
         1,
         {QStringLiteral("Valor\t123,45\n")},
         {QStringLiteral("Vencimento")}},
        // an unknown value identifier: no amount, no empty segment
        {{QStringLiteral("--codigo"), QStringLiteral("82500000001234567890123456789012345678901234")},
         1,
         {QStringLiteral("Espécie\tArrecadação")},
         {QStringLiteral("Valor"), QStringLiteral("Segmento")}},
    };
    for (const auto &c : casos) {
        const Saida s = roda(QStringList{QStringLiteral("boleto")} + c.args);
        EXPECT_EQ(s.codigo, c.codigo) << s.err.toStdString();
        for (const QString &t : c.tem)
            EXPECT_TRUE(s.out.contains(t)) << s.out.toStdString();
        for (const QString &t : c.naoTem)
            EXPECT_FALSE(s.out.contains(t)) << s.out.toStdString();
    }
}

TEST_F(ComandosDoBanco, ExtratoDeExemploContraOsMapeamentosDoBradesco)
{
    const Saida s =
        roda({QStringLiteral("extrato"), QStringLiteral("--banco"), QStringLiteral("237"), QStringLiteral("--arquivo"),
              QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx")});
    ASSERT_EQ(s.codigo, 0) << s.err.toStdString();
    const QStringList linhas = s.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 13);   // header, 11 entries, counts
    EXPECT_EQ(
        linhas[2],
        QStringLiteral("1234 / 0012345-6\t01/12/2026\t1.800,00\tC\tPIX RECEBIDO MARIA DA SILVA\tConciliada\t4\t104"));
    EXPECT_EQ(linhas[3],
              QStringLiteral("1234 / 0012345-6\t02/12/2026\t-350,00\tD\tPIX ENVIADO JOSÉ PEREIRA\tConciliada\t4\t205"));
    // A mapping was found, so 6 is shown, but it has no code for this side and the last column
    // stays empty. For the unmapped entry below both columns are empty.
    EXPECT_EQ(
        linhas[5],
        QStringLiteral("1234 / 0012345-6\t03/12/2026\t42,90\tC\tTARIFA BANCARIA ESTORNO\tSem código do lado\t6\t"));
    EXPECT_EQ(linhas[7], QStringLiteral("1234 / 0012345-6\t05/12/2026\t-500,00\tD\tSAQUE 24H ATM\tSem mapeamento\t\t"));
    // The four states add up to the entries read: 8 + 2 + 0 + 1 = 11. Unmapped entries do not turn
    // the exit code into 1.
    EXPECT_EQ(
        linhas.last(),
        QStringLiteral("11 de 11 lançamentos lidos\tConciliadas: 8\tSem mapeamento: 2\tAmbíguas: 0\tSem código: 1"));
    EXPECT_FALSE(s.err.contains(QStringLiteral("Aviso"))) << s.err.toStdString();
    EXPECT_FALSE(s.err.contains(QStringLiteral("não lido"))) << s.err.toStdString();
}

TEST_F(ComandosDoBanco, ExtratoComLancamentoIlegivelTerminaCom1)
{
    // a file of another bank, one entry with an impossible date
    QFile amostra(QStringLiteral(KUVRA_SAMPLES_DIR "/extrato_bradesco_dez2026.ofx"));
    ASSERT_TRUE(amostra.open(QIODevice::ReadOnly));
    QByteArray bytes = amostra.readAll();
    bytes.replace("<BANKID>0237", "<BANKID>0341").replace("<DTPOSTED>20261202\r\n", "<DTPOSTED>20261232\r\n");
    QTemporaryDir tmp;
    QFile f(tmp.filePath(QStringLiteral("itau.ofx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const Saida s = roda({QStringLiteral("extrato"), QStringLiteral("--banco"), QStringLiteral("237"),
                          QStringLiteral("--arquivo"), f.fileName()});
    EXPECT_EQ(s.codigo, 1);
    // One bad entry does not stop the others: 11 - 1 = 10 are still read. The line break and the
    // tab tie the match to the start of the counts line.
    EXPECT_TRUE(s.out.contains(QStringLiteral("\n10 de 11 lançamentos lidos\t"))) << s.out.toStdString();
    EXPECT_TRUE(
        s.err.contains(QStringLiteral("Aviso: O extrato é do banco 0341, não do banco 237 que está sendo testado.")))
        << s.err.toStdString();
    EXPECT_TRUE(s.err.contains(QStringLiteral(
        "Lançamento da linha 56 (FITID 2026120003) não lido: data de lançamento \"20261232\" inválida.")))
        << s.err.toStdString();
}

TEST_F(ComandosDoBanco, ExtratoRuimTemMensagemClara)
{
    QTemporaryDir tmp;
    const QString texto = tmp.filePath(QStringLiteral("extrato.csv"));
    {
        QFile f(texto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Data;Valor\n");
    }
    // The first row has both an unknown bank and a file that is not OFX, and expects the bank to
    // be reported. x.ofx is not created, so its row tests a missing file.
    const struct {
        QStringList args;
        int codigo;
        const char *mensagem;
    } casos[] = {
        {{QStringLiteral("--banco"), QStringLiteral("998"), QStringLiteral("--arquivo"), texto},
         1,
         "Banco 998 não encontrado."},
        {{QStringLiteral("--banco"), QStringLiteral("237"), QStringLiteral("--arquivo"), texto},
         1,
         "não é um extrato OFX"},
        {{QStringLiteral("--banco"), QStringLiteral("237"), QStringLiteral("--arquivo"),
          tmp.filePath(QStringLiteral("x.ofx"))},
         1,
         "não encontrado"},
        {{QStringLiteral("--banco"), QStringLiteral("bradesco"), QStringLiteral("--arquivo"), texto},
         2,
         "Uso: extrato"},
    };
    for (const auto &c : casos) {
        const Saida s = roda(QStringList{QStringLiteral("extrato")} + c.args);
        EXPECT_EQ(s.codigo, c.codigo) << c.mensagem;
        EXPECT_TRUE(s.err.contains(QString::fromUtf8(c.mensagem))) << s.err.toStdString();
        // These failures print nothing here, unlike a statement with one unreadable entry, which
        // also ends with 1 but still gives its counts.
        EXPECT_TRUE(s.out.isEmpty()) << s.out.toStdString();
    }
}
