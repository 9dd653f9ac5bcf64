#pragma once
// Amounts in words, as written on Brazilian checks ("um mil" never; "um milhão
// de reais"; "e" before the last group when it is below one hundred or a
// round hundred).

#include <QString>
#include <QtGlobal>

namespace kuvra {

// Largest amount a check carries here: 999.999.999,99.
inline constexpr qint64 kMaiorValorExtensoCentavos = 99999999999LL;

// centavos: the amount in cents, 1 to kMaiorValorExtensoCentavos. Throws
// std::invalid_argument outside that range.
QString ValorPorExtenso(qint64 centavos);

// The same amount in figures, the Brazilian way: 123478 -> "1.234,78".
QString ValorEmReais(qint64 centavos);

}   // namespace kuvra
