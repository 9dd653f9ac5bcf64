// The check of a custody batch before sending: magnetic lines and tax numbers
// by table, then whole batches on the database.

#include "routines/confere_lote.h"
#include "tests/custody/custody_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace custody_test;
using kuvra::ConferenciaLote;
using kuvra::ProblemaLote;

namespace {

// Valid lines: their three check digits were computed apart from the code here.
const QString kValida = QStringLiteral("001167450188501015900000123455");
// Reads as bank 237, agency 3391, C2 2, clearing code 041, number 004521, type 5, C1 8, account
// 0007788990 and C3 5. C3 follows the mod 10 rule: with weights 2 and 1 from the right and the
// digits of each product added up, the account gives 45, and 5 is what it lacks to 50.
const QString kValida2 = QStringLiteral("237339120410045215800077889905");
const QString kValida3 = QStringLiteral("341091260313004555400044332211");
const QString kValida4 = QStringLiteral("104059550210000175913000888126");
const QString kValida5 = QStringLiteral("033227100180000986600130004567");
const QString kValida6 = QStringLiteral("756304256000072015600000721043");

// Each .arg fills the lowest marker still left, so the calls must keep the order %1 to %5. The
// position counts from 1 over the whole line: 8 for C2, 19 for C1 and 30 for C3.
QString dv(const char *nome, int pos, const QString &linha, int esta, int calculado)
{
    return QStringLiteral("Dígito %1 (posição %2) da linha magnética %3 não confere: está %4, o calculado é %5.")
        .arg(QLatin1String(nome))
        .arg(pos)
        .arg(linha)
        .arg(esta)
        .arg(calculado);
}

TEST(ConfereLinhaMagnetica, Table)
{
    const QString c2 = QStringLiteral("001167460188501015900000123455");   // position 8
    const QString c1 = QStringLiteral("001167450188501015000000123455");   // position 19
    const QString c3 = QStringLiteral("001167450188501015900000123456");   // position 30
    // C1 stands far behind the agency but covers bank and agency together. For 0011774 the
    // weighted digits add up to 23, which calls for 7, while the line still carries the 9 that
    // fits 0011674.
    const QString agencia = QStringLiteral("001177450188501015900000123455");   // position 5, under C1
    const QString letra = QStringLiteral("00116745018850101590000012345A");
    // Spaces around a line are dropped before it is judged. A letter or a wrong length gives a
    // single message and no check digit problems beside it.
    const struct {
        QString linha;
        QStringList problemas;
    } cases[] = {
        {kValida, {}},
        {kValida2, {}},
        {QStringLiteral("  ") + kValida + QStringLiteral(" "), {}},
        {c2, {dv("C2", 8, c2, 6, 5)}},
        {c1, {dv("C1", 19, c1, 0, 9)}},
        {c3, {dv("C3", 30, c3, 6, 5)}},
        {agencia, {dv("C1", 19, agencia, 9, 7)}},
        {letra, {QStringLiteral("Linha magnética %1 com caracteres que não são dígitos.").arg(letra)}},
        {kValida.left(29), {QStringLiteral("Linha magnética %1 com 29 dígitos; são 30.").arg(kValida.left(29))}},
        {kValida + u'0', {QStringLiteral("Linha magnética %1 com 31 dígitos; são 30.").arg(kValida + u'0')}},
        {QString(), {QStringLiteral("Linha magnética (CMC-7) não informada.")}},
    };
    // The whole list is compared, so a problem too many fails the case just as one too few does.
    for (const auto &c : cases)
        EXPECT_EQ(kuvra::ProblemasLinhaMagnetica(c.linha), c.problemas) << c.linha.toStdString();
}

TEST(ConfereCnpjCpf, Table)
{
    const QString dvCnpj = QStringLiteral("Dígitos verificadores do CNPJ %1 não conferem: o calculado é %2.");
    // The message shows both calculated digits even when one of them is right: 12345678900 lacks
    // just the second and is told 09. Equal digits have a message of their own because 11111111111
    // satisfies the mod 11 arithmetic.
    const QString dvCpf = QStringLiteral("Dígitos verificadores do CPF %1 não conferem: o calculado é %2.");
    // Lower case letters are refused and not converted, and a letter among the last two characters
    // is refused as well. Dots, slash and hyphen are dropped before the format is judged.
    const QString formato = QStringLiteral("CNPJ %1 fora do formato: os 12 primeiros caracteres são dígitos ou "
                                           "letras maiúsculas e os 2 últimos, dígitos.");
    // Worked for 12ABC34501DE35, where A counts 17 and E counts 21: the weights 5 4 3 2 9 8 7 6 5
    // 4 3 2 give 459, which leaves 8 when divided by 11, so the first digit is 3. With that 3
    // joined on and the weights starting at 6, the sum is 424, which leaves 6, so the second digit
    // is 5.
    const struct {
        const char *cgc, *tipo;
        QString problema;
    } cases[] = {
        {"12345678000195", "J", {}},
        {"12345678000185", "J", dvCnpj.arg("12345678000185", "95")},   // first check digit
        {"12345678000194", "J", dvCnpj.arg("12345678000194", "95")},   // second check digit
        {"12345678001195", "J", dvCnpj.arg("12345678001195", "67")},   // base
        // Alphanumeric: each character worth its code minus 48.
        {"12ABC34501DE35", "J", {}},
        {"A1B2C3D4E5F668", "J", {}},
        {"ZZZZZZZZZZZZ62", "J", {}},
        {"12.ABC.345/01DE-35", "J", {}},
        {"12ABC34501DE36", "J", dvCnpj.arg("12ABC34501DE36", "35")},
        {"12ABC34501DF35", "J", dvCnpj.arg("12ABC34501DF35", "16")},
        {"12abc34501de35", "J", formato.arg("12abc34501de35")},
        {"12ABC34501DE3A", "J", formato.arg("12ABC34501DE3A")},
        {"1234567800019", "J", QStringLiteral("CNPJ 1234567800019 com 13 caracteres; são 14.")},
        {"123456780001950", "J", QStringLiteral("CNPJ 123456780001950 com 15 caracteres; são 14.")},
        {"", "J", QStringLiteral("CNPJ do emitente não informado.")},
        {"12345678909", "F", {}},
        {"123.456.789-09", "F", {}},
        {"04567890140", "F", {}},
        {"12345678919", "F", dvCpf.arg("12345678919", "09")},
        {"12345678900", "F", dvCpf.arg("12345678900", "09")},
        {"12345678809", "F", dvCpf.arg("12345678809", "10")},
        {"11111111111", "F", QStringLiteral("CPF 11111111111 inválido: todos os dígitos iguais.")},
        {"1234567890", "F", QStringLiteral("CPF 1234567890 com 10 dígitos; são 11.")},
        {"1234567890A", "F", QStringLiteral("CPF 1234567890A com caracteres que não são dígitos.")},
        {"", "F", QStringLiteral("CPF do emitente não informado.")},
        // A person's number is read as a CPF whatever the letter.
        {"12345678909", "", {}},
        {"12345678000195", "F", QStringLiteral("CPF 12345678000195 com 14 dígitos; são 11.")},
    };
    // The letter decides how fourteen digits are read: with F they are a CPF that is too long.
    // With no letter, eleven digits are taken as a CPF.
    for (const auto &c : cases)
        EXPECT_EQ(kuvra::ProblemaCnpjCpf(QString::fromUtf8(c.cgc), QString::fromUtf8(c.tipo)), c.problema)
            << c.cgc << " " << c.tipo;
}

// ------------------------------------------------------------ on the database
class ConfereLote : public ::testing::Test {
protected:
    // Issuer 20 has a number that passes the check, which the fixture's client 10 does not have
    // (it ends in 99 where 95 is calculated). Issuer 21 fails on purpose: its CPF ends in 00 and
    // the calculated digits are 09.
    void SetUp() override
    {
        db.exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                               "VALUES (20, 'ATACADO NORTE LTDA', 'J', '12345678000195')"));
        db.exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                               "VALUES (21, 'JOSE DA SILVA', 'F', '12345678900')"));
    }
    // The due date comes before the issue date here, the other way round from addCheck, so the two
    // are swapped in the call. The defaults cause no date problem with envio: issued on 5 January,
    // sent on the 15th, due on 1 March.
    qlonglong check(const QString &linha, qlonglong cliente, const QDate &venc = QDate(2024, 3, 1),
                    double valor = 100.0, const QDate &data = QDate(2024, 1, 5))
    {
        return db.addCheck(linha, valor, data, venc, cliente);
    }
    static QStringList lines(const ConferenciaLote &c)
    {
        QStringList out;
        for (const ProblemaLote &p : c.problemas)
            out << QStringLiteral("%1|%2|%3").arg(p.item).arg(p.emitente, p.texto);
        return out;
    }
    Db db;
    const QDate envio{2024, 1, 15};
};

TEST_F(ConfereLote, CleanBatchSaysSo)
{
    const qlonglong lote = db.addBatch();
    db.addItem(lote, check(kValida, 20), 501);
    // A check without an issuer has no tax number to judge and is not a problem by that alone. Nor
    // is one whose bank, account and number were not registered apart from the line.
    db.addItem(lote, check(kValida2, 0), 502);
    const ConferenciaLote c = kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), lote, envio);
    EXPECT_TRUE(c.semProblemas()) << lines(c).join(u'\n').toStdString();
    EXPECT_EQ(c.cheques, 2);
    EXPECT_EQ(c.resumo(), QStringLiteral("Lote %1: 2 cheques, nenhum problema.").arg(lote));
}

TEST_F(ConfereLote, TypicalMistakesByItem)
{
    // The account becomes 0007738990, whose weighted digits add up to 44 and call for 6, while C3
    // is still the 5 of the right account.
    const QString digitada = QStringLiteral("237339120410045215800077389905");   // an 8 typed as 3
    const qlonglong lote = db.addBatch();
    db.addItem(lote, check(kValida, 20), 601);
    const qlonglong mistyped = check(digitada, 21);
    // The registered bank, agency and number agree with the mistyped line, so the account is the
    // one field that can be reported as different.
    db.exec(QStringLiteral("UPDATE KUVRA_FIN.CHEQUE_PRE SET CODIGO_BANCO = 237, CODIGO_AGENCIA = 3391, "
                           "NUMERO_CONTA = 7788990, NUMERO_CHEQUE = 4521 WHERE SEQUENCIAL_CHEQUE_PRE = :ID"),
            {{QStringLiteral("ID"), mistyped}});
    db.addItem(lote, mistyped, 602);
    db.addItem(lote, check(kValida, 20), 603);   // the same check again
    db.addItem(lote, check(kValida3, 0, QDate(2024, 1, 10), 50.0, QDate(2024, 1, 12)), 604);   // already due
    db.addItem(lote, check(kValida4, 20, QDate(2024, 1, 15), 1e11), 605);   // due on the day, too much

    const ConferenciaLote c = kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), lote, envio);
    EXPECT_EQ(c.cheques, 5);
    // The order is part of the result: by item, and within an item the magnetic line and
    // registered data before the tax number. Of two equal checks the later item is reported and
    // names the earlier one, so 601 stays without a problem.
    EXPECT_EQ(
        lines(c),
        (QStringList{
            "602|JOSE DA SILVA|" + dv("C3", 30, digitada, 5, 6),
            "602|JOSE DA SILVA|Conta da linha magnética (0007738990) difere do cadastrado no cheque (7788990).",
            "602|JOSE DA SILVA|Dígitos verificadores do CPF 12345678900 não conferem: o calculado é 09.",
            "603|ATACADO NORTE LTDA|Cheque repetido no lote: a linha magnética " + kValida + " é a mesma do item 601.",
            "604|Sem emitente|Data do cheque (12/01/2024) posterior ao vencimento (10/01/2024).",
            "604|Sem emitente|Vencimento 10/01/2024 não é posterior à data de envio 15/01/2024.",
            "605|ATACADO NORTE LTDA|Valor 100.000.000.000,00 excede os 13 dígitos do arquivo de remessa.",
            "605|ATACADO NORTE LTDA|Vencimento 15/01/2024 não é posterior à data de envio 15/01/2024.",
        }));
    EXPECT_EQ(c.resumo(), QStringLiteral("Lote %1: 5 cheques, 8 problemas em 4 cheques.").arg(lote));
}

// A check still in custody elsewhere (pending, or sent without a return) is
// told with its batch; one the bank returned is not.
TEST_F(ConfereLote, CheckAlreadyInCustody)
{
    const qlonglong pendente = db.addBatch(QStringLiteral("P"));
    db.addItem(pendente, check(kValida4, 20), 701);
    const qlonglong enviado = db.addBatch(QStringLiteral("E"));
    // addBatch sets the situation alone. The message about item 712 prints the sending date, so it
    // has to be stored here.
    db.exec(QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE SET DATA_ENVIO = :D WHERE ID_CUSTODIA_CHEQUE = :ID"),
            {{QStringLiteral("D"), QDateTime(QDate(2024, 1, 11), QTime(9, 30))}, {QStringLiteral("ID"), enviado}});
    db.addItem(enviado, check(kValida5, 20), 702);
    db.addItem(enviado, check(kValida6, 20), 703);
    // This mark is what ends the custody of item 703, which is why its line may come again as item
    // 713 without a problem.
    db.exec(
        QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE_ITEM SET RETORNO = 'O' WHERE ID_CUSTODIA_CHEQUE_ITEM = 703"));

    const qlonglong lote = db.addBatch();
    db.addItem(lote, check(kValida4, 20), 711);
    db.addItem(lote, check(kValida5, 20), 712);
    db.addItem(lote, check(kValida6, 20), 713);
    const ConferenciaLote c = kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), lote, envio);
    EXPECT_EQ(lines(c),
              (QStringList{
                  QStringLiteral("711|ATACADO NORTE LTDA|Cheque já em custódia: a linha magnética %1 é a do item 701 "
                                 "do lote %2 (pendente).")
                      .arg(kValida4)
                      .arg(pendente),
                  QStringLiteral(
                      "712|ATACADO NORTE LTDA|Cheque já em custódia: a linha magnética %1 é a do item 702 do lote %2 "
                      "(enviado em 11/01/2024 e sem retorno).")
                      .arg(kValida5)
                      .arg(enviado),
              }));
    // The other way round the pending batch sees this one.
    EXPECT_EQ(kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), pendente, envio).problemas.size(), 1);
}

// Alphanumeric CNPJs are stored on both backends; the shape is the database's
// to keep (numbers without punctuation, capital letters only in the root).
TEST_F(ConfereLote, AlphanumericCnpjInTheSchema)
{
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CGC FROM KUVRA_FIN.CLIENTE WHERE CODIGO_CLIENTE = 12")).toString(),
              QStringLiteral("12ABC34501DE35"));
    // The codes go on rising through both loops, so a refusal below cannot come from a client code
    // already taken.
    int codigo = 30;
    // Digits alone are accepted in lengths other than 14, as the eleven-digit CPF shows even with
    // type J. The constraint tests the shape and does not calculate check digits.
    for (const char *cgc : {"A1B2C3D4E5F668", "ZZZZZZZZZZZZ62", "12345678000195", "12345678909"}) {
        SCOPED_TRACE(cgc);
        EXPECT_NO_THROW(db.exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                                               "VALUES (:C, 'ACEITO', 'J', :CGC)"),
                                {{QStringLiteral("C"), ++codigo}, {QStringLiteral("CGC"), QString::fromLatin1(cgc)}}));
    }
    // One case for each way out of the shape: small letters in the root, a letter in the last
    // place, punctuation, and thirteen characters.
    for (const char *cgc : {"12abc34501de35", "12ABC34501DE3A", "12ABC.4501DE35", "12ABC34501DE3"}) {
        SCOPED_TRACE(cgc);
        try {
            db.exec(QStringLiteral("INSERT INTO KUVRA_FIN.CLIENTE (CODIGO_CLIENTE, NOME, TIPO_PESSOA, CGC) "
                                   "VALUES (:C, 'RECUSADO', 'J', :CGC)"),
                    {{QStringLiteral("C"), ++codigo}, {QStringLiteral("CGC"), QString::fromLatin1(cgc)}});
            // ADD_FAILURE records the failure and goes on, so the remaining numbers are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception &e) {
            // The whole text is compared, with the character class written twelve times for the
            // root, so that a refusal for some other reason does not pass for this one.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral(
                          "ORA-02290: check constraint (CGC NOT GLOB '*[^0-9]*' OR CGC GLOB '%1[0-9][0-9]') violated")
                          .arg(QStringLiteral("[0-9A-Z]").repeated(12)));
        }
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CLIENTE WHERE NOME = 'RECUSADO'")).toInt(), 0);

    // The check reads it as the published rule computes it.
    const qlonglong lote = db.addBatch();
    db.addItem(lote, check(kValida, kClienteJA), 801);
    EXPECT_TRUE(kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), lote, envio).semProblemas());
}

TEST_F(ConfereLote, EmptyOrUnknownBatch)
{
    const qlonglong lote = db.addBatch();
    // Both ids get the same answer from this function. The conferir command is the one that tells
    // an unknown batch from an empty one.
    for (const qlonglong id : {lote, qlonglong(987654)}) {
        const ConferenciaLote c = kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), id, envio);
        EXPECT_EQ(c.cheques, 0);
        // The problem belongs to the batch and not to a check, so it has item 0 and no issuer, and
        // the summary below leaves out the part that counts the checks with problems.
        EXPECT_EQ(lines(c), QStringList{QStringLiteral("0||O lote não possui cheques.")});
        EXPECT_EQ(c.resumo(), QStringLiteral("Lote %1: 0 cheques, 1 problema.").arg(id));
    }
}

}   // namespace
