/*
 * Checks how an amount given in centavos is spelled out in Portuguese words. A table of amounts
 * and wordings feeds one parameterized test, so each row runs and fails as a test of its own,
 * while a separate test covers amounts outside the accepted range. The rows are grouped by the
 * grammar rule they exercise, so covering another rule takes new rows and no new test code.
 */
#include "routines/ValorPorExtenso.h"

#include <gtest/gtest.h>

#include <stdexcept>

using kuvra::ValorPorExtenso;

struct CasoExtenso {
    // A whole number of centavos: in 123478 the last two digits are the 78 centavos and the rest
    // the 1234 reais.
    qint64 centavos;
    // The complete wording, compared byte for byte as UTF-8, so accents, blanks and each "e"
    // count.
    const char *texto;
};

class Extenso : public ::testing::TestWithParam<CasoExtenso> {};

TEST_P(Extenso, EscreveOValor) { EXPECT_EQ(ValorPorExtenso(GetParam().centavos).toStdString(), GetParam().texto); }

INSTANTIATE_TEST_SUITE_P(
    Tabela, Extenso,
    ::testing::Values(
        // centavos only
        CasoExtenso{1, "um centavo"}, CasoExtenso{10, "dez centavos"}, CasoExtenso{99, "noventa e nove centavos"},
        // units and teens
        CasoExtenso{100, "um real"}, CasoExtenso{101, "um real e um centavo"}, CasoExtenso{200, "dois reais"},
        CasoExtenso{1400, "quatorze reais"}, CasoExtenso{1950, "dezenove reais e cinquenta centavos"},
        CasoExtenso{2100, "vinte e um reais"},
        // hundreds: "cem" alone, "cento" before more
        CasoExtenso{10000, "cem reais"}, CasoExtenso{10100, "cento e um reais"},
        CasoExtenso{19999, "cento e noventa e nove reais e noventa e nove centavos"},
        CasoExtenso{50000, "quinhentos reais"}, CasoExtenso{99900, "novecentos e noventa e nove reais"},
        // thousands: "mil", never "um mil"; "e" only before a last group below 100 or a round hundred
        CasoExtenso{100000, "mil reais"}, CasoExtenso{100100, "mil e um reais"}, CasoExtenso{110000, "mil e cem reais"},
        CasoExtenso{110100, "mil cento e um reais"},
        CasoExtenso{123478, "mil duzentos e trinta e quatro reais e setenta e oito centavos"},
        CasoExtenso{1500000, "quinze mil reais"}, CasoExtenso{1530000, "quinze mil e trezentos reais"},
        CasoExtenso{10000000, "cem mil reais"}, CasoExtenso{10100000, "cento e um mil reais"},
        // millions: "de reais" when nothing follows the millions
        CasoExtenso{100000000, "um milhão de reais"}, CasoExtenso{100000050, "um milhão de reais e cinquenta centavos"},
        CasoExtenso{200000000, "dois milhões de reais"}, CasoExtenso{120000000, "um milhão e duzentos mil reais"},
        CasoExtenso{120030000, "um milhão duzentos mil e trezentos reais"},
        CasoExtenso{100000100, "um milhão e um reais"},
        CasoExtenso{
            123456789,
            "um milhão duzentos e trinta e quatro mil quinhentos e sessenta e sete reais e oitenta e nove centavos"},
        // the largest amount
        CasoExtenso{99999999999LL,
                    "novecentos e noventa e nove milhões novecentos e noventa e nove mil novecentos e noventa e nove "
                    "reais e noventa e nove centavos"}));

TEST(ExtensoFaixa, ForaDaFaixaERecusado)
{
    // Zero has no wording and throws like a negative amount, which leaves 1 as the smallest value.
    // At the other end, 100000000000 is one centavo above the table's last row, 99999999999.
    EXPECT_THROW(ValorPorExtenso(0), std::invalid_argument);
    EXPECT_THROW(ValorPorExtenso(-5), std::invalid_argument);
    EXPECT_THROW(ValorPorExtenso(100000000000LL), std::invalid_argument);
}
