/*
 * Brings up and takes down the in-memory database a test runs on, drives modal windows from the
 * event loop, and reads rendered PDFs back through external command-line tools. A test arms
 * onModal before the call that opens a window; the timer then polls inside that call's own event
 * loop and hands the window to the callback. The PDF helpers share run(), which returns a tool's
 * standard output as text, and pdfWords parses that text into positioned words.
 */
#include "support.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace sbtest {

void DbTest::SetUp()
{
    dm = std::make_unique<kuvra::TDataModule_Library>();
    kuvra::DataModule_Library = dm.get();
    openFor(*dm->Database1);
    session->execute(QStringLiteral(
        "INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Comércio ação ltda')"));
    dm->SetEmpresa(1);
}

void DbTest::TearDown()
{
    // The global pointer is cleared before dm dies, so it does not dangle between tests.
    kuvra::DataModule_Library = nullptr;
    dm.reset();
    close();
}

std::shared_ptr<ModalWatch> onModal(const char *className, std::function<void(QWidget *)> fn)
{
    auto watch = std::make_shared<ModalWatch>();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    watch->timer = timer;
    const QByteArray cls(className);
    // The lambda shares ownership of the watch, so it stays valid even if the caller drops its own
    // pointer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, watch, cls, fn] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->inherits(cls.constData()))
                    w = t;
        if (!w || !w->isVisible())
            return;
        // Stopped before fn runs: the callback may open another dialog with its own event loop,
        // and a live timer would fire again there. Deletion is deferred because this slot is still
        // running on the timer's signal.
        timer->stop();
        timer->deleteLater();
        // A window of another class is closed so that the blocked caller can return; seen stays
        // false and error names the class.
        if (!w->inherits(cls.constData())) {
            watch->error = QString::fromLatin1(w->metaObject()->className());
            w->close();
            return;
        }
        watch->seen = true;
        fn(w);
    });
    timer->start();
    return watch;
}

QString outPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(SCREENS_BASE_OUT));
    return QStringLiteral(SCREENS_BASE_OUT) + QLatin1Char('/') + name;
}

void grabTo(QWidget *w, const QString &name) { w->grab().save(outPath(name)); }

static QString run(const QString &prog, const QStringList &args)
{
    QProcess p;
    p.start(prog, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<PdfWord> pdfWords(const QString &pdf, std::vector<PdfPage> *pages)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<PdfWord> out;
    int page = 0;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        if (auto m = pageRe.match(line); m.hasMatch()) {
            ++page;
            if (pages)
                pages->push_back({m.captured(1).toDouble(), m.captured(2).toDouble()});
            continue;
        }
        if (auto m = wordRe.match(line); m.hasMatch()) {
            QString t = m.captured(5);
            t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            out.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble(), t});
        }
    }
    return out;
}

QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

void pdfToPng(const QString &pdf, const QString &stem)
{
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, outPath(stem)});
}

}   // namespace sbtest
