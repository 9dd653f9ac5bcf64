/*
 * Checks the reading of Brazilian payment codes, both bank slips and collection slips, each as a
 * 44-digit barcode or as the longer typeable line. Small builders assemble barcodes with a correct
 * general check digit, so a test can spoil one thing at a time and expect exactly one error. Most
 * tests convert a barcode to its line and pass both forms to AnalisaCodigoBoleto with a fixed
 * reference date, because a due-date factor means different days at different times. Check digits,
 * factor dates and field cutting are also tested directly.
 */
#include "routines/CodigoBoleto.h"

#include <gtest/gtest.h>

using namespace kuvra;

namespace {

// A bank-slip barcode with its general check digit computed: bank, currency,
// factor, amount in cents and a 25-digit free field.
QString barrasBoleto(const QString &banco, int fator, qint64 centavos, const QString &livre, char moeda = '9')
{
    // The pieces make 3 + 1 + 4 + 10 + 25 = 43 digits. Factor and amount are padded with zeros, so
    // factor 500 becomes 0500 and 5000 cents become 0000005000; a wider number would shift
    // everything after it.
    const QString semDv = banco + QLatin1Char(moeda) + QStringLiteral("%1").arg(fator, 4, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(centavos, 10, 10, QLatin1Char('0')) + livre;
    // The general digit is computed over the other 43 and becomes the fifth digit of the 44.
    return semDv.left(4) + QString::number(Modulo11Boleto(semDv)) + semDv.mid(4);
}

// A collection-slip barcode with its general digit computed by the module the
// third digit names.
QString barrasArrecadacao(QChar identificador, qint64 centavos, const QString &resto29,
                          QChar segmento = QLatin1Char('3'))
{
    // 1 + 1 + 1 + 11 + 29 = 43 digits, so resto29 must have exactly 29.
    const QString semDv = QStringLiteral("8") + segmento + identificador
        + QStringLiteral("%1").arg(centavos, 11, 10, QLatin1Char('0')) + resto29;
    const QString sem = semDv;   // 43 digits
    const int dv = (identificador == QLatin1Char('6') || identificador == QLatin1Char('7')) ? Modulo10(sem)
                                                                                            : Modulo11Arrecadacao(sem);
    // In a collection slip the general digit is the fourth, not the fifth as in a bank slip.
    return sem.left(3) + QString::number(dv) + sem.mid(3);
}

// Raises the digit at zero-based position i by one, with 9 turning into 0, so the result always
// differs from the original. The string is taken by value and the caller's code stays intact.
QString trocaDigito(QString s, int i)
{
    s[i] = QChar('0' + (s.at(i).unicode() - '0' + 1) % 10);
    return s;
}

// Fixed in place of the system date, so the expected due dates do not change with the day the
// tests run.
const QDate kHoje(2026, 12, 15);

}   // namespace

TEST(CodigoBoleto, ExemploPublicadoDaFebraban)
{
    // the standard's worked example: field digits 5, 9, 4 and general digit 3
    EXPECT_EQ(Modulo10(QStringLiteral("001905009")), 5);
    EXPECT_EQ(Modulo10(QStringLiteral("4014481606")), 9);
    EXPECT_EQ(Modulo10(QStringLiteral("0680935031")), 4);
    // The reference date matters: near January 2008 factor 3737 is 31/12/2007, while counted from
    // the 2025 restart it would be 21/08/2032.
    const auto a = AnalisaCodigoBoleto(QStringLiteral("00190.50095 40144.816069 06809.350314 3 37370000000100"),
                                       QDate(2008, 1, 10));
    EXPECT_TRUE(a.valido()) << a.erros.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(a.especie, EspecieCodigo::BoletoLinha);
    EXPECT_EQ(a.codigoBarras, QStringLiteral("00193373700000001000500940144816060680935031"));
    EXPECT_EQ(a.banco, QStringLiteral("001"));
    EXPECT_EQ(a.vencimento, QDate(2007, 12, 31));
    EXPECT_EQ(a.valorCentavos, 100);
}

TEST(CodigoBoleto, BarrasELinhaIdaEVolta)
{
    // 20/12/2026 is 666 days after the restart on 22/02/2025, which gives factor 1666.
    const QString b = barrasBoleto(QStringLiteral("237"), FatorDoVencimento(QDate(2026, 12, 20)), 123478,
                                   QStringLiteral("1234567890123456789012345"));
    const QString l = BoletoBarrasParaLinha(b);
    // The line holds the 44 digits of the barcode plus one check digit for each of its first three
    // fields.
    ASSERT_EQ(l.size(), 47);
    EXPECT_EQ(BoletoLinhaParaBarras(l), b);
    for (const QString &codigo : {b, l}) {
        const auto a = AnalisaCodigoBoleto(codigo, kHoje);
        EXPECT_TRUE(a.valido()) << a.erros.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(a.codigoBarras, b);
        EXPECT_EQ(a.linhaDigitavel, l);
        EXPECT_EQ(a.banco, QStringLiteral("237"));
        EXPECT_EQ(a.vencimento, QDate(2026, 12, 20));
        EXPECT_EQ(a.valorCentavos, 123478);
    }
}

TEST(CodigoBoleto, CadaDigitoErradoEDito)
{
    // Factor 1500 is 07/07/2026, inside the payment window, so no date error joins the one under
    // test.
    const QString b = barrasBoleto(QStringLiteral("341"), 1500, 5000, QStringLiteral("9876543210987654321098765"));
    const QString l = BoletoBarrasParaLinha(b);
    struct Caso {
        QString codigo;
        const char *esperado;
    } casos[] = {
        {trocaDigito(b, 4), "geral do código de barras"},
        {trocaDigito(l, 9), "do campo 1"},
        {trocaDigito(l, 20), "do campo 2"},
        {trocaDigito(l, 31), "do campo 3"},
        {trocaDigito(l, 32), "geral (campo 4)"},
    };
    for (const auto &c : casos) {
        const auto a = AnalisaCodigoBoleto(c.codigo, kHoje);
        ASSERT_EQ(a.erros.size(), 1) << c.esperado;
        EXPECT_TRUE(a.erros.first().contains(QString::fromUtf8(c.esperado))) << a.erros.first().toStdString();
    }
}

TEST(CodigoBoleto, EntradaRuimTemMensagemClara)
{
    struct Caso {
        const char *texto;
        const char *trecho;
    } casos[] = {
        {"", "Informe"},
        {"0019x0500", "não são dígitos: \"x\""},
        {"12345", "5 dígito(s)"},
        {"123456789012345678901234567890123456789012345678", "começa por 8"},
        {"85500000001234567890123456789012345678901234", "terceiro dígito é 5"},
    };
    for (const auto &c : casos) {
        const auto a = AnalisaCodigoBoleto(QString::fromUtf8(c.texto), kHoje);
        EXPECT_FALSE(a.valido());
        ASSERT_FALSE(a.erros.isEmpty());
        EXPECT_TRUE(a.erros.first().contains(QString::fromUtf8(c.trecho))) << a.erros.first().toStdString();
    }
}

TEST(CodigoBoleto, FatorDeVencimentoReiniciadoEm2025)
{
    struct Caso {
        int fator;
        QDate referencia, vencimento;
    } casos[] = {
        {1000, QDate(2000, 7, 1), QDate(2000, 7, 3)},   {9999, QDate(2025, 2, 1), QDate(2025, 2, 21)},
        {1000, QDate(2025, 3, 1), QDate(2025, 2, 22)},  {1002, QDate(2025, 3, 1), QDate(2025, 2, 24)},
        {3737, QDate(2008, 1, 1), QDate(2007, 12, 31)},
    };
    for (const auto &c : casos)
        EXPECT_EQ(VencimentoDoFator(c.fator, c.referencia), c.vencimento) << c.fator;
    // Values below 1000 belong to no date and give an invalid QDate.
    EXPECT_FALSE(VencimentoDoFator(0, kHoje).isValid());
    EXPECT_FALSE(VencimentoDoFator(500, kHoje).isValid());
    EXPECT_EQ(FatorDoVencimento(QDate(2025, 2, 21)), 9999);
    EXPECT_EQ(FatorDoVencimento(QDate(2025, 2, 22)), 1000);
}

TEST(CodigoBoleto, ArrecadacaoPorModulo10E11)
{
    // One identifier for each check digit rule: 6 uses modulo 10 and 8 uses modulo 11.
    for (QChar id : {QLatin1Char('6'), QLatin1Char('8')}) {
        const QString b = barrasArrecadacao(id, 15790, QStringLiteral("00010987654321012345678901234"));
        ASSERT_EQ(b.size(), 44);
        const QString l = ArrecadacaoBarrasParaLinha(b);
        // Four blocks of 11 digits, each followed by its own check digit: 44 + 4 = 48.
        ASSERT_EQ(l.size(), 48);
        EXPECT_EQ(ArrecadacaoLinhaParaBarras(l), b);
        for (const QString &codigo : {b, l}) {
            const auto a = AnalisaCodigoBoleto(codigo, kHoje);
            EXPECT_TRUE(a.valido()) << a.erros.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(a.arrecadacao());
            EXPECT_EQ(a.moduloArrecadacao, id == QLatin1Char('6') ? 10 : 11);
            EXPECT_EQ(a.valorCentavos, 15790);
            EXPECT_EQ(a.segmento, QStringLiteral("Energia elétrica e gás"));
        }
        // Index 23 is the check digit that closes the second block of 12. It does not go into the
        // barcode, so only the field error appears.
        const auto ruimCampo = AnalisaCodigoBoleto(trocaDigito(l, 23), kHoje);
        ASSERT_EQ(ruimCampo.erros.size(), 1);
        EXPECT_TRUE(ruimCampo.erros.first().contains(QStringLiteral("do campo 2")));
        const auto ruimGeral = AnalisaCodigoBoleto(trocaDigito(b, 3), kHoje);
        ASSERT_EQ(ruimGeral.erros.size(), 1);
        EXPECT_TRUE(ruimGeral.erros.first().contains(QStringLiteral("geral")));
    }
}

TEST(CodigoBoleto, CorteDeCampoEForaDoCodigo)
{
    const auto a =
        AnalisaCodigoBoleto(QStringLiteral("00193373700000001000500940144816060680935031"), QDate(2008, 1, 1));
    ASSERT_TRUE(a.valido());
    // Type 0 cuts from the barcode and type 1 from the typeable line, with positions counted from
    // 1. A cut that runs past the end gives an empty value and not a shortened one: position 44
    // with size 2 needs a 45th digit. Position 0 and size 0 count as outside too.
    struct Caso {
        int tipo, posicao, tamanho;
        const char *valor;
        bool fora;
    } casos[] = {
        {0, 1, 3, "001", false},   // bank in the barcode
        {0, 10, 10, "0000000100", false},   // amount
        {0, 20, 25, "0500940144816060680935031", false},
        {1, 34, 4, "3737", false},   // factor in the typeable line
        {0, 44, 1, "1", false},
        {0, 44, 2, "", true},
        {1, 48, 1, "", true},
        {0, 0, 3, "", true},
        {0, 5, 0, "", true},
    };
    for (const auto &c : casos) {
        const auto corte = CortaCampo(a, c.tipo, c.posicao, c.tamanho);
        EXPECT_EQ(corte.valor.toStdString(), c.valor) << c.posicao;
        EXPECT_EQ(corte.foraDoCodigo, c.fora) << c.posicao;
    }
}

TEST(CodigoBoleto, JanelaDePagamentoERegrasDaFebraban)
{
    // read on 15/12/2026: a factor is the date from 28/09/2018 to 05/01/2042
    const QString livre = QStringLiteral("1234567890123456789012345");
    const QString resto = QStringLiteral("00010987654321012345678901234");
    // The window spans 8501 days, from 3000 before the reading to 5500 after, while factors repeat
    // every 9000. At most one date can therefore fit, and the 499 factors from 7162 to 7660 have
    // none. Factor 6679 could be 20/01/2016 or 10/09/2040, and only the second lies inside.
    struct Caso {
        QString codigo;
        QDate vencimento;
        const char *erro;   // empty: valid
    } casos[] = {
        {barrasBoleto(QStringLiteral("237"), 6679, 100, livre), QDate(2040, 9, 10), ""},
        {barrasBoleto(QStringLiteral("237"), 6160, 100, livre), QDate(2039, 4, 10), ""},
        {barrasBoleto(QStringLiteral("237"), 7161, 100, livre), QDate(2042, 1, 5), ""},
        {barrasBoleto(QStringLiteral("237"), 7661, 100, livre), QDate(2018, 9, 28), ""},
        {barrasBoleto(QStringLiteral("237"), 9999, 100, livre), QDate(2025, 2, 21), ""},
        {barrasBoleto(QStringLiteral("237"), 0, 100, livre), QDate(), ""},
        {barrasBoleto(QStringLiteral("237"), 7162, 100, livre), QDate(),
         "Fator de vencimento 7162 fora da janela de pagamento: nenhuma data de 28/09/2018 a 05/01/2042"},
        {barrasBoleto(QStringLiteral("237"), 7660, 100, livre), QDate(), "7660 fora da janela de pagamento"},
        {barrasBoleto(QStringLiteral("237"), 500, 100, livre), QDate(), "Fator de vencimento 0500 não existe"},
        {barrasBoleto(QStringLiteral("237"), 999, 100, livre), QDate(), "0999 não existe"},
        {barrasBoleto(QStringLiteral("237"), 6679, 100, livre, '1'), QDate(2040, 9, 10), "Código da moeda 1 inválido"},
        {barrasArrecadacao(QLatin1Char('6'), 100, resto, QLatin1Char('8')), QDate(), "Segmento 8 não é definido"},
        {barrasArrecadacao(QLatin1Char('8'), 100, resto, QLatin1Char('0')), QDate(), "Segmento 0 não é definido"},
        {barrasArrecadacao(QLatin1Char('8'), 100, resto, QLatin1Char('9')), QDate(), ""},
    };
    for (const auto &c : casos) {
        // Each case runs as barcode and as line, and must give the same date and error in both.
        // The first digit picks the converter, 8 being the mark of a collection slip.
        for (const QString &codigo : {c.codigo,
                                      c.codigo.startsWith(QLatin1Char('8')) ? ArrecadacaoBarrasParaLinha(c.codigo)
                                                                            : BoletoBarrasParaLinha(c.codigo)}) {
            const auto a = AnalisaCodigoBoleto(codigo, kHoje);
            EXPECT_EQ(a.vencimento, c.vencimento) << codigo.toStdString();
            if (!*c.erro) {
                EXPECT_TRUE(a.valido()) << codigo.toStdString() << ": "
                                        << a.erros.join(QLatin1Char('\n')).toStdString();
                continue;
            }
            // The builders give even a bad code a correct general digit, so the rule under test is
            // the only one broken.
            ASSERT_EQ(a.erros.size(), 1) << codigo.toStdString() << ": "
                                         << a.erros.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(a.erros.first().contains(QString::fromUtf8(c.erro))) << a.erros.first().toStdString();
        }
    }
    // an unknown value identifier: no amount is read
    const auto a = AnalisaCodigoBoleto(QStringLiteral("82500000001234567890123456789012345678901234"), kHoje);
    EXPECT_FALSE(a.valido());
    EXPECT_FALSE(a.valorLido);
}
