/*
 * Shows a report on screen one page at a time, in a maximised dialog with a tool bar and
 * shortcuts. Navigation ends in setCurrentPage, which picks the page and updates the label;
 * zooming ends in relayout, which turns the zoom mode into a scale and resizes the view. PageView
 * then repaints straight from the report, so no page image is kept. Saving and printing can lay
 * the report out again, so they go through setCurrentPage afterwards to bring the page number back
 * into range.
 */
#include "platform/report/preview.h"

#include "platform/report/report.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kreport {

// Does not own the report, which must outlive it. Setting page or scale repaints nothing by
// itself: the window calls resizeToPage() and update().
class PageView : public QWidget {
public:
    PageView(Report *r, QWidget *parent) : QWidget(parent), report_(r) {}
    int page = 0;
    double scale = 1.0;
    void resizeToPage()
    {
        // The two extra pixels hold the one-pixel border on each side; paintEvent shifts the page
        // by (1, 1) to match.
        setFixedSize(int(report_->pageWidthPx() * scale) + 2, int(report_->pageHeightPx() * scale) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::darkGray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.translate(1, 1);
        // The widget's own resolution may differ from 96 dpi; the report scales by it.
        const double dpiScale = 96.0 / logicalDpiX();
        // renderPage multiplies by logicalDpiX / 96, and this factor cancels it: on a 120-dpi
        // screen 0.8 here times 1.25 there leaves just the zoom.
        p.scale(scale * dpiScale, scale * dpiScale);
        report_->renderPage(p, page);
    }

private:
    Report *report_;
};

PreviewWindow::PreviewWindow(Report *report, QWidget *parent) : QDialog(parent), report_(report)
{
    setWindowTitle(report->title.isEmpty() ? QStringLiteral("Visualização") : report->title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // Pages must exist before setCurrentPage(0) below reads their count.
    report_->prepare();

    auto *bar = new QHBoxLayout;
    auto tool = [&](const QString &text, const QString &tip, auto fn) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, fn] { kui::guard(this, [&] { fn(); }); });
        bar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("|<"), QStringLiteral("Primeira página"), [this] { firstPage(); });
    tool(QStringLiteral("<"), QStringLiteral("Página anterior"), [this] { priorPage(); });
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    tool(QStringLiteral(">"), QStringLiteral("Próxima página"), [this] { nextPage(); });
    tool(QStringLiteral(">|"), QStringLiteral("Última página"), [this] { lastPage(); });
    bar->addSpacing(16);
    tool(QStringLiteral("Página inteira"), QStringLiteral("Ajustar à página"), [this] { fitPage(); });
    tool(QStringLiteral("Largura"), QStringLiteral("Ajustar à largura"), [this] { fitWidth(); });
    tool(QStringLiteral("100%"), QStringLiteral("Tamanho real"), [this] { setZoom(1.0); });
    bar->addSpacing(16);
    tool(QStringLiteral("&Imprimir"), QStringLiteral("Imprimir o relatório"), [this] { printReport(); });
    save_ = new QPushButton(QStringLiteral("&Salvar PDF"), this);
    save_->setToolTip(QStringLiteral("Salvar o relatório como PDF"));
    save_->setDefault(true);
    save_->setAutoDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { kui::guard(this, [this] { savePdf(); }); });
    bar->addWidget(save_);
    bar->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("&Fechar"), this);
    // Without autoDefault, the close button does not take over Enter from the save button when it
    // gets the focus.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(close);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(report_, scroll_);
    scroll_->setWidget(view_);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addLayout(bar);
    lay->addWidget(scroll_, 1);

    auto key = [this](const QKeySequence &k, auto fn) {
        connect(new QShortcut(k, this), &QShortcut::activated, this, [this, fn] { kui::guard(this, [&] { fn(); }); });
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { nextPage(); });
    key(QKeySequence(Qt::Key_PageUp), [this] { priorPage(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { firstPage(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { lastPage(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { savePdf(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printReport(); });

    setWindowState(windowState() | Qt::WindowMaximized);
    // Comes last because it writes to the label and the view created above.
    setCurrentPage(0);
}

PreviewWindow::~PreviewWindow() = default;

int PreviewWindow::pageCount() const { return report_->pageCount(); }

void PreviewWindow::setCurrentPage(int page)
{
    // Callers such as nextPage() pass unchecked numbers. With 3 pages, 3 becomes 2 and -1 becomes
    // 0. With no pages the inner max keeps the upper bound at 0, since std::clamp needs low <=
    // high.
    page_ = std::clamp(page, 0, std::max(pageCount() - 1, 0));
    view_->page = page_;
    pageLabel_->setText(pageCount() == 0 ? QStringLiteral("Nenhuma página")
                                         : QStringLiteral("Página %1 de %2").arg(page_ + 1).arg(pageCount()));
    view_->update();
}

// The scale in use, which in a fitted mode can differ from zoom_, the last factor asked for.
double PreviewWindow::zoom() const { return view_->scale; }

void PreviewWindow::fitPage()
{
    fit_ = Fit::Page;
    relayout();
}

void PreviewWindow::fitWidth()
{
    fit_ = Fit::Width;
    relayout();
}

void PreviewWindow::setZoom(double factor)
{
    fit_ = Fit::None;
    zoom_ = std::clamp(factor, 0.1, 8.0);
    relayout();
}

void PreviewWindow::relayout()
{
    const QSize avail = scroll_->viewport()->size() - QSize(8, 8);
    const double w = report_->pageWidthPx(), h = report_->pageHeightPx();
    double s = zoom_;
    // For the whole page the tighter ratio wins. For the width, room for the vertical scroll bar
    // is taken off whether or not it shows, so its appearance cannot push the page out of view:
    // 1000 pixels less 8 and a 16-pixel bar give 976 / 800 = 1.22 for a page 800 wide.
    if (fit_ == Fit::Page)
        s = std::min(avail.width() / w, avail.height() / h);
    else if (fit_ == Fit::Width)
        s = (avail.width() - scroll_->verticalScrollBar()->sizeHint().width()) / w;
    // A tiny window can make the available size zero or negative; the floor keeps the scale
    // positive.
    view_->scale = std::max(s, 0.05);
    view_->resizeToPage();
    view_->update();
}

void PreviewWindow::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Fitted modes follow the new size, while an explicit factor gives the same scale again.
    relayout();
}

void PreviewWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    relayout();
}

QString PreviewWindow::offeredFileName() const
{
    QString name = report_->fileName.trimmed();
    if (name.isEmpty())
        name = report_->title.trimmed();
    // A name, not a path: no folders, nothing the file systems refuse, no hidden file.
    static const QRegularExpression unsafe(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])"));
    // "Vendas 01/02" becomes "Vendas 01-02". Leading dots go next, and the second trim removes
    // spaces they were hiding; a name of dots alone ends up empty and gets the fallback.
    name.replace(unsafe, QStringLiteral("-"));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Relatório") : name;
}

bool PreviewWindow::savePdf(const QString &path)
{
    QString target = path;
    if (target.isEmpty()) {
        target = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar como PDF"),
                                              offeredFileName() + QStringLiteral(".pdf"),
                                              QStringLiteral("Arquivos PDF (*.pdf)"));
        // Dismissing the dialog is no error: false is returned without a message.
        if (target.isEmpty())
            return false;
        if (!target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            target += QStringLiteral(".pdf");
    }
    QString error;
    const bool ok = report_->exportPdf(target, &error);
    // exportPdf prepares the report again even when it fails later, so the number of pages may
    // have changed.
    setCurrentPage(page_);
    if (!ok)
        kui::messageBox(error, kui::MsgKind::Error, kui::mbOK, QString(), kui::MsgResult::None, this);
    return ok;
}

void PreviewWindow::printReport()
{
    QString error;
    // Cancelled covers both a failure and a dismissed dialog; only a failure fills in error, so
    // only that is reported.
    if (report_->printToDefault(QString(), &error, this) == PrintOutcome::Cancelled && !error.isEmpty())
        kui::messageBox(error, kui::MsgKind::Error, kui::mbOK, QString(), kui::MsgResult::None, this);
    setCurrentPage(page_);
}

}   // namespace kreport
