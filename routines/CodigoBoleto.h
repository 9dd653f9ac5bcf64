#pragma once
// Payment-slip codes as the Brazilian banking standard defines them: the 44-digit
// barcode and the typeable line of bank slips (47 digits) and of collection slips
// (arrecadação: first digit 8, 48 digits). Checks, conversion both ways, and the
// due date, amount and bank they carry. No window and no database.

#include <QDate>
#include <QString>
#include <QStringList>

namespace kuvra {

enum class EspecieCodigo {
    Invalido,
    BoletoBarras,   // 44 digits
    BoletoLinha,   // 47 digits
    ArrecadacaoBarras,   // 44 digits, first digit 8
    ArrecadacaoLinha,   // 48 digits, first digit 8
};

struct AnaliseCodigoBoleto {
    EspecieCodigo especie = EspecieCodigo::Invalido;
    QStringList erros;   // every problem found, in words; empty when valid
    QString digitos;   // the input's digits, as typed
    QString codigoBarras;   // 44 digits, when the length allowed the conversion
    QString linhaDigitavel;   // 47 or 48 digits, when the length allowed the conversion
    // bank slips
    QString banco;   // 3 digits
    QString moeda;   // 1 digit ("9": real)
    int fatorVencimento = 0;   // 0: no due date
    QDate vencimento;
    // both kinds
    qint64 valorCentavos = 0;
    bool valorLido = true;   // false when the code does not say how to read its amount
    bool valorEfetivo = true;   // collection slips with identifier 7 or 9 carry a reference, not an amount
    // collection slips
    QString segmento;   // the segment's name; empty when the code names none
    int moduloArrecadacao = 0;   // 10 or 11, from the third digit

    bool valido() const { return especie != EspecieCodigo::Invalido && erros.isEmpty(); }
    bool arrecadacao() const
    {
        return especie == EspecieCodigo::ArrecadacaoBarras || especie == EspecieCodigo::ArrecadacaoLinha;
    }
};

// referencia: the day the due-date factor is read on (the factor restarted at
// 1000 on 22/02/2025; a factor is the date from 3,000 days before to 5,500 days
// after this day, and a code whose factor has no date there is outside the
// payment window). The messages are in the current interface language.
AnaliseCodigoBoleto AnalisaCodigoBoleto(const QString &texto, QDate referencia = QDate::currentDate());

// Check digits over a string of digits.
int Modulo10(const QString &digitos);
int Modulo11Boleto(const QString &digitos);   // 0, 10 and 11 become 1
int Modulo11Arrecadacao(const QString &digitos);   // remainders 0 and 1 give 0

// Bank slips only; both take and give digits only. Empty when the input has the wrong length.
QString BoletoLinhaParaBarras(const QString &linha);
QString BoletoBarrasParaLinha(const QString &barras);
// Collection slips (module from the third digit).
QString ArrecadacaoLinhaParaBarras(const QString &linha);
QString ArrecadacaoBarrasParaLinha(const QString &barras);

// Invalid for factors outside 1000..9999 and outside the payment window.
QDate VencimentoDoFator(int fator, QDate referencia = QDate::currentDate());
int FatorDoVencimento(QDate vencimento);   // 1000..9999; the cycle of the date

// The value a slip field cuts from an analysed code: tipo 0 the barcode, 1 the
// typeable line; posicao counts from 1. foraDoCodigo is set when the field does
// not fit in the code (nothing is cut then).
struct CorteCampo {
    QString valor;
    bool foraDoCodigo = false;
};
CorteCampo CortaCampo(const AnaliseCodigoBoleto &codigo, int tipo, int posicao, int tamanho);

}   // namespace kuvra
