// The banded report engine: PDF output read back with poppler (text and
// positions), pagination, the stretching memo, the printer fallback, the preview.

#include "fixture.h"

#include "platform/report/preview.h"
#include "platform/report/report.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace kreport;

namespace {

// One word as pdftotext reports it. Coordinates are PDF points with y growing down from the top of
// the sheet, and page counts from 0.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// Text and page sizes of one PDF, in the order pdftotext writes them. The find methods return
// pointers into words, so a result is valid only while this object lives and words is not changed.
// The tests therefore keep it in a local before searching.
struct PdfText {
    std::vector<Word> words;
    std::vector<QSizeF> pages;
    // Matches the whole word, so "palavra3" does not hit "palavra39". The first match in output
    // order wins, a negative page searches every page, and null means not found.
    const Word *find(const QString &t, int page = -1) const
    {
        for (const Word &w : words)
            if (w.text == t && (page < 0 || w.page == page))
                return &w;
        return nullptr;
    }
    // pdftotext joins words set close together ("Emissão:15/12/2026").
    const Word *findPrefix(const QString &t, int page = -1) const
    {
        for (const Word &w : words)
            if (w.text.startsWith(t) && (page < 0 || w.page == page))
                return &w;
        return nullptr;
    }
    // Counts over all pages; each comparison adds 0 or 1.
    int countPrefix(const QString &t) const
    {
        int n = 0;
        for (const Word &w : words)
            n += w.text.startsWith(t);
        return n;
    }
    int count(const QString &t) const
    {
        int n = 0;
        for (const Word &w : words)
            n += w.text == t;
        return n;
    }
};

PdfText readPdf(const QString &path)
{
    PdfText out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // A timeout or a non-zero exit is recorded as a non-fatal failure, because gtest's ASSERT
    // macros cannot be used in a function that returns a value. The caller gets an empty PdfText,
    // which its own checks then have to cope with.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString();
        return out;
    }
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // One pattern with two alternatives keeps pages and words in document order: groups 1 and 2
    // are filled by a page tag, groups 3 to 7 by a word.
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                       "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A page width has at least one character, so an empty group 1 means that the word
        // alternative matched.
        if (!m.captured(1).isEmpty()) {
            out.pages.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        QString t = m.captured(7);
        t.replace(QLatin1String("&amp;"), QLatin1String("&"));
        // A page tag precedes its words, so the last page stored is the current one: after the
        // first tag the size is 1 and the index 0.
        out.words.push_back({t, m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5).toDouble(),
                             m.captured(6).toDouble(), int(out.pages.size()) - 1});
    }
    return out;
}

// 96-dpi pixels from the sheet's corner to PDF points.
double pt(double px) { return px * 72.0 / 96.0; }

class UiReport : public uitest::Db {
protected:
    // The query is created here but left closed. Each test adds its rows first and then calls
    // open().
    void SetUp() override
    {
        Db::SetUp();
        QDir().mkpath(QStringLiteral(UI_TESTS_OUT));
        q = itemQuery();
    }
    QString out(const char *name) const { return QStringLiteral(UI_TESTS_OUT "/") + QString::fromLatin1(name); }

    // A listing like the suite's: logo area, title to the right, column captions,
    // one line per row, footer with the issue date and the page.
    void build(Report &r)
    {
        // The report gets a plain pointer; the fixture keeps ownership, and q outlives the Report
        // that each test holds as a local.
        r.dataSet = q.get();
        r.title = QStringLiteral("Listagem de teste");
        // A fixed date and time lets the tests compare the footer with literal text.
        r.setFixedStamp(QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0)));
        Band &h = r.band(BandKind::PageHeader);
        h.height = 56;
        auto *title = h.add<Label>(0, 26, 10, 23);
        title->caption = QStringLiteral("Relatório Teste");
        title->font.setPointSize(14);
        title->autoSize = true;
        title->alignToBandRight = true;
        // The width is read at this moment, so it is the portrait width, even in the test that
        // turns the sheet afterwards.
        auto *line = h.add<Shape>(0, 49, r.bandWidth(), 1);
        line->name = QStringLiteral("QRShape2");
        Band &ch = r.band(BandKind::ColumnHeader);
        ch.height = 20;
        ch.color = QColor(192, 192, 192);
        auto *c1 = ch.add<Label>(1, 2, 60, 16);
        c1->caption = QStringLiteral("Código");
        c1->font.setBold(true);
        auto *c2 = ch.add<Label>(71, 2, 200, 16);
        c2->caption = QStringLiteral("Nome");
        c2->font.setBold(true);
        Band &d = r.band(BandKind::Detail);
        // The height of one row. Rows 1 and 3 are thus 34 px, or 25.5 points, apart.
        d.height = 17;
        auto *codigo = d.add<DataText>(1, 1, 60, 15);
        codigo->fieldName = QStringLiteral("CODIGO");
        codigo->alignment = Qt::AlignRight;
        auto *nome = d.add<DataText>(71, 1, 200, 15);
        nome->fieldName = QStringLiteral("NOME");
        Band &f = r.band(BandKind::PageFooter);
        f.height = 33;
        f.frameTop = true;
        auto *emissao = f.add<Label>(388, 8, 55, 17);
        // The landscape test looks up this name and QRSysData1 to move the two items.
        emissao->name = QStringLiteral("QRLabel5");
        emissao->caption = QStringLiteral("Emissão:");
        auto *quando = f.add<SysData>(446, 8, 120, 17);
        quando->name = QStringLiteral("QRSysData1");
        quando->kind = SysData::DateTime;
        auto *pag = f.add<SysData>(624, 8, 80, 17);
        pag->name = QStringLiteral("QRSysData2");
        pag->kind = SysData::PageOfPages;
        pag->prefix = QStringLiteral("Página ");
        pag->autoSize = true;
        pag->alignToBandRight = true;
    }

    std::unique_ptr<kdata::Query> q;
};

}   // namespace

TEST_F(UiReport, PortraitPdfHasTheTextsWhereTheBandsPutThem)
{
    addMany(3);
    q->open();
    Report r;
    build(r);
    // A4 is 210 mm wide; less two 10 mm margins, 190 mm at 96 dpi is 718.1 px.
    EXPECT_EQ(r.bandWidth(), 718);
    QString err;
    ASSERT_TRUE(r.exportPdf(out("portrait.pdf"), &err)) << err.toStdString();
    const PdfText t = readPdf(out("portrait.pdf"));
    ASSERT_EQ(t.pages.size(), 1u);
    EXPECT_NEAR(t.pages[0].width(), 595.3, 1);
    EXPECT_NEAR(t.pages[0].height(), 841.9, 1);

    const double left = Report::mmToPx(10), top = Report::mmToPx(10);
    const Word *title = t.find(QStringLiteral("Teste"));
    ASSERT_TRUE(title);
    // The title is split into words, so its last word carries the right edge: (37.8 + 718) px is
    // about 566.9 points.
    EXPECT_NEAR(title->xMax, pt(left + 718), 4) << "the title is right-justified against the band";
    const Word *codigo = t.find(QStringLiteral("Código"));
    ASSERT_TRUE(codigo);
    EXPECT_NEAR(codigo->xMin, pt(left + 1), 2);
    // The caption lies below the 10 mm margin and the 56 px page header, 2 px into its own band.
    EXPECT_NEAR(codigo->yMin, pt(top + 56 + 2), 3);
    // The footer also prints page numbers, so this relies on the detail row's "1" coming first in
    // the output.
    const Word *n1 = t.find(QStringLiteral("1")), *n3 = t.find(QStringLiteral("3"));
    ASSERT_TRUE(n1 && n3);
    EXPECT_NEAR(n1->xMax, pt(left + 61), 3) << "the code is right-aligned in its frame";
    EXPECT_NEAR(n3->yMin - n1->yMin, pt(2 * 17), 1);
    const Word *emissao = t.findPrefix(QStringLiteral("Emissão:"));
    ASSERT_TRUE(emissao);
    EXPECT_NEAR(emissao->xMin, pt(left + 388), 2);
    // Sheet height less the bottom margin and the 33 px footer: 1122.5 - 37.8 - 33 is about 1051.7
    // px from the top of the sheet.
    const double footerTop = Report::mmToPx(297) - Report::mmToPx(10) - 33;
    EXPECT_NEAR(emissao->yMin, pt(footerTop + 8), 3) << "the footer sits at the foot of the page";
    // The date may come out joined to its label or as a word of its own; either is accepted.
    EXPECT_TRUE(t.findPrefix(QStringLiteral("Emissão:15/12/2026")) || t.find(QStringLiteral("15/12/2026")));
    EXPECT_TRUE(t.find(QStringLiteral("10:30:00")));
    const Word *of = t.find(QStringLiteral("de"));
    ASSERT_TRUE(of);
    EXPECT_TRUE(t.find(QStringLiteral("Página")));
    EXPECT_EQ(q->recNo(), 1) << "printing leaves the cursor where it was";

    r.pageImage(0, 1.0).save(out("portrait.png"));
}

TEST_F(UiReport, LandscapeWidensTheBandsAndMovedItemsFollow)
{
    addMany(2);
    q->open();
    Report r;
    build(r);
    r.setOrientation(Orientation::Landscape);
    EXPECT_EQ(r.bandWidth(), 1046);
    // 328 is 1046 - 718, the gain in band width, so the item keeps its distance from the right
    // edge. The page number needs no move because it aligns itself to the band's right.
    r.findElement(QStringLiteral("QRLabel5"))->left += 328;
    r.findElement(QStringLiteral("QRSysData1"))->left += 328;
    QString err;
    ASSERT_TRUE(r.exportPdf(out("landscape.pdf"), &err)) << err.toStdString();
    const PdfText t = readPdf(out("landscape.pdf"));
    ASSERT_EQ(t.pages.size(), 1u);
    EXPECT_NEAR(t.pages[0].width(), 841.9, 1);
    EXPECT_NEAR(t.pages[0].height(), 595.3, 1);
    const double left = Report::mmToPx(10);
    const Word *emissao = t.findPrefix(QStringLiteral("Emissão:"));
    ASSERT_TRUE(emissao);
    EXPECT_NEAR(emissao->xMin, pt(left + 388 + 328), 2);
    const Word *title = t.find(QStringLiteral("Teste"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->xMax, pt(left + 1046), 4);
    // Measured from the top margin, unlike in the portrait test: the 20 mm are both margins
    // together, and the next check adds the upper 10 mm back.
    const double footerTop = Report::mmToPx(210) - Report::mmToPx(20) - 33;
    EXPECT_NEAR(emissao->yMin, pt(Report::mmToPx(10) + footerTop + 8), 3);
    r.pageImage(0, 1.0).save(out("landscape.png"));
}

TEST_F(UiReport, ManyRowsMakePagesEachWithHeaderAndFooter)
{
    addMany(200);
    q->open();
    Report r;
    build(r);
    ASSERT_TRUE(r.exportPdf(out("pages.pdf")));
    const PdfText t = readPdf(out("pages.pdf"));
    const int pages = int(t.pages.size());
    // About 938 px remain for rows on a portrait page, or 55 rows of 17 px, so 200 rows need about
    // four pages.
    ASSERT_GE(pages, 3);
    EXPECT_EQ(r.pageCount(), pages);
    EXPECT_EQ(t.countPrefix(QStringLiteral("Emissão:")), pages);
    EXPECT_EQ(t.count(QStringLiteral("Código")), pages);
    EXPECT_TRUE(t.find(QStringLiteral("200"), pages - 1));
    EXPECT_TRUE(t.find(QString::number(pages), pages - 1));
    // No row is lost or printed twice across the page breaks.
    EXPECT_EQ(t.count(QStringLiteral("Nome")), 200 + pages);
}

TEST_F(UiReport, AStretchingMemoGrowsItsDetailBand)
{
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("palavra%1 ").arg(i);
    addRow(1, QStringLiteral("A"), QStringLiteral("Primeiro"), 0, 1, longText);
    addRow(2, QStringLiteral("A"), QStringLiteral("Segundo"), 0, 1, QStringLiteral("curta"));
    q->open();
    Report r;
    build(r);
    // Added after build(), to the right of the name column, which ends at 271 px.
    auto *memo = r.band(BandKind::Detail).add<DataText>(281, 1, 300, 15);
    memo->fieldName = QStringLiteral("OBS");
    memo->wordWrap = true;
    memo->stretch = true;
    ASSERT_TRUE(r.exportPdf(out("memo.pdf")));
    const PdfText t = readPdf(out("memo.pdf"));
    const Word *first = t.find(QStringLiteral("Primeiro")), *second = t.find(QStringLiteral("Segundo"));
    const Word *w0 = t.find(QStringLiteral("palavra0")), *w39 = t.find(QStringLiteral("palavra39"));
    ASSERT_TRUE(first && second && w0 && w39);
    EXPECT_GT(w39->yMin - w0->yMin, pt(30)) << "the memo wraps over several lines";
    // With a fixed 17 px band the second row would start beside the memo's later lines. The 1
    // point of slack allows for touching text boxes.
    EXPECT_GT(second->yMin, w39->yMax - 1) << "the next row starts below the whole memo";
    EXPECT_LE(w39->xMax, pt(Report::mmToPx(10) + 281 + 300) + 1);
}

TEST_F(UiReport, EmptyDataAndUnwritableFilesFailCleanly)
{
    q->open();
    Report r;
    build(r);
    r.printIfEmpty = false;
    QString err;
    // Output files survive between runs, so an old one must go before its absence can prove
    // anything.
    QFile::remove(out("empty.pdf"));
    EXPECT_FALSE(r.exportPdf(out("empty.pdf"), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(QFile::exists(out("empty.pdf")));

    r.printIfEmpty = true;
    EXPECT_TRUE(r.exportPdf(out("empty.pdf"), &err)) << "a report that prints when empty has its bands";
    const QString bad = QStringLiteral("/nonexistent-folder/x.pdf");
    EXPECT_FALSE(r.exportPdf(bad, &err));
    // The string was already filled by the first failure, so looking for the path ties the message
    // to this call.
    EXPECT_TRUE(err.contains(bad));
}

TEST_F(UiReport, WithoutAPrinterTheReportGoesToThePdfFileGiven)
{
    // With a default printer the call below could send a real job to it, and the PDF fallback
    // would not be exercised.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer";
    addMany(2);
    q->open();
    Report r;
    build(r);
    QFile::remove(out("fallback.pdf"));
    EXPECT_EQ(r.printToDefault(out("fallback.pdf")), PrintOutcome::SavedPdf);
    EXPECT_TRUE(readPdf(out("fallback.pdf")).findPrefix(QStringLiteral("Emissão:")));
}

TEST_F(UiReport, PreviewOpensMaximisedFittedAndSavesPdf)
{
    addMany(120);
    q->open();
    Report r;
    build(r);
    // The window works on the report through a pointer, so r is declared first and destroyed last.
    PreviewWindow w(&r);
    w.resize(1024, 768);
    w.show();
    // Pending show and resize events must be handled before window state and zoom are read.
    QApplication::processEvents();
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(w.fittedToPage());
    EXPECT_GT(w.zoom(), 0.1);
    EXPECT_EQ(w.pageCount(), r.pageCount());
    ASSERT_GE(w.pageCount(), 2);
    EXPECT_EQ(w.currentPage(), 0);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.currentPage(), 1);
    w.lastPage();
    // Stepping on from the last page must leave the preview there.
    w.nextPage();
    EXPECT_EQ(w.currentPage(), w.pageCount() - 1);
    w.firstPage();
    EXPECT_TRUE(w.saveButton()->isDefault());
    QFile::remove(out("preview.pdf"));
    EXPECT_TRUE(w.savePdf(out("preview.pdf")));
    EXPECT_EQ(int(readPdf(out("preview.pdf")).pages.size()), r.pageCount());
    w.grab().save(out("preview.png"));
}
