/*
 * Checks the reading of OFX bank statements and the matching of their entries against mapping
 * rules. Small builders assemble statements in memory, grava puts the bytes in a temporary
 * directory, and LeExtratoOfx reads them back by path, so charset detection and line counting work
 * on real file bytes. Expected line numbers depend on where the builders break lines, so a line
 * break added to one of them shifts those numbers. The matching test needs no file: it passes
 * entries and mappings straight to ConfereExtrato.
 */
#include "routines/ConferenciaExtrato.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuvra;

namespace {

// One statement entry as it is written into the file. Both format versions are built from the same
// entries, so a single set of expected values serves all four files.
struct Linha {
    const char *tipo, *data, *valor, *texto;   // texto in UTF-8
};

// The rows differ on purpose: a date with time and zone next to plain dates, a credit next to
// debits, and accented letters that take different bytes in each charset.
const Linha kLinhas[] = {
    {"CREDIT", "20261202120000[-3:BRT]", "1500.00", "TRANSFERÊNCIA PIX RECEBIDA JOAO"},
    {"DEBIT", "20261203", "-12.50", "TARIFA BANCÁRIA"},
    {"DEBIT", "20261204", "-300.00", "CHEQUE COMPENSADO 000123"},
};

// An OFX 1.x (SGML) statement with the lines above, in the charset asked.
QByteArray ofx1(bool latin1)
{
    QByteArray s = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n";
    // The 1.x header names the charset in two lines, and USASCII with 1252 stands for
    // windows-1252. The accented letters used here have the same byte in Latin-1 and windows-1252,
    // so toLatin1 below gives matching text.
    s += latin1 ? "ENCODING:USASCII\r\nCHARSET:1252\r\n" : "ENCODING:UTF-8\r\nCHARSET:NONE\r\n";
    // In the SGML form the value tags have no closing tag: a value such as <CODE>0 ends where the
    // next tag begins. Only the grouping elements are closed.
    s += "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20261210<LANGUAGE>POR</SONRS></"
         "SIGNONMSGSRSV1>\r\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>BRL\r\n"
         "<BANKACCTFROM><BANKID>0237<ACCTID>12345<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n"
         "<BANKTRANLIST><DTSTART>20261201<DTEND>20261210\r\n";
    // Numbers the entries from 1, so the third entry carries FITID 3, which the reading test looks
    // up.
    int id = 1;
    for (const Linha &l : kLinhas) {
        const QString texto = QString::fromUtf8(l.texto);
        // The leading QByteArray makes each + a byte array concatenation; two plain C strings
        // could not be added.
        s += QByteArray("<STMTTRN><TRNTYPE>") + l.tipo + "<DTPOSTED>" + l.data + "<TRNAMT>" + l.valor + "<FITID>"
            + QByteArray::number(id++) + "<MEMO>" + (latin1 ? texto.toLatin1() : texto.toUtf8()) + "</STMTTRN>\r\n";
    }
    s += "</BANKTRANLIST><LEDGERBAL><BALAMT>100.00<DTASOF>20261210</LEDGERBAL></STMTRS></STMTTRNRS></"
         "BANKMSGSRSV1>\r\n</OFX>\r\n";
    return s;
}

// The same statement as OFX 2.x (XML).
QByteArray ofx2(bool latin1)
{
    // Here the charset is named by the XML declaration, and the memo bytes below follow the same
    // flag so that the declaration and the content agree.
    QByteArray s = QByteArray("<?xml version=\"1.0\" encoding=\"") + (latin1 ? "ISO-8859-1" : "UTF-8")
        + "\" standalone=\"no\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
          "NEWFILEUID=\"NONE\"?>\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
          "<DTSERVER>20261210</DTSERVER><LANGUAGE>POR</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS>"
          "<TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><STMTRS><CURDEF>BRL</CURDEF>"
          "<BANKACCTFROM><BANKID>0237</BANKID><ACCTID>12345</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
          "<BANKTRANLIST><DTSTART>20261201</DTSTART><DTEND>20261210</DTEND>\n";
    int id = 1;
    for (const Linha &l : kLinhas) {
        const QString texto = QString::fromUtf8(l.texto);
        s += QByteArray("<STMTTRN><TRNTYPE>") + l.tipo + "</TRNTYPE><DTPOSTED>" + l.data + "</DTPOSTED><TRNAMT>"
            + l.valor + "</TRNAMT><FITID>" + QByteArray::number(id++) + "</FITID><MEMO>"
            + (latin1 ? texto.toLatin1() : texto.toUtf8()) + "</MEMO></STMTTRN>\n";
    }
    s += "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
    return s;
}

// Writes the bytes unchanged and returns the path. The QFile is closed, and so flushed, when the
// function returns, before the caller opens the path. The directory is deleted with the
// QTemporaryDir, which must therefore outlive the reading.
QString grava(const QTemporaryDir &dir, const char *nome, const QByteArray &conteudo)
{
    const QString caminho = dir.filePath(QString::fromLatin1(nome));
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    return caminho;
}

}   // namespace

TEST(ExtratoOfx, LeAsDuasVersoesNasDuasCodificacoes)
{
    QTemporaryDir dir;
    const struct {
        const char *nome;
        QByteArray conteudo;
        const char *versao;
    } casos[] = {
        {"v1-latin1.ofx", ofx1(true), "1.x"},
        {"v1-utf8.ofx", ofx1(false), "1.x"},
        {"v2-latin1.ofx", ofx2(true), "2.x"},
        {"v2-utf8.ofx", ofx2(false), "2.x"},
    };
    for (const auto &c : casos) {
        const ExtratoOfx e = LeExtratoOfx(grava(dir, c.nome, c.conteudo));
        // Stops the test at the first file with an error, since the entries indexed below would
        // not be there.
        ASSERT_TRUE(e.erro.isEmpty()) << c.nome << ": " << e.erro.toStdString();
        EXPECT_EQ(e.versao.toStdString(), c.versao);
        ASSERT_EQ(e.lancamentos.size(), 3) << c.nome;
        // Comparing with the UTF-8 source text shows that the four files decode to the same words,
        // whichever bytes they held.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.lancamentos[i].texto.toStdString(), kLinhas[i].texto) << c.nome;
        // Only the day is kept of "20261202120000[-3:BRT]"; the time and the offset do not move
        // it.
        EXPECT_EQ(e.lancamentos[0].data, QDate(2026, 12, 2));
        EXPECT_EQ(e.lancamentos[0].valorCentavos, 150000);
        EXPECT_TRUE(e.lancamentos[0].credito);
        // Debits keep the sign of the amount: "-12.50" becomes -1250 centavos.
        EXPECT_EQ(e.lancamentos[1].valorCentavos, -1250);
        EXPECT_FALSE(e.lancamentos[1].credito);
        EXPECT_EQ(e.lancamentos[2].identificador, QStringLiteral("3"));
    }
}

TEST(ExtratoOfx, ArquivoRuimTemMensagemClara)
{
    QTemporaryDir dir;
    QByteArray cortado = ofx1(true);
    // Dropping 40 bytes removes the last closing tags and ends the file inside </STMTRS>. The
    // three entries before the cut are complete, yet the test expects none of them: a truncated
    // statement is refused whole.
    cortado.chop(40);
    QByteArray desconhecida = ofx2(false);
    // Changes only the declared charset, as "UTF-8" occurs once in the file. The message is
    // expected to quote the name in capitals.
    desconhecida.replace("UTF-8", "Shift_JIS");
    const struct {
        const char *nome;
        QByteArray conteudo;
        const char *trecho;
    } casos[] = {
        {"texto.ofx", "Data;Valor;Historico\n01/12/2026;10,00;PIX\n", "não é um extrato OFX"},
        {"cortado.ofx", cortado, "incompleto"},
        {"desconhecida.ofx", desconhecida, "SHIFT_JIS"},
        {"vazio.ofx", QByteArray(), "não é um extrato OFX"},
    };
    for (const auto &c : casos) {
        const ExtratoOfx e = LeExtratoOfx(grava(dir, c.nome, c.conteudo));
        EXPECT_TRUE(e.lancamentos.isEmpty()) << c.nome;
        EXPECT_TRUE(e.erro.contains(QString::fromUtf8(c.trecho))) << c.nome << ": " << e.erro.toStdString();
    }
    // A missing path and a directory each get a message of their own, distinct from the one for a
    // file that is not OFX.
    EXPECT_TRUE(
        LeExtratoOfx(dir.filePath(QStringLiteral("nao-existe.ofx"))).erro.contains(QStringLiteral("não encontrado")));
    EXPECT_TRUE(LeExtratoOfx(dir.path()).erro.contains(QStringLiteral("não é um arquivo comum")));
}

TEST(ConferenciaExtrato, RegrasDosMapeamentos)
{
    const QList<LancamentoExtrato> linhas = {
        {QDate(2026, 12, 1), 1000, true, QStringLiteral("TARIFA BANCÁRIA"),
         QString()},   // exact, debit code only -> no code
        {QDate(2026, 12, 1), -1000, false, QStringLiteral(" tarifa bancária "), QString()},   // exact, case and blanks
        {QDate(2026, 12, 1), 5000, true, QStringLiteral("PIX RECEBIDO MARIA"), QString()},   // beginning
        {QDate(2026, 12, 1), 5000, true, QStringLiteral("PIX RECEBIDO"), QString()},   // both: ambiguous
        {QDate(2026, 12, 1), -700, false, QStringLiteral("TARIFA BANCÁRIA MENSAL"),
         QString()},   // exact does not catch a longer text
        {QDate(2026, 12, 1), -700, false, QStringLiteral("SAQUE"), QString()},
    };
    // As the results below show, the third value is 0 for a match on the whole text and 1 for a
    // match on its beginning; then come the code for credits and the code for debits. The first
    // mapping has no credit code, so the credit "TARIFA BANCÁRIA" is matched but ends as
    // SemCodigo, while the debit with the same text gets "20".
    const QList<MapeamentoExtrato> maps = {
        {1, QStringLiteral("TARIFA BANCÁRIA"), 0, QString(), QStringLiteral("20")},
        {2, QStringLiteral("PIX RECEBIDO"), 1, QStringLiteral("11"), QString()},
        {3, QStringLiteral("PIX RECEBIDO"), 0, QStringLiteral("12"), QString()},
        {4, QString(), 1, QStringLiteral("13"), QStringLiteral("14")},   // an empty text catches nothing
    };
    const ConferenciaExtrato c = ConfereExtrato(linhas, maps);
    ASSERT_EQ(c.linhas.size(), 6);
    const SituacaoLinha esperado[] = {SituacaoLinha::SemCodigo,     SituacaoLinha::Conciliada,
                                      SituacaoLinha::Conciliada,    SituacaoLinha::Ambigua,
                                      SituacaoLinha::SemMapeamento, SituacaoLinha::SemMapeamento};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.linhas[i].situacao, esperado[i]) << i;
    EXPECT_EQ(c.linhas[1].codigo, QStringLiteral("20"));
    EXPECT_EQ(c.linhas[2].codigo, QStringLiteral("11"));
    // These are zero-based positions in maps, not the mappings' own numbers: positions 1 and 2
    // hold the mappings numbered 2 and 3.
    EXPECT_EQ(c.linhas[3].mapeamentos, (QList<int>{1, 2}));
    // Each line falls in exactly one group, so the four counters add up to the six lines: 2 + 2 +
    // 1 + 1.
    EXPECT_EQ(c.conciliadas, 2);
    EXPECT_EQ(c.semMapeamento, 2);
    EXPECT_EQ(c.ambiguas, 1);
    EXPECT_EQ(c.semCodigo, 1);
}

namespace {

// A small OFX 1.x statement: header charset line, then the body as given.
QByteArray sgml(const QByteArray &charset, const QByteArray &corpo)
{
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n" + charset
        + "\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n" + corpo + "</OFX>\r\n";
}

QByteArray conta(const QByteArray &banco, const QByteArray &acct, const QByteArray &entradas)
{
    return "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STMTRS><CURDEF>BRL\r\n<BANKACCTFROM><BANKID>" + banco
        + "<BRANCHID>0001<ACCTID>" + acct + "<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n" + entradas
        + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n";
}

// One entry per line; a field is left out when null.
QByteArray trn(const char *data, const char *valor, const QByteArray &memo)
{
    // A null pointer leaves the tag out, while an empty string writes the tag with no value. The
    // reader has to treat both as a missing field, and the tests use both forms.
    QByteArray s = "<STMTTRN><TRNTYPE>OTHER";
    if (data)
        s += QByteArray("<DTPOSTED>") + data;
    if (valor)
        s += QByteArray("<TRNAMT>") + valor;
    // All entries share FITID X, so a reader that dropped repeated identifiers would fail the
    // tests with several entries.
    return s + "<FITID>X<MEMO>" + memo + "</STMTTRN>\r\n";
}

const QByteArray k1252 = "ENCODING:USASCII\r\nCHARSET:1252";
const QByteArray kUtf8 = "ENCODING:UTF-8\r\nCHARSET:NONE";

}   // namespace

TEST(ExtratoOfx, ArquivosReaisComoOsBytesDizem)
{
    const QByteArray credito = QStringLiteral("DOC CRÉDITO EM CONTA").toUtf8();
    // Declares USASCII and holds only ASCII bytes, so no charset warning is due. It also covers a
    // decimal comma, an entity in the text, and an empty MEMO, for which the text is taken from
    // NAME.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"USASCII\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n<OFX>"
        "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>237</BANKID><ACCTID>9</ACCTID>"
        "</BANKACCTFROM><BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20110308020000</DTPOSTED>"
        "<TRNAMT>-5,10</TRNAMT><NAME>A &amp; B</NAME><MEMO></MEMO></STMTTRN></BANKTRANLIST></STMTRS>"
        "</STMTTRNRS></BANKMSGSRSV1></OFX>\n";
    // Each case is a file with a single entry. An empty aviso means that no charset warning may
    // appear. In the case "1252" the bytes 93, 94, 80 and 96 are curly quotes, the euro sign and a
    // dash, which exist in windows-1252 but are control codes in Latin-1; its literal is split
    // before the A because A would otherwise be read as part of the hexadecimal escape. Also
    // there, "1,5" must become 150 centavos, not 15.
    const struct {
        const char *nome;
        QByteArray conteudo;
        const char *texto, *aviso;
        QDate data;
        qint64 centavos;
    } casos[] = {
        // a header that names windows-1252 over UTF-8 bytes, and the reverse
        {"1252-com-utf8", sgml(k1252, conta("237", "1", trn("20260102", "10.00", credito))), "DOC CRÉDITO EM CONTA",
         "declara USASCII/1252, mas o texto é UTF-8", QDate(2026, 1, 2), 1000},
        {"utf8-com-latin1",
         sgml(kUtf8, conta("237", "1", trn("20260102", "10.00", QStringLiteral("DOC CRÉDITO EM CONTA").toLatin1()))),
         "DOC CRÉDITO EM CONTA", "declara UTF-8/NONE, mas o texto é windows-1252", QDate(2026, 1, 2), 1000},
        {"1252",
         sgml(k1252,
              conta("237", "1",
                    trn("20260102", "1,5",
                        "\x93"
                        "A\x94 \x80 \x96 B"))),
         "“A” € – B", "", QDate(2026, 1, 2), 150},
        // the day written, whatever the offset and the machine's zone
        {"fuso", sgml(k1252, conta("237", "1", trn("20091215202000[-4:EST]", "-0.01", "X"))), "X", "",
         QDate(2009, 12, 15), -1},
        {"usascii-xml", xml, "A & B", "", QDate(2011, 3, 8), -510},
        {"bom", "\xEF\xBB\xBF" + sgml(kUtf8, conta("237", "1", trn("20260102", "1", credito))), "DOC CRÉDITO EM CONTA",
         "", QDate(2026, 1, 2), 100},
        {"ctrl-z", sgml(k1252, conta("237", "1", trn("20260102", "1", "Z"))) + "\x1A", "Z", "", QDate(2026, 1, 2), 100},
        {"nul", sgml(k1252, conta("237", "1", trn("20260102", "1", "N"))) + QByteArray(3, '\0'), "N", "",
         QDate(2026, 1, 2), 100},
        // no account: the entries are read all the same
        {"sem-conta",
         sgml(k1252,
              "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>" + trn("20260102", "2", "S")
                  + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>"),
         "S", "", QDate(2026, 1, 2), 200},
    };
    QTemporaryDir dir;
    for (const auto &c : casos) {
        const ExtratoOfx e = LeExtratoOfx(grava(dir, c.nome, c.conteudo));
        ASSERT_TRUE(e.erro.isEmpty()) << c.nome << ": " << e.erro.toStdString();
        ASSERT_EQ(e.lancamentos.size(), 1) << c.nome;
        EXPECT_EQ(e.lancamentos[0].texto.toStdString(), c.texto) << c.nome;
        EXPECT_EQ(e.lancamentos[0].data, c.data) << c.nome;
        EXPECT_EQ(e.lancamentos[0].valorCentavos, c.centavos) << c.nome;
        // A non-empty warning is expected exactly when aviso has text. This check is needed
        // because the one below passes for an empty aviso, as any string contains the empty
        // string.
        EXPECT_EQ(e.avisoCodificacao.isEmpty(), !*c.aviso) << c.nome << ": " << e.avisoCodificacao.toStdString();
        EXPECT_TRUE(e.avisoCodificacao.contains(QString::fromUtf8(c.aviso)))
            << c.nome << ": " << e.avisoCodificacao.toStdString();
    }
}

TEST(ExtratoOfx, LancamentoIlegivelEListadoComMotivoELinha)
{
    // the header takes 10 lines and <OFX> the 11th; the account opens on 12, the list on 14
    const QByteArray entradas = trn("20260105", "-12.50", "BOA") + trn(nullptr, "1.00", "SEM DATA")
        + trn("", "1.00", "DATA VAZIA") + trn("20120231", "1.00", "31 DE FEVEREIRO") + trn("20122001", "1.00", "MES 20")
        + trn("20260105", "$120", "DOLAR") + trn("20260105", "-1.162,90", "MILHAR")
        + trn("20260105", nullptr, "SEM VALOR") + trn("20260105", "1.005", "MILESIMOS");
    QTemporaryDir dir;
    const ExtratoOfx e = LeExtratoOfx(grava(dir, "ruins.ofx", sgml(k1252, conta("237", "1", entradas))));
    ASSERT_TRUE(e.erro.isEmpty()) << e.erro.toStdString();
    ASSERT_EQ(e.lancamentos.size(), 1);
    EXPECT_EQ(e.lancamentos[0].linha, 15);
    // The total counts refused entries too: 1 read + 8 refused = 9. One unreadable entry does not
    // make the whole file fail, so erro stays empty.
    EXPECT_EQ(e.totalLancamentos(), 9);
    const struct {
        int linha;
        const char *motivo;
    } esperados[] = {
        {16, "sem data de lançamento (DTPOSTED)"},
        {17, "sem data de lançamento (DTPOSTED)"},
        {18, "data de lançamento \"20120231\" inválida"},
        {19, "data de lançamento \"20122001\" inválida"},
        {20, "valor \"$120\" não é um número"},
        {21, "valor \"-1.162,90\" com separador de milhar"},
        {22, "sem valor (TRNAMT)"},
        {23, "valor \"1.005\" com mais de duas casas decimais"},
    };
    ASSERT_EQ(e.recusados.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e.recusados[i].linha, esperados[i].linha) << i;
        // Only the beginning is compared, because a reason may go on with more explanation.
        EXPECT_TRUE(e.recusados[i].motivo.startsWith(QString::fromUtf8(esperados[i].motivo)))
            << e.recusados[i].motivo.toStdString();
    }
    EXPECT_EQ(TextoRecusado(e.recusados[0]),
              QStringLiteral("Lançamento da linha 16 (FITID X) não lido: sem data de lançamento (DTPOSTED)."));
}

TEST(ExtratoOfx, ContasDoArquivoEOQueFicaDeFora)
{
    // A card account has only ACCTID, with no bank and no branch, so its account is later expected
    // as the bare number 4111.
    const QByteArray cartao =
        "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>4111</CCACCTFROM><BANKTRANLIST>"
        + trn("20260103", "-3", "LOJA") + "</BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>\r\n";
    // Holds two investment transactions, a stock purchase and a bank movement inside INVBANKTRAN.
    // The second wraps an ordinary STMTTRN, which must be counted as left out rather than read as
    // an account entry.
    const QByteArray investimento =
        "<INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><INVACCTFROM><BROKERID>x<ACCTID>7</INVACCTFROM>"
        "<INVTRANLIST><DTSTART>20260101<DTEND>20260131<BUYSTOCK><INVBUY><INVTRAN><FITID>1"
        "<DTTRADE>20260102</INVTRAN></INVBUY></BUYSTOCK><INVBANKTRAN>"
        + trn("20260104", "9", "JUROS")
        + "<SUBACCTFUND>CASH</INVBANKTRAN></INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>\r\n";
    QTemporaryDir dir;
    const ExtratoOfx e =
        LeExtratoOfx(grava(dir, "contas.ofx",
                           sgml(k1252,
                                conta("0237", "111", trn("20260101", "1", "A"))
                                    + conta("341", "222", trn("20260102", "2", "B")) + cartao + investimento)));
    ASSERT_TRUE(e.erro.isEmpty()) << e.erro.toStdString();
    ASSERT_EQ(e.lancamentos.size(), 3);
    EXPECT_EQ(e.lancamentos[0].conta, QStringLiteral("0001 / 111"));
    // The bank keeps its text as written, leading zero included.
    EXPECT_EQ(e.lancamentos[0].banco, QStringLiteral("0237"));
    EXPECT_EQ(e.lancamentos[1].conta, QStringLiteral("0001 / 222"));
    EXPECT_EQ(e.lancamentos[1].banco, QStringLiteral("341"));
    EXPECT_TRUE(e.lancamentos[2].cartao);
    EXPECT_EQ(e.lancamentos[2].conta, QStringLiteral("4111"));
    EXPECT_EQ(e.deixadosDeFora, 2);
    // Banks are compared by number, so "0237" agrees with 237 and only 341 is reported. The card
    // entry names no bank and raises no warning.
    const QStringList avisos = AvisosDoExtrato(e, 237);
    ASSERT_EQ(avisos.size(), 2);
    EXPECT_EQ(avisos[0], QStringLiteral("O extrato é do banco 341, não do banco 237 que está sendo testado."));
    EXPECT_TRUE(avisos[1].startsWith(QStringLiteral("2 transação(ões) de investimento deixada(s) de fora")));
    EXPECT_EQ(AvisosDoExtrato(e, 341).first(),
              QStringLiteral("O extrato é do banco 0237, não do banco 341 que está sendo testado."));
}

TEST(ExtratoOfx, EstruturaRuimERecusadaComOLugar)
{
    QByteArray aninhado;
    for (int i = 0; i < 100; ++i)
        aninhado += "<STMTTRN><DTPOSTED>20260101<TRNAMT>1";
    // Wraps <X> in one hundred <A> elements, beyond the 64 levels that the message names.
    QByteArray fundo = "<X>";
    for (int i = 0; i < 100; ++i)
        fundo = "<A>" + fundo + "</A>";
    const struct {
        const char *nome;
        QByteArray conteudo;
        const char *trecho;
    } casos[] = {
        {"aninhado.ofx", sgml(k1252, conta("237", "1", aninhado)),
         "tem <STMTTRN> na linha 15 dentro de outro lançamento"},
        {"fundo.ofx", sgml(k1252, fundo), "aninha elementos além de 64 níveis"},
        {"sem-fechar.ofx", sgml(k1252, "<BANKMSGSRSV1><STMTTRNRS>\r\n</BANKMSGSRSV1>"),
         "fecha </BANKMSGSRSV1> na linha 13, mas <STMTTRNRS> da linha 12 não foi fechado"},
        {"depois.ofx", sgml(k1252, conta("237", "1", trn("20260101", "1", "A"))) + "\r\nlixo",
         "conteúdo depois de </OFX> (linha 19)"},
    };
    QTemporaryDir dir;
    for (const auto &c : casos) {
        const ExtratoOfx e = LeExtratoOfx(grava(dir, c.nome, c.conteudo));
        EXPECT_TRUE(e.lancamentos.isEmpty()) << c.nome;
        EXPECT_TRUE(e.erro.contains(QString::fromUtf8(c.trecho))) << c.nome << ": " << e.erro.toStdString();
    }
}

TEST(ExtratoOfx, LeituraLongaPodeSerCancelada)
{
    QByteArray entradas;
    // Enough entries for the progress callback to be called more than once, which is checked
    // below.
    for (int i = 0; i < 20000; ++i)
        entradas += trn("20260101", "1", "A");
    QTemporaryDir dir;
    const QString caminho = grava(dir, "longo.ofx", sgml(k1252, conta("237", "1", entradas)));
    int chamadas = 0;
    // ++chamadas is nonzero here, so the answer depends on feito < total alone. It would be false
    // once feito reached total, so getting all 20000 entries also shows that no such answer cut
    // the reading short.
    const ExtratoOfx inteiro =
        LeExtratoOfx(caminho, [&](qint64 feito, qint64 total) { return ++chamadas && feito < total; });
    EXPECT_EQ(inteiro.lancamentos.size(), 20000);
    EXPECT_GT(chamadas, 1);
    // Refusing at the first call cancels the reading. A cancelled result sets both the flag and
    // erro and keeps no entries, so callers that look only at erro notice it too.
    const ExtratoOfx cancelado = LeExtratoOfx(caminho, [](qint64, qint64) { return false; });
    EXPECT_TRUE(cancelado.cancelado);
    EXPECT_TRUE(cancelado.lancamentos.isEmpty());
    EXPECT_EQ(cancelado.erro, QStringLiteral("Leitura do extrato cancelada."));
}
