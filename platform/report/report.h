#pragma once
// The banded report engine (namespace kreport) on QPainter: bands (title, page
// header, column header, detail, summary, page footer) holding elements (text
// labels, data texts bound to fields, system data, images, shapes) placed in
// screen pixels at 96 dots per inch from the band's top left corner. The page is
// A4, portrait or landscape, with margins in millimetres. A report is laid out
// into pages once per output (PDF file, printer, preview); a detail band grows
// with a stretching memo.

#include "platform/data/dataset.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace kreport {

enum class Orientation { Portrait, Landscape };
enum class BandKind { Title, PageHeader, ColumnHeader, Detail, Summary, PageFooter };

class Band;
class Report;
struct RenderContext;

class Element {
public:
    virtual ~Element();
    QString name;
    int left = 0, top = 0, width = 64, height = 17;   // pixels at 96 dpi, from the band's corner
    bool enabled = true;
    QFont font;   // the report's font unless set
    QColor color = Qt::black;   // text or pen
    QColor background;   // invalid = transparent
    Qt::Alignment alignment = Qt::AlignLeft;
    bool autoSize = false;   // the width follows the text (not with wordWrap); the
                             // right edge stays for right-aligned text
    bool alignToBandRight = false;   // right-justified against the band's right edge
    bool wordWrap = false;
    int tag = 0;

    Band *band() const { return band_; }
    int right() const { return left + width; }
    // The text the element prints now (empty for images and shapes).
    virtual QString text(const RenderContext *ctx = nullptr) const;

protected:
    friend class Band;
    friend class Report;
    virtual void paint(QPainter &p, const QRectF &r, const RenderContext &ctx) const;
    Band *band_ = nullptr;
};

// Labels, data texts and system data size themselves to their text unless told not to.
class Label : public Element {
public:
    Label() { autoSize = true; }
    QString caption;
    QString text(const RenderContext *ctx = nullptr) const override;
};

// The value of a field of the current row, as text.
class DataText : public Element {
public:
    DataText() { autoSize = true; }
    kdata::Query *dataSet = nullptr;   // the report's data set when null
    QString fieldName;
    QString displayFormat;   // FormatFloat style for numbers
    bool stretch = false;   // the band grows to show every line (with wordWrap)
    QString text(const RenderContext *ctx = nullptr) const override;
};

class SysData : public Element {
public:
    SysData() { autoSize = true; }
    enum Kind { Date, Time, DateTime, PageNumber, PageOfPages, ReportTitle, DetailNumber };
    Kind kind = DateTime;
    QString prefix;   // printed before the value
    QString text(const RenderContext *ctx = nullptr) const override;
};

class Image : public Element {
public:
    QImage picture;
    bool stretch = true;   // fill the frame; else natural size from the corner
protected:
    void paint(QPainter &p, const QRectF &r, const RenderContext &ctx) const override;
};

class Shape : public Element {
public:
    enum Kind { HorzLine, VertLine, Rectangle };
    Kind kind = HorzLine;
    int penWidth = 1;

protected:
    void paint(QPainter &p, const QRectF &r, const RenderContext &ctx) const override;
};

class Band {
public:
    explicit Band(Report *r, BandKind k) : report_(r), kind_(k) {}
    BandKind kind() const { return kind_; }
    Report *report() const { return report_; }
    QString name;
    int height = 20;
    QColor color;   // background; invalid = none
    bool frameTop = false, frameBottom = false;
    bool enabled = true;
    std::function<void(Band &)> beforePrint;

    template <class T> T *add(int left = 0, int top = 0, int width = 64, int height = 17)
    {
        auto e = std::make_unique<T>();
        e->left = left;
        e->top = top;
        e->width = width;
        e->height = height;
        return static_cast<T *>(adopt(std::move(e)));
    }
    Element *adopt(std::unique_ptr<Element> e);
    void remove(Element *e);
    const std::vector<std::unique_ptr<Element>> &elements() const { return elements_; }
    Element *find(const QString &name) const;
    // Right edge of the rightmost element; 0 for an empty band.
    int rightmostEdge() const;
    int width() const;   // the page's width inside the margins

private:
    Report *report_;
    BandKind kind_;
    std::vector<std::unique_ptr<Element>> elements_;
};

// What is being printed: the page, the row, the time.
struct RenderContext {
    const Report *report = nullptr;
    int page = 0;   // from 1
    int pageCount = 0;
    int detailNumber = 0;   // from 1
    const std::map<QString, QVariant> *row = nullptr;   // upper-case field name -> value
    QDateTime stamp;
};

enum class PrintOutcome { Printed, SavedPdf, Cancelled };

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    // Page: A4, orientation, margins in millimetres (left, top, right, bottom).
    Orientation orientation() const { return orientation_; }
    void setOrientation(Orientation o) { orientation_ = o; }
    QMarginsF margins() const { return margins_; }
    void setMargins(const QMarginsF &mm) { margins_ = mm; }
    double pageWidthPx() const;   // whole sheet
    double pageHeightPx() const;
    int bandWidth() const;   // inside the margins, whole pixels (718 portrait at 10 mm)
    static double mmToPx(double mm) { return mm / 25.4 * 96.0; }

    Band &band(BandKind k);   // made on first use
    Band *findBand(BandKind k) const;
    Element *findElement(const QString &name) const;

    kdata::Query *dataSet = nullptr;
    bool printIfEmpty = true;
    QString title;
    QString fileName;   // offered when saving (without ".pdf"); empty = the title
    QFont font{QStringLiteral("Arial"), 10};
    std::function<void(Report &)> beforePrint;

    // Lays the report out into pages (runs beforePrint and the bands' handlers).
    void prepare();
    int pageCount() const { return int(pages_.size()); }
    void renderPage(QPainter &p, int page) const;   // p's device: any resolution
    QImage pageImage(int page, double scale = 1.0) const;

    // Outputs; each prepares the report again. False/Cancelled with *error set on failure.
    bool exportPdf(const QString &path, QString *error = nullptr);
    bool print(QPrinter &printer, QString *error = nullptr);
    // The system's default printer; without one, a PDF file: pdfPath, or asked for.
    PrintOutcome printToDefault(const QString &pdfPath = QString(), QString *error = nullptr,
                                QWidget *parent = nullptr);
    // Modal preview; returns when the user closes it.
    void preview(QWidget *parent = nullptr);

    QDateTime stamp() const { return stamp_; }
    void setFixedStamp(const QDateTime &t) { fixedStamp_ = t; }   // tests and reprints

private:
    struct Placed {
        const Band *band;
        double y;
        double height;
        int row;   // index into rows_, -1 none
    };
    double bandHeightFor(const Band &b, int row) const;
    void paintBand(QPainter &p, const Placed &pl, double x0, double y0, const RenderContext &ctx) const;
    bool paintAll(QPaintDevice &dev, QPrinter *printer, QString *error);

    Orientation orientation_ = Orientation::Portrait;
    QMarginsF margins_{10, 10, 10, 10};
    std::map<BandKind, std::unique_ptr<Band>> bands_;
    std::vector<std::vector<Placed>> pages_;
    std::vector<std::map<QString, QVariant>> rows_;
    QDateTime stamp_, fixedStamp_;
};

}   // namespace kreport
