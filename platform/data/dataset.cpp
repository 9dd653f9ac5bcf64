// Connections, queries, fields, cached updates and data sources.

#include "platform/data/dataset.h"
#include "platform/data/bulk.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace kdata {

namespace {

// The dynamic property setUniDirectional() sets; open() takes it.
const char *const kUniDirectionalProperty = "kdata_uniDirectional";

// The alias a query looks for until setDatabaseName() gives it another one.
const QString kDefaultAlias = QStringLiteral("Data_Base");

// Every Database of the process, oldest first: queries find theirs by alias.
std::vector<Database *> &registry()
{
    static auto *list = new std::vector<Database *>;   // outlives static destruction
    return *list;
}

// Databases, fields and parameters are all matched through this, so "id" finds "ID".
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Characters a column shows, from its declared size: a text's length, a
// number's digits with room for the sign and the decimal separator. 0 when the
// declaration gives no size (an expression, a date): its contents decide.
int declaredWidth(const QString &decl)
{
    // The whole declaration must match. "VARCHAR2(40)" and "VARCHAR2(40 CHAR)" both give 40, while
    // "DATE" or a bare "NUMBER" has no size in brackets and gives 0.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(N?VARCHAR2?|N?CHAR|NUMBER|NUMERIC|DECIMAL)\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?(?:\s+(?:BYTE|CHAR)\s*)?\)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(decl);
    if (!m.hasMatch())
        return 0;
    const int size = m.captured(2).toInt();
    const QString kind = m.captured(1).toUpper();
    if (kind.contains(QLatin1String("CHAR")))
        return size;
    // NUMBER(10,2) gives 10 + 1 for the sign + 1 for the separator = 12; NUMBER(5) has no decimals
    // and gives 6.
    return size + 1 + (m.captured(3).toInt() > 0 ? 1 : 0);
}

bool isEmptyText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// NULL and the empty text are one value for the database (and for comparisons).
QVariant normalised(const QVariant &v)
{
    // The result is an invalid QVariant for each form of null, so callers can test isValid()
    // alone. A text made of blanks is not empty and stays a value.
    if (!v.isValid() || v.isNull() || isEmptyText(v))
        return QVariant();
    return v;
}

// The field's type decides how its cells are stored, converted and shown. A kind not listed here
// becomes Unknown, whose values pass through convertTo() as they are.
FieldType typeOf(kdb::ColumnKind k)
{
    switch (k) {
    case kdb::ColumnKind::Text: return FieldType::String;
    case kdb::ColumnKind::Integer: return FieldType::Integer;
    case kdb::ColumnKind::Float: return FieldType::Float;
    case kdb::ColumnKind::DateTime: return FieldType::DateTime;
    case kdb::ColumnKind::Blob: return FieldType::Blob;
    }
    return FieldType::Unknown;
}

// Text form of a stored value, whatever its variant type.
QString textOf(const QVariant &v)
{
    // Null gives a null QString, so null and empty text look alike to the caller. Numbers with
    // fractions and dates follow the global FormatSettings; whole numbers are written without
    // separators.
    if (!v.isValid() || v.isNull())
        return QString();
    const FormatSettings &fs = FormatSettings::global();
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Int: return QString::number(v.toInt());
    case QMetaType::ULongLong: return QString::number(v.toULongLong());
    case QMetaType::UInt: return QString::number(v.toUInt());
    case QMetaType::Double: return fs.numberToText(v.toDouble());
    case QMetaType::Float: return fs.numberToText(double(v.toFloat()));
    case QMetaType::QDateTime: return fs.dateTimeToText(v.toDateTime());
    case QMetaType::QDate: return fs.dateToText(v.toDate());
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return v.toString();
    }
}

QString quoteMsg(const QString &s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

// Dates arrive as the stored text "yyyy-MM-dd hh:mm:ss" (or "yyyy-MM-dd") and are
// made QDateTime only when read as dates: a local QDateTime costs a time-zone
// lookup, far more than the rest of reading a cell.
inline int digits(const QChar *p, int n)
{
    // Answers -1 when a character is not an ASCII digit, which a real result can never be. The
    // shape checks rely on that, and the other callers use the function only on text whose shape
    // has been checked.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

bool storedDateShape(const QChar *p, qsizetype n)
{
    // The length test must come first, because the characters are then read at fixed positions:
    // "2024-03-15" has 10 and "2024-03-15 08:30:00" has 19. Only the shape is tested, so
    // "2024-02-30" passes here and is left to storedDateParts().
    if (n != 10 && n != 19)
        return false;
    if (p[4] != u'-' || p[7] != u'-' || digits(p, 4) < 0 || digits(p + 5, 2) < 0 || digits(p + 8, 2) < 0)
        return false;
    return n == 10 || (p[10] == u' ' && p[13] == u':' && p[16] == u':' && digits(p + 11, 2) >= 0 && digits(p + 14, 2) >= 0
                       && digits(p + 17, 2) >= 0);
}

bool storedDateShape(const QString &t) { return storedDateShape(t.constData(), t.size()); }

// Parts of a stored date (shape already checked); false when it names no real day.
bool storedDateParts(const QChar *p, qsizetype n, QDate *d, QTime *tm)
{
    *d = QDate(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    *tm = n == 19 ? QTime(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2)) : QTime(0, 0);
    return d->isValid() && tm->isValid();
}

// Text form of a stored date "yyyy-MM-dd[ hh:mm:ss]".
QString storedDateText(const QChar *p, qsizetype n)
{
    // Text that is not in the stored shape is shown as it is rather than refused, since this
    // serves display only.
    if (!storedDateShape(p, n))
        return QString(p, n);
    const FormatSettings &fs = FormatSettings::global();
    // A time of 00:00:00 is treated as no time at all and left out of the text, the same as when
    // only the day is stored.
    const bool midnight = n == 10 || (digits(p + 11, 2) == 0 && digits(p + 14, 2) == 0 && digits(p + 17, 2) == 0);
    // The shortcut applies only when the wanted format has the same digits as the stored text,
    // merely in another order. The time format matters only if a time will be shown.
    if (fs.shortDateFormat == QLatin1String("dd/MM/yyyy") && (midnight || fs.longTimeFormat == QLatin1String("hh:mm:ss"))) {
        // "yyyy-MM-dd hh:mm:ss" -> "dd/MM/yyyy[ hh:mm:ss]" by moving characters.
        QString out(midnight ? 10 : 19, Qt::Uninitialized);
        QChar *o = out.data();
        // "2024-03-15 08:30:00" becomes "15/03/2024 08:30:00": positions 8-9, 5-6 and 0-3 supply
        // the day, month and year. From index 10 on both forms agree, so the loop below copies the
        // blank and the time unchanged.
        o[0] = p[8], o[1] = p[9], o[2] = u'/', o[3] = p[5], o[4] = p[6], o[5] = u'/';
        o[6] = p[0], o[7] = p[1], o[8] = p[2], o[9] = p[3];
        if (!midnight) {
            for (int i = 10; i < 19; ++i)
                o[i] = p[i];
        }
        return out;
    }
    QDate d;
    QTime tm;
    if (!storedDateParts(p, n, &d, &tm))
        return QString(p, n);
    QString out = fs.dateToText(d);
    if (!midnight)
        out += u' ' + tm.toString(fs.longTimeFormat);
    return out;
}

// A cell as the outside sees it: stored dates of date columns become QDateTime.
QVariant cellValue(FieldType t, const QVariant &cell)
{
    // Reading must not fail on odd data, so text in a date column that is no real date comes back
    // as text instead of throwing. Cells of other types pass through unchanged.
    if (t == FieldType::DateTime && cell.typeId() == QMetaType::QString) {
        const QString s = cell.toString();
        QDate d;
        QTime tm;
        if (storedDateShape(s) && storedDateParts(s.constData(), s.size(), &d, &tm))
            return QDateTime(d, tm);
    }
    return cell;
}

// Text form of a cell, without making a QDateTime of a stored date.
QString cellText(FieldType t, const QVariant &cell)
{
    // Goes straight from the stored text to the shown text. Values that were set through a field
    // are already QDateTime and take the general way through textOf().
    if (t == FieldType::DateTime && cell.typeId() == QMetaType::QString) {
        const QString s = cell.toString();
        return storedDateText(s.constData(), s.size());
    }
    return textOf(cell);
}

// Converts a value to the form a field of type t keeps; throws DataError on text that does not fit.
QVariant convertTo(FieldType t, const QVariant &in)
{
    // Null and empty text become null for each type, so clearing an edit box never raises a
    // conversion error. This is the gate for values set through a field, bound as parameters or
    // passed to insertRows().
    const QVariant v = normalised(in);
    if (!v.isValid())
        return QVariant();
    const FormatSettings &fs = FormatSettings::global();
    const int id = v.typeId();
    const bool isText = id == QMetaType::QString;
    switch (t) {
    case FieldType::String:
        return isText ? v : QVariant(textOf(v));
    case FieldType::Integer: {
        if (isText) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            // Plain integer parsing goes first because it keeps all 64-bit values exact; a detour
            // through double would round numbers beyond 2^53.
            if (ok)
                return n;
            double d = 0;
            // Text such as a number with decimals is read with the user's format. A whole result
            // becomes an integer and a fraction is kept as a double. The 9e18 bound stays below
            // the 64-bit maximum of about 9.22e18, so the cast cannot overflow.
            if (fs.textToNumber(s, &d))
                return d == std::trunc(d) && std::fabs(d) < 9e18 ? QVariant(qlonglong(d)) : QVariant(d);
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid integer value"));
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            // Keep fractions rather than losing them silently.
            return d == std::trunc(d) && std::fabs(d) < 9e18 ? QVariant(qlonglong(d)) : QVariant(d);
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid integer value"));
        return n;
    }
    case FieldType::Float: {
        if (isText) {
            double d = 0;
            if (!fs.textToNumber(v.toString(), &d))
                throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid floating point value"));
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid floating point value"));
        return d;
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v;
        // A plain date becomes midnight of that day, so the field holds a single variant type for
        // values that are set.
        if (id == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        if (isText) {
            QDateTime dt;
            if (!fs.textToDateTime(v.toString(), &dt))
                throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid date and time"));
            return dt;
        }
        throw DataError(quoteMsg(v.toString()) + QStringLiteral(" is not a valid date and time"));
    }
    case FieldType::Blob:
    case FieldType::Unknown:
        return v;
    }
    return v;
}

// The value a parameter binds, in its declared type.
QVariant bindValue(const Param &p)
{
    // An empty text is bound as NULL. The parameter's own type is applied, so a text value for a
    // DateTime parameter is parsed here and throws DataError if it is no date.
    const QVariant v = normalised(p.value);
    if (!v.isValid())
        return QVariant();
    return convertTo(p.type, v);
}

}  // namespace

// ======================================================================= Query internals

// Rows as read are kept compact: one Cell per column, texts in a shared arena.
// Turning every cell into a QVariant up front, and freeing them all on close,
// cost more than reading the rows from SQLite.
struct Cell {
    // Date: i holds yyyymmddhhmmss. Left uninitialised until stored (a block is
    // filled row by row as it is read).
    enum Tag : quint8 { Null, Int, Float, Text, Date, Bytes, Other } tag;
    quint32 len;                   // Text: UTF-16 units; Bytes: bytes; Other: index
    // The tag says which member is valid: i for Int and Date, f for Float, p for Text and Bytes.
    // Null and Other use none of them. The pointer refers to memory of the CellStore and dies with
    // its clear().
    union {
        qint64 i;
        double f;
        const char16_t *p;
    };
};

// "yyyy-MM-dd[ hh:mm:ss]" (shape checked) as yyyymmddhhmmss.
qint64 packStoredDate(const QString &t)
{
    // "2024-03-15 08:30:00" gives 20240315, times 1000000, plus 83000 = 20240315083000. Without a
    // time the last six digits stay 0, so a day alone and the same day at midnight are stored
    // alike.
    const QChar *p = t.constData();
    qint64 v = qint64(digits(p, 4)) * 10000 + digits(p + 5, 2) * 100 + digits(p + 8, 2);
    v *= 1000000;
    if (t.size() == 19)
        v += digits(p + 11, 2) * 10000 + digits(p + 14, 2) * 100 + digits(p + 17, 2);
    return v;
}

// Takes the parts off from the right, two digits at a time: 20240315083000 yields 0, 30, 8, 15, 3
// and leaves 2024.
void unpackDate(qint64 v, int *y, int *mo, int *d, int *h, int *mi, int *s)
{
    *s = int(v % 100), v /= 100;
    *mi = int(v % 100), v /= 100;
    *h = int(v % 100), v /= 100;
    *d = int(v % 100), v /= 100;
    *mo = int(v % 100), v /= 100;
    *y = int(v);
}

QVariant packedDateValue(qint64 v)
{
    int y, mo, d, h, mi, s;
    unpackDate(v, &y, &mo, &d, &h, &mi, &s);
    // Packing checked only the shape, so a day such as 2024-02-30 can arrive here. It goes out as
    // the text "2024-02-30 00:00:00", with the time written even if the column held only the day.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(y, 4, 10, QLatin1Char('0')).arg(mo, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'))
            .arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QDateTime(date, time);
}

QString packedDateText(qint64 v)
{
    // Does for a packed cell what storedDateText() does for stored text, with the same rules:
    // midnight is left out, and the common format is built digit by digit without a QDate.
    int y, mo, d, h, mi, s;
    unpackDate(v, &y, &mo, &d, &h, &mi, &s);
    const bool midnight = h == 0 && mi == 0 && s == 0;
    const FormatSettings &fs = FormatSettings::global();
    if (fs.shortDateFormat == QLatin1String("dd/MM/yyyy") && (midnight || fs.longTimeFormat == QLatin1String("hh:mm:ss"))) {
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
        // The year is written as two pairs: 2024 gives 20 at position 6 and 24 at position 8.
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

// Memory blocks of one size, kept for reuse when a cursor closes: reopening a
// query (filters, orderings) then writes into memory that is already mapped.
class Blocks {
public:
    // Every block has this one size, so a block handed back by any store or pool fits the next
    // taker. Cells, texts and rows are placed in them directly.
    static constexpr size_t kSize = 128 * 1024;

    // Hands out a block whose contents are undefined, either a kept one or a new one. The caller
    // owns it until it passes it back through give(). The allocation happens after the lock is
    // released.
    static char *take()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            auto &f = free();
            if (!f.empty()) {
                char *b = f.back().release();
                f.pop_back();
                return b;
            }
        }
        return new char[kSize];
    }

    // Takes over every block in the vector and empties it, so the caller cannot hand a block back
    // twice. Objects living in the blocks must have been destroyed before.
    static void give(std::vector<char *> &blocks)
    {
        std::lock_guard<std::mutex> lock(mutex());
        auto &f = free();
        for (char *b : blocks) {
            // Up to 256 blocks are kept for the next cursor; those beyond are freed at once, so
            // one huge query does not hold its memory for the life of the process.
            if (f.size() < kKeep)
                f.emplace_back(b);
            else
                delete[] b;
        }
        blocks.clear();
    }

private:
    static constexpr size_t kKeep = 256;   // 32 MB at most
    // Never destroyed: queries that outlive static destruction still hand blocks back.
    static std::mutex &mutex()
    {
        static auto *m = new std::mutex;
        return *m;
    }
    static std::vector<std::unique_ptr<char[]>> &free()
    {
        static auto *f = new std::vector<std::unique_ptr<char[]>>;
        return *f;
    }
};

// Memory for the cells and texts of one cursor. Pieces are cut off the current block and never
// freed one by one; clear() releases them all together. Addresses stay valid until then, which
// lets rows and cells keep plain pointers.
class CellStore {
public:
    ~CellStore() { clear(); }

    Cell *newRow(int columns)
    {
        // A row's cells must lie side by side, so a row that does not fit starts a new block and
        // the rest of the old one stays unused. With 16-byte cells a block holds 8192: 20 columns
        // give 409 rows and 12 cells left over.
        if (cellsLeft_ < size_t(columns)) {
            if (size_t(columns) * sizeof(Cell) <= Blocks::kSize) {
                blocks_.push_back(Blocks::take());
                nextCell_ = reinterpret_cast<Cell *>(blocks_.back());
                cellsLeft_ = Blocks::kSize / sizeof(Cell);
            } else {
                // A row wider than a whole block gets an array of its own. It is used up
                // completely at once, so the next row begins a normal block again.
                bigCells_.emplace_back(new Cell[size_t(columns)]);
                nextCell_ = bigCells_.back().get();
                cellsLeft_ = size_t(columns);
            }
        }
        Cell *c = nextCell_;
        nextCell_ += columns;
        cellsLeft_ -= size_t(columns);
        return c;
    }

    const char16_t *keep(const char16_t *src, size_t units)
    {
        // Texts are cut from their own current block, apart from the cells. A block holds 65536
        // UTF-16 units, and a longer text gets an allocation of its own.
        if (textLeft_ < units) {
            if (units * sizeof(char16_t) <= Blocks::kSize) {
                blocks_.push_back(Blocks::take());
                nextText_ = reinterpret_cast<char16_t *>(blocks_.back());
                textLeft_ = Blocks::kSize / sizeof(char16_t);
            } else {
                bigTexts_.emplace_back(new char16_t[units]);
                nextText_ = bigTexts_.back().get();
                textLeft_ = units;
            }
        }
        char16_t *dst = nextText_;
        // The text is copied because the source string is a temporary of the fetch. No terminating
        // zero is added, so the length in the cell is needed to read it back.
        std::copy(src, src + units, dst);
        nextText_ += units;
        textLeft_ -= units;
        return dst;
    }

    // Sets the tag together with the fields that go with it, as the cell's memory is uninitialised
    // before. With storedDate the caller vouches that the text has passed storedDateShape(), since
    // packing it does not check again.
    void store(Cell &c, const QVariant &v, bool storedDate)
    {
        if (!v.isValid() || v.isNull()) {
            c.tag = Cell::Null;
            return;
        }
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            c.tag = Cell::Int;
            c.i = v.toLongLong();
            return;
        case QMetaType::Double:
            c.tag = Cell::Float;
            c.f = v.toDouble();
            return;
        case QMetaType::QString: {
            // Reads the string inside the variant directly, which avoids making another QString
            // for every cell read.
            const QString &t = *static_cast<const QString *>(v.constData());
            if (storedDate) {
                c.tag = Cell::Date;
                c.i = packStoredDate(t);
                return;
            }
            c.tag = Cell::Text;
            c.len = quint32(t.size());
            c.p = keep(reinterpret_cast<const char16_t *>(t.constData()), size_t(t.size()));
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
            c.tag = Cell::Bytes;
            c.len = quint32(b.size());
            // The text arena counts in 16-bit units, so the size is rounded up: 5 bytes take (5 +
            // 1) / 2 = 3 units. The true byte count is in len, so the padding is never read back.
            std::vector<char16_t> tmp((size_t(b.size()) + 1) / 2);
            std::memcpy(tmp.data(), b.constData(), size_t(b.size()));
            c.p = keep(tmp.data(), tmp.size());
            return;
        }
        default:
            c.tag = Cell::Other;
            // Types without a compact form are kept whole in others_, and len serves as the index
            // there.
            c.len = quint32(others_.size());
            others_.push_back(v);
            return;
        }
    }

    // The reverse of store(). Texts and bytes are deep copies, so the result stays valid after the
    // cursor has closed and its blocks have gone to another one.
    QVariant value(const Cell &c) const
    {
        switch (c.tag) {
        case Cell::Null: return QVariant();
        case Cell::Int: return c.i;
        case Cell::Float: return c.f;
        case Cell::Text: return QString(reinterpret_cast<const QChar *>(c.p), qsizetype(c.len));
        case Cell::Date: return packedDateValue(c.i);
        case Cell::Bytes: return QByteArray(reinterpret_cast<const char *>(c.p), qsizetype(c.len));
        case Cell::Other: return others_[c.len];
        }
        return QVariant();
    }

    void clear()
    {
        // The counters and pointers below must go back to zero with the blocks; otherwise the next
        // newRow() or keep() would write into memory that may already belong to another cursor.
        Blocks::give(blocks_);
        bigCells_.clear();
        bigTexts_.clear();
        others_.clear();
        cellsLeft_ = textLeft_ = 0;
        nextCell_ = nullptr;
        nextText_ = nullptr;
    }

private:
    std::vector<char *> blocks_;   // from Blocks: cells and texts
    std::vector<std::unique_ptr<Cell[]>> bigCells_;
    std::vector<std::unique_ptr<char16_t[]>> bigTexts_;
    std::vector<QVariant> others_;
    Cell *nextCell_ = nullptr;
    char16_t *nextText_ = nullptr;
    size_t cellsLeft_ = 0, textLeft_ = 0;
};

// A row moves from compact cells to full value vectors only when it is changed. Each vector is
// either empty or has one entry per column, so emptiness alone tells which source holds the
// values.
struct Row {
    const Cell *cells = nullptr;   // as read; none for rows inserted in this cursor
    std::vector<QVariant> cur;     // current values once changed; empty = the cells
    std::vector<QVariant> old;     // values as last applied; empty = the cells (or cur)
    std::vector<char> touched;     // fields changed since read; empty = none
    qint64 id = 0;
    UpdateStatus status = UpdateStatus::Unmodified;
};
// Rows in blocks (a deque of rows this size allocates every few rows).
class RowPool {
public:
    ~RowPool() { clear(); }
    Row *emplace_back()
    {
        // used_ counts the rows of the last block only. The earlier blocks are full, and clear()
        // relies on that to know how many rows to destroy in each.
        if (used_ == kPerBlock || blocks_.empty()) {
            blocks_.push_back(Blocks::take());
            used_ = 0;
        }
        // Constructed in place and never moved, so the Row pointers in rows and pending stay valid
        // while those lists grow or are rearranged.
        return new (blocks_.back() + used_++ * sizeof(Row)) Row;
    }
    void clear()
    {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            // The last block may be partly filled, and only constructed rows may be destroyed:
            // with 2 blocks and used_ = 3, the first is emptied in full and the second gives up 3
            // rows.
            const size_t n = b + 1 == blocks_.size() ? used_ : kPerBlock;
            Row *rows = reinterpret_cast<Row *>(blocks_[b]);
            // Rows were built with placement new, so their destructors must be called by hand.
            // Without this the value vectors of changed rows would leak when the block is reused.
            for (size_t i = 0; i < n; ++i)
                rows[i].~Row();
        }
        Blocks::give(blocks_);
        used_ = 0;
    }

private:
    static constexpr size_t kPerBlock = Blocks::kSize / sizeof(Row);
    std::vector<char *> blocks_;
    size_t used_ = 0;
};

// All state of a query. Its helpers do the work without firing row events, while the public
// methods add the checks, events and signals around them.
struct Query::Impl {
    Query *q = nullptr;
    QString alias = kDefaultAlias;
    QStringList sql;
    QString parsedText;            // text the parameters were parsed from
    bool parsed = false;
    std::vector<Param> params;

    QPointer<Database> db;         // connection of the open cursor
    std::unique_ptr<kdb::Statement> stmt;   // still fetching while set
    qint64 fetched = 0;            // rows read so far (their bookmarks are 1..fetched)
    qint64 nextInsertId = qint64(1) << 40;  // bookmarks of inserted rows never repeat
    // Set by execSql(); -1 until a statement has been run.
    qint64 rowsAffected = -1;

    std::vector<std::unique_ptr<Field>> fields;
    std::vector<char> dateColumn;  // fields[i] is a date: its cells keep the stored text
    std::vector<std::unique_ptr<Field>> retired;   // fields of earlier opens, kept so references stay valid

    RowPool pool;                  // every row of the open cursor (addresses stay put)
    std::vector<Row *> rows;       // cursor order, cached deletions included
    CellStore store;               // cells and texts of the rows read
    // How many entries of rows have status Deleted. recordCount() and recNo() trust this number,
    // so it must change whenever such a status is set or such rows leave the list.
    int deleted = 0;
    bool uni = false;              // unidirectional (taken from the property at open)
    bool reading = false;          // open() is reading the first row (events may run meanwhile)
    bool dropped = false;          // a unidirectional cursor let rows go
    int cur = -1;                  // index into rows, -1 = no current row
    // Flags of their own and not derived from cur: next() on the last row sets eof while the
    // cursor may stay on that row. Both are true in an empty cursor.
    bool bof = true, eof = true;
    DataSetState state = DataSetState::Inactive;

    // Has one value per field in Edit and Insert state and is empty otherwise. Fields read and
    // write it while editing, so check editing() before indexing into it.
    std::vector<QVariant> buf;     // the row being edited or inserted
    std::vector<char> bufTouched;
    bool bufModified = false;
    // The index in rows at which post() will place the new row; it has a meaning in Insert state
    // only.
    int insertPos = 0;

    std::vector<Row *> pending;    // cached changes, in the order they were first made

    int columnCount() const { return int(fields.size()); }

    // Rebuilds the parameter list when the statement text has changed. A parameter whose name is
    // still there keeps its type and value, so changing the filter of a query does not lose an
    // ":ID" that was already set.
    void ensureParsed()
    {
        const QString text = sql.join(QLatin1Char('\n'));
        if (parsed && text == parsedText)
            return;
        const QStringList names = kdb::parseBindNames(text);
        std::vector<Param> fresh;
        fresh.reserve(size_t(names.size()));
        for (const QString &n : names) {
            Param p;
            p.name = n;
            for (const Param &old : params) {
                if (sameName(old.name, n)) {
                    p.type = old.type;
                    p.value = old.value;
                    break;
                }
            }
            fresh.push_back(std::move(p));
        }
        params = std::move(fresh);
        parsedText = text;
        parsed = true;
    }

    // Reads one more row and appends it to rows. At the end of the result the statement is
    // released, and a null stmt from then on means that all rows have been read.
    bool fetchOne()
    {
        if (!stmt)
            return false;
        if (!stmt->step()) {
            stmt.reset();
            return false;
        }
        Row *row = pool.emplace_back();
        const int n = columnCount();
        Cell *cells = store.newRow(n);
        for (int i = 0; i < n; ++i) {
            // Date columns are read as raw text so that they can be packed without making a
            // QDateTime. Text in another shape falls through to the general value below.
            if (dateColumn[size_t(i)]) {
                const QString t = stmt->rawText(i);
                if (t.isNull()) {
                    cells[i].tag = Cell::Null;
                    continue;
                }
                if (storedDateShape(t)) {
                    store.store(cells[i], t, true);
                    continue;
                }
            }
            store.store(cells[i], stmt->value(i), false);
        }
        row->cells = cells;
        // Ids follow the reading order and start at 1, because 0 means "no bookmark". They keep
        // counting when a unidirectional cursor has dropped rows.
        row->id = ++fetched;
        rows.push_back(row);
        return true;
    }

    // A unidirectional cursor forgets the rows read so far once the current row is
    // the last of them (or always, when all): the next row starts a fresh store.
    void dropPassedRows(bool all = false)
    {
        constexpr size_t kKeep = 512;
        // Works in batches: nothing goes before 512 rows have gathered, even with all set. Without
        // all, the current row must also be the last one read, since clearing would otherwise lose
        // rows not yet visited.
        if (!uni || rows.size() < kKeep || (!all && cur + 1 != int(rows.size())))
            return;
        // The list of pointers is emptied before the memory it points to. cur becomes -1, so the
        // caller's nextVisible(-1) finds the next row at index 0 of the fresh store.
        rows.clear();
        pool.clear();
        store.clear();
        deleted = 0;
        cur = -1;
        // From now on first() refuses, because the first row can no longer be shown.
        dropped = true;
    }

    // Ends the open read of the statement. It is called before writes and rollbacks on the same
    // session, and wherever the last row or the number of rows is needed.
    void fetchAll()
    {
        while (fetchOne()) {
        }
    }

    // Reads on just far enough for index idx to exist; with 3 rows in memory, idx 5 fetches 3
    // more. False means the result has fewer rows, or that idx is negative.
    bool ensureRow(int idx)
    {
        while (int(rows.size()) <= idx) {
            if (!fetchOne())
                return false;
        }
        return idx >= 0;
    }

    // Finds the first row after from that is not a cached deletion, fetching as it goes; -1 as the
    // start finds the first row of all. This is what keeps reading lazy, as each step forward
    // fetches only what it needs.
    int nextVisible(int from)
    {
        for (int i = from + 1;; ++i) {
            if (!ensureRow(i))
                return -1;
            if (rows[size_t(i)]->status != UpdateStatus::Deleted)
                return i;
        }
    }

    // Looks backwards among the rows already in memory and never fetches. A start beyond the end
    // is pulled back, so rows.size() finds the last visible row.
    int prevVisible(int from) const
    {
        for (int i = std::min(from, int(rows.size())) - 1; i >= 0; --i) {
            if (rows[size_t(i)]->status != UpdateStatus::Deleted)
                return i;
        }
        return -1;
    }

    int indexOfId(qint64 id) const
    {
        // Rows read keep their order, so the guess is usually right.
        if (id > 0 && id <= qint64(rows.size())) {
            // Id 5 is tried at index 4 first. Inserted or removed rows ahead of it shift the
            // positions, and then the full search below finds it.
            const size_t g = size_t(id - 1);
            if (rows[g]->id == id)
                return int(g);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->id == id)
                return int(i);
        }
        return -1;
    }

    Row *current() const { return cur >= 0 && cur < int(rows.size()) ? rows[size_t(cur)] : nullptr; }

    // Values of a row: the current ones, and the ones as read or last applied.
    QVariant curAt(const Row &r, int i) const
    {
        // A changed row answers from its vector. An unchanged one builds the value from its cell
        // on each call, which is the price of keeping rows compact.
        if (!r.cur.empty())
            return r.cur[size_t(i)];
        return r.cells ? store.value(r.cells[i]) : QVariant();
    }

    // These values feed the OLD_ parameters, which identify the record as the database knows it.
    // An inserted row has no such version, so each of its old values is null.
    QVariant oldAt(const Row &r, int i) const
    {
        if (r.status == UpdateStatus::Inserted)
            return QVariant();
        if (!r.old.empty())
            return r.old[size_t(i)];
        return r.cells ? store.value(r.cells[i]) : curAt(r, i);
    }

    // Makes a full copy for the edit buffer. This is where an untouched row's cells are turned
    // into variants, for that one row only.
    std::vector<QVariant> valuesOf(const Row &r) const
    {
        if (!r.cur.empty())
            return r.cur;
        std::vector<QVariant> v(static_cast<size_t>(columnCount()));
        for (int i = 0; i < columnCount(); ++i)
            v[size_t(i)] = curAt(r, i);
        return v;
    }

    QString textAt(const Row &r, int i) const
    {
        const FieldType t = fields[size_t(i)]->type_;
        // The shortcut below reads the cell as fetched, so it must not be used once the row has
        // current values of its own or if it never had cells.
        if (!r.cur.empty() || !r.cells)
            return cellText(t, curAt(r, i));
        const Cell &c = r.cells[i];
        switch (c.tag) {
        case Cell::Null: return QString();
        case Cell::Int: return QString::number(c.i);
        case Cell::Float: return FormatSettings::global().numberToText(c.f);
        case Cell::Text: return QString(reinterpret_cast<const QChar *>(c.p), qsizetype(c.len));
        case Cell::Date: return packedDateText(c.i);
        default: return cellText(t, store.value(c));
        }
    }

    // The day of a stored date read as it is, without a local QDateTime.
    bool storedDayAt(const Row &r, int i, QDate *out) const
    {
        // False does not mean null. It says that this quick way does not apply, for a changed row
        // or a value stored in another form, and that asDate() has to take the general way.
        if (!r.cur.empty() || !r.cells || r.cells[i].tag != Cell::Date)
            return false;
        int y, mo, d, h, mi, s;
        unpackDate(r.cells[i].i, &y, &mo, &d, &h, &mi, &s);
        *out = QDate(y, mo, d);
        return out->isValid() && QTime(h, mi, s).isValid();
    }

    bool nullAt(const Row &r, int i) const
    {
        // Empty text counts as null on both paths: through normalised() for changed rows and
        // through a length of 0 for cells.
        if (!r.cur.empty() || !r.cells)
            return !normalised(curAt(r, i)).isValid();
        const Cell &c = r.cells[i];
        return c.tag == Cell::Null || (c.tag == Cell::Text && c.len == 0);
    }

    bool editing() const { return state == DataSetState::Edit || state == DataSetState::Insert; }

    void checkActive() const
    {
        if (state == DataSetState::Inactive)
            throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    void checkCanModify() const
    {
        // Live mode needs an update set because post() writes at once. With cached updates a
        // missing one is reported only by applyUpdates(). A unidirectional cursor refuses either
        // way, since it may already have let its rows go.
        if (q->readOnly || uni || (!q->cachedUpdates && !q->updateObject))
            throw DataError(QStringLiteral("Query is read-only"));
    }

    // Signals only a real change. open() and close() assign the state directly instead, so that
    // their signal goes out only when the cursor is ready or gone.
    void setState(DataSetState s)
    {
        if (state == s)
            return;
        state = s;
        emit q->stateChanged();
    }

    static void fire(const Event &e, Query &q)
    {
        if (e)
            e(q);
    }

    // Navigation leaves edit and insert state first: posting what was changed.
    void checkBrowseMode()
    {
        // May therefore write to the database: in live mode, moving off a changed row posts it. If
        // that post() throws, the movement does not take place and the edit stays open.
        checkActive();
        if (!editing())
            return;
        if (bufModified)
            q->post();
        else
            q->cancel();
    }

    // values: the row's new values; none = its current ones.
    void runUpdate(const QStringList &lines, const QString &what, const Row &r, const std::vector<QVariant> *values = nullptr)
    {
        const QString text = lines.join(QLatin1Char('\n')).trimmed();
        if (text.isEmpty())
            throw DataError(QStringLiteral("The update set has no %1 statement").arg(what));
        // The connection of the open cursor is preferred over a lookup by alias, so the write goes
        // to the session the rows came from even if the alias now finds another database.
        kdb::Session *s = db ? db->session() : q->database()->session();
        std::unique_ptr<kdb::Statement> st = s->prepare(text);
        const QStringList &names = st->paramNames();
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            int col = -1;
            bool useOld = false;
            for (int c = 0; c < columnCount(); ++c) {
                // The full name is tried first, so a real column called OLD_X is not mistaken for
                // the old value of X.
                if (sameName(fields[size_t(c)]->name_, name)) {
                    col = c;
                    break;
                }
            }
            if (col < 0 && name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
                const QString base = name.mid(4);
                for (int c = 0; c < columnCount(); ++c) {
                    if (sameName(fields[size_t(c)]->name_, base)) {
                        col = c;
                        useOld = true;
                        break;
                    }
                }
            }
            if (col < 0)
                throw DataError(QStringLiteral("Field '%1' not found").arg(name));
            const FieldType t = fields[size_t(col)]->type_;
            // For ":NAME" the value comes from the buffer passed by a live post, or else from the
            // row; for ":OLD_NAME" it is the value as read or last applied. A key changed from 5
            // to 7 thus sends 7 and 5.
            st->bind(i, cellValue(t, useOld ? oldAt(r, col) : values ? (*values)[size_t(col)] : curAt(r, col)));
        }
        st->step();
        // Exactly one record must be hit. None usually means that the OLD_ values no longer match
        // a record, and more than one that the condition is not unique; both are errors, left to
        // the caller's rollback.
        if (st->rowsAffected() != 1)
            throw DataError(QStringLiteral("Update failed"));
    }

    void applyRow(const Row &r)
    {
        // Used with a row from pending, whose status picks the statement. The status is left as it
        // is, because a later statement may still fail; commitUpdates() resets it.
        UpdateSql *u = q->updateObject;
        switch (r.status) {
        case UpdateStatus::Modified: runUpdate(u->modifySql, QStringLiteral("modify"), r); break;
        case UpdateStatus::Inserted: runUpdate(u->insertSql, QStringLiteral("insert"), r); break;
        case UpdateStatus::Deleted: runUpdate(u->deleteSql, QStringLiteral("delete"), r); break;
        case UpdateStatus::Unmodified: break;
        }
    }

    // Frees everything that belongs to one cursor and keeps the fields and parameters.
    // nextInsertId is left alone on purpose: a bookmark of an inserted row from an earlier cursor
    // must not match a row of the next one.
    void closeCursor()
    {
        stmt.reset();
        rows.clear();
        pool.clear();
        store.clear();
        pending.clear();
        buf.clear();
        bufTouched.clear();
        bufModified = false;
        deleted = 0;
        dropped = false;
        cur = -1;
        bof = eof = true;
        fetched = 0;
    }

    void detachFromDb();
};

// ======================================================================= Database

struct Database::Impl {
    QString alias;
    QStringList params;
    // Set only when open() created the session; empty for an attached one, which belongs to
    // someone else.
    std::unique_ptr<kdb::Session> owned;
    // The session in use, whether owned or borrowed. Null is what "not connected" means throughout
    // this class.
    kdb::Session *session = nullptr;
    bool attached = false;
    std::vector<Query *> open;     // queries with an open cursor on this connection
};

Database::Database(QObject *owner) : QObject(owner), d(std::make_unique<Impl>())
{
    registry().push_back(this);
}

Database::~Database()
{
    auto &r = registry();
    // Leaves the registry before closing, so that an event fired while the queries close can no
    // longer find this object by its alias.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    try {
        close();
    } catch (...) {
        // A failing close must not escape a destructor.
    }
}

QString Database::databaseName() const { return d->alias; }

void Database::setDatabaseName(const QString &alias)
{
    // A change of case alone is allowed while connected, because lookups would find the connection
    // all the same.
    if (connected() && !sameName(alias, d->alias))
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->alias = alias;
}

Database *Database::findByAlias(const QString &alias)
{
    // The host and the plug-in may both name their connection "Data_Base" on one
    // session; a connected one wins, the newest first.
    const auto &r = registry();
    // The newest unconnected match, returned only if no connected one exists. Query::open() then
    // opens it on demand.
    Database *fallback = nullptr;
    for (auto it = r.rbegin(); it != r.rend(); ++it) {
        Database *db = *it;
        if (alias.isEmpty() || !sameName(db->d->alias, alias))
            continue;
        if (db->connected())
            return db;
        if (!fallback)
            fallback = db;
    }
    return fallback;
}

QStringList Database::params() const { return d->params; }

void Database::setParams(const QStringList &lines)
{
    if (connected())
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->params = lines;
}

QString Database::param(const QString &name) const
{
    for (const QString &line : d->params) {
        // The first line with the name wins. "PATH = x" matches PATH, but the value keeps its
        // leading blank, so callers trim it. A line without "=" gives the same empty result as a
        // missing one.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        if (sameName(key.trimmed(), name.trimmed()))
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

// Borrows a session that someone else opened. afterConnect does not run for it, and close() or
// detach() only forgets the pointer, so the session must stay alive until then.
void Database::attach(void *sessionHandle)
{
    if (!sessionHandle)
        throw DataError(QStringLiteral("Invalid database handle"));
    if (connected())
        throw DataError(QStringLiteral("Cannot perform this operation on an open database"));
    d->session = kdb::Session::fromHandle(sessionHandle);
    d->attached = true;
}

void Database::detach()
{
    // Does nothing on a connection of its own; that one is ended by close().
    if (!d->attached)
        return;
    closeDataSets();
    d->session = nullptr;
    d->attached = false;
}

bool Database::isAttached() const { return d->attached; }

void Database::open()
{
    if (connected())
        return;
    const QString path = param(QStringLiteral("PATH")).trimmed();
    if (path.isEmpty())
        throw DataError(QStringLiteral("Database '%1' has no PATH parameter").arg(d->alias));
    // PATH chooses the kind of database: the literal ":memory:", a server location, or else a
    // folder. The order matters, as the folder is what remains when neither of the first two
    // applies.
    d->owned = path == QLatin1String(":memory:")          ? kdb::Session::openMemory()
               // a server database without the schemas gets them, as a new folder does
               : kdb::Session::isServerLocation(path) ? (kdb::Session::serverHasSchemas(path) ? kdb::Session::openServer(path)
                                                                                             : kdb::Session::createServer(path))
                                                      : kdb::Session::openFolder(path);
    d->session = d->owned.get();
    try {
        // Runs with the session already set, so the handler can use this connection for its set-up
        // statements.
        if (afterConnect)
            afterConnect(this);
    } catch (...) {
        // A connection whose set-up failed is not left half open.
        close();
        throw;
    }
}

void Database::close()
{
    // The queries go first: their statements belong to the session and must be released before it
    // is destroyed or forgotten.
    closeDataSets();
    if (d->attached) {
        d->attached = false;
        d->session = nullptr;
        return;
    }
    d->session = nullptr;
    // Destroys the session. The plain pointer was cleared just before, so connected() is already
    // false during that time.
    d->owned.reset();
}

bool Database::connected() const { return d->session != nullptr; }

kdb::Session *Database::session() const
{
    if (!d->session)
        throw DataError(QStringLiteral("Database '%1' is not connected").arg(d->alias));
    return d->session;
}

void Database::closeDataSets()
{
    // Iterates over a copy, because each Query::close() removes itself from d->open through
    // detachFromDb().
    const std::vector<Query *> open = d->open;
    for (Query *q : open)
        q->close();
    d->open.clear();
}

bool Database::inTransaction() const { return d->session && d->session->inTransaction(); }

void Database::startTransaction() { session()->begin(); }

void Database::commit() { session()->commit(); }

void Database::rollback()
{
    kdb::Session *s = session();
    // A rollback aborts half-read cursors of the session: read them to the end first.
    for (Database *db : registry()) {
        // Includes other Database objects that share this session, such as an attached one, since
        // the rollback hits their cursors as well.
        if (db->d->session != s)
            continue;
        for (Query *q : db->d->open) {
            try {
                q->d->fetchAll();
            } catch (const kdb::DbError &) {
                // The rollback matters more; that cursor reports its own failure later.
            }
        }
    }
    s->rollback();
}

void Query::Impl::detachFromDb()
{
    // db is a QPointer and turns null when the Database is destroyed first, in which case there is
    // no list left to leave. Calling this twice does no harm.
    if (db) {
        auto &list = db->d->open;
        list.erase(std::remove(list.begin(), list.end(), q), list.end());
    }
    db = nullptr;
}

// ======================================================================= Field

Field::Field(Query *q, int index, const QString &name, FieldType t) : q_(q), index_(index), name_(name), type_(t) {}

// A field is a view on its query's current row and holds no value itself, so its answers change as
// the cursor moves.
QString Field::fieldName() const { return name_; }
int Field::index() const { return index_; }
FieldType Field::dataType() const { return type_; }

QVariant Field::value() const
{
    const Query::Impl &d = *q_->d;
    // An index of -1 marks a field whose column was not in the latest open. References to it stay
    // usable and read as null.
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return QVariant();
    // While editing, the buffer is what the user sees, including changes not yet posted. The row
    // itself still has the earlier values.
    if (d.editing())
        return cellValue(type_, d.buf[size_t(index_)]);
    const Row *r = d.current();
    return r ? cellValue(type_, d.curAt(*r, index_)) : QVariant();
}

QVariant Field::oldValue() const
{
    const Query::Impl &d = *q_->d;
    // In Edit state this answers from the row and not from the buffer, so old and new values can
    // be compared in a beforePost handler. A row being inserted has no old value.
    if (index_ < 0 || d.state == DataSetState::Inactive || d.state == DataSetState::Insert)
        return QVariant();
    const Row *r = d.current();
    return r ? cellValue(type_, d.oldAt(*r, index_)) : QVariant();
}

bool Field::isNull() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return true;
    if (d.editing())
        return !normalised(d.buf[size_t(index_)]).isValid();
    const Row *r = d.current();
    return !r || d.nullAt(*r, index_);
}

// Takes the text directly from the compact cell where it can, which matters when a grid paints
// many cells. Null gives a null QString.
QString Field::asString() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return QString();
    if (d.editing())
        return cellText(type_, d.buf[size_t(index_)]);
    const Row *r = d.current();
    return r ? d.textAt(*r, index_) : QString();
}

double Field::asFloat() const
{
    // Null reads as 0, so use isNull() where the difference matters. Text that is no number throws
    // DataError.
    const QVariant v = normalised(value());
    if (!v.isValid())
        return 0;
    return convertTo(FieldType::Float, v).toDouble();
}

qlonglong Field::asInteger() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return 0;
    const QVariant n = convertTo(FieldType::Integer, v);
    // convertTo() keeps fractions as a double, and this is where they are rounded to the nearest
    // integer: 2.5 gives 3 and 2.4 gives 2.
    if (n.typeId() == QMetaType::Double)
        return qRound64(n.toDouble());
    return n.toLongLong();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return QDateTime();
    return convertTo(FieldType::DateTime, v).toDateTime();
}

QDate Field::asDate() const
{
    const Query::Impl &d = *q_->d;
    // Tries the packed cell first to avoid building a local QDateTime. The buffer holds converted
    // values and not cells, so editing skips this.
    if (index_ >= 0 && d.state != DataSetState::Inactive && !d.editing()) {
        const Row *r = d.current();
        QDate day;
        if (r && d.storedDayAt(*r, index_, &day))
            return day;
    }
    return asDateTime().date();
}

QByteArray Field::asBytes() const
{
    const QVariant v = normalised(value());
    if (!v.isValid())
        return QByteArray();
    // Blob bytes are returned as they are. Other values go through their text form in Latin-1,
    // where characters beyond U+00FF cannot be represented.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return textOf(v).toLatin1();
}

void Field::setValue(const QVariant &v)
{
    Query::Impl &d = *q_->d;
    // Values can change only between edit() or insert() and post() or cancel(). There is no
    // implicit switch to Edit state.
    if (!d.editing())
        throw DataError(QStringLiteral("Dataset not in edit or insert mode"));
    if (index_ < 0)
        throw DataError(QStringLiteral("Field '%1' not found").arg(name_));
    if (readOnly)
        throw DataError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    // The conversion comes before the marks: if it throws, the buffer, the touched flag and
    // bufModified are all as they were.
    d.buf[size_t(index_)] = convertTo(type_, v);
    d.bufTouched[size_t(index_)] = 1;
    // Set even when the new value equals the old one. It makes navigation post the row instead of
    // cancelling the edit.
    d.bufModified = true;
    emit q_->fieldChanged(index_);
}

void Field::setAsString(const QString &v) { setValue(v.isEmpty() ? QVariant() : QVariant(v)); }

void Field::clear() { setValue(QVariant()); }

bool Field::modified() const
{
    const Query::Impl &d = *q_->d;
    if (index_ < 0 || d.state == DataSetState::Inactive)
        return false;
    // Looks at the buffer first and then at the row, so in cached mode a field stays modified
    // after post() until commitUpdates() or cancelUpdates() clears the row's flags.
    if (d.editing() && d.bufTouched[size_t(index_)])
        return true;
    if (d.state == DataSetState::Insert)
        return false;
    const Row *r = d.current();
    return r && !r->touched.empty() && r->touched[size_t(index_)];
}

// ======================================================================= Query

Query::Query(QObject *owner) : QObject(owner), d(std::make_unique<Impl>())
{
    d->q = this;
}

Query::~Query()
{
    // Does not go through close(), so no close events or signals come from an object being
    // destroyed. The statement is released while the connection still exists.
    d->stmt.reset();
    d->detachFromDb();
}

QString Query::databaseName() const { return d->alias; }

void Query::setDatabaseName(const QString &alias)
{
    // Returns before close(), so assigning the same alias again does not shut an open cursor.
    if (sameName(alias, d->alias))
        return;
    close();
    d->alias = alias;
}

// Looks the alias up anew on each call, so a query can be created before its connection exists.
// Never null: an unknown alias throws.
Database *Query::database() const
{
    Database *db = Database::findByAlias(d->alias);
    if (!db)
        throw DataError(QStringLiteral("Database '%1' not found").arg(d->alias));
    return db;
}

// Gives direct access to the lines without closing the cursor; call sqlChanged() after editing
// them.
QStringList &Query::sql() { return d->sql; }

void Query::sqlChanged()
{
    close();
    d->ensureParsed();
}

void Query::setSql(const QStringList &lines)
{
    // An open cursor no longer fits a new text, so it is closed first; beforeClose and afterClose
    // fire for it. The parameters are parsed at once, ready to be set before open().
    close();
    d->sql = lines;
    d->ensureParsed();
}

void Query::setSql(const QString &text) { setSql(text.split(QLatin1Char('\n'))); }

void Query::addSql(const QString &line)
{
    close();
    d->sql.append(line);
    d->ensureParsed();
}

void Query::clearSql() { setSql(QStringList()); }

QString Query::sqlText() const { return d->sql.join(QLatin1Char('\n')); }

// Parses first if needed, so the list matches the current text. The reference and the pointers
// from findParam() last only until the text changes, because parsing then builds a new list.
std::vector<Param> &Query::params()
{
    d->ensureParsed();
    return d->params;
}

Param *Query::findParam(const QString &name)
{
    d->ensureParsed();
    for (Param &p : d->params) {
        if (sameName(p.name, name))
            return &p;
    }
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    Param *p = findParam(name);
    if (!p)
        throw DataError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

namespace {

// Prepares the text on the session and binds each parameter by name. Used by both open() and
// execSql(), so both treat missing and null values alike.
std::unique_ptr<kdb::Statement> prepareBound(kdb::Session *s, const QString &text, std::vector<Param> &params)
{
    std::unique_ptr<kdb::Statement> st = s->prepare(text);
    const QStringList &names = st->paramNames();
    for (int i = 0; i < names.size(); ++i) {
        const Param *found = nullptr;
        for (const Param &p : params) {
            if (sameName(p.name, names[i])) {
                found = &p;
                break;
            }
        }
        // A parameter that was never given a type or a value is an error and not a silent NULL. To
        // bind NULL on purpose, set its type and leave the value empty.
        if (!found || (found->type == FieldType::Unknown && !found->value.isValid()))
            throw DataError(QStringLiteral("No value for parameter '%1'").arg(found ? found->name : names[i]));
        st->bind(i, bindValue(*found));
    }
    return st;
}

}  // namespace

// One hook for the whole process. It receives the session and the work of reading the first row,
// and it must have run that work by the time it returns, as open() uses the result right away.
LongWork &longWorkHook()
{
    static LongWork hook;
    return hook;
}

void Query::open()
{
    // Opening an open query does nothing; to read the data again, close it first.
    if (active())
        return;
    d->ensureParsed();
    if (d->parsedText.trimmed().isEmpty())
        throw DataError(QStringLiteral("No SQL statement available"));
    Database *db = database();
    if (!db->connected())
        db->open();
    // Runs before the parameters are bound, so a handler can still fill them in.
    Impl::fire(beforeOpen, *this);

    // Prepared and bound before the fields are touched: a faulty statement or a missing value
    // throws and leaves them as the last open set them.
    std::unique_ptr<kdb::Statement> st = prepareBound(db->session(), d->parsedText, d->params);
    if (!st->returnsRows())
        throw DataError(QStringLiteral("The statement returns no rows; run it with ExecSQL"));

    // Fields keep their objects (and display settings) across reopens, by name.
    std::vector<std::unique_ptr<Field>> old = std::move(d->fields);
    d->fields.clear();
    const int n = st->columnCount();
    for (int i = 0; i < n; ++i) {
        const QString name = st->columnName(i);
        const FieldType t = typeOf(st->columnKind(i));
        std::unique_ptr<Field> f;
        for (auto &o : old) {
            if (o && sameName(o->name_, name)) {
                f = std::move(o);
                break;
            }
        }
        if (f) {
            // The object from the earlier open is reused, so references held by forms and its
            // display settings survive; only position, name and type follow the new result.
            f->index_ = i;
            f->name_ = name;
            f->type_ = t;
        } else {
            f.reset(new Field(this, i, name, t));
            // The width is derived from the declaration for new fields only, so a width set later
            // is not overwritten by a reopen.
            f->displayWidth = declaredWidth(st->declaredType(i));
        }
        d->fields.push_back(std::move(f));
    }
    d->dateColumn.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        d->dateColumn[size_t(i)] = d->fields[size_t(i)]->type_ == FieldType::DateTime;
    for (auto &o : old) {
        if (o) {
            // The column is gone, but someone may still hold the Field. It is kept with index -1,
            // which makes it read as null and refuse to be set.
            o->index_ = -1;
            d->retired.push_back(std::move(o));
        }
    }

    d->closeCursor();
    // Read once here; changing the property on an open query takes effect at its next open.
    d->uni = property(kUniDirectionalProperty).toBool();
    d->stmt = std::move(st);
    d->db = db;
    // Registered before the first read, so that a rollback or a closing connection knows about
    // this cursor from the start.
    db->d->open.push_back(this);
    d->state = DataSetState::Browse;
    try {
        // Only the first visible row is read here. The rest follows as the cursor moves, so a
        // large result opens quickly.
        const auto first = [this] { d->cur = d->nextVisible(-1); };
        d->reading = true;
        if (const LongWork &hook = longWorkHook())
            hook(db->session(), first);
        else
            first();
        d->reading = false;
    } catch (...) {
        // A failing first read undoes the opening completely: the state is Inactive again and the
        // connection no longer lists the query. The opened signal and afterOpen have not gone out
        // at this point.
        d->reading = false;
        d->state = DataSetState::Inactive;
        d->closeCursor();
        d->detachFromDb();
        throw;
    }
    d->bof = true;
    // On opening, bof is true, and eof is true only if there is no row, so a loop on eof skips an
    // empty result.
    d->eof = d->cur < 0;
    emit stateChanged();
    emit opened();
    Impl::fire(afterOpen, *this);
}

void Query::close()
{
    if (!active())
        return;
    // The statement being read must outlive the read.
    if (d->reading)
        throw DataError(QStringLiteral("The query is still being opened"));
    // Fired while the cursor is still open, so the handler can read the current row; a throw from
    // it keeps the query open. The events below find the rows already gone.
    Impl::fire(beforeClose, *this);
    d->state = DataSetState::Inactive;
    d->closeCursor();
    d->detachFromDb();
    emit stateChanged();
    emit closed();
    Impl::fire(afterClose, *this);
}

void Query::execSql()
{
    d->ensureParsed();
    if (d->parsedText.trimmed().isEmpty())
        throw DataError(QStringLiteral("No SQL statement available"));
    Database *db = database();
    if (!db->connected())
        db->open();
    std::unique_ptr<kdb::Statement> st = prepareBound(db->session(), d->parsedText, d->params);
    // Steps to the end and ignores any rows, so that the statement has finished completely before
    // its count is read.
    while (st->step()) {
    }
    d->rowsAffected = st->rowsAffected();
}

qint64 Query::rowsAffected() const { return d->rowsAffected; }

bool Query::active() const { return d->state != DataSetState::Inactive; }

// ---------------------------------------------------------------- cursor

void Query::first()
{
    d->checkBrowseMode();
    // A unidirectional cursor may still go back to its first row as long as none has been dropped,
    // that is, while fewer than 512 have gathered.
    if (d->dropped)
        throw DataError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    Impl::fire(beforeScroll, *this);
    d->cur = d->nextVisible(-1);
    d->bof = true;
    d->eof = d->cur < 0;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::next()
{
    d->checkBrowseMode();
    if (d->eof)
        return;
    Impl::fire(beforeScroll, *this);
    // Must come before nextVisible(): it may empty the rows and set cur to -1, and the search then
    // starts from there and fetches the following row to index 0.
    d->dropPassedRows();
    const int n = d->nextVisible(d->cur);
    if (n < 0) {
        // cur is not moved here, so an ordinary cursor stays on its last row with eof set, and a
        // following prior() goes to the row before it.
        d->eof = true;
    } else {
        d->cur = n;
        d->bof = false;
    }
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::prior()
{
    d->checkBrowseMode();
    if (d->uni)
        throw DataError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
    if (d->bof)
        return;
    Impl::fire(beforeScroll, *this);
    // No fetching is needed, as every row before the current one is already in memory.
    const int p = d->prevVisible(d->cur);
    if (p < 0) {
        d->bof = true;
    } else {
        d->cur = p;
        d->eof = false;
    }
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

void Query::last()
{
    d->checkBrowseMode();
    Impl::fire(beforeScroll, *this);
    // Reads the whole result into memory, which can take long for a large query.
    d->fetchAll();
    d->cur = d->prevVisible(int(d->rows.size()));
    d->eof = true;
    d->bof = d->cur < 0;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

// A row being inserted is neither the start nor the end, whatever the flags say, so a loop or a
// grid does not take the dataset for finished.
bool Query::eof() const { return d->state == DataSetState::Insert ? false : d->eof; }
bool Query::bof() const { return d->state == DataSetState::Insert ? false : d->bof; }

bool Query::isEmpty() const
{
    if (!active())
        return true;
    if (d->state == DataSetState::Insert)
        return false;
    // Asks for the first visible row and may fetch for it. A cursor whose rows are all cached
    // deletions counts as empty.
    return d->nextVisible(-1) < 0;
}

int Query::recordCount()
{
    d->checkActive();
    // A unidirectional cursor is used up by counting: it ends past the last row, with eof set and
    // no current row. The total is the number of rows ever fetched, including those dropped
    // before.
    if (d->uni) {
        // Counted as read, none of them kept.
        while (d->stmt) {
            d->dropPassedRows(true);
            d->fetchOne();
        }
        d->cur = -1;
        d->eof = true;
        return int(d->fetched);
    }
    d->fetchAll();
    // Cached deletions still sit in rows and are taken off: 10 rows with 2 of them deleted give 8.
    // Ordinary cursors read all rows for this.
    return int(d->rows.size()) - d->deleted;
}

int Query::recNo() const
{
    if (!active())
        return 0;
    // The number, counted from 1, of the current row, or of the place where the row being inserted
    // will go. 0 means closed or without a current row.
    const int upto = d->state == DataSetState::Insert ? d->insertPos : d->cur;
    if (upto < 0)
        return 0;
    int n = 0;
    if (d->deleted == 0) {
        n = upto;
    } else {
        // Deleted rows do not count: with the row at index 1 deleted, index 3 has two visible rows
        // before it and is record 3.
        for (int i = 0; i < upto; ++i)
            n += d->rows[size_t(i)]->status != UpdateStatus::Deleted;
    }
    return n + 1;
}

void Query::moveTo(int recNo)
{
    d->checkBrowseMode();
    if (recNo < 1)
        throw DataError(QStringLiteral("Record not found"));
    int idx = -1;
    // Walks over visible rows only and fetches as needed, so moveTo(3) skips cached deletions. A
    // number past the end throws before any scroll event, and the cursor keeps its place.
    for (int k = 0; k < recNo; ++k) {
        idx = d->nextVisible(idx);
        if (idx < 0)
            throw DataError(QStringLiteral("Record not found"));
    }
    Impl::fire(beforeScroll, *this);
    d->cur = idx;
    d->bof = d->eof = false;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

// ---------------------------------------------------------------- fields

int Query::fieldCount() const { return int(d->fields.size()); }

// The reference stays valid across reopens, because fields that disappear are retired and not
// destroyed while the query lives.
Field &Query::field(int i)
{
    if (i < 0 || i >= fieldCount())
        throw DataError(QStringLiteral("Field index out of range: %1").arg(i));
    return *d->fields[size_t(i)];
}

Field *Query::findField(const QString &name)
{
    // A linear search; code that handles many rows should look a field up once, as insertRows()
    // does. If two columns share a name, the first is found.
    for (auto &f : d->fields) {
        if (sameName(f->name_, name))
            return f.get();
    }
    return nullptr;
}

Field &Query::fieldByName(const QString &name)
{
    Field *f = findField(name);
    if (!f)
        throw DataError(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const auto &f : d->fields)
        names << f->name_;
    return names;
}

// ---------------------------------------------------------------- row states

DataSetState Query::state() const { return d->state; }

// The buffer takes a copy of the row and field changes go there alone. Events run in the order
// beforeEdit, state change, afterEdit, and a throw from beforeEdit prevents the edit.
void Query::edit()
{
    d->checkActive();
    if (d->editing())
        return;
    d->checkCanModify();
    if (!d->current()) {
        // Editing an empty cursor starts a new row.
        insert();
        return;
    }
    Impl::fire(beforeEdit, *this);
    // Fetched again, because beforeEdit may have changed the current row.
    const Row *r = d->current();
    d->buf = d->valuesOf(*r);
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Edit);
    Impl::fire(afterEdit, *this);
}

// The cursor index does not move while inserting; only insertPos says where the row will go.
// Default values can be set in afterInsert, when the buffer exists.
void Query::insert()
{
    d->checkBrowseMode();
    d->checkCanModify();
    Impl::fire(beforeInsert, *this);
    // With the cursor at index 4 the new row takes index 4 and the old one moves to 5. When no
    // visible row exists, nextVisible(-1) has read everything, so rows.size() is the true end.
    d->insertPos = d->cur >= 0 ? d->cur : (d->nextVisible(-1) < 0 ? int(d->rows.size()) : 0);
    d->buf.assign(size_t(fieldCount()), QVariant());
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Insert);
    Impl::fire(afterInsert, *this);
}

void Query::append()
{
    d->checkBrowseMode();
    d->checkCanModify();
    Impl::fire(beforeInsert, *this);
    // Rows still to be read are pushed onto the end of the list, so they have to be there before
    // the end is taken as the position.
    d->fetchAll();
    d->insertPos = int(d->rows.size());
    d->buf.assign(size_t(fieldCount()), QVariant());
    d->bufTouched.assign(size_t(fieldCount()), 0);
    d->bufModified = false;
    d->setState(DataSetState::Insert);
    Impl::fire(afterInsert, *this);
}

// Order matters here: required fields are checked, then beforePost may veto by throwing, and only
// then is anything stored or written. Up to that point a failure leaves the edit open with its
// buffer intact.
void Query::post()
{
    d->checkActive();
    if (!d->editing())
        return;
    for (const auto &f : d->fields) {
        // Checked before beforePost, so a value that the handler would fill in comes too late for
        // a required field.
        if (f->required && !normalised(d->buf[size_t(f->index_)]).isValid())
            throw DataError(QStringLiteral("Field '%1' must have a value").arg(f->displayLabel.isEmpty() ? f->name_ : f->displayLabel));
    }
    Impl::fire(beforePost, *this);
    const bool inserting = d->state == DataSetState::Insert;

    if (cachedUpdates) {
        if (inserting) {
            Row *row = d->pool.emplace_back();
            row->cur = std::move(d->buf);
            row->touched = std::move(d->bufTouched);
            row->id = d->nextInsertId++;
            row->status = UpdateStatus::Inserted;
            d->pending.push_back(row);
            d->rows.insert(d->rows.begin() + d->insertPos, row);
            d->cur = d->insertPos;
        } else {
            Row *r = d->current();
            if (r->status == UpdateStatus::Unmodified) {
                // A row without cells has no copy of its last written values except cur, which is
                // about to be replaced. Rows with cells need no copy, as oldAt() reads those.
                if (!r->cells && r->old.empty())
                    r->old = r->cur;       // keep the values as applied
                r->status = UpdateStatus::Modified;
                d->pending.push_back(r);
            }
            r->cur = std::move(d->buf);
            if (r->touched.empty())
                r->touched = std::move(d->bufTouched);
            else
                for (size_t i = 0; i < r->touched.size(); ++i)
                    r->touched[i] |= d->bufTouched[i];
        }
    } else {
        // Live mode: the update set writes the row at once.
        d->fetchAll();
        if (inserting) {
            Row *row = d->pool.emplace_back();
            row->cur = d->buf;
            row->status = UpdateStatus::Inserted;
            // The row joins the list only after the insert has succeeded. If it throws, the row is
            // still unknown to the cursor and the buffer is unchanged.
            d->runUpdate(updateObject->insertSql, QStringLiteral("insert"), *row);
            row->status = UpdateStatus::Unmodified;
            row->id = d->nextInsertId++;
            d->rows.insert(d->rows.begin() + d->insertPos, row);
            d->cur = d->insertPos;
        } else {
            Row *r = d->current();
            d->runUpdate(updateObject->modifySql, QStringLiteral("modify"), *r, &d->buf);
            r->cur = std::move(d->buf);
            // The written values become the new baseline, so the OLD_ parameters of the next edit
            // match the record as it is now.
            r->old = r->cur;
        }
    }
    d->buf.clear();
    d->bufTouched.clear();
    d->bufModified = false;
    d->bof = d->eof = false;
    d->setState(DataSetState::Browse);
    if (inserting)
        emit rowsChanged();
    Impl::fire(afterPost, *this);
}

// Nothing has to be undone, as only the buffer was changed. scrolled goes out because the shown
// values jump back to those of the current row.
void Query::cancel()
{
    if (!d->editing())
        return;
    Impl::fire(beforeCancel, *this);
    d->buf.clear();
    d->bufTouched.clear();
    d->bufModified = false;
    d->setState(DataSetState::Browse);
    emit scrolled();
    Impl::fire(afterCancel, *this);
}

// Live mode deletes the record at once; cached mode only marks the row, or forgets it if it was
// never written. Afterwards the cursor stands on the following row, or on the new last one.
void Query::deleteRow()
{
    d->checkActive();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->state == DataSetState::Edit)
        cancel();
    Row *r = d->current();
    if (!r)
        throw DataError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->checkCanModify();
    Impl::fire(beforeDelete, *this);
    // Looked up again together with its index, because beforeDelete may have moved the cursor.
    r = d->current();
    const int at = d->cur;
    if (cachedUpdates) {
        if (r->status == UpdateStatus::Inserted) {
            // Never written: it simply goes.
            d->pending.erase(std::remove(d->pending.begin(), d->pending.end(), r), d->pending.end());
            d->rows.erase(d->rows.begin() + at);
            d->cur = at - 1;
        } else {
            // A row that was already modified is in pending and must not enter twice; it keeps its
            // place in the order and its status turns from Modified to Deleted, so only the delete
            // is written.
            if (r->status == UpdateStatus::Unmodified)
                d->pending.push_back(r);
            r->status = UpdateStatus::Deleted;
            ++d->deleted;
            d->cur = at;
        }
    } else {
        d->fetchAll();
        d->runUpdate(updateObject->deleteSql, QStringLiteral("delete"), *r);
        d->rows.erase(d->rows.begin() + at);
        d->cur = at - 1;
    }
    // The next row becomes current; after the last one, the new last.
    int n = d->nextVisible(d->cur);
    // No row follows, so the nearest visible one before the deleted index is taken: deleting index
    // 4 of five rows leaves the cursor on index 3. With none left, cur is -1 and both flags are
    // true.
    if (n < 0)
        n = d->prevVisible(at);
    d->cur = n;
    d->bof = n < 0;
    d->eof = n < 0;
    emit rowsChanged();
    emit scrolled();
    Impl::fire(afterDelete, *this);
}

bool Query::modifiedRow() const { return d->editing() && d->bufModified; }

// Tells what applyUpdates() would do with the current row. An edit not yet posted does not show
// here; modifiedRow() answers that.
UpdateStatus Query::updateStatus() const
{
    if (d->state == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const Row *r = d->current();
    return r ? r->status : UpdateStatus::Unmodified;
}

// ---------------------------------------------------------------- cached updates

bool Query::updatesPending() const { return !d->pending.empty(); }

// checkBrowseMode() posts an edit in progress first, so it is part of what gets written. With
// nothing pending it returns before asking for an update set.
void Query::applyUpdates()
{
    d->checkActive();
    d->checkBrowseMode();
    if (d->pending.empty())
        return;
    if (!updateObject)
        throw DataError(QStringLiteral("Query has no update set"));
    // Finish reading before writing the same tables through the same connection.
    d->fetchAll();
    // Nothing is marked as applied: on failure every change stays pending, and the
    // caller's rollback undoes what the earlier statements wrote.
    for (const Row *r : d->pending)
        d->applyRow(*r);
}

// Called after the applied changes have been committed. Rows marked Deleted now leave the list,
// and the others become Unmodified with their present values as the baseline for later OLD_
// parameters.
void Query::commitUpdates()
{
    if (d->pending.empty())
        return;
    // Remembered as a pointer and not as an index, since removing deleted rows shifts the
    // positions.
    const Row *keep = d->current();
    for (Row *r : d->pending) {
        // What was applied is now the value as read.
        if (!r->cur.empty())
            r->old = r->cur;
        r->touched.clear();
    }
    std::vector<Row *> rows;
    rows.reserve(d->rows.size());
    int newCur = -1;
    for (Row *r : d->rows) {
        if (r->status == UpdateStatus::Deleted)
            continue;
        r->status = UpdateStatus::Unmodified;
        if (r == keep)
            newCur = int(rows.size());
        rows.push_back(r);
    }
    d->rows = std::move(rows);
    d->deleted = 0;
    d->pending.clear();
    // The fallback applies when the current row was removed or there was none; the index then
    // stays within the shortened list and is -1 for an empty one.
    d->cur = newCur >= 0 ? newCur : std::min(d->cur, int(d->rows.size()) - 1);
    emit rowsChanged();
}

// Works only on the cursor and does not touch the database, so it pairs with a rollback when
// applyUpdates() has already written something.
void Query::cancelUpdates()
{
    if (d->editing())
        cancel();
    if (d->pending.empty())
        return;
    const Row *keep = d->current();
    std::vector<Row *> rows;
    rows.reserve(d->rows.size());
    int newCur = -1;
    int at = -1;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        Row *r = d->rows[i];
        if (r == keep)
            at = int(rows.size());
        if (r->status == UpdateStatus::Inserted)
            continue;
        if (r->status != UpdateStatus::Unmodified) {
            // old is filled only if the row has been applied before or never had cells. Otherwise
            // an empty cur is enough, because values are then read from the cells again.
            if (!r->old.empty())
                r->cur = r->old;
            else
                r->cur.clear();          // back to the cells as read
            r->touched.clear();
            r->status = UpdateStatus::Unmodified;
        }
        if (r == keep)
            newCur = int(rows.size());
        rows.push_back(r);
    }
    d->rows = std::move(rows);
    d->deleted = 0;
    d->pending.clear();
    if (newCur >= 0) {
        d->cur = newCur;
    } else {
        // The current row was an inserted one: the row after it takes its place.
        d->cur = at - 1;
        // With rows A, B and C, where B was inserted and current, at is 1 and cur starts at 0, so
        // the search finds C at its new index 1. If nothing follows, the last visible row is
        // taken.
        int n = d->nextVisible(d->cur);
        if (n < 0)
            n = d->prevVisible(int(d->rows.size()));
        d->cur = n;
    }
    d->bof = d->eof = d->cur < 0;
    emit rowsChanged();
    emit scrolled();
}

// ---------------------------------------------------------------- bookmarks
// A bookmark names a row of the cursor: the n-th row read has bookmark n, an
// inserted row gets a number that is never reused. After a reopen, bookmark n
// names whatever row is read n-th now (valid while there are that many rows);
// bookmarks of inserted rows die with their cursor.

Query::Bookmark Query::bookmark() const
{
    if (d->state == DataSetState::Insert)
        return 0;
    const Row *r = d->current();
    return r ? r->id : 0;
}

bool Query::bookmarkValid(Bookmark b) const
{
    if (!active() || b <= 0)
        return false;
    // Fetches until the n-th row has been read. Numbers from 2^40 up belong to inserted rows,
    // which no amount of reading would bring, so they are only looked up.
    while (b < (qint64(1) << 40) && d->fetched < b && d->fetchOne()) {
    }
    const int idx = d->indexOfId(b);
    // A row deleted in the cache is still in the list but is no valid target.
    return idx >= 0 && d->rows[size_t(idx)]->status != UpdateStatus::Deleted;
}

void Query::gotoBookmark(Bookmark b)
{
    // Comes before the check, because leaving an edit may post a row and so change the list. A
    // bookmark that names no visible row throws with the cursor unmoved.
    d->checkBrowseMode();
    if (!bookmarkValid(b))
        throw DataError(QStringLiteral("Record not found"));
    Impl::fire(beforeScroll, *this);
    d->cur = d->indexOfId(b);
    d->bof = d->eof = false;
    emit scrolled();
    Impl::fire(afterScroll, *this);
}

// ======================================================================= DataSource

void DataSource::setDataSet(Query *q)
{
    if (ds_ == q)
        return;
    // Drops every connection from the former query to this object, so its signals no longer arrive
    // here.
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = q;
    if (!q)
        return;
    // enabled is tested when a signal arrives and not when connecting, so it can be switched at
    // will. Signals that come while it is off are lost and not sent later. Opening and closing
    // both go out as activeChanged.
    connect(q, &Query::opened, this, [this] { if (enabled) emit activeChanged(); });
    connect(q, &Query::closed, this, [this] { if (enabled) emit activeChanged(); });
    connect(q, &Query::scrolled, this, [this] { if (enabled) emit scrolled(); });
    connect(q, &Query::stateChanged, this, [this] { if (enabled) emit stateChanged(); });
    connect(q, &Query::fieldChanged, this, [this](int i) { if (enabled) emit fieldChanged(i); });
    connect(q, &Query::rowsChanged, this, [this] { if (enabled) emit rowsChanged(); });
}

// ---------------------------------------------------------------- bulk

void setUniDirectional(Query &q, bool on) { q.setProperty(kUniDirectionalProperty, on); }

// Meant for whole files: no Row is created, so memory does not grow with the number of rows. The
// inserted rows do not appear in the cursor until it is opened again.
qint64 insertRows(Query &q, const std::function<bool(std::vector<QVariant> &)> &next)
{
    if (!q.active())
        throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // As applyUpdates: a row being edited is posted first.
    if (q.state() != DataSetState::Browse)
        q.post();
    if (q.readOnly)
        throw DataError(QStringLiteral("Query is read-only"));
    if (!q.updateObject)
        throw DataError(QStringLiteral("Query has no update set"));
    const QString text = q.updateObject->insertSql.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        throw DataError(QStringLiteral("The update set has no insert statement"));
    // Finish reading before writing the same tables through the same connection.
    q.recordCount();
    // Prepared a single time for all rows, which saves parsing the statement for each of them.
    std::unique_ptr<kdb::Statement> st = q.database()->session()->prepare(text);
    // Each parameter's field, found once; OLD_ values of a new row are null.
    const QStringList &names = st->paramNames();
    // One entry per parameter; null stands for an OLD_ parameter, which is bound as NULL. Finding
    // the fields here spares a search by name for each value of each row.
    std::vector<Field *> field(size_t(names.size()), nullptr);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        field[size_t(i)] = q.findField(name);
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && q.findField(name.mid(4));
        if (!field[size_t(i)] && !old)
            throw DataError(QStringLiteral("Field '%1' not found").arg(name));
    }
    std::vector<QVariant> values;
    qint64 n = 0;
    for (;;) {
        // Cleared before each call, so a column that next() leaves out becomes null instead of
        // repeating the value of the row before.
        values.assign(size_t(q.fieldCount()), QVariant());
        if (!next(values))
            break;
        // Makes the statement ready to run again before the new values are bound.
        st->reset();
        for (size_t i = 0; i < field.size(); ++i) {
            const Field *f = field[i];
            if (!f) {
                st->bind(int(i), QVariant());
                continue;
            }
            const FieldType t = f->dataType();
            // Uses the field's index in values and not the parameter's, as the statement may name
            // the fields in any order. Text that does not fit the field's type throws here, before
            // this row is written.
            st->bind(int(i), cellValue(t, convertTo(t, values[size_t(f->index())])));
        }
        st->step();
        if (st->rowsAffected() != 1)
            throw DataError(QStringLiteral("Update failed"));
        ++n;
    }
    // Counts the rows inserted; 0 if next() had none to give, which is not an error.
    return n;
}

}  // namespace kdata

