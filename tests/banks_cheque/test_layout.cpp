/*
 * Checks how a check form is laid out on the printer's grid of lines and columns, and how that
 * layout reaches the PDF and the preview window. The layout tests start from one clean set of
 * column values and a fixed sample, and change only what they test, so a conflict can be traced to
 * its cause. The PDF is measured with pdftotext, word by word, against the cells of the layout.
 * The window is tried on a row with unsaved edits, and without data in each translation.
 */
#include "banks/LayoutCheque.h"
#include "banks/U_Banco_Cheque_Visualizar.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <tuple>

using namespace kuvra;

namespace {

// A clean two-check layout: 22 lines of 80 columns.
QVariantMap limpo()
{
    // Lines are shared by both checks, while columns count across the whole form: each column of
    // check 2 is that of check 1 plus 80, as 60 and 140 for the amount. The due date has a column
    // for check 1 only. The blank that ends its description separates it from the date.
    return {{"QUANTIDADE_LINHAS", 22},
            {"LARGURA", 80},
            {"QUANTIDADE_CHEQUES", 2},
            {"IMPRESSAO_OITAVOS", 0},
            {"LINHA_VALOR", 2},
            {"COLUNA_VALOR", 60},
            {"COLUNA_VALOR_CHEQUE2", 140},
            {"LINHA_EXTENSO1", 5},
            {"COLUNA_EXTENSO1", 40},
            {"COLUNA_EXTENSO1_CHEQUE2", 120},
            {"LINHA_EXTENSO2", 7},
            {"COLUNA_EXTENSO2", 3},
            {"COLUNA_EXTENSO2_CHEQUE2", 83},
            {"LINHA_NOMINAL", 9},
            {"COLUNA_NOMINAL", 9},
            {"COLUNA_NOMINAL_CHEQUE2", 89},
            {"LINHA_DATA", 11},
            {"COLUNA_DATA", 30},
            {"COLUNA_DATA_CHEQUE2", 110},
            {"LINHA_ANO", 11},
            {"COLUNA_ANO", 62},
            {"COLUNA_ANO_CHEQUE2", 142},
            {"ANO_QUANTIDADE_CASAS", 2},
            {"LINHA_VENCIMENTO", 13},
            {"COLUNA_VENCIMENTO", 2},
            {"DESCRICAO_VENCIMENTO", "BOM PARA "}};
}

// Fixed dates keep the expected texts the same on any day the tests run. The amount and the payee
// are not set here.
AmostraCheque amostra()
{
    AmostraCheque a;
    a.cidade = QStringLiteral("Recife");
    a.data = QDate(2026, 12, 15);
    a.vencimento = QDate(2027, 1, 14);
    return a;
}

LayoutCheque monta(const QVariantMap &m)
{
    // A name not in the map yields an invalid QVariant, so a test can leave a column out as well
    // as set it to 0.
    return MontaLayoutCheque([&](const QString &c) { return m.value(c); }, amostra());
}

// Finds a field by name and check, counted from 1, or gives nullptr when it was not placed. The
// pointer leads into the layout's own list, so it is good only as long as that layout lives.
const CampoCheque *campo(const LayoutCheque &l, const QString &nome, int cheque = 1)
{
    for (const CampoCheque &c : l.campos)
        if (c.campo == nome && c.cheque == cheque)
            return &c;
    return nullptr;
}

}   // namespace

TEST(LayoutCheque, CamposNasPosicoesComValoresDeAmostra)
{
    const LayoutCheque l = monta(limpo());
    EXPECT_TRUE(l.conflitos.isEmpty()) << l.conflitos.join(QLatin1Char('\n')).toStdString();
    // Six fields on each of the two checks, plus the single due date: 13.
    EXPECT_EQ(l.campos.size(), 2 * 6 + 1);
    // The expected cells and texts. The first line of words takes 38 characters; with "setenta" it
    // would need 46, more than the 41 left, so that word starts the second line. The year shows as
    // 26 because the clean layout asks for two digits.
    struct Caso {
        const char *campo;
        int cheque, linha, coluna;
        const char *texto;
    } casos[] = {
        {"Valor", 1, 2, 60, "1.234,78"},
        {"Valor", 2, 2, 140, "1.234,78"},
        // 41 columns left on the first words line: whole words only, the rest below
        {"Extenso 1", 1, 5, 40, "mil duzentos e trinta e quatro reais e"},
        {"Extenso 2", 1, 7, 3, "setenta e oito centavos"},
        {"Nominal", 2, 9, 89, "FORNECEDOR EXEMPLO LTDA"},
        {"Cidade e data", 1, 11, 30, "Recife, 15 de dezembro de"},
        {"Ano", 1, 11, 62, "26"},
        {"Vencimento", 1, 13, 2, "BOM PARA 14/01/2027"},
    };
    for (const auto &c : casos) {
        const CampoCheque *f = campo(l, QString::fromUtf8(c.campo), c.cheque);
        // Stops here if the field is absent, since the lines below read through the pointer.
        ASSERT_TRUE(f) << c.campo;
        EXPECT_EQ(f->linha, c.linha) << c.campo;
        EXPECT_EQ(f->coluna, c.coluna) << c.campo;
        EXPECT_EQ(f->texto.toStdString(), c.texto) << c.campo;
    }
    // A due date on one check only is accepted: it is not placed on check 2, and the conflict list
    // above is still empty.
    EXPECT_FALSE(campo(l, QStringLiteral("Vencimento"), 2));
}

TEST(LayoutCheque, ConflitosSaoMarcadosEListados)
{
    QVariantMap m = limpo();
    m["COLUNA_NOMINAL"] = 58;   // runs from 58 to 80: fine, but on the amount's line below
    m["LINHA_NOMINAL"] = 2;   // now on the amount's cells (60..67)
    m["COLUNA_DATA_CHEQUE2"] = 150;   // "Recife, 15 de dezembro de" ends at 174 > 160
    m["LINHA_ANO"] = 30;   // below the 22 lines
    m["COLUNA_EXTENSO2_CHEQUE2"] = 0;   // a printed field without a column
    // Four digits, so the year must read 2026 even though its line lies off the form.
    m["ANO_QUANTIDADE_CASAS"] = 4;
    const LayoutCheque l = monta(m);
    const QString todos = l.conflitos.join(QLatin1Char('\n'));
    for (const char *trecho :
         {"Valor (cheque 1) e Nominal (cheque 1) ocupam as mesmas posições: linha 2, colunas 60 a 67.",
          "Cidade e data (cheque 2) ocupa as colunas 150 a 174, fora do cheque (colunas 81 a 160).",
          "Ano (cheque 1) está na linha 30, abaixo das 22 linhas do formulário.",
          "Ano (cheque 2) está na linha 30, abaixo das 22 linhas do formulário.",   // the line is shared
          "Extenso 2 (cheque 2) sem posição: linha ou coluna 0 ou vazia."})
        EXPECT_TRUE(todos.contains(QString::fromUtf8(trecho))) << trecho << "\n" << todos.toStdString();
    EXPECT_TRUE(campo(l, QStringLiteral("Valor"))->conflito);
    EXPECT_TRUE(campo(l, QStringLiteral("Ano"))->conflito);
    EXPECT_EQ(campo(l, QStringLiteral("Ano"))->texto, QStringLiteral("2026"));
    // Only the fields involved are marked; one that was left alone stays unmarked.
    EXPECT_FALSE(campo(l, QStringLiteral("Extenso 1"))->conflito);
    // One message for the overlap, which names both fields, one for the date, two for the year and
    // one for the missing column. A sixth would be a false alarm.
    EXPECT_EQ(l.conflitos.size(), 5) << todos.toStdString();
}

TEST(LayoutCheque, ImpressaoNoPassoRealDaImpressora)
{
    // Both line pitches are tried, six and eight lines to the inch, with one check so that the
    // form is 80 columns wide.
    for (int oitavos : {0, 1}) {
        QVariantMap m = limpo();
        m["IMPRESSAO_OITAVOS"] = oitavos;
        m["QUANTIDADE_CHEQUES"] = 1;
        const LayoutCheque l = monta(m);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("teste.pdf"));
        QString erro;
        ASSERT_TRUE(GravaPdfCheque(l, pdf, &erro)) << erro.toStdString();
        QProcess p;
        // With -bbox, pdftotext gives the box of each word in points, measured from the top left
        // of the page; the final "-" sends it to standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        static const QRegularExpression palavra(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        struct Palavra {
            double x, y0, y1;
            QString t;
        };
        QList<Palavra> palavras;
        for (auto it = palavra.globalMatch(html); it.hasNext();) {
            const auto mm = it.next();
            palavras.append(
                {mm.captured(1).toDouble(), mm.captured(2).toDouble(), mm.captured(3).toDouble(), mm.captured(4)});
        }
        // Tells a PDF without readable words apart from one whose words are in the wrong place.
        ASSERT_FALSE(palavras.isEmpty());
        const double coluna = 72.0 / 10, linha = 72.0 / (oitavos ? 8 : 6);
        for (const CampoCheque &c : l.campos) {
            // the first character sits in its cell: within the column's 7.2 pt and the line's height
            const double x0 = (c.coluna - 1) * coluna, y0 = (c.linha - 1) * linha;
            bool achou = false;
            // Fields are split into words at the blanks, so only the first character of each field
            // is looked for. Half a column of play to the right is less than one cell, so text
            // shifted by a whole column is not accepted.
            for (const Palavra &w : palavras)
                if (w.t.startsWith(c.texto.at(0)) && w.x >= x0 - 0.01 && w.x < x0 + coluna / 2 && w.y0 >= y0 - 0.5
                    && w.y1 <= y0 + linha + 0.5)
                    achou = true;
            EXPECT_TRUE(achou) << c.campo.toStdString() << " oitavos=" << oitavos << " at " << x0 << "," << y0;
        }
    }
}

TEST(LayoutCheque, JanelaMostraAlteracaoAindaNaoGravada)
{
    auto session = kdbtest::openSession();
    session->loadDemoData();
    kdata::Database db;
    db.setDatabaseName(QStringLiteral("Data_Base"));
    // The query finds its connection by the name Data_Base, so the database is named and attached
    // to the session before the query opens.
    db.attach(session->handle());
    kdata::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.cachedUpdates = true;   // edits stay in the cursor, as in the bank list
    q.setSql(QStringLiteral("SELECT * FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237"));
    q.open();
    // The row is never posted: the values below exist only in the dataset's edit, and the window
    // has to read them from there.
    q.edit();
    q.fieldByName(QStringLiteral("QUANTIDADE_LINHAS")).setAsInteger(22);
    q.fieldByName(QStringLiteral("LARGURA")).setAsInteger(80);
    q.fieldByName(QStringLiteral("LINHA_VALOR")).setAsInteger(3);
    q.fieldByName(QStringLiteral("COLUNA_VALOR")).setAsInteger(31);
    kdata::DataSource ds;
    ds.setDataSet(&q);
    TF_Banco_Cheque_Visualizar w(&ds);
    w.show();
    const CampoCheque *valor = campo(w.layoutCheque(), QStringLiteral("Valor"));
    ASSERT_TRUE(valor);
    EXPECT_EQ(valor->linha, 3);
    EXPECT_EQ(valor->coluna, 31);
    // The window lists each conflict of the layout as one entry.
    EXPECT_EQ(w.List_Conflitos->count(), w.layoutCheque().conflitos.size());
    EXPECT_TRUE(w.L_Passo->text().contains(QStringLiteral("10 caracteres por polegada, 6 linhas por polegada")));
    // A picture of the window is saved only when FW_RENDER_DIR names a folder; the test passes or
    // fails without it.
    if (!qEnvironmentVariableIsEmpty("FW_RENDER_DIR"))
        w.grab().save(qEnvironmentVariable("FW_RENDER_DIR") + QStringLiteral("/cheque_visualizar.png"));
    // The edit is dropped first, then the window closes, and only then is the database detached
    // from under the query.
    q.cancel();
    w.close();
    db.detach();
}

TEST(LayoutCheque, TextosEmInglesEEspanhol)
{
    for (const auto &[arquivo, titulo, conflito] :
         {std::tuple{":/i18n/chequeprev_en.qm", "Check Preview", "The form has no width."},
          std::tuple{":/i18n/chequeprev_es.qm", "Visualizar Cheque", "El formulario no tiene ancho."}}) {
        QTranslator t;
        ASSERT_TRUE(t.load(QString::fromLatin1(arquivo)));
        // Installed before the window is built, so that its title and the conflict texts are
        // produced in this language.
        QCoreApplication::installTranslator(&t);
        // Without a data source there are no values at all, so the missing width is sure to be
        // reported.
        TF_Banco_Cheque_Visualizar w(nullptr);
        EXPECT_EQ(w.windowTitle().toStdString(), titulo);
        EXPECT_TRUE(w.layoutCheque().conflitos.contains(QString::fromUtf8(conflito)));
        // Removed before the next round, so the English texts cannot stand in for the Spanish
        // ones.
        QCoreApplication::removeTranslator(&t);
    }
}
