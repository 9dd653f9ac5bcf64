/*
 * Checks a custody batch of checks and returns the problems found as texts for the user, changing
 * nothing in the database. ConfereLoteCustodia first loads the magnetic lines that other batches
 * still hold in custody, then walks the batch once and tests each check's magnetic line, issuer
 * tax number, amount and dates. The check-digit functions do no database access; they return -1 or
 * an empty text for input they cannot compute, and the Problema functions turn that into a
 * message. A problem does not stop the run, so one check can yield several, and resumo counts
 * problems and affected checks separately.
 */
#include "routines/confere_lote.h"

#include "platform/data/bulk.h"
#include "platform/data/dataset.h"
#include "routines/custody_text.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace kuvra {

namespace {

using custody_text::textOf;

// The checks of the batch: the rows and values the remittance writes, with
// the check's own columns beside its magnetic line.
const char *const kSqlCheques =
    "SELECT /*PRG# 8802*/ CI.ID_CUSTODIA_CHEQUE_ITEM, CP.CODIGO_BARRA,\n"
    "       TRIM(TO_CHAR(CP.VALOR, 'FM00000000000V00')) VALOR_CHEQUE, CP.VALOR, CP.DATA, CP.VENCIMENTO,\n"
    "       CP.CODIGO_CLIENTE_EMITENTE, EM.NOME EMITENTE, EM.CGC, EM.TIPO_PESSOA,\n"
    "       CP.CODIGO_BANCO, CP.CODIGO_AGENCIA, CP.NUMERO_CONTA, CP.NUMERO_CHEQUE\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI,\n"
    "       KUVRA_FIN.CHEQUE_PRE CP, KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG,\n"
    "       KUVRA_FIN.CLIENTE EM\n"
    " WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "   AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = CH.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND EM.CODIGO_CLIENTE(+) = CP.CODIGO_CLIENTE_EMITENTE\n"
    "   AND CH.ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE\n"
    " ORDER BY CI.ID_CUSTODIA_CHEQUE_ITEM";

// Checks of other batches still in custody (pending, or sent with no return
// for the item) whose magnetic line is one of this batch's.
const char *const kSqlEmCustodia =
    "SELECT /*PRG# 8802*/ CI.ID_CUSTODIA_CHEQUE_ITEM, CH.ID_CUSTODIA_CHEQUE, CH.SITUACAO, CH.DATA_ENVIO,\n"
    "       CP.CODIGO_BARRA\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP\n"
    " WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "   AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND CH.ID_CUSTODIA_CHEQUE <> :ID_CUSTODIA_CHEQUE\n"
    "   AND CI.RETORNO IS NULL\n"
    "   AND NOT EXISTS (SELECT 1 FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI\n"
    "                    WHERE RI.ID_CUSTODIA_CHEQUE_ITEM = CI.ID_CUSTODIA_CHEQUE_ITEM)\n"
    "   AND CP.CODIGO_BARRA IN (SELECT CP2.CODIGO_BARRA\n"
    "                             FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI2, KUVRA_FIN.CHEQUE_PRE CP2\n"
    "                            WHERE CI2.ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE\n"
    "                              AND CP2.SEQUENCIAL_CHEQUE_PRE = CI2.SEQUENCIAL_CHEQUE_PRE)\n"
    " ORDER BY CH.ID_CUSTODIA_CHEQUE, CI.ID_CUSTODIA_CHEQUE_ITEM";

// False for an empty text. Only 0 to 9 pass, so a caller may subtract '0' from each character and
// get its value.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Module 11 over values with weights 2..9 from the right (restarting at 2).
int modulo11(const QList<int> &valores)
{
    // For 12 values the weights run 5 4 3 2 9 8 7 6 5 4 3 2 from left to right.
    int soma = 0, peso = 2;
    for (qsizetype i = valores.size() - 1; i >= 0; --i) {
        soma += valores[i] * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return r < 2 ? 0 : 11 - r;
}

QString dataBr(const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A number of a check's own column against the digits the magnetic line holds.
bool differs(const kdata::Field &coluna, QStringView naLinha)
{
    // A column left empty cannot contradict the line, so it is not reported.
    if (coluna.isNull())
        return false;
    // Both sides are compared as numbers, so leading zeros do not count: 0042 in the line matches
    // 42 in the column. The caller must have checked that the line holds only digits, because
    // toLongLong gives 0 for text it cannot read.
    return QString::number(qlonglong(std::llround(coluna.asFloat()))) != QString::number(naLinha.toLongLong());
}

}   // namespace

// Module 10 check digit with weights 2, 1, 2, 1 from the right, or -1 when the text is empty or
// holds anything but digits. For 237: 7 doubled is 14 and counts 5, 3 counts 3, 2 doubled counts
// 4; the sum is 12 and the digit 8.
int Modulo10(QStringView digitos)
{
    if (!allDigits(digitos))
        return -1;
    int soma = 0;
    bool dobra = true;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        int p = (digitos[i].unicode() - '0') * (dobra ? 2 : 1);
        // p is at most 18, so this adds its tens and its units.
        soma += p / 10 + p % 10;
        dobra = !dobra;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - soma % 10) % 10;
}

// The two check digits for the first 12 characters of a CNPJ, or an empty text when the length or
// a character is wrong. 112223330001 sums to 102, remainder 3, first digit 8; with the 8 appended
// the sum is 120, remainder 10, second digit 1, so the result is "81".
QString DigitosCnpj(QStringView base12)
{
    if (base12.size() != 12)
        return QString();
    QList<int> v;
    for (QChar c : base12) {
        const bool digito = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letra = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!digito && !letra)
            return QString();
        // A character counts as its code minus that of '0': digits keep their value and letters
        // run from 17 for A to 42 for Z. Lowercase letters were refused above.
        v << c.unicode() - '0';
    }
    const int d1 = modulo11(v);
    // The second digit also covers the first, so d1 must be appended before the next call.
    v << d1;
    const int d2 = modulo11(v);
    return QString::number(d1) + QString::number(d2);
}

// Expects the nine digits before the check digits and gives an empty text for anything else.
QString DigitosCpf(QStringView base9)
{
    if (base9.size() != 9 || !allDigits(base9))
        return QString();
    QList<int> v;
    for (QChar c : base9)
        v << c.unicode() - '0';
    // Weights 10..2 and 11..2: module 11 with weights from 2 upwards, never wrapping.
    auto dv = [](const QList<int> &x) {
        // modulo11 cannot serve here because it goes back to weight 2 after 9. The weight is the
        // size plus 1 minus the index, so nine values start at 10 and ten values at 11. 111444777
        // sums to 162, remainder 8, first digit 3.
        int soma = 0;
        for (qsizetype i = 0; i < x.size(); ++i)
            soma += x[i] * int(x.size() + 1 - i);
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    const int d1 = dv(v);
    v << d1;
    const int d2 = dv(v);
    return QString::number(d1) + QString::number(d2);
}

// Drops only the punctuation of a formatted number and white space. Other characters stay, so that
// ProblemaCnpjCpf can report them, and letters keep their case.
QString NormalizaCnpjCpf(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (QChar c : texto)
        if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-') && !c.isSpace())
            out += c;
    return out;
}

// An empty list means the line is whole and its three check digits agree. An empty line, a
// character that is not a digit or a wrong length returns at once with one message, as the
// positions below exist only in a line of 30 digits.
QStringList ProblemasLinhaMagnetica(const QString &linha)
{
    const QStringView l = custody_text::trimmed(linha);
    if (l.isEmpty())
        return {QStringLiteral("Linha magnética (CMC-7) não informada.")};
    if (!allDigits(l))
        return {QStringLiteral("Linha magnética %1 com caracteres que não são dígitos.").arg(l)};
    if (l.size() != 30)
        return {QStringLiteral("Linha magnética %1 com %2 dígitos; são 30.").arg(l).arg(l.size())};
    QStringList out;
    struct Dv {
        const char *nome;
        int posicao, de, ate;
    };
    // Positions count from 1, hence the minus 1 in the indexing. The three ranges and their check
    // digits cover all 30 positions: C1 at 19 checks 1 to 7, C2 at 8 checks 9 to 18, C3 at 30
    // checks 20 to 29.
    for (const Dv &d : {Dv{"C1", 19, 1, 7}, Dv{"C2", 8, 9, 18}, Dv{"C3", 30, 20, 29}}) {
        const int calculado = Modulo10(l.mid(d.de - 1, d.ate - d.de + 1));
        const int lido = l[d.posicao - 1].unicode() - '0';
        if (calculado != lido)
            out << QStringLiteral(
                       "Dígito %1 (posição %2) da linha magnética %3 não confere: está %4, o calculado é %5.")
                       .arg(QLatin1String(d.nome))
                       .arg(d.posicao)
                       .arg(l)
                       .arg(lido)
                       .arg(calculado);
    }
    return out;
}

// Gives the first problem found, or an empty text when there is none. Type "J" is checked as a
// CNPJ and any other type, an empty one included, as a CPF.
QString ProblemaCnpjCpf(const QString &cgc, const QString &tipoPessoa)
{
    const QString t = NormalizaCnpjCpf(cgc);
    if (tipoPessoa.trimmed() == QLatin1String("J")) {
        if (t.isEmpty())
            return QStringLiteral("CNPJ do emitente não informado.");
        if (t.size() != 14)
            return QStringLiteral("CNPJ %1 com %2 caracteres; são 14.").arg(t).arg(t.size());
        // The length is already 14, so an empty result here means a character outside 0 to 9 and A
        // to Z.
        const QString dv = DigitosCnpj(QStringView(t).left(12));
        if (dv.isEmpty() || !allDigits(QStringView(t).right(2)))
            return QStringLiteral("CNPJ %1 fora do formato: os 12 primeiros caracteres são dígitos ou letras "
                                  "maiúsculas e os 2 últimos, dígitos.")
                .arg(t);
        if (QStringView(t).right(2) != dv)
            return QStringLiteral("Dígitos verificadores do CNPJ %1 não conferem: o calculado é %2.").arg(t, dv);
        return QString();
    }
    if (t.isEmpty())
        return QStringLiteral("CPF do emitente não informado.");
    if (!allDigits(t))
        return QStringLiteral("CPF %1 com caracteres que não são dígitos.").arg(t);
    if (t.size() != 11)
        return QStringLiteral("CPF %1 com %2 dígitos; são 11.").arg(t).arg(t.size());
    // Repeated digits can satisfy the arithmetic, so they need a test of their own: for eleven
    // ones the sums are 54 and 65, both with remainder 10, which gives the matching digits 11.
    if (t.count(t.at(0)) == t.size())
        return QStringLiteral("CPF %1 inválido: todos os dígitos iguais.").arg(t);
    const QString dv = DigitosCpf(QStringView(t).left(9));
    if (QStringView(t).right(2) != dv)
        return QStringLiteral("Dígitos verificadores do CPF %1 não conferem: o calculado é %2.").arg(t, dv);
    return QString();
}

QString ConferenciaLote::resumo() const
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const QString qtde =
        cheques == 1 ? QStringLiteral("1 cheque") : QStringLiteral("%1 cheques").arg(br.toString(cheques));
    if (problemas.isEmpty())
        return QStringLiteral("Lote %1: %2, nenhum problema.").arg(lote).arg(qtde);
    // A set: a list searched for each problem is quadratic in a large batch.
    QSet<qlonglong> itens;
    // Item 0 marks a problem of the batch itself and is not counted as a check. Two problems on
    // one check and one on another read "3 problemas em 2 cheques".
    for (const ProblemaLote &p : problemas)
        if (p.item != 0)
            itens.insert(p.item);
    QString t = QStringLiteral("Lote %1: %2, %3")
                    .arg(lote)
                    .arg(qtde,
                         problemas.size() == 1 ? QStringLiteral("1 problema")
                                               : QStringLiteral("%1 problemas").arg(br.toString(problemas.size())));
    if (!itens.isEmpty())
        t += itens.size() == 1 ? QStringLiteral(" em 1 cheque") : QStringLiteral(" em %1 cheques").arg(itens.size());
    return t + QLatin1Char('.');
}

// Problems come out in item order and, within an item, in the order of the tests below. An invalid
// envio only turns off the comparison of the due date with the sending date.
ConferenciaLote ConfereLoteCustodia(const QString &alias, qlonglong lote, const QDate &envio)
{
    ConferenciaLote out;
    out.lote = lote;

    kdata::Query q;
    q.setDatabaseName(alias);
    q.setSql(QString::fromUtf8(kSqlCheques));
    q.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).setAsFloat(double(lote));
    // Read once, front to back: a large batch is not held in memory.
    kdata::setUniDirectional(q, true);
    q.open();
    // The fields are looked up once and then read for each row, which spares a search by name per
    // check.
    kdata::Field &fItem = q.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_ITEM"));
    kdata::Field &fBarra = q.fieldByName(QStringLiteral("CODIGO_BARRA"));
    kdata::Field &fValorCheque = q.fieldByName(QStringLiteral("VALOR_CHEQUE"));
    kdata::Field &fValor = q.fieldByName(QStringLiteral("VALOR"));
    kdata::Field &fData = q.fieldByName(QStringLiteral("DATA"));
    kdata::Field &fVencimento = q.fieldByName(QStringLiteral("VENCIMENTO"));
    kdata::Field &fCliente = q.fieldByName(QStringLiteral("CODIGO_CLIENTE_EMITENTE"));
    kdata::Field &fNome = q.fieldByName(QStringLiteral("EMITENTE"));
    kdata::Field &fCgc = q.fieldByName(QStringLiteral("CGC"));
    kdata::Field &fTipo = q.fieldByName(QStringLiteral("TIPO_PESSOA"));
    kdata::Field &fBanco = q.fieldByName(QStringLiteral("CODIGO_BANCO"));
    kdata::Field &fAgencia = q.fieldByName(QStringLiteral("CODIGO_AGENCIA"));
    kdata::Field &fConta = q.fieldByName(QStringLiteral("NUMERO_CONTA"));
    kdata::Field &fNumero = q.fieldByName(QStringLiteral("NUMERO_CHEQUE"));

    // The first item of each magnetic line in this batch, and the checks it
    // gives in other batches still in custody.
    QHash<QString, qlonglong> primeiro;
    struct Fora {
        qlonglong item, lote;
        QString como;
    };
    QHash<QString, QList<Fora>> fora;
    {
        // Read to the end before the main loop, so that each check finds its matches in the hash
        // without a query of its own.
        kdata::Query e;
        e.setDatabaseName(alias);
        e.setSql(QString::fromUtf8(kSqlEmCustodia));
        e.paramByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).setAsFloat(double(lote));
        e.open();
        for (; !e.eof(); e.next()) {
            const QString como = e.fieldByName(QStringLiteral("SITUACAO")).asString() == QLatin1String("E")
                ? QStringLiteral("enviado em %1 e sem retorno")
                      .arg(dataBr(e.fieldByName(QStringLiteral("DATA_ENVIO")).asDate()))
                : QStringLiteral("pendente");
            // The key is trimmed the same way as barra in the main loop; the two must stay alike
            // or the lookup misses. One line may have several entries, from different batches.
            fora[custody_text::trimmed(textOf(e.fieldByName(QStringLiteral("CODIGO_BARRA")))).toString()]
                << Fora{qlonglong(std::llround(e.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE_ITEM")).asFloat())),
                        qlonglong(std::llround(e.fieldByName(QStringLiteral("ID_CUSTODIA_CHEQUE")).asFloat())), como};
        }
    }

    for (; !q.eof(); q.next()) {
        ++out.cheques;
        const qlonglong item = qlonglong(std::llround(fItem.asFloat()));
        const bool temEmitente = !fCliente.isNull();
        // The outer join keeps a check whose issuer has no client row; the name is then null and
        // the code stands in for it.
        const QString emitente = !temEmitente ? QStringLiteral("Sem emitente")
            : fNome.isNull()                  ? QStringLiteral("Emitente %1").arg(textOf(fCliente))
                                              : fNome.asString();
        auto add = [&](const QString &texto) { out.problemas << ProblemaLote{item, emitente, texto}; };

        const QString barra = custody_text::trimmed(textOf(fBarra)).toString();
        // An empty, short or non-digit line still goes through the tests that follow, so its other
        // problems are reported as well.
        const QStringList linha = ProblemasLinhaMagnetica(barra);
        for (const QString &p : linha)
            add(p);
        // The fields are compared only when the line is whole: a short one says so already.
        if (barra.size() == 30 && Modulo10(barra) >= 0) {
            // A line of 30 digits with wrong check digits is compared too. The offsets here count
            // from 0: bank 0 to 2, branch 3 to 6, check number 11 to 16, account 19 to 28. The
            // views point into barra, which outlives them within the row.
            const QStringView b(barra);
            struct Campo {
                const char *nome;
                kdata::Field &coluna;
                QStringView naLinha;
            };
            for (const Campo &c :
                 {Campo{"Banco", fBanco, b.mid(0, 3)}, Campo{"Agência", fAgencia, b.mid(3, 4)},
                  Campo{"Conta", fConta, b.mid(19, 10)}, Campo{"Número do cheque", fNumero, b.mid(11, 6)}})
                if (differs(c.coluna, c.naLinha))
                    add(QStringLiteral("%1 da linha magnética (%2) difere do cadastrado no cheque (%3).")
                            .arg(QString::fromUtf8(c.nome), c.naLinha.toString(), textOf(c.coluna)));
        }
        if (!barra.isEmpty()) {
            // Only the first item of a line is stored, so if items 5, 8 and 9 share one, both 8
            // and 9 are reported against 5. Empty lines are kept out, or they would count as
            // copies of each other.
            if (const auto it = primeiro.constFind(barra); it != primeiro.constEnd())
                add(QStringLiteral("Cheque repetido no lote: a linha magnética %1 é a mesma do item %2.")
                        .arg(barra)
                        .arg(*it));
            else
                primeiro.insert(barra, item);
            for (const Fora &f : fora.value(barra))
                add(QStringLiteral("Cheque já em custódia: a linha magnética %1 é a do item %2 do lote %3 (%4).")
                        .arg(barra)
                        .arg(f.item)
                        .arg(f.lote)
                        .arg(f.como));
        }

        // Without an issuer the layout writes zeros: no tax number is needed.
        if (temEmitente) {
            const QString p = ProblemaCnpjCpf(textOf(fCgc), textOf(fTipo));
            if (!p.isEmpty())
                add(p);
        }

        // The query writes the amount in cents with at least 13 digits: 1234.56 becomes
        // 0000000123456. An amount too large for the mask comes back from TO_CHAR as # signs,
        // which is why a text that is not all digits means overflow here. Zero and negative
        // amounts are caught first.
        const QString valorTexto = textOf(fValorCheque);
        if (fValor.isNull() || fValor.asFloat() <= 0)
            add(QStringLiteral("Valor do cheque deve ser maior que zero."));
        else if (!allDigits(valorTexto) || valorTexto.size() > 13)
            add(QStringLiteral("Valor %1 excede os 13 dígitos do arquivo de remessa.")
                    .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(fValor.asFloat(), 'f', 2)));

        // The order of the two dates is tested only when both exist; the same day is accepted.
        const QDate data = fData.asDate(), vencimento = fVencimento.asDate();
        if (data.isValid() && vencimento.isValid() && data > vencimento)
            add(QStringLiteral("Data do cheque (%1) posterior ao vencimento (%2).")
                    .arg(dataBr(data), dataBr(vencimento)));
        // A due date on the sending day itself is reported; it must fall at least one day later.
        if (!vencimento.isValid())
            add(QStringLiteral("Vencimento não informado."));
        else if (envio.isValid() && vencimento <= envio)
            add(QStringLiteral("Vencimento %1 não é posterior à data de envio %2.")
                    .arg(dataBr(vencimento), dataBr(envio)));
    }
    // Item 0 and an empty issuer tie this problem to the batch, so resumo names no check for it.
    if (out.cheques == 0)
        out.problemas << ProblemaLote{0, QString(), QStringLiteral("O lote não possui cheques.")};
    return out;
}

}   // namespace kuvra
