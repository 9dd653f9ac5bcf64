/*
 * Reads Brazilian payment codes, typed as a line or scanned as a barcode, and reports what they
 * contain and what is wrong with them. AnalisaCodigoBoleto strips the separators, tells the kind
 * of code by its length and first digit, converts it to the other form, verifies the check digits
 * and then reads the fields from the 44-digit barcode. Errors are collected in the result rather
 * than thrown, so one pass can report several. The conversions, check digits and due date factor
 * also work on their own, and CortaCampo cuts pieces out of a finished analysis.
 */
#include "routines/CodigoBoleto.h"

#include <QCoreApplication>

namespace kuvra {

namespace {

const QDate kBaseFator(1997, 10, 7);
// Factors count days from the base date: day 9999 has factor 9999 and day 10000 has factor 1000
// again.
constexpr int kCicloFator = 9000;   // factors 1000..9999, then 1000 again
// The payment window of the restarted factor: a factor stands for the one date
// from 3,000 days before to 5,500 days after the day it is read.
constexpr int kJanelaAntes = 3000;
constexpr int kJanelaDepois = 5500;

// The messages follow the language of the window that shows them.
QString Tr(const char *texto) { return QCoreApplication::translate("CodigoBoleto", texto); }

// Meaningful for '0' to '9' only; callers filter the text first.
int digito(QChar c) { return c.unicode() - '0'; }

// Compares with the ASCII range because QChar::isDigit also accepts the digits of other scripts.
// An empty text passes, so callers test the length as well.
bool soDigitos(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The third digit of a collection code picks the check digit rule; 0 means that the digit is not
// valid.
int moduloArrecadacao(QChar identificador)
{
    switch (identificador.unicode()) {
    case '6':
    case '7': return 10;
    case '8':
    case '9': return 11;
    default: return 0;
    }
}

// Anything but 10 is treated as module 11, so callers must turn away a module of 0 beforehand.
int dvArrecadacao(const QString &digitos, int modulo)
{
    return modulo == 10 ? Modulo10(digitos) : Modulo11Arrecadacao(digitos);
}

QString nomeSegmento(QChar c)
{
    switch (c.unicode()) {
    case '1': return Tr("Prefeituras");
    case '2': return Tr("Saneamento");
    case '3': return Tr("Energia elétrica e gás");
    case '4': return Tr("Telecomunicações");
    case '5': return Tr("Órgãos governamentais");
    case '6': return Tr("Carnês e assemelhados");
    case '7': return Tr("Multas de trânsito");
    case '9': return Tr("Uso exclusivo do banco");
    default: return QString();   // 0 and 8 are not defined
    }
}

// Adds a message and lets the analysis go on, so that every wrong digit is listed.
void confere(QStringList &erros, const QString &oQue, int informado, int calculado, int modulo)
{
    if (informado != calculado)
        erros << Tr("Dígito verificador %1 inválido: informado %2, calculado %3 (módulo %4).")
                     .arg(oQue)
                     .arg(informado)
                     .arg(calculado)
                     .arg(modulo);
}

// Needs codigoBarras filled with its 44 digits. By index: bank 0 to 2, currency 3, check digit 4,
// factor 5 to 8, amount 9 to 18; the rest is not read here.
void leBoleto(AnaliseCodigoBoleto &a, QDate referencia)
{
    const QString &b = a.codigoBarras;
    a.banco = b.left(3);
    a.moeda = b.mid(3, 1);
    if (a.moeda != QLatin1String("9"))
        a.erros << Tr("Código da moeda %1 inválido: um boleto em reais tem 9.").arg(a.moeda);
    a.fatorVencimento = b.mid(5, 4).toInt();
    // A factor of 0 passes both branches and leaves the due date unset without an error.
    if (a.fatorVencimento > 0 && a.fatorVencimento < 1000) {
        a.erros << Tr("Fator de vencimento %1 não existe: os fatores vão de 1000 a 9999 (0000 é sem vencimento).")
                       .arg(b.mid(5, 4));
    } else if (a.fatorVencimento > 0) {
        a.vencimento = VencimentoDoFator(a.fatorVencimento, referencia);
        if (!a.vencimento.isValid())
            a.erros << Tr("Fator de vencimento %1 fora da janela de pagamento: nenhuma data de %2 a %3 "
                          "(3.000 dias antes e 5.500 dias depois de %4).")
                           .arg(b.mid(5, 4), referencia.addDays(-kJanelaAntes).toString(QStringLiteral("dd/MM/yyyy")),
                                referencia.addDays(kJanelaDepois).toString(QStringLiteral("dd/MM/yyyy")),
                                referencia.toString(QStringLiteral("dd/MM/yyyy")));
    }
    // The amount is in cents: 0000012345 stands for 123.45.
    a.valorCentavos = b.mid(9, 10).toLongLong();
}

void leArrecadacao(AnaliseCodigoBoleto &a)
{
    const QString &b = a.codigoBarras;
    a.segmento = nomeSegmento(b.at(1));
    if (a.segmento.isEmpty())
        a.erros << Tr("Segmento %1 não é definido: os segmentos são de 1 a 7 e 9.").arg(b.at(1));
    // Eleven digits here, one more than in a boleto, starting right after the check digit at index
    // 3.
    a.valorCentavos = b.mid(4, 11).toLongLong();
    // 6 and 8 mark an effective amount, 7 and 9 do not; this is independent of the module, which
    // pairs 6 with 7 and 8 with 9.
    a.valorEfetivo = b.at(2) == QLatin1Char('6') || b.at(2) == QLatin1Char('8');
}

}   // namespace

// Weights 2 and 1 alternate from the right. For "49": 9 * 2 = 18 counts as 1 + 8 = 9, 4 * 1 adds
// 4, the sum is 13 and the digit 7.
int Modulo10(const QString &digitos)
{
    int soma = 0;
    int peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        int p = digito(digitos.at(i)) * peso;
        soma += p / 10 + p % 10;
        peso = peso == 2 ? 1 : 2;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - soma % 10) % 10;
}

namespace {
// Weights run from 2 to 9 from the right and then start over. "49" gives 9 * 2 + 4 * 3 = 30,
// remainder 8, and so the digit 3 in both variants below.
int restoModulo11(const QString &digitos)
{
    int soma = 0;
    int peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        soma += digito(digitos.at(i)) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    return soma % 11;
}
}   // namespace

int Modulo11Boleto(const QString &digitos)
{
    const int dv = 11 - restoModulo11(digitos);
    // Remainders 0, 1 and 10 all end up as 1, so the general digit of a boleto is never 0.
    return dv == 0 || dv == 10 || dv == 11 ? 1 : dv;
}

int Modulo11Arrecadacao(const QString &digitos)
{
    const int r = restoModulo11(digitos);
    // The collection rule differs here: remainders 0 and 1 give 0, while 10 gives 1 through the
    // subtraction.
    return r == 0 || r == 1 ? 0 : 11 - r;
}

QString BoletoLinhaParaBarras(const QString &l)
{
    if (l.size() != 47 || !soDigitos(l))
        return QString();
    // Leaves out the field check digits at 9, 20 and 31 and moves the general digit, factor and
    // amount forward: 4 + 1 + 14 + 5 + 10 + 10 = 44. The dropped digits are not verified here.
    return l.left(4) + l.at(32) + l.mid(33, 14) + l.mid(4, 5) + l.mid(10, 10) + l.mid(21, 10);
}

QString BoletoBarrasParaLinha(const QString &b)
{
    if (b.size() != 44 || !soDigitos(b))
        return QString();
    // The line takes the free digits 19 to 43 in pieces of 5, 10 and 10, the first one behind bank
    // and currency. The general digit at 4 is copied as it stands, not computed again.
    const QString c1 = b.left(4) + b.mid(19, 5);
    const QString c2 = b.mid(24, 10);
    const QString c3 = b.mid(34, 10);
    return c1 + QString::number(Modulo10(c1)) + c2 + QString::number(Modulo10(c2)) + c3 + QString::number(Modulo10(c3))
        + b.at(4) + b.mid(5, 14);
}

QString ArrecadacaoLinhaParaBarras(const QString &l)
{
    if (l.size() != 48 || !soDigitos(l))
        return QString();
    // Four blocks of twelve, each with its check digit last, at 11, 23, 35 and 47.
    return l.mid(0, 11) + l.mid(12, 11) + l.mid(24, 11) + l.mid(36, 11);
}

QString ArrecadacaoBarrasParaLinha(const QString &b)
{
    if (b.size() != 44 || !soDigitos(b))
        return QString();
    // The block digits follow the same module as the whole code, so without a valid third digit no
    // line can be made.
    const int modulo = moduloArrecadacao(b.at(2));
    if (!modulo)
        return QString();
    QString l;
    for (int i = 0; i < 4; ++i) {
        const QString bloco = b.mid(i * 11, 11);
        l += bloco + QString::number(dvArrecadacao(bloco, modulo));
    }
    return l;
}

QDate VencimentoDoFator(int fator, QDate referencia)
{
    if (fator < 1000 || fator > 9999 || !referencia.isValid())
        return QDate();
    const QDate de = referencia.addDays(-kJanelaAntes), ate = referencia.addDays(kJanelaDepois);
    // the window is shorter than a cycle: at most one date of the factor falls in it
    for (QDate d = kBaseFator.addDays(fator); d <= ate; d = d.addDays(kCicloFator))
        if (d >= de)
            return d;
    return QDate();
}

int FatorDoVencimento(QDate vencimento)
{
    if (!vencimento.isValid())
        return 0;
    qint64 dias = kBaseFator.daysTo(vencimento);
    // Dates before the first cycle keep their plain day count; the base date itself and earlier
    // ones give 0.
    if (dias < 1000)
        return dias > 0 ? int(dias) : 0;
    // Day 9999 gives 8999 + 1000 = 9999, and day 10000 gives 0 + 1000 = 1000.
    return int((dias - 1000) % kCicloFator + 1000);
}

AnaliseCodigoBoleto AnalisaCodigoBoleto(const QString &texto, QDate referencia)
{
    AnaliseCodigoBoleto a;
    QString estranhos;
    for (QChar c : texto) {
        // Dots, hyphens and white space are dropped silently; any other character is noted once,
        // however often it occurs.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            a.digitos += c;
        else if (c != QLatin1Char('.') && c != QLatin1Char('-') && !c.isSpace() && !estranhos.contains(c))
            estranhos += c;
    }
    // Stops before the length is judged, since a mistyped character would make the count
    // misleading.
    if (!estranhos.isEmpty()) {
        a.erros << Tr("O código tem caracteres que não são dígitos: \"%1\".").arg(estranhos);
        return a;
    }
    if (a.digitos.isEmpty()) {
        a.erros << Tr("Informe a linha digitável ou o código de barras.");
        return a;
    }
    const int n = int(a.digitos.size());
    // A leading 8 marks a collection code. It separates the two kinds of 44 digits; at 47 digits
    // it is not consulted.
    const bool oito = a.digitos.at(0) == QLatin1Char('8');
    const QString &d = a.digitos;
    if (n == 44 && !oito) {
        a.especie = EspecieCodigo::BoletoBarras;
        a.codigoBarras = d;
        a.linhaDigitavel = BoletoBarrasParaLinha(d);
        // The check digit at index 4 covers the other 43 digits, so it is cut out before the
        // calculation.
        confere(a.erros, Tr("geral do código de barras"), digito(d.at(4)), Modulo11Boleto(d.left(4) + d.mid(5)), 11);
        leBoleto(a, referencia);
    } else if (n == 47) {
        a.especie = EspecieCodigo::BoletoLinha;
        a.linhaDigitavel = d;
        a.codigoBarras = BoletoLinhaParaBarras(d);
        // The fields are checked on the typed line, because the barcode no longer carries their
        // digits. Field 1 covers 9 digits, fields 2 and 3 cover 10 each.
        confere(a.erros, Tr("do campo 1"), digito(d.at(9)), Modulo10(d.left(9)), 10);
        confere(a.erros, Tr("do campo 2"), digito(d.at(20)), Modulo10(d.mid(10, 10)), 10);
        confere(a.erros, Tr("do campo 3"), digito(d.at(31)), Modulo10(d.mid(21, 10)), 10);
        const QString &b = a.codigoBarras;
        confere(a.erros, Tr("geral (campo 4)"), digito(b.at(4)), Modulo11Boleto(b.left(4) + b.mid(5)), 11);
        leBoleto(a, referencia);
    } else if ((n == 44 || n == 48) && oito) {
        a.especie = n == 44 ? EspecieCodigo::ArrecadacaoBarras : EspecieCodigo::ArrecadacaoLinha;
        a.moduloArrecadacao = moduloArrecadacao(d.at(2));
        if (!a.moduloArrecadacao) {
            // without the module neither the check digits nor the amount can be read
            a.erros
                << Tr("Identificador de valor inválido: o terceiro dígito é %1; esperado 6, 7, 8 ou 9.").arg(d.at(2));
            a.valorLido = false;
            return a;
        }
        const int m = a.moduloArrecadacao;
        if (n == 48) {
            a.linhaDigitavel = d;
            a.codigoBarras = ArrecadacaoLinhaParaBarras(d);
            // Block i starts at i * 12, with its check digit 11 places on; the third block, for
            // example, covers 24 to 34 and is checked against 35.
            for (int i = 0; i < 4; ++i)
                confere(a.erros, Tr("do campo %1").arg(i + 1), digito(d.at(i * 12 + 11)),
                        dvArrecadacao(d.mid(i * 12, 11), m), m);
        } else {
            a.codigoBarras = d;
            a.linhaDigitavel = ArrecadacaoBarrasParaLinha(d);
        }
        const QString &b = a.codigoBarras;
        // By now both forms have filled codigoBarras, so the general digit at index 3 is checked
        // in one place.
        confere(a.erros, Tr("geral do código de barras"), digito(b.at(3)), dvArrecadacao(b.left(3) + b.mid(4), m), m);
        leArrecadacao(a);
    } else if (n == 48) {
        a.erros << Tr("Uma linha digitável de 48 dígitos é de arrecadação e começa por 8.");
    } else {
        a.erros << Tr("O código tem %1 dígito(s); são esperados 44 (código de barras), 47 (linha "
                      "digitável de boleto) ou 48 (linha digitável de arrecadação).")
                       .arg(n);
    }
    return a;
}

CorteCampo CortaCampo(const AnaliseCodigoBoleto &codigo, int tipo, int posicao, int tamanho)
{
    const QString &fonte = tipo == 1 ? codigo.linhaDigitavel : codigo.codigoBarras;
    CorteCampo c;
    // Positions count from 1. In 44 digits, position 41 with size 4 is just inside (40 + 4 = 44),
    // and position 42 is not. The source is empty when the analysis stopped before a conversion.
    if (posicao < 1 || tamanho < 1 || fonte.isEmpty() || posicao - 1 + tamanho > fonte.size()) {
        c.foraDoCodigo = true;
        return c;
    }
    // Position 6 with size 4 on a boleto barcode yields indexes 5 to 8, the due date factor.
    c.valor = fonte.mid(posicao - 1, tamanho);
    return c;
}

}   // namespace kuvra
