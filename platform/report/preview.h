#pragma once
// The report preview: opens maximised, the page fitted to the window, with page
// navigation, zoom, print, and save as PDF (the default action, Enter).

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kreport {

class Report;
class PageView;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(Report *report, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    int currentPage() const { return page_; }   // from 0
    int pageCount() const;
    void setCurrentPage(int page);
    void firstPage() { setCurrentPage(0); }
    void priorPage() { setCurrentPage(page_ - 1); }
    void nextPage() { setCurrentPage(page_ + 1); }
    void lastPage() { setCurrentPage(pageCount() - 1); }

    // Zoom: fitted to the page (default), to the width, or a factor.
    void fitPage();
    void fitWidth();
    void setZoom(double factor);
    double zoom() const;
    bool fittedToPage() const { return fit_ == Fit::Page; }

    // Save as PDF: asks for a name unless one is given. Print: the default printer.
    bool savePdf(const QString &path = QString());
    // The name the save dialog offers: the report's file name or title, made safe.
    QString offeredFileName() const;
    void printReport();

    QPushButton *saveButton() const { return save_; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    enum class Fit { Page, Width, None };
    void relayout();
    Report *report_;
    PageView *view_;
    QScrollArea *scroll_;
    QLabel *pageLabel_;
    QPushButton *save_;
    int page_ = 0;
    Fit fit_ = Fit::Page;
    double zoom_ = 1.0;
};

}   // namespace kreport
