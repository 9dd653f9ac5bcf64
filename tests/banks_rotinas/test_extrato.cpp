#include "banks/ConferenciaExtrato.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kuvra;

namespace {

struct Linha {
    const char *tipo, *data, *valor, *texto;  // texto in UTF-8
};

const Linha kLinhas[] = {
    {"CREDIT", "20261202120000[-3:BRT]", "1500.00", "TRANSFERÊNCIA PIX RECEBIDA JOAO"},
    {"DEBIT", "20261203", "-12.50", "TARIFA BANCÁRIA"},
    {"DEBIT", "20261204", "-300.00", "CHEQUE COMPENSADO 000123"},
};

// An OFX 1.x (SGML) statement with the lines above, in the charset asked.
QByteArray ofx1(bool latin1)
{
    QByteArray s = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n";
    s += latin1 ? "ENCODING:USASCII\r\nCHARSET:1252\r\n" : "ENCODING:UTF-8\r\nCHARSET:NONE\r\n";
    s += "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n<OFX>\r\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20261210<LANGUAGE>POR</SONRS></SIGNONMSGSRSV1>\r\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>BRL\r\n"
         "<BANKACCTFROM><BANKID>0237<ACCTID>12345<ACCTTYPE>CHECKING</BANKACCTFROM>\r\n"
         "<BANKTRANLIST><DTSTART>20261201<DTEND>20261210\r\n";
    int id = 1;
    for (const Linha &l : kLinhas) {
        const QString texto = QString::fromUtf8(l.texto);
        s += QByteArray("<STMTTRN><TRNTYPE>") + l.tipo + "<DTPOSTED>" + l.data + "<TRNAMT>" + l.valor + "<FITID>"
            + QByteArray::number(id++) + "<MEMO>" + (latin1 ? texto.toLatin1() : texto.toUtf8()) + "</STMTTRN>\r\n";
    }
    s += "</BANKTRANLIST><LEDGERBAL><BALAMT>100.00<DTASOF>20261210</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\r\n</OFX>\r\n";
    return s;
}

// The same statement as OFX 2.x (XML).
QByteArray ofx2(bool latin1)
{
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

QString grava(const QTemporaryDir &dir, const char *nome, const QByteArray &conteudo)
{
    const QString caminho = dir.filePath(QString::fromLatin1(nome));
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    return caminho;
}

}  // namespace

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
        ASSERT_TRUE(e.erro.isEmpty()) << c.nome << ": " << e.erro.toStdString();
        EXPECT_EQ(e.versao.toStdString(), c.versao);
        ASSERT_EQ(e.lancamentos.size(), 3) << c.nome;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.lancamentos[i].texto.toStdString(), kLinhas[i].texto) << c.nome;
        EXPECT_EQ(e.lancamentos[0].data, QDate(2026, 12, 2));
        EXPECT_EQ(e.lancamentos[0].valorCentavos, 150000);
        EXPECT_TRUE(e.lancamentos[0].credito);
        EXPECT_EQ(e.lancamentos[1].valorCentavos, -1250);
        EXPECT_FALSE(e.lancamentos[1].credito);
        EXPECT_EQ(e.lancamentos[2].identificador, QStringLiteral("3"));
    }
}

TEST(ExtratoOfx, ArquivoRuimTemMensagemClara)
{
    QTemporaryDir dir;
    QByteArray cortado = ofx1(true);
    cortado.chop(40);
    QByteArray desconhecida = ofx2(false);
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
    EXPECT_TRUE(LeExtratoOfx(dir.filePath(QStringLiteral("nao-existe.ofx"))).erro.contains(QStringLiteral("não encontrado")));
    EXPECT_TRUE(LeExtratoOfx(dir.path()).erro.contains(QStringLiteral("não é um arquivo comum")));
}

TEST(ConferenciaExtrato, RegrasDosMapeamentos)
{
    const QList<LancamentoExtrato> linhas = {
        {QDate(2026, 12, 1), 1000, true, QStringLiteral("TARIFA BANCÁRIA"), QString()},        // exact, debit code only -> no code
        {QDate(2026, 12, 1), -1000, false, QStringLiteral(" tarifa bancária "), QString()},    // exact, case and blanks
        {QDate(2026, 12, 1), 5000, true, QStringLiteral("PIX RECEBIDO MARIA"), QString()},     // beginning
        {QDate(2026, 12, 1), 5000, true, QStringLiteral("PIX RECEBIDO"), QString()},           // both: ambiguous
        {QDate(2026, 12, 1), -700, false, QStringLiteral("TARIFA BANCÁRIA MENSAL"), QString()},  // exact does not catch a longer text
        {QDate(2026, 12, 1), -700, false, QStringLiteral("SAQUE"), QString()},
    };
    const QList<MapeamentoExtrato> maps = {
        {1, QStringLiteral("TARIFA BANCÁRIA"), 0, QString(), QStringLiteral("20")},
        {2, QStringLiteral("PIX RECEBIDO"), 1, QStringLiteral("11"), QString()},
        {3, QStringLiteral("PIX RECEBIDO"), 0, QStringLiteral("12"), QString()},
        {4, QString(), 1, QStringLiteral("13"), QStringLiteral("14")},  // an empty text catches nothing
    };
    const ConferenciaExtrato c = ConfereExtrato(linhas, maps);
    ASSERT_EQ(c.linhas.size(), 6);
    const SituacaoLinha esperado[] = {SituacaoLinha::SemCodigo, SituacaoLinha::Conciliada, SituacaoLinha::Conciliada,
                                      SituacaoLinha::Ambigua, SituacaoLinha::SemMapeamento, SituacaoLinha::SemMapeamento};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.linhas[i].situacao, esperado[i]) << i;
    EXPECT_EQ(c.linhas[1].codigo, QStringLiteral("20"));
    EXPECT_EQ(c.linhas[2].codigo, QStringLiteral("11"));
    EXPECT_EQ(c.linhas[3].mapeamentos, (QList<int>{1, 2}));
    EXPECT_EQ(c.conciliadas, 2);
    EXPECT_EQ(c.semMapeamento, 2);
    EXPECT_EQ(c.ambiguas, 1);
    EXPECT_EQ(c.semCodigo, 1);
}
