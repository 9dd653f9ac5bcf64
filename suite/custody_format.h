#pragma once
// How the host's custody windows and commands write numbers, money, dates,
// agencies and tax numbers for the clerk (Brazilian forms).

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace suite {

// Texts the windows and the commands share.
namespace custody_text {
const QLocale &brasil();
// "1 cheque", "7 cheques".
QString cheques(qlonglong n);
// "10.742,10".
QString valor(double valor);
// "R$ 10.742,10".
QString reais(double valor);
// The agency with its four digits, as the bank writes it.
QString agencia(const QString &codigo);
// "12.345.678/0001-99" or "12.ABC.345/01DE-35" for a company ('J'), "123.456.789-01" for a
// person; other texts as they are.
QString cnpjCpf(const QString &digits, const QString &tipoPessoa);
// The file name without its folder, for '/' and '\' alike.
QString fileNameOnly(const QString &path);
}   // namespace custody_text

}   // namespace suite
