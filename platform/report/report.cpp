/*
 * Lays a banded report out into pages and paints them on a screen, an image, a PDF or a printer.
 * prepare() copies the data rows, places the bands and fills pages_; renderPage() later draws from
 * those placements. Layout is done in 96-dpi pixels and painting converts to the device's
 * resolution, so page breaks do not depend on the output device. exportPdf() and print() call
 * prepare() themselves, while renderPage() and pageImage() show what the last call left.
 */
#include "platform/report/report.h"

#include "platform/report/preview.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/querymodel.h"

#include <QFileDialog>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cmath>

namespace kreport {

namespace {
// Text is measured against this one-pixel image instead of the output device. 3780 dots per metre
// is 96 dpi (3780 * 0.0254 = 96.01), the unit of the layout.
const QPaintDevice *measureDevice()
{
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &img;
}

// A font for the painter's device, whose transform already turns 96-dpi pixels
// into device units: point sizes must not be scaled a second time.
QFont deviceFont(const QFont &f, const QPainter &p)
{
    QFont g = f;
    const double dpi = p.device()->logicalDpiY();
    // At 1200 dpi a 10-point font becomes 0.8 points, and renderPage's scale of 12.5 brings it
    // back to 10. A font set in pixels has a point size of -1 and passes unchanged.
    if (f.pointSizeF() > 0 && dpi > 0)
        g.setPointSizeF(f.pointSizeF() * 96.0 / dpi);
    return g;
}

int textFlags(const Element &e)
{
    int fl = int(e.alignment & Qt::AlignHorizontal_Mask);
    // Text without a vertical flag starts at the top.
    fl |= (e.alignment & Qt::AlignVertical_Mask) ? int(e.alignment & Qt::AlignVertical_Mask) : int(Qt::AlignTop);
    if (e.wordWrap)
        fl |= Qt::TextWordWrap;
    return fl;
}

QString normalized(QString t)
{
    // The pair must go first: replacing single carriage returns before it would turn one line
    // break into two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t;
}
}   // namespace

// ---------------------------------------------------------------- elements
Element::~Element() = default;

// The base element has no text, so paint() draws at most its background.
QString Element::text(const RenderContext *) const { return QString(); }

void Element::paint(QPainter &p, const QRectF &r, const RenderContext &ctx) const
{
    if (background.isValid())
        p.fillRect(r, background);
    const QString t = normalized(text(&ctx));
    if (t.isEmpty())
        return;
    p.setFont(deviceFont(font, p));
    p.setPen(color);
    p.drawText(r, textFlags(*this), t);
}

QString Label::text(const RenderContext *) const { return caption; }

// Inside a detail row the value comes from the copy made by prepare(), since the cursor is not on
// that row when the page is painted. An element bound to another data set, or in a band without a
// row, reads the current record instead.
QString DataText::text(const RenderContext *ctx) const
{
    const kdata::Query *own = ctx && ctx->report ? ctx->report->dataSet : nullptr;
    if (ctx && ctx->row && (!dataSet || dataSet == own)) {
        // prepare() stores the keys in upper case, so the case of fieldName does not matter; an
        // unknown field gives empty text.
        auto it = ctx->row->find(fieldName.toUpper());
        return it == ctx->row->end() ? QString() : kui::QueryModel::valueText(it->second, displayFormat);
    }
    kdata::Query *q = dataSet ? dataSet : (ctx && ctx->report ? ctx->report->dataSet : nullptr);
    if (!q || !q->active())
        return QString();
    kdata::Field *f = q->findField(fieldName);
    return f ? kui::QueryModel::valueText(f->value(), displayFormat) : QString();
}

QString SysData::text(const RenderContext *ctx) const
{
    // The report's stamp comes first, so pages painted at different moments show the same time.
    const QDateTime now = ctx && ctx->stamp.isValid() ? ctx->stamp : QDateTime::currentDateTime();
    const auto &fs = kdata::FormatSettings::global();
    QString v;
    switch (kind) {
    case Date: v = fs.dateToText(now.date()); break;
    case Time: v = now.time().toString(fs.longTimeFormat); break;
    case DateTime: v = fs.dateToText(now.date()) + u' ' + now.time().toString(fs.longTimeFormat); break;
    case PageNumber: v = QString::number(ctx ? ctx->page : 1); break;
    case PageOfPages: v = QStringLiteral("%1 de %2").arg(ctx ? ctx->page : 1).arg(ctx ? ctx->pageCount : 1); break;
    case ReportTitle: v = ctx && ctx->report ? ctx->report->title : QString(); break;
    case DetailNumber: v = QString::number(ctx ? ctx->detailNumber : 0); break;
    }
    return prefix + v;
}

void Image::paint(QPainter &p, const QRectF &r, const RenderContext &) const
{
    if (background.isValid())
        p.fillRect(r, background);
    if (picture.isNull())
        return;
    if (stretch) {
        // Fills the element exactly, without keeping the picture's proportions.
        p.drawImage(r, picture);
    } else {
        // An unstretched picture takes one layout pixel per picture pixel. The clip cuts off what
        // exceeds the element, and restore() lifts it again.
        p.save();
        p.setClipRect(r);
        p.drawImage(QRectF(r.topLeft(), QSizeF(picture.width(), picture.height())), picture);
        p.restore();
    }
}

void Shape::paint(QPainter &p, const QRectF &r, const RenderContext &) const
{
    QPen pen(color);
    // Qt draws a pen of width 0 one device pixel wide at any scale, barely visible at 1200 dpi; a
    // width of 1 grows with the page.
    pen.setWidthF(std::max(penWidth, 1));
    p.setPen(pen);
    switch (kind) {
    case HorzLine: {
        // Rounded down to a whole pixel from the top: a height of 5 puts the line at 2.
        const double y = r.top() + std::floor(r.height() / 2);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        break;
    }
    case VertLine: {
        const double x = r.left() + std::floor(r.width() / 2);
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        break;
    }
    case Rectangle:
        if (background.isValid())
            p.fillRect(r, background);
        p.drawRect(r);
        break;
    }
}

// ---------------------------------------------------------------- Band
Element *Band::adopt(std::unique_ptr<Element> e)
{
    e->band_ = this;
    e->font = report_->font;
    elements_.push_back(std::move(e));
    return elements_.back().get();
}

// Destroys the element, so pointers to it are invalid afterwards. An element the band does not
// hold is left alone.
void Band::remove(Element *e)
{
    std::erase_if(elements_, [e](const std::unique_ptr<Element> &x) { return x.get() == e; });
}

Element *Band::find(const QString &n) const
{
    for (const auto &e : elements_)
        if (e->name.compare(n, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

int Band::rightmostEdge() const
{
    int r = 0;
    for (const auto &e : elements_)
        r = std::max(r, e->right());
    return r;
}

int Band::width() const { return report_->bandWidth(); }

// ---------------------------------------------------------------- Report
Report::Report(QObject *parent) : QObject(parent) {}
Report::~Report() = default;

double Report::pageWidthPx() const { return mmToPx(orientation_ == Orientation::Portrait ? 210.0 : 297.0); }
double Report::pageHeightPx() const { return mmToPx(orientation_ == Orientation::Portrait ? 297.0 : 210.0); }

int Report::bandWidth() const
{
    const double mm = (orientation_ == Orientation::Portrait ? 210.0 : 297.0) - margins_.left() - margins_.right();
    // The small addition guards against rounding: 717.9999999999 standing for 718 would otherwise
    // lose a whole pixel.
    return int(std::floor(mmToPx(mm) + 1e-9));
}

// Creates the band on first use, so merely asking for it adds it to the report; findBand() looks
// without adding.
Band &Report::band(BandKind k)
{
    auto &slot = bands_[k];
    if (!slot)
        slot = std::make_unique<Band>(this, k);
    return *slot;
}

Band *Report::findBand(BandKind k) const
{
    auto it = bands_.find(k);
    return it == bands_.end() ? nullptr : it->second.get();
}

Element *Report::findElement(const QString &name) const
{
    for (const auto &b : bands_)
        if (Element *e = b.second->find(name))
            return e;
    return nullptr;
}

// The design height is the minimum, and stretching fields can only raise it. row is an index into
// rows_, or -1 for a band without one.
double Report::bandHeightFor(const Band &b, int row) const
{
    double h = b.height;
    RenderContext ctx;
    ctx.report = this;
    ctx.row = row >= 0 ? &rows_[size_t(row)] : nullptr;
    for (const auto &e : b.elements()) {
        auto *dt = dynamic_cast<const DataText *>(e.get());
        if (!e->enabled || !dt || !dt->stretch)
            continue;
        const QFontMetricsF fm(e->font, const_cast<QPaintDevice *>(measureDevice()));
        // The rectangle is practically endless downwards, so the text wraps at the element's width
        // and all its lines count. With top 4 and a text 37.2 high the band needs 4 + 38 + 2 = 44
        // pixels.
        const QRectF need =
            fm.boundingRect(QRectF(0, 0, e->width, 1e6), textFlags(*e) | Qt::TextWordWrap, normalized(dt->text(&ctx)));
        h = std::max(h, e->top + std::ceil(need.height()) + 2);
    }
    return h;
}

// Starts from scratch, so it can be called repeatedly. With no rows and printIfEmpty off it leaves
// no pages; otherwise there is at least one, because the closing endPage() runs even without
// detail rows.
void Report::prepare()
{
    pages_.clear();
    rows_.clear();
    stamp_ = fixedStamp_.isValid() ? fixedStamp_ : QDateTime::currentDateTime();
    // Runs before the rows are read and the bands looked up, so its changes take effect in this
    // run.
    if (beforePrint)
        beforePrint(*this);

    if (dataSet && dataSet->active()) {
        // An unfinished edit is posted before the loop below moves the cursor.
        if (dataSet->state() != kdata::DataSetState::Browse)
            dataSet->post();
        kui::SilentCursor sc(dataSet);
        for (dataSet->first(); !dataSet->eof(); dataSet->next()) {
            std::map<QString, QVariant> row;
            for (int i = 0; i < dataSet->fieldCount(); ++i)
                row[dataSet->field(i).fieldName().toUpper()] = dataSet->field(i).value();
            rows_.push_back(std::move(row));
        }
    }
    if (rows_.empty() && !printIfEmpty)
        return;

    auto usable = [&](const Band *b) { return b && b->enabled; };
    const Band *title = findBand(BandKind::Title), *header = findBand(BandKind::PageHeader),
               *colHeader = findBand(BandKind::ColumnHeader), *detail = findBand(BandKind::Detail),
               *summary = findBand(BandKind::Summary), *footer = findBand(BandKind::PageFooter);
    const double pageH = pageHeightPx() - mmToPx(margins_.top()) - mmToPx(margins_.bottom());
    const double footerH = usable(footer) ? footer->height : 0;
    // The footer's height stays free on every page: with 1000 pixels between the margins and a
    // footer of 40, the other bands get 960.
    const double limit = pageH - footerH;

    std::vector<Placed> page;
    double y = 0;
    bool anyDetail = false;
    auto place = [&](const Band *b, int row) {
        // Called before measuring, so the height reflects what it changes in the band.
        if (b->beforePrint)
            b->beforePrint(*const_cast<Band *>(b));
        const double h = bandHeightFor(*b, row);
        page.push_back({b, y, h, row});
        y += h;
    };
    auto startPage = [&] {
        page.clear();
        y = 0;
        anyDetail = false;
        // endPage() fills pages_, so it is empty only while the first page is built: the title
        // appears once, the headers on each page.
        if (pages_.empty() && usable(title))
            place(title, -1);
        if (usable(header))
            place(header, -1);
        if (usable(colHeader))
            place(colHeader, -1);
    };
    auto endPage = [&] {
        if (usable(footer)) {
            if (footer->beforePrint)
                footer->beforePrint(*const_cast<Band *>(footer));
            // Placed at the limit and not below the last band, so the footer stays at the bottom
            // of a half-empty page.
            page.push_back({footer, limit, footerH, -1});
        }
        // Stored as a copy, because startPage() clears the working page for the next one.
        pages_.push_back(page);
    };

    startPage();
    if (usable(detail)) {
        for (int r = 0; r < int(rows_.size()); ++r) {
            const double h = bandHeightFor(*detail, r);
            // With a limit of 960, a row 50 high at y = 920 would end at 970 and moves to a new
            // page. anyDetail stops a row too tall for any page from leaving a page of headers
            // alone before it; such a row is placed anyway.
            if (y + h > limit && anyDetail) {
                endPage();
                startPage();
            }
            if (detail->beforePrint)
                detail->beforePrint(*const_cast<Band *>(detail));
            page.push_back({detail, y, h, r});
            y += h;
            anyDetail = true;
        }
    }
    if (usable(summary)) {
        const double h = bandHeightFor(*summary, -1);
        // The summary breaks by the same rule, so it stays on a page without detail rows even if
        // it is too tall.
        if (y + h > limit && anyDetail) {
            endPage();
            startPage();
        }
        place(summary, -1);
    }
    // The last page is still open here and is stored by this call.
    endPage();
}

// x0 and y0 are the page margins, and the placement's y counts from the top one. Positions of
// elements are relative to the band.
void Report::paintBand(QPainter &p, const Placed &pl, double x0, double y0, const RenderContext &ctx) const
{
    const Band &b = *pl.band;
    const double bw = bandWidth();
    const QRectF area(x0, y0 + pl.y, bw, pl.height);
    if (b.color.isValid())
        p.fillRect(area, b.color);
    p.setPen(QPen(Qt::black, 1));
    if (b.frameTop)
        p.drawLine(area.topLeft(), area.topRight());
    if (b.frameBottom)
        p.drawLine(area.bottomLeft(), area.bottomRight());
    for (const auto &e : b.elements()) {
        if (!e->enabled)
            continue;
        double w = e->width;
        double x = e->left;
        // The box shrinks or grows to its text while its aligned edge stays put. With left 100,
        // width 80 and a measured width of 50, right alignment gives x = 130 and centring 115.
        if (e->autoSize && !e->wordWrap) {
            const QFontMetricsF fm(e->font, const_cast<QPaintDevice *>(measureDevice()));
            w = std::ceil(fm.horizontalAdvance(normalized(e->text(&ctx)))) + 2;
            if (e->alignment & Qt::AlignRight)
                x = e->left + e->width - w;
            else if (e->alignment & Qt::AlignHCenter)
                x = e->left + (e->width - w) / 2;
        }
        // Overrides the position found above but uses the final width, so automatically sized text
        // still ends at the band's edge.
        if (e->alignToBandRight)
            x = bw - w;
        double h = e->height;
        // The band may have grown for this row; the field takes the height left below its top so
        // that its added lines fit.
        if (auto *dt = dynamic_cast<const DataText *>(e.get()); dt && dt->stretch)
            h = std::max(h, pl.height - e->top);
        // Keeps an element's pen, font and clip from reaching the next one.
        p.save();
        e->paint(p, QRectF(area.left() + x, area.top() + e->top, w, h), ctx);
        p.restore();
    }
}

// Needs an earlier prepare(). A page out of range draws nothing, which is how a preview without
// pages stays blank.
void Report::renderPage(QPainter &p, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    p.save();
    // Turns layout pixels into device units, for example 12.5 at 1200 dpi. A scale the caller has
    // already set stays in force on top of it.
    const double s = p.device()->logicalDpiX() / 96.0;
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const double x0 = mmToPx(margins_.left()), y0 = mmToPx(margins_.top());
    RenderContext ctx;
    ctx.report = this;
    ctx.page = page + 1;
    ctx.pageCount = pageCount();
    ctx.stamp = stamp_;
    for (const Placed &pl : pages_[size_t(page)]) {
        // Points into rows_, so prepare() must not run while a page is being painted.
        ctx.row = pl.row >= 0 ? &rows_[size_t(pl.row)] : nullptr;
        // Detail rows count from 1; the -1 of the other bands becomes 0.
        ctx.detailNumber = pl.row + 1;
        paintBand(p, pl, x0, y0, ctx);
    }
    p.restore();
}

QImage Report::pageImage(int page, double scale) const
{
    QImage img(QSize(int(std::ceil(pageWidthPx() * scale)), int(std::ceil(pageHeightPx() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    // At 96 dpi renderPage's own factor is 1, so the scale argument alone sets the size.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(scale, scale);
    renderPage(p, page);
    return img;
}

namespace {
QPageLayout layoutFor(Orientation o)
{
    // No margins here, because renderPage adds the report's own; margins in both places would
    // shift the page twice.
    return QPageLayout(QPageSize(QPageSize::A4),
                       o == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0));
}
}   // namespace

bool Report::paintAll(QPaintDevice &dev, QPrinter *printer, QString *error)
{
    QPainter p;
    if (!p.begin(&dev)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar a impressão.");
        return false;
    }
    auto *paged = dynamic_cast<QPagedPaintDevice *>(&dev);
    for (int i = 0; i < pageCount(); ++i) {
        // begin() has already opened the first page, so a new one is asked for from the second on.
        if (i > 0 && paged && !paged->newPage()) {
            if (error)
                *error = QStringLiteral("Falha ao iniciar uma nova página.");
            p.end();
            return false;
        }
        renderPage(p, i);
    }
    (void)printer;
    // Ending the painter completes the output, so its result decides whether the job succeeded.
    return p.end();
}

bool Report::exportPdf(const QString &path, QString *error)
{
    // Lays the report out anew, so the file holds current data even if a preview is showing older
    // pages.
    prepare();
    if (pageCount() == 0) {
        if (error)
            *error = QStringLiteral("Não há dados para imprimir.");
        return false;
    }
    // Written beside and renamed at the end: a failed run leaves no half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    {
        // The inner block destroys the writer before commit(), since it writes through a pointer
        // to the file.
        QPdfWriter w(&file);
        w.setResolution(1200);
        w.setPageLayout(layoutFor(orientation_));
        w.setTitle(title);
        w.setCreator(QStringLiteral("Kuvra"));
        if (!paintAll(w, nullptr, error)) {
            // Drops what was written, so a file already at this path stays as it was.
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool Report::print(QPrinter &printer, QString *error)
{
    // Replaces the pages a preview may be showing, as exportPdf() does.
    prepare();
    if (pageCount() == 0) {
        if (error)
            *error = QStringLiteral("Não há dados para imprimir.");
        return false;
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(orientation_));
    printer.setDocName(title);
    return paintAll(printer, &printer, error);
}

// Prints if there is a default printer, and then ignores pdfPath; otherwise it saves a PDF.
// Cancelled also stands for failure: error is filled in when printing or exporting fails, and left
// untouched when the user dismisses the dialog or batch mode has no path.
PrintOutcome Report::printToDefault(const QString &pdfPath, QString *error, QWidget *parent)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull() && !info.printerName().isEmpty()) {
        QPrinter printer(info, QPrinter::HighResolution);
        return print(printer, error) ? PrintOutcome::Printed : PrintOutcome::Cancelled;
    }
    QString path = pdfPath;
    if (path.isEmpty()) {
        // Batch mode must not open a dialog, so without a given path nothing is written.
        if (kui::batchMode())
            return PrintOutcome::Cancelled;
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar como PDF"), title + QStringLiteral(".pdf"),
                                            QStringLiteral("Arquivos PDF (*.pdf)"));
        if (path.isEmpty())
            return PrintOutcome::Cancelled;
        if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
    }
    return exportPdf(path, error) ? PrintOutcome::SavedPdf : PrintOutcome::Cancelled;
}

void Report::preview(QWidget *parent)
{
    if (kui::batchMode())
        return;
    // The window borrows this report and lives on the stack; exec() returns once it is closed, so
    // the report must stay alive until then.
    PreviewWindow w(this, parent);
    // Modal from its first show: the window behind takes no input meanwhile.
    w.setWindowModality(Qt::ApplicationModal);
    w.showMaximized();
    w.exec();
}

}   // namespace kreport
