/*
 * Spells an amount in cents as Brazilian Portuguese words, or writes it in figures. The amount
 * splits into reais and cents, and the reais into millions, thousands and units; Grupo words each
 * of these parts, the cents included. Grupo and Inteiro give an empty text for zero, so their
 * callers skip zero parts before adding a noun such as "mil" or "centavos".
 */
#include "routines/ValorPorExtenso.h"

#include <QLocale>
#include <QStringList>

#include <stdexcept>

namespace kuvra {

namespace {

const char *const kUnidades[] = {"",         "um",     "dois",      "três",      "quatro",  "cinco",   "seis",
                                 "sete",     "oito",   "nove",      "dez",       "onze",    "doze",    "treze",
                                 "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const char *const kDezenas[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                                "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const char *const kCentenas[] = {"",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
                                 "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 1..999
QString Grupo(int n)
{
    // A bare hundred is "cem"; "cento" in the table serves 101 to 199, as in 123, "cento e vinte e
    // três".
    if (n == 100)
        return QStringLiteral("cem");
    QStringList partes;
    if (n >= 100)
        partes << QString::fromUtf8(kCentenas[n / 100]);
    const int resto = n % 100;
    // Below twenty a single word covers the whole rest: 115 is "cento" and "quinze".
    if (resto >= 20) {
        partes << QString::fromUtf8(kDezenas[resto / 10]);
        if (resto % 10)
            partes << QString::fromUtf8(kUnidades[resto % 10]);
    } else if (resto > 0) {
        partes << QString::fromUtf8(kUnidades[resto]);
    }
    return partes.join(QStringLiteral(" e "));
}

// 1..999.999.999, without the currency
QString Inteiro(qint64 n)
{
    const int milhoes = int(n / 1000000);
    const int milhares = int(n / 1000 % 1000);
    const int unidades = int(n % 1000);
    struct Parte {
        int valor;
        QString texto;
    };
    QList<Parte> partes;
    if (milhoes)
        partes.append(
            {milhoes, Grupo(milhoes) + (milhoes == 1 ? QStringLiteral(" milhão") : QStringLiteral(" milhões"))});
    if (milhares)
        partes.append({milhares, milhares == 1 ? QStringLiteral("mil") : Grupo(milhares) + QStringLiteral(" mil")});
    if (unidades)
        partes.append({unidades, Grupo(unidades)});
    QString texto;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i > 0) {
            const int v = partes[i].valor;
            const bool ultima = i == partes.size() - 1;
            // 1200 gives "mil e duzentos", 1234 gives "mil duzentos e trinta e quatro".
            texto += ultima && (v < 100 || v % 100 == 0) ? QStringLiteral(" e ") : QStringLiteral(" ");
        }
        texto += partes[i].texto;
    }
    return texto;
}

}   // namespace

QString ValorPorExtenso(qint64 centavos)
{
    // The upper bound keeps the millions within 999; 1000 millions would make Grupo read past the
    // end of kCentenas.
    if (centavos < 1 || centavos > kMaiorValorExtensoCentavos)
        throw std::invalid_argument("valor fora da faixa de 0,01 a 999.999.999,99");
    const qint64 reais = centavos / 100;
    const int cents = int(centavos % 100);
    QString texto;
    if (reais > 0) {
        texto = Inteiro(reais);
        if (reais % 1000000 == 0)
            texto += QStringLiteral(" de");   // "um milhão de reais"
        texto += reais == 1 ? QStringLiteral(" real") : QStringLiteral(" reais");
    }
    if (cents > 0) {
        // Without whole reais the text is still empty, so 50 cents reads "cinquenta centavos" with
        // no leading "e".
        if (!texto.isEmpty())
            texto += QStringLiteral(" e ");
        texto += Grupo(cents) + (cents == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
    }
    return texto;
}

QString ValorEmReais(qint64 centavos)
{
    // No range check here: zero and negative amounts are formatted too. Within the range of
    // ValorPorExtenso, rounding the double to two decimals gives back the exact cents.
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return brasil.toString(double(centavos) / 100.0, 'f', 2);
}

}   // namespace kuvra
