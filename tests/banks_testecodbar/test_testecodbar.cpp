/*
 * Exercises the panel that checks a payment slip code and shows which digits each configured field
 * reads. The fixture opens a demo database, loads one slip type into a query with cached updates
 * and builds the panel on that query's data source. Tests then type codes as a user would and read
 * the labels, the field model and the bar drawing. The query is shared with the panel, so editing,
 * cancelling, reopening or closing it must show in the panel at once. Codes are built by helpers
 * that compute the check digits, which lets a test break exactly one digit.
 */
#include "routines/CodigoBoleto.h"
#include "banks/U_TesteCodigoBoleto.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"
#include "platform/ui/querymodel.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTranslator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace kuvra;

namespace {

// A bank-slip barcode with its general check digit computed.
QString barrasBoleto(const QString &banco, int fator, qint64 centavos, const QString &livre25)
{
    // Bank 3 + currency 1 + factor 4 + value 10 + free field 25 = 43 digits, without the check
    // digit. Numbers are padded with zeros but not cut, so a longer argument would shift what
    // follows. For factor 2000 and 1 centavo the middle is "2000" and "0000000001".
    const QString semDv = banco + QStringLiteral("9") + QStringLiteral("%1").arg(fator, 4, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(centavos, 10, 10, QLatin1Char('0')) + livre25;
    // The general digit goes in as the fifth of the 44, after the bank and the currency digit.
    return semDv.left(4) + QString::number(Modulo11Boleto(semDv)) + semDv.mid(4);
}

// A collection-slip barcode with its general digit computed by the module its
// third digit names (6 and 7: module 10; 8 and 9: module 11).
QString barrasArrecadacao(QChar segmento, QChar identificador, qint64 centavos, const QString &resto29)
{
    // 3 leading digits + value 11 + rest 29 = 43. The check digit becomes the fourth of the 44.
    const QString sem = QStringLiteral("8") + segmento + identificador
        + QStringLiteral("%1").arg(centavos, 11, 10, QLatin1Char('0')) + resto29;
    const bool m10 = identificador == QLatin1Char('6') || identificador == QLatin1Char('7');
    return sem.left(3) + QString::number(m10 ? Modulo10(sem) : Modulo11Arrecadacao(sem)) + sem.mid(3);
}

// Replaces the digit at the zero-based index i with the next one, 9 turning into 0, so the result
// differs from the original in exactly that place. The string is taken by value, which leaves the
// caller's code intact. The character at i must be a digit.
QString trocaDigito(QString s, int i)
{
    s[i] = QChar(u'0' + (s.at(i).unicode() - u'0' + 1) % 10);
    return s;
}

// The code labels may hold markup, as when a field is highlighted. Converting rich text to plain
// text first lets the digits be compared whether or not something is highlighted.
QString texto(const QLabel *l)
{
    return l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
}

// Exactly 25 digits, the length barrasBoleto needs to reach 44.
const QString kLivre = QStringLiteral("1234567890123456789012345");
// Exactly 29 digits, the length barrasArrecadacao needs to reach 44.
const QString kRestoArrecadacao = QStringLiteral("00190000012345678901234567890");

// Holds the database session, the query that stands for the editor's field list, and the panel
// under test. Each test gets a fresh set.
class TesteCodigoBoleto : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        session->loadDemoData();
        db.setDatabaseName(QStringLiteral("Data_Base"));
        // The database works on the session's own handle, so it is detached in TearDown while the
        // session is still open.
        db.attach(session->handle());
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.cachedUpdates = true;   // as the editor's field list: changes stay in the cursor
        q.setSql(QStringList{QStringLiteral("SELECT * FROM KUVRA_FIN.V_CONFIG_BOLETO"),
                             QStringLiteral(" WHERE ID_TIPO_CODBAR = :ID_TIPO_CODBAR"),
                             QStringLiteral(" ORDER BY TIPO, ORDEM")});
        ds.setDataSet(&q);
        // The query is opened before the panel is built, so the panel starts with fields to show.
        abreTipo(1);   // "Boleto padrão FEBRABAN" of Banco do Brasil
        painel = std::make_unique<TTesteCodigoBoleto>(&ds);
        // Watches the field model during the whole test and aborts the run if the model breaks the
        // Qt rules, for example by changing rows without announcing it.
        tester = std::make_unique<QAbstractItemModelTester>(painel->Modelo_Campos,
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // A fixed reference date keeps the due dates independent of the day the tests run, as the
        // same factor can stand for different dates.
        painel->setReferencia(QDate(2026, 12, 15));
        painel->resize(820, 560);
        // The panel has to be shown because isVisible is false for children of a hidden window,
        // and one test relies on it for the due date label.
        painel->show();
    }
    void TearDown() override
    {
        // Goes in reverse order of SetUp: the tester before the model it watches, the panel before
        // the query it reads, and the database last.
        tester.reset();
        painel.reset();
        q.close();
        db.detach();
    }
    void abreTipo(int id)
    {
        // The query is closed first so that reopening it runs the SQL with the new type number.
        q.close();
        q.paramByName(QStringLiteral("ID_TIPO_CODBAR")).setAsFloat(id);
        q.open();
    }
    void digita(const QString &codigo)
    {
        painel->edt_Codigo->clear();
        // Sends one key event per character, so the panel passes through every incomplete code on
        // the way to the full one, as with a person typing.
        QTest::keyClicks(painel->edt_Codigo, codigo);
    }
    // The panel's row of a field of the type, by kind and description.
    int linha(int tipo, const char *descricao) const
    {
        // Kind 0 fields are cut from the barcode and kind 1 fields from the typeable line. The
        // description alone is not enough, as "Valor" and "Banco" exist in both.
        const auto &c = painel->Modelo_Campos->campos();
        for (int i = 0; i < c.size(); ++i)
            if (c[i].tipo == tipo && c[i].descricao == QString::fromUtf8(descricao))
                return i;
        // Not found. Tests either assert that the row is at least 0 before using it or check for
        // this result on purpose.
        return -1;
    }
    QString valor(int row) const
    {
        return painel->Modelo_Campos->index(row, ModeloCamposTeste::ColValor).data().toString();
    }
    bool fora(int row) const
    {
        // The mark is read from a role of the model, separate from the text, because a row outside
        // the code shows a message in the same column.
        return painel->Modelo_Campos->index(row, ModeloCamposTeste::ColValor)
            .data(ModeloCamposTeste::ForaDoCodigoRole)
            .toBool();
    }

    // Declared first, so it is destroyed last, after the objects that use its handle.
    std::unique_ptr<kdb::Session> session;
    kdata::Database db;
    kdata::Query q;
    kdata::DataSource ds;
    std::unique_ptr<TTesteCodigoBoleto> painel;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}   // namespace

TEST_F(TesteCodigoBoleto, CodigosValidosComBancoVencimentoEValor)
{
    const QString bradesco =
        barrasBoleto(QStringLiteral("237"), FatorDoVencimento(QDate(2026, 12, 20)), 123478, kLivre);
    const QString energia = barrasArrecadacao(u'3', u'6', 15790, kRestoArrecadacao);
    const QString agua = barrasArrecadacao(u'2', u'8', 4520, QStringLiteral("1234") + QString(25, u'0'));
    const QString referencia = barrasArrecadacao(u'5', u'7', 9900, kRestoArrecadacao);
    // An empty linha skips the comparison of the text but not of the digit count. An empty
    // vencimento means the label must be hidden, otherwise it is a prefix. The first two cases
    // hold the same code: factor 3737 gives 31/12/2007 when seen from 2008 and 21/08/2032 when
    // seen from 2026, exactly 9000 days later.
    struct Caso {
        QString codigo;
        QDate referencia;
        QString barras, linha;   // linha as the panel prints it
        const char *tituloBanco, *banco, *vencimento, *tituloValor, *valor;
    } casos[] = {
        // the standard's published example, near its own time and after the factor's restart
        {QStringLiteral("00190.50095 40144.816069 06809.350314 3 37370000000100"), QDate(2008, 1, 10),
         QStringLiteral("00193373700000001000500940144816060680935031"),
         QStringLiteral("00190.50095 40144.816069 06809.350314 3 37370000000100"),
         "Banco:", "001 - Banco do Brasil S.A.", "31/12/2007 (fator 3737)", "Valor:", "R$ 1,00"},
        {QStringLiteral("00190500954014481606906809350314337370000000100"), QDate(2026, 12, 15),
         QStringLiteral("00193373700000001000500940144816060680935031"),
         QStringLiteral("00190.50095 40144.816069 06809.350314 3 37370000000100"),
         "Banco:", "001 - Banco do Brasil S.A.", "21/08/2032 (fator 3737)", "Valor:", "R$ 1,00"},
        {bradesco, QDate(2026, 12, 15), bradesco, QString(), "Banco:", "237 - Banco Bradesco S.A.",
         "20/12/2026 (fator 1", "Valor:", "R$ 1.234,78"},
        {energia, QDate(2026, 12, 15), energia,
         QStringLiteral("83640000001-1 57900019000-2 00123456789-7 01234567890-3"),
         "Segmento:", "Energia elétrica e gás", "", "Valor:", "R$ 157,90"},
        {QStringLiteral("82820000000-5 45201234000-4 00000000000-0 00000000000-0"), QDate(2026, 12, 15), agua,
         QStringLiteral("82820000000-5 45201234000-4 00000000000-0 00000000000-0"), "Segmento:", "Saneamento", "",
         "Valor:", "R$ 45,20"},
        {referencia, QDate(2026, 12, 15), referencia, QString(), "Segmento:", "Órgãos governamentais", "",
         "Valor de referência:", "R$ 99,00"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo.toStdString());
        // Set before typing, so the due date is worked out against the right day.
        painel->setReferencia(c.referencia);
        digita(c.codigo);
        EXPECT_TRUE(painel->L_Situacao->text().startsWith(QStringLiteral("Código válido")))
            << painel->L_Situacao->text().toStdString();
        EXPECT_EQ(texto(painel->L_CodigoBarras), c.barras);
        const QString linha = texto(painel->L_LinhaDigitavel);
        if (!c.linha.isEmpty()) {
            EXPECT_EQ(linha, c.linha);
        }
        // Subtracts the non-digits to count the digits alone: 48 for a collection slip, which is
        // four blocks of 11 digits plus a check digit, and 47 for a bank slip.
        EXPECT_EQ(linha.size() - linha.count(QRegularExpression(QStringLiteral("[^0-9]"))),
                  c.barras.startsWith(u'8') ? 48 : 47);
        EXPECT_EQ(painel->L_TituloBanco->text().toStdString(), c.tituloBanco);
        EXPECT_EQ(painel->L_Banco->text().toStdString(), c.banco);
        EXPECT_EQ(painel->L_Vencimento->isVisible(), *c.vencimento != 0);
        if (*c.vencimento) {
            EXPECT_TRUE(painel->L_Vencimento->text().startsWith(QString::fromUtf8(c.vencimento)))
                << painel->L_Vencimento->text().toStdString();
        }
        EXPECT_EQ(painel->L_TituloValor->text().toStdString(), c.tituloValor);
        EXPECT_EQ(painel->L_Valor->text().toStdString(), c.valor);
        EXPECT_EQ(painel->Desenho_Barras->codigo(), c.barras);   // drawn from the barcode, whatever was typed
    }
}

TEST_F(TesteCodigoBoleto, CadaVerificacaoComUmDigitoErrado)
{
    // Factor 1500 falls in 2026 for the fixture's reference date, so the due date adds no message
    // of its own to those the test counts.
    const QString b = barrasBoleto(QStringLiteral("341"), 1500, 5000, QStringLiteral("9876543210987654321098765"));
    const QString l = BoletoBarrasParaLinha(b);
    const QString a10 = barrasArrecadacao(u'3', u'6', 15790, kRestoArrecadacao);
    const QString a11 = ArrecadacaoBarrasParaLinha(barrasArrecadacao(u'2', u'8', 4520, kRestoArrecadacao));
    // In the 47-digit line the check digits of the three fields stand at indexes 9, 20 and 31, and
    // the general digit at 32. In the 48-digit line each block has 12 digits, so index 23 is the
    // check digit of the second block. In the barcodes the general digit is at index 4 for a bank
    // slip and 3 for a collection slip.
    struct Caso {
        QString codigo;
        const char *trecho;
    } casos[] = {
        {trocaDigito(b, 4), "geral do código de barras"},
        {trocaDigito(b, 30),
         "geral do código de barras"},   // a digit of the free field changes the general digit's sum
        {trocaDigito(l, 9), "do campo 1"},
        {trocaDigito(l, 20), "do campo 2"},
        {trocaDigito(l, 31), "do campo 3"},
        {trocaDigito(l, 32), "geral (campo 4)"},
        {trocaDigito(a10, 3), "(módulo 10)"},
        {trocaDigito(a11, 23), "do campo 2"},
    };
    const int valorBarras = linha(0, "Valor");
    ASSERT_GE(valorBarras, 0);
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo.toStdString());
        digita(c.codigo);
        const QString s = painel->L_Situacao->text();
        EXPECT_TRUE(s.startsWith(QStringLiteral("O código não confere:"))) << s.toStdString();
        EXPECT_TRUE(s.contains(QString::fromUtf8(c.trecho))) << s.toStdString();
        // Exactly one bullet: a single wrong digit must be reported by one check and not set off
        // others.
        EXPECT_EQ(s.count(QStringLiteral("\n• ")), 1) << s.toStdString();
        EXPECT_TRUE(painel->Desenho_Barras->codigo().isEmpty());   // a wrong code is never drawn
        EXPECT_FALSE(valor(valorBarras).isEmpty());   // but its fields are still read
        EXPECT_FALSE(fora(valorBarras));
    }
}

TEST_F(TesteCodigoBoleto, EntradaRuimTemMensagemENadaEGravado)
{
    // Taken before any typing and compared at the end. The row count together with the sum of the
    // positions would reveal a deleted row or a changed position.
    const QVariant antes =
        session->scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(POSICAO) FROM KUVRA_FIN.CONFIG_BOLETO"));
    // Each input fails at a different stage: characters that are not digits, a wrong length, 48
    // digits not starting with 8, a third digit that names no module, and blanks only, which count
    // as an empty field.
    struct Caso {
        QString codigo;
        const char *trecho;
    } casos[] = {
        {QStringLiteral("0019x0500'; DELETE FROM KUVRA_FIN.CONFIG_BOLETO; --"), "não são dígitos"},
        {QStringLiteral("12345"), "5 dígito(s)"},
        {QStringLiteral("123456789012345678901234567890123456789012345678"), "começa por 8"},
        {QStringLiteral("85500000001234567890123456789012345678901234"), "terceiro dígito é 5"},
        {QStringLiteral("   "), "Cole ou digite a linha digitável"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo.toStdString());
        digita(c.codigo);
        EXPECT_TRUE(painel->L_Situacao->text().contains(QString::fromUtf8(c.trecho)))
            << painel->L_Situacao->text().toStdString();
        EXPECT_TRUE(texto(painel->L_CodigoBarras).isEmpty());
        EXPECT_TRUE(painel->L_Banco->text().isEmpty());
        EXPECT_TRUE(painel->L_Valor->text().isEmpty());
        EXPECT_TRUE(painel->Desenho_Barras->codigo().isEmpty());
        // Without rows the loop below would pass without checking anything.
        ASSERT_GT(painel->Modelo_Campos->rowCount(), 0);
        for (int r = 0; r < painel->Modelo_Campos->rowCount(); ++r) {
            EXPECT_TRUE(valor(r).isEmpty()) << r;   // no code: nothing cut and nothing marked
            EXPECT_FALSE(fora(r)) << r;
        }
    }
    // The query is still only browsing and has no pending change, so typing a code did not touch
    // the field list either.
    EXPECT_EQ(q.state(), kdata::DataSetState::Browse);
    EXPECT_FALSE(q.updatesPending());
    EXPECT_EQ(session->scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(POSICAO) FROM KUVRA_FIN.CONFIG_BOLETO")),
              antes);
}

TEST_F(TesteCodigoBoleto, ValoresCortadosPelosCamposDoTipo)
{
    const int fator = FatorDoVencimento(QDate(2026, 12, 20));
    const QString b = barrasBoleto(QStringLiteral("001"), fator, 123478, kLivre);
    const QString l = BoletoBarrasParaLinha(b);
    // pasted as the typeable line: the barcode's fields are read from its conversion
    painel->edt_Codigo->clear();
    QGuiApplication::clipboard()->setText(BoletoBarrasParaLinha(b));
    painel->edt_Codigo->setFocus();
    QTest::keyClick(painel->edt_Codigo, Qt::Key_V, Qt::ControlModifier);
    // The paste must arrive whole, all 47 digits, before the conversion is worth checking.
    ASSERT_EQ(painel->edt_Codigo->text(), l);
    ASSERT_TRUE(painel->analise().valido());

    // the panel lists the field list's rows in the field list's order
    QStringList daLista;
    // This walks the same query the panel is attached to. The panel's rows must stay complete
    // while the cursor moves.
    for (q.first(); !q.eof(); q.next())
        daLista << q.fieldByName(QStringLiteral("TIPO")).asString() + u'/'
                + q.fieldByName(QStringLiteral("ORDEM")).asString();
    QStringList doPainel;
    for (const CampoTeste &c : painel->Modelo_Campos->campos())
        doPainel << QString::number(c.tipo) + u'/' + kui::QueryModel::valueText(c.ordem);
    EXPECT_EQ(doPainel, daLista);

    const QString f4 = QStringLiteral("%1").arg(fator, 4, 10, QLatin1Char('0'));
    // Both kinds are expected to give the same bank, check digit, factor and value, although the
    // line keeps them at other positions than the barcode.
    struct Caso {
        int tipo;
        const char *descricao;
        QString valor;
    } casos[] = {
        {0, "Banco", QStringLiteral("001")},
        {0, "Moeda", QStringLiteral("9")},
        {0, "Dígito verificador geral", b.mid(4, 1)},
        {0, "Fator de vencimento", f4},
        {0, "Valor", QStringLiteral("0000123478")},
        {0, "Campo livre", kLivre},
        {1, "Banco", QStringLiteral("001")},
        {1, "Dígito verificador geral", b.mid(4, 1)},
        {1, "Fator de vencimento", f4},
        {1, "Valor", QStringLiteral("0000123478")},
    };
    for (const auto &c : casos) {
        const int r = linha(c.tipo, c.descricao);
        ASSERT_GE(r, 0) << c.descricao;
        EXPECT_EQ(valor(r), c.valor) << c.descricao << " tipo " << c.tipo;
        EXPECT_FALSE(fora(r)) << c.descricao;
    }

    // clicking a field highlights the digits it reads, in the code it reads them from
    const int r = linha(0, "Valor");
    const QModelIndex idx = painel->Modelo_Campos->index(r, ModeloCamposTeste::ColDescricao);
    // Brings the row into view first, since the click position comes from its visible rectangle.
    painel->grd_Campos->scrollTo(idx);
    QTest::mouseClick(painel->grd_Campos->viewport(), Qt::LeftButton, {}, painel->grd_Campos->visualRect(idx).center());
    // The expected text starts at the end of the opening span tag and runs to the closing one, so
    // the highlight must cover these ten digits exactly and no neighbour.
    EXPECT_TRUE(painel->L_CodigoBarras->text().contains(QStringLiteral(";\">0000123478</span>")))
        << painel->L_CodigoBarras->text().toStdString();
    // Only the code that the field belongs to is highlighted; the other label must carry no span.
    EXPECT_FALSE(painel->L_LinhaDigitavel->text().contains(QStringLiteral("<span")));
    const int rl = linha(1, "Fator de vencimento");
    // Changing the current row from code, as the keyboard would, must work like the click, and
    // must move the highlight from the barcode to the line.
    painel->grd_Campos->setCurrentIndex(painel->Modelo_Campos->index(rl, 0));
    EXPECT_TRUE(painel->L_LinhaDigitavel->text().contains(QStringLiteral(";\">") + f4 + QStringLiteral("</span>")))
        << painel->L_LinhaDigitavel->text().toStdString();
    EXPECT_FALSE(painel->L_CodigoBarras->text().contains(QStringLiteral("<span")));
}

TEST_F(TesteCodigoBoleto, CamposForaDoCodigoMarcados)
{
    // Unsaved changes in the field list, as while the clerk corrects a type.
    auto muda = [&](int tipo, const char *descricao, const QVariant &posicao, const QVariant &tamanho) {
        // Looks for the row by moving the query's cursor, and so leaves the cursor on the changed
        // row.
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName(QStringLiteral("TIPO")).asInteger() == tipo
                && q.fieldByName(QStringLiteral("DESCRICAO")).asString() == QString::fromUtf8(descricao)) {
                q.edit();
                q.fieldByName(QStringLiteral("POSICAO")).setValue(posicao);
                q.fieldByName(QStringLiteral("TAMANHO")).setValue(tamanho);
                // Posts into the cached updates only. The panel has to use these values although
                // the database still holds the old ones.
                q.post();
                return;
            }
        // Marks the test as failed when no row fits, but leaves only this lambda; the test goes
        // on.
        FAIL() << descricao;
    };
    muda(0, "Campo livre", 30, 25);   // 30..54 of 44
    muda(0, "Moeda", 44, 1);   // the last digit: still inside
    muda(1, "Valor", 38, 11);   // 38..48 of 47
    muda(1, "Banco", QVariant(), 3);   // no position
    const QString b = barrasBoleto(QStringLiteral("237"), 2000, 1, kLivre);
    digita(b);
    // The last position is position + length - 1: 30 + 25 - 1 = 54, beyond 44. An empty valor
    // skips the text comparison, so "Moeda", now at the last digit, is checked on its own further
    // down.
    struct Caso {
        int tipo;
        const char *descricao;
        bool fora;
        const char *valor;
    } casos[] = {
        {0, "Campo livre", true, "fora do código: posições 30 a 54 de 44"},
        {0, "Moeda", false, ""},
        {1, "Valor", true, "fora do código: posições 38 a 48 de 47"},
        {1, "Banco", true, "fora do código: sem posição ou tamanho"},
        {0, "Valor", false, "0000000001"},
    };
    for (const auto &c : casos) {
        const int r = linha(c.tipo, c.descricao);
        ASSERT_GE(r, 0) << c.descricao;
        EXPECT_EQ(fora(r), c.fora) << c.descricao;
        if (*c.valor) {
            EXPECT_EQ(valor(r).toStdString(), c.valor);
        }
        // The type column has a background only on marked rows, so the warning is visible outside
        // the value column as well.
        EXPECT_EQ(painel->Modelo_Campos->index(r, ModeloCamposTeste::ColTipo).data(Qt::BackgroundRole).isValid(),
                  c.fora);
    }
    EXPECT_EQ(valor(linha(0, "Moeda")), b.right(1));
    EXPECT_TRUE(painel->Modelo_Campos->index(linha(1, "Valor"), ModeloCamposTeste::ColValor)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("linha digitável, que tem 47 dígitos")));

    // The same field list over a collection slip's line: 48 digits, so 38..48 fits.
    digita(ArrecadacaoBarrasParaLinha(barrasArrecadacao(u'3', u'6', 15790, kRestoArrecadacao)));
    EXPECT_FALSE(fora(linha(1, "Valor")));
    // The barcode has 44 digits for both sorts of slip, so 30 to 54 still does not fit.
    EXPECT_TRUE(fora(linha(0, "Campo livre")));

    // Dropping the changes puts the stored positions back; nothing was written.
    q.cancelUpdates();
    // Checked without typing again: the panel must recompute its rows when the query drops the
    // changes.
    EXPECT_FALSE(fora(linha(0, "Campo livre")));
    EXPECT_FALSE(fora(linha(1, "Banco")));
    // Read directly from the database, past the query's cache. The stored 20 with length 25 ends
    // exactly at 44.
    EXPECT_EQ(
        session
            ->scalar(QStringLiteral("SELECT POSICAO FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = 1 AND TIPO = 0 "
                                    "AND DESCRICAO = 'Campo livre'"))
            .toInt(),
        20);

    // Another type: the panel follows the field list.
    abreTipo(5);
    EXPECT_GE(linha(0, "DAC agência/conta"), 0);
    // A result below 0 means the field is absent, so no row of the previous type is left over.
    EXPECT_LT(linha(0, "Campo livre"), 0);
    q.close();
    EXPECT_EQ(painel->Modelo_Campos->rowCount(), 0);
}

TEST_F(TesteCodigoBoleto, DesenhoDasBarras)
{
    const QString b = barrasBoleto(QStringLiteral("237"), 2000, 1, kLivre);
    digita(b);
    ASSERT_EQ(painel->Desenho_Barras->codigo(), b);
    const QImage img = painel->Desenho_Barras->grab().toImage();
    int pretos = 0;
    // Counts the dark pixels along the middle row; the comparison gives 0 or 1, which is added up.
    for (int x = 0; x < img.width(); ++x)
        pretos += qGray(img.pixel(x, img.height() / 2)) < 60;
    EXPECT_GT(pretos, img.width() / 4);   // bars across the width, in the middle line
    // Four pixels from the left edge lies before the first bar, and scanners need this margin
    // blank.
    EXPECT_EQ(qGray(img.pixel(4, img.height() / 2)), 255);   // the quiet zone stays white
    // The pictures are saved only when the variable names a directory; ordinary runs skip this
    // part.
    if (!qEnvironmentVariableIsEmpty("FW_RENDER_DIR")) {
        painel->grd_Campos->setCurrentIndex(painel->Modelo_Campos->index(linha(0, "Valor"), 0));
        painel->grab().save(qEnvironmentVariable("FW_RENDER_DIR") + QStringLiteral("/teste_codigo_boleto.png"));
        // Index 20 is the check digit of the second field, so the second picture shows an error
        // message and no bars.
        digita(trocaDigito(BoletoBarrasParaLinha(b), 20));
        QCoreApplication::processEvents();   // the message's second line grows the label
        painel->grab().save(qEnvironmentVariable("FW_RENDER_DIR") + QStringLiteral("/teste_codigo_boleto_erro.png"));
    }
}

TEST_F(TesteCodigoBoleto, TextosEmInglesEEspanhol)
{
    // Each tuple holds a translation file and the texts expected from it, so a further language
    // needs only another tuple.
    for (const auto &[arquivo, rotulo, coluna, fora, segmento, erro] :
         {std::tuple{":/i18n/testecodbar_en.qm", "&Code:", "Value read", "outside the code: positions 30 to 54 of 44",
                     "Electricity and gas", "Due-date factor 7162 is outside the payment window"},
          std::tuple{":/i18n/testecodbar_es.qm", "&Código:", "Valor leído",
                     "fuera del código: posiciones 30 a 54 de 44", "Energía eléctrica y gas",
                     "Factor de vencimiento 7162 fuera de la ventana de pago"}}) {
        QTranslator t;
        ASSERT_TRUE(t.load(QString::fromLatin1(arquivo))) << arquivo;
        QCoreApplication::installTranslator(&t);
        // A second panel on the same data source, built after the translator is installed so that
        // its labels are created in that language.
        TTesteCodigoBoleto p(&ds);
        // The model's row 0 is the query's first row. Moving it to positions 30 to 54 produces the
        // message about a field outside the code, which is read below.
        q.first();
        q.edit();
        q.fieldByName(QStringLiteral("POSICAO")).setAsInteger(30);
        q.fieldByName(QStringLiteral("TAMANHO")).setAsInteger(25);
        q.post();
        // setText replaces the whole code at once; this panel is not shown, so no keys are sent to
        // it.
        p.edt_Codigo->setText(barrasBoleto(QStringLiteral("237"), 2000, 1, kLivre));
        EXPECT_EQ(p.L_Codigo->text().toStdString(), rotulo);
        EXPECT_EQ(p.Modelo_Campos->headerData(ModeloCamposTeste::ColValor, Qt::Horizontal).toString().toStdString(),
                  coluna);
        EXPECT_EQ(p.Modelo_Campos->index(0, ModeloCamposTeste::ColValor).data().toString().toStdString(), fora);
        // the check messages and the segment names too
        p.setReferencia(QDate(2026, 12, 15));
        p.edt_Codigo->setText(barrasArrecadacao(u'3', u'6', 15790, kRestoArrecadacao));
        EXPECT_EQ(p.L_Banco->text().toStdString(), segmento);
        // Factor 7162 stands for a day in 2017 or, 9000 days later, in 2042. Both are far from the
        // reference date in December 2026, so the window message must appear.
        p.edt_Codigo->setText(barrasBoleto(QStringLiteral("237"), 7162, 1, kLivre));
        EXPECT_TRUE(p.L_Situacao->text().contains(QString::fromUtf8(erro))) << p.L_Situacao->text().toStdString();
        // Restores the stored positions, so the next language starts from the same field list.
        q.cancelUpdates();
        // Removed before the loop ends, so the next language is not mixed with this one.
        QCoreApplication::removeTranslator(&t);
    }
}
