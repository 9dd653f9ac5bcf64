// The row store's memory blocks and its packed dates.

#include "platform/data/rowstore.h"

namespace kdata {

// Both date functions split the packed integer with unpackDate; one builds a variant, the other
// display text without making a QDateTime. CellStore and RowPool draw raw blocks from take() and
// return them through give(), which share one process-wide free list under one mutex. Whoever
// takes a block owns it until it is given back.
QVariant packedDateValue(qint64 v)
{
    int y, mo, d, h, mi, s;
    unpackDate(v, &y, &mo, &d, &h, &mi, &s);
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // Packing checks only the shape, so 20240230000000 can occur; it comes back as the text
    // "2024-02-30 00:00:00", not a QDateTime.
    if (!date.isValid() || !time.isValid())
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(y, 4, 10, QLatin1Char('0'))
            .arg(mo, 2, 10, QLatin1Char('0'))
            .arg(d, 2, 10, QLatin1Char('0'))
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(mi, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QDateTime(date, time);
}

QString packedDateText(qint64 v)
{
    int y, mo, d, h, mi, s;
    unpackDate(v, &y, &mo, &d, &h, &mi, &s);
    const bool midnight = h == 0 && mi == 0 && s == 0;
    const FormatSettings &fs = FormatSettings::global();
    if (fs.shortDateFormat == QLatin1String("dd/MM/yyyy")
        && (midnight || fs.longTimeFormat == QLatin1String("hh:mm:ss"))) {
        // The buffer starts uninitialised, so the writes below must fill all 10 or 19 positions.
        QString out(midnight ? 10 : 19, Qt::Uninitialized);
        QChar *o = out.data();
        auto two = [&o](int n, int at) {
            o[at] = QChar(u'0' + n / 10);
            o[at + 1] = QChar(u'0' + n % 10);
        };
        two(d, 0);
        o[2] = u'/';
        two(mo, 3);
        o[5] = u'/';
        // two() writes exactly two digits, so the year goes in halves: 2024 gives 20, then 24.
        two(y / 100, 6);
        two(y % 100, 8);
        if (!midnight) {
            o[10] = u' ';
            two(h, 11);
            o[13] = u':';
            two(mi, 14);
            o[16] = u':';
            two(s, 17);
        }
        return out;
    }
    const QDate date(y, mo, d);
    QString out = fs.dateToText(date);
    if (!midnight)
        out += u' ' + QTime(h, mi, s).toString(fs.longTimeFormat);
    return out;
}

char *Blocks::take()
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        auto &f = free();
        if (!f.empty()) {
            // release() must precede pop_back(), which would otherwise delete the block being
            // handed out.
            char *b = f.back().release();
            f.pop_back();
            return b;
        }
    }
    // Allocated outside the lock; new and reused blocks alike hold indeterminate bytes.
    return new char[kSize];
}

void Blocks::give(std::vector<char *> &blocks)
{
    std::lock_guard<std::mutex> lock(mutex());
    auto &f = free();
    for (char *b : blocks) {
        // With an empty list, giving 300 blocks keeps 256 and frees 44.
        if (f.size() < kKeep)
            f.emplace_back(b);
        else
            delete[] b;
    }
    // Emptied so that a second clear() by the owner cannot give the same blocks twice.
    blocks.clear();
}

// Never destroyed: queries that outlive static destruction still hand blocks back.
std::mutex &Blocks::mutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::vector<std::unique_ptr<char[]>> &Blocks::free()
{
    static auto *f = new std::vector<std::unique_ptr<char[]>>;
    return *f;
}

}   // namespace kdata
