// Listings of both generations built from real grids, read back from PDF.

#include "support.h"

#include "platform/ui/dbgrid.h"
#include "platform/report/preview.h"
#include "screens/U_Listagem.h"
#include "screens/U_Listagem5.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace kuvra;

namespace {

const double kMarginPt = 10.0 / 25.4 * 72.0;
// Maps a layout position in pixels, measured from the 10 mm margin, to a PDF x in points. One
// pixel is 0.75 point, as at 96 dots per inch, so pt(71) is 28.35 + 53.25 = 81.6.
double pt(double px) { return kMarginPt + px * 0.75; }

// Fixture for the listings: two companies read through one shared query and data source, to which
// the tests bind their grids. exportWords turns a listing into a PDF and then into words with
// positions, so the layout is checked on the printed page.
class Listagem : public sbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The values serve as probes: Rapidez occurs only in NOME_FANTASIA and PR only in UF, so
        // finding the word on a page tells that its column was listed.
        session->execute(QStringLiteral("UPDATE KUVRA_FIS.EMPRESA SET NOME_FANTASIA = 'Ação', CIDADE = 'Curitiba', UF "
                                        "= 'PR' WHERE CODIGO_EMPRESA = 1"));
        session->execute(
            QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CIDADE, UF) "
                           "VALUES (22, 'Zeta Transportes', 'Rapidez', 'Londrina', 'PR')"));
        q.setSql(QStringLiteral(
            "select CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CIDADE, UF from KUVRA_FIS.EMPRESA order by 1"));
        ds.setDataSet(&q);
        q.open();
    }
    void TearDown() override
    {
        // The query is a member and outlives this call, so it is closed while the database is
        // still there.
        q.close();
        DbTest::TearDown();
    }
    static kui::GridColumn col(const char *field, const char *title, int width, bool visible = true,
                               Qt::Alignment a = {})
    {
        kui::GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.visible = visible;
        c.alignment = a;
        return c;
    }
    // Exports and reads back: words by text (first occurrence).
    std::map<QString, sbtest::PdfWord> exportWords(kreport::Report &r, const QString &name,
                                                   std::vector<sbtest::PdfPage> *pages)
    {
        const QString pdf = sbtest::outPath(name + QStringLiteral(".pdf"));
        QString err;
        EXPECT_TRUE(r.exportPdf(pdf, &err)) << err.toStdString();
        sbtest::pdfToPng(pdf, name);
        std::map<QString, sbtest::PdfWord> out;
        for (const auto &w : sbtest::pdfWords(pdf, pages)) {
            // emplace keeps the first entry for a text, so a word that occurs several times is
            // reported at its first position. Looking up a missing word with [] adds a zeroed
            // entry, which fails a position check but would also make a later count() return 1.
            out.emplace(w.text, w);
            // A wide fallback font may run the label into the date.
            if (w.text.startsWith(QStringLiteral("Emissão:")))
                out.emplace(QStringLiteral("Emissão:"), w);
        }
        return out;
    }
    void setLogo(int empresa, const QColor &c)
    {
        // Builds a plain 60 by 20 image in memory and stores it as BMP bytes; the solid colour is
        // what logoInk later looks for.
        QImage img(60, 20, QImage::Format_RGB32);
        img.fill(c);
        QByteArray bmp;
        QBuffer buf(&bmp);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "BMP");
        session->execute(QStringLiteral("UPDATE KUVRA_FIS.EMPRESA SET LOGOTIPO = :l WHERE CODIGO_EMPRESA = :e"),
                         {{QStringLiteral("l"), bmp}, {QStringLiteral("e"), empresa}});
    }
    kdata::Query q;
    kdata::DataSource ds;
};

TEST_F(Listagem, PortraitFirstGenerationListsVisibleColumnsAsTheGridAligns)
{
    kui::DBGrid grid;
    grid.setColumns({col("CODIGO_EMPRESA", "Código", 60, true, Qt::AlignLeft), col("RAZAO_SOCIAL", "Razão", 250),
                     col("NOME_FANTASIA", "Fantasia", 200, false), col("CIDADE", "Cidade", 150)});
    grid.setDataSource(&ds);
    TF_Listagem f;
    f.CriaRelatorio(&grid);
    f.QRLabel1->caption = QStringLiteral("Listagem Empresas");
    EXPECT_EQ(f.orientation(), kreport::Orientation::Portrait);
    ASSERT_EQ(f.ColumnHeaderBand1->elements().size(), 3u);

    std::vector<sbtest::PdfPage> pages;
    auto w = exportWords(f, QStringLiteral("listagem_retrato"), &pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 595.3, 1);
    // Columns 10 pixels apart from left 1; the hidden one is not listed.
    EXPECT_NEAR(w[QStringLiteral("Código")].xMin, pt(1), 3);
    // Each left edge is the previous one plus its width and 10: 1 + 60 + 10 = 71, then 71 + 250 +
    // 10 = 331, with nothing reserved for the hidden column.
    EXPECT_NEAR(w[QStringLiteral("Razão")].xMin, pt(71), 3);
    EXPECT_NEAR(w[QStringLiteral("Cidade")].xMin, pt(331), 3);
    EXPECT_EQ(w.count(QStringLiteral("Fantasia")), 0u);
    EXPECT_EQ(w.count(QStringLiteral("Rapidez")), 0u);
    EXPECT_TRUE(w.count(QStringLiteral("Londrina")));
    // The numeric column follows the grid's own (left) alignment.
    EXPECT_NEAR(w[QStringLiteral("22")].xMin, pt(1), 3);
    EXPECT_NEAR(w[QStringLiteral("Empresas")].xMax, 595.3 - kMarginPt, 3);
    EXPECT_NEAR(w[QStringLiteral("Emissão:")].xMin, pt(435), 3);
    EXPECT_NEAR(w[QStringLiteral("Página:")].xMin, pt(624), 3);
}

TEST_F(Listagem, WideGridTurnsToLandscapeOnceAndLeavesOutWhatNeverFits)
{
    kui::DBGrid grid;
    // Left edges come to 1, 71, 481 and 791. Cidade would end at pixel 781, past the roughly 718
    // between the margins of an upright page, which forces the turn. Fantasia would reach 1891,
    // against about 1047 in landscape, so it is left out and UF takes the same place at 791.
    grid.setColumns({col("CODIGO_EMPRESA", "Código", 60), col("RAZAO_SOCIAL", "Razão", 400),
                     col("CIDADE", "Cidade", 300), col("NOME_FANTASIA", "Fantasia", 1100), col("UF", "UF", 40)});
    grid.setDataSource(&ds);
    struct Case {
        const char *name;
        std::function<kreport::Report *()> make;
        int emissao;
    };
    // Owners of the reports whose raw pointers make() returns; they are declared outside the
    // lambdas because each report has to outlive the call that builds it.
    std::unique_ptr<TF_Listagem> f1;
    std::unique_ptr<TF_Listagem5> f5;
    const Case cases[] = {
        {"listagem_paisagem",
         [&] {
             f1 = std::make_unique<TF_Listagem>();
             f1->CriaRelatorio(&grid);
             f1->QRLabel1->caption = QStringLiteral("Listagem Larga");
             return f1.get();
         },
         435},
        {"listagem5_paisagem",
         [&] {
             f5 = std::make_unique<TF_Listagem5>();
             f5->CriaRelatorio(&grid);
             f5->QRLabel1->caption = QStringLiteral("Listagem Larga");
             return f5.get();
         },
         393},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kreport::Report *r = c.make();
        EXPECT_EQ(r->orientation(), kreport::Orientation::Landscape);
        std::vector<sbtest::PdfPage> pages;
        auto w = exportWords(*r, QString::fromLatin1(c.name), &pages);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width, 841.9, 1);
        EXPECT_NEAR(w[QStringLiteral("Cidade")].xMin, pt(481), 3);
        // Too wide even in landscape: left out, header and data; the next column still fits.
        EXPECT_EQ(w.count(QStringLiteral("Fantasia")), 0u);
        EXPECT_EQ(w.count(QStringLiteral("Rapidez")), 0u);
        EXPECT_NEAR(w[QStringLiteral("UF")].xMin, pt(791), 3);
        // The footer items moved once, by 328 pixels; the title follows the band's edge.
        EXPECT_NEAR(w[QStringLiteral("Emissão:")].xMin, pt(c.emissao + 328), 3);
        EXPECT_NEAR(w[QStringLiteral("Página:")].xMin, pt(624 + 328), 3);
        EXPECT_NEAR(w[QStringLiteral("Larga")].xMax, 841.9 - kMarginPt, 3);
    }
}

TEST_F(Listagem, SecondGenerationColumnsAndAlignments)
{
    kui::DBGrid grid;
    grid.setColumns({col("CODIGO_EMPRESA", "Código", 60, true, Qt::AlignLeft), col("RAZAO_SOCIAL", "Razão", 200),
                     col("NOME_FANTASIA", "Fantasia", 100, false)});
    grid.setDataSource(&ds);
    kui::GridTableView tv;
    tv.addColumn(col("RAZAO_SOCIAL", "Razão", 200));
    tv.addColumn(col("NOME_FANTASIA", "Fantasia", 100, false));
    tv.setDataSource(&ds);
    kui::BandedTableView bv;
    bv.addColumn(col("UF", "UF", 40));
    bv.addColumn(col("RAZAO_SOCIAL", "Razão", 200));
    bv.addColumn(col("NOME_FANTASIA", "Fantasia", 100, false));
    bv.setDataSource(&ds);
    // Column 0 is UF, so grouping takes it out of the printed columns; this is why PR must not
    // appear in the banded listing.
    bv.setGroupColumn(0);

    struct Case {
        const char *name;
        std::function<void(TF_Listagem5 &)> build;
        bool hiddenListed;
        QString rightWord;   // a value printed right-justified in its column
        // Right edge of that column in pixels: 1 + 60 = 61 for the number, 1 + 200 = 201 for the
        // text. In the banded view Razão starts at 1 too, as the group column before it takes no
        // room.
        double rightEdge;
    };
    const Case cases[] = {
        // A database grid: every column; numbers right whatever the grid says, text left.
        {"listagem5_dbgrid", [&](TF_Listagem5 &f) { f.CriaRelatorio(&grid); }, true, QStringLiteral("22"), 61},
        // A table view: every column; text right.
        {"listagem5_tableview", [&](TF_Listagem5 &f) { f.CriaRelatorio(&tv); }, true, QStringLiteral("Transportes"),
         201},
        // A banded view: only what shows (its group column and the hidden one are not listed).
        {"listagem5_banded", [&](TF_Listagem5 &f) { f.CriaRelatorio(&bv); }, false, QStringLiteral("Transportes"), 201},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TF_Listagem5 f;
        c.build(f);
        f.QRLabel1->caption = QStringLiteral("Listagem Empresas");
        std::vector<sbtest::PdfPage> pages;
        auto w = exportWords(f, QString::fromLatin1(c.name), &pages);
        EXPECT_EQ(w.count(QStringLiteral("Fantasia")) > 0, c.hiddenListed);
        EXPECT_EQ(w.count(QStringLiteral("Rapidez")) > 0, c.hiddenListed);
        EXPECT_EQ(w.count(QStringLiteral("PR")), 0u);
        ASSERT_TRUE(w.count(c.rightWord));
        EXPECT_NEAR(w[c.rightWord].xMax, pt(c.rightEdge), 3);
        EXPECT_NEAR(w[QStringLiteral("Emissão:")].xMin, pt(393), 3);
    }
    // The database grid's text column stays left.
    TF_Listagem5 f;
    f.CriaRelatorio(&grid);
    auto w = exportWords(f, QStringLiteral("listagem5_dbgrid_text"), nullptr);
    EXPECT_NEAR(w[QStringLiteral("Zeta")].xMin, pt(71), 3);
}

TEST_F(Listagem, EmptyDataSetPrintsOnlyInTheSecondGeneration)
{
    // Closed before the statement is replaced; the data source stays attached to the same query,
    // so the grid is bound to the empty result.
    q.close();
    q.setSql(QStringLiteral("select CODIGO_EMPRESA, RAZAO_SOCIAL from KUVRA_FIS.EMPRESA where 1 = 0"));
    q.open();
    kui::DBGrid grid;
    grid.setDataSource(&ds);
    TF_Listagem f1;
    f1.CriaRelatorio(&grid);
    f1.prepare();
    EXPECT_EQ(f1.pageCount(), 0);
    TF_Listagem5 f5;
    f5.CriaRelatorio(&grid);
    f5.prepare();
    EXPECT_EQ(f5.pageCount(), 1);
    EXPECT_EQ(f5.title, QStringLiteral("Visualização"));
}

// Share of clearly coloured pixels in the logo's frame of the first page.
double logoInk(kreport::Report &r, kreport::Image *img)
{
    r.prepare();
    const QImage page = r.pageImage(0);
    const int x0 = int(kreport::Report::mmToPx(10)) + img->left, y0 = int(kreport::Report::mmToPx(10)) + img->top;
    int ink = 0, all = 0;
    for (int y = y0 + 2; y < y0 + img->height - 2; ++y)
        for (int x = x0 + 2; x < x0 + img->width - 2; ++x, ++all)
            if (QColor(page.pixel(x, y)).red() > 200 && QColor(page.pixel(x, y)).green() < 80)
                ++ink;
    return all ? double(ink) / all : 0;
}

TEST_F(Listagem, LogoOfTheCurrentCompanyLoadedOnce)
{
    setLogo(1, Qt::red);
    kui::DBGrid grid;
    grid.setDataSource(&ds);
    TF_Listagem f1;
    f1.CriaRelatorio(&grid);
    EXPECT_GT(logoInk(f1, f1.QRImage1), 0.9);
    EXPECT_EQ(f1.QRImage1->tag, 1);
    // Once per listing: a later change of company does not reach it.
    dm->SetEmpresa(22);
    // logoInk prepares the report again, so a red logo here shows that the second layout kept the
    // picture although company 22 has none.
    EXPECT_GT(logoInk(f1, f1.QRImage1), 0.9);

    // A company without a logo: the logo area stays empty, and nothing is said.
    TF_Listagem5 f5;
    f5.CriaRelatorio(&grid);
    f5.QRLabel1->caption = QStringLiteral("Sem logotipo");
    EXPECT_EQ(logoInk(f5, f5.QRImage1), 0.0);
    EXPECT_TRUE(f5.QRImage1->picture.isNull());
    exportWords(f5, QStringLiteral("listagem5_sem_logo"), nullptr);
    dm->SetEmpresa(1);
    TF_Listagem5 g5;
    g5.CriaRelatorio(&grid);
    g5.QRLabel1->caption = QStringLiteral("Com logotipo");
    EXPECT_GT(logoInk(g5, g5.QRImage1), 0.9);
    exportWords(g5, QStringLiteral("listagem5_com_logo"), nullptr);
}

TEST_F(Listagem, PreviewOpensMaximisedAndFitted)
{
    kui::DBGrid grid;
    grid.setDataSource(&ds);
    TF_Listagem f;
    f.CriaRelatorio(&grid);
    bool maximised = false, fitted = false;
    // Preview() blocks until the callback closes the window, so the window's state is copied out
    // while it is still open.
    auto watch = sbtest::onModal("kreport::PreviewWindow", [&](QWidget *w) {
        auto *p = static_cast<kreport::PreviewWindow *>(w);
        maximised = p->isMaximized();
        fitted = p->fittedToPage();
        sbtest::grabTo(p, QStringLiteral("listagem_preview.png"));
        p->close();
    });
    f.Preview();
    EXPECT_TRUE(watch->seen) << watch->error.toStdString();
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(fitted);
}

// The preview is modal from its first show (the list behind takes no input),
// and saving offers the listing's title as the file name.
TEST_F(Listagem, PreviewIsModalAndSavingOffersTheTitle)
{
    kui::DBGrid grid;
    grid.setDataSource(&ds);
    struct Case {
        int generation;
        QString title, offered;
    };
    // The slash and the colon become hyphens: "Bancos/Agências: 2024" gives "Bancos-Agências-
    // 2024". A title of dots alone leaves no usable name, so the fallback Relatório.pdf is
    // expected.
    const Case cases[] = {
        {1, QStringLiteral("Listagem Bancos"), QStringLiteral("Listagem Bancos.pdf")},
        {5, QStringLiteral("Listagem Contas"), QStringLiteral("Listagem Contas.pdf")},
        {1, QStringLiteral("Listagem Bancos/Agências: 2024"), QStringLiteral("Listagem Bancos-Agências- 2024.pdf")},
        {1, QStringLiteral(".."), QStringLiteral("Relatório.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // report owns the listing through its base class, while preview keeps the concrete pointer
        // to call Preview(). That pointer is valid only until the end of this pass, when report is
        // destroyed.
        std::unique_ptr<kreport::Report> report;
        std::function<void()> preview;
        if (c.generation == 1) {
            auto *l = new TF_Listagem;
            l->CriaRelatorio(&grid);
            l->QRLabel1->caption = c.title;
            report.reset(l);
            preview = [l] { l->Preview(); };
        } else {
            auto *l = new TF_Listagem5;
            l->CriaRelatorio(&grid);
            l->QRLabel1->caption = c.title;
            report.reset(l);
            preview = [l] { l->Preview(); };
        }
        bool modal = false;
        QString offered;
        auto watch = sbtest::onModal("kreport::PreviewWindow", [&](QWidget *w) {
            auto *p = static_cast<kreport::PreviewWindow *>(w);
            // Both levels are asked: the active modal widget and the modal window underneath it,
            // which is what keeps input from the windows behind.
            modal = QApplication::activeModalWidget() == p && QGuiApplication::modalWindow() == p->windowHandle();
            // Armed before the save button is clicked, as the file dialog runs inside that click.
            // value(0) gives an empty name when nothing is selected, which fails the comparison
            // later, and reject() ends the dialog without choosing a file.
            auto dialog = sbtest::onModal("QFileDialog", [&](QWidget *d) {
                offered = QFileInfo(static_cast<QFileDialog *>(d)->selectedFiles().value(0)).fileName();
                static_cast<QFileDialog *>(d)->reject();
            });
            QTest::mouseClick(p->saveButton(), Qt::LeftButton);
            EXPECT_TRUE(dialog->seen) << dialog->error.toStdString();
            p->close();
        });
        preview();
        EXPECT_TRUE(watch->seen) << watch->error.toStdString();
        EXPECT_TRUE(modal);
        EXPECT_EQ(offered, c.offered);
    }
}

}   // namespace
