/*
 * Backs the toolkit's process-wide helpers with Qt's application object, and formats numbers
 * without touching the locale. The cursor and clipboard helpers first ask haveGui(), so in a
 * command-line run they do nothing or return an empty string. formatFloat stands apart from these
 * and keeps no state.
 */
#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <cmath>

namespace kui {

void initialize()
{
    static bool done = false;
    // The flag is set once an application object exists, so a call made too early does nothing and
    // a later one can still load the texts.
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    auto *tr = new QTranslator(QCoreApplication::instance());
    if (tr->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(tr);
    else
        delete tr;
}

namespace {
bool haveGui() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
}   // namespace

// Without a graphical application (command-line runs) there is no cursor to change.
WaitCursor::WaitCursor() : set_(haveGui())
{
    // Override cursors form a stack in Qt. set_ records that this object pushed one, so the
    // destructor pops exactly one and nested scopes unwind correctly.
    if (set_)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    if (set_)
        QApplication::restoreOverrideCursor();
}

bool WaitCursor::active()
{
    if (!haveGui())
        return false;
    const QCursor *c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

void setClipboardText(const QString &text)
{
    if (haveGui())
        QGuiApplication::clipboard()->setText(text);
}

QString clipboardText() { return haveGui() ? QGuiApplication::clipboard()->text() : QString(); }

QString formatFloat(const QString &format, double value)
{
    // Split the section into literal prefix, the number picture and literal suffix.
    auto isPic = [](QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; };
    int a = 0;
    while (a < format.size() && !isPic(format[a]))
        ++a;
    int b = a;
    while (b < format.size() && isPic(format[b]))
        ++b;
    const QString prefix = format.left(a), pic = format.mid(a, b - a), suffix = format.mid(b);
    if (pic.isEmpty())
        return format;
    const bool grouping = pic.contains(u',');
    const int dot = pic.indexOf(u'.');
    const QString intPic = dot < 0 ? pic : pic.left(dot);
    const QString decPic = dot < 0 ? QString() : pic.mid(dot + 1);
    const int minInt = int(intPic.count(u'0'));
    const int minDec = int(decPic.count(u'0'));
    const int maxDec = int(decPic.count(u'0') + decPic.count(u'#'));

    const bool neg = value < 0;
    // Rounding happens here, at the largest number of decimals the picture allows; the later steps
    // just trim or pad text.
    QString digits = QString::number(std::fabs(value), 'f', maxDec);
    QString ip = digits, dp;
    if (int p = digits.indexOf(u'.'); p >= 0) {
        ip = digits.left(p);
        dp = digits.mid(p + 1);
    }
    // Drops the optional '#' decimals: "0.0#" on 2.5 goes from "50" to "5" and gives "2,5".
    while (dp.size() > minDec && dp.endsWith(u'0'))
        dp.chop(1);
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(u'0');
    // Runs after the zero padding, so padded zeros are grouped too: ",0000" on 12 gives "0.012".
    if (grouping)
        for (int i = int(ip.size()) - 3; i > 0; i -= 3)
            ip.insert(i, u'.');
    QString out = ip;
    if (!dp.isEmpty())
        out += u',' + dp;
    // A negative value that rounds to zero loses its sign: -0.004 with "0.00" gives "0,00".
    if (neg && out.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        out.prepend(u'-');
    return prefix + out + suffix;
}

}   // namespace kui
