#pragma once
// Fixture of the screens_base tests: an embedded database in memory behind the
// alias "Data_Base", one company, and helpers to drive modal windows.

#include "data/U_Datamodule_Library.h"
#include "platform/db/session.h"
#include "tests/support/memory_db.h"

#include <QString>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace sbtest {

class DbTest : public ::testing::Test, public testsupport::MemoryDb {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<kuvra::TDataModule_Library> dm;
};

// Runs `fn` on the next modal window of type T (polled from the event loop),
// once. A window that never shows leaves `seen` false.
struct ModalWatch {
    bool seen = false;
    QString error;   // set when the window that showed was of another type
    QPointer<QTimer> timer;
    void cancel() { delete timer.data(); }
};
std::shared_ptr<ModalWatch> onModal(const char *className, std::function<void(QWidget *)> fn);

// Where the tests write what they render (PNG, PDF).
QString outPath(const QString &name);
// Saves a widget as PNG in outPath.
void grabTo(QWidget *w, const QString &name);

// pdftotext -bbox of a PDF: each word with its page and x position (points).
struct PdfWord {
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};
struct PdfPage {
    double width, height;
};
std::vector<PdfWord> pdfWords(const QString &pdf, std::vector<PdfPage> *pages = nullptr);
QString pdfText(const QString &pdf);
// Renders each page to outPath(stem-N.png).
void pdfToPng(const QString &pdf, const QString &stem);

}   // namespace sbtest
