#pragma once
// The rows a query has read, kept compact.

#include "platform/data/values.h"

#include <QVariant>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace kdata {

// Rows as read are kept compact: one Cell per column, texts in a shared arena.
// Turning every cell into a QVariant up front, and freeing them all on close,
// cost more than reading the rows from SQLite.
struct Cell {
    // Date: i holds yyyymmddhhmmss. Left uninitialised until stored (a block is
    // filled row by row as it is read).
    enum Tag : quint8 { Null, Int, Float, Text, Date, Bytes, Other } tag;
    quint32 len;   // Text: UTF-16 units; Bytes: bytes; Other: index
    union {
        qint64 i;
        double f;
        const char16_t *p;
    };
};

// "yyyy-MM-dd[ hh:mm:ss]" (shape checked) as yyyymmddhhmmss.
inline qint64 packStoredDate(const QString &t)
{
    const QChar *p = t.constData();
    qint64 v = qint64(digits(p, 4)) * 10000 + digits(p + 5, 2) * 100 + digits(p + 8, 2);
    v *= 1000000;
    if (t.size() == 19)
        v += digits(p + 11, 2) * 10000 + digits(p + 14, 2) * 100 + digits(p + 17, 2);
    return v;
}

inline void unpackDate(qint64 v, int *y, int *mo, int *d, int *h, int *mi, int *s)
{
    *s = int(v % 100), v /= 100;
    *mi = int(v % 100), v /= 100;
    *h = int(v % 100), v /= 100;
    *d = int(v % 100), v /= 100;
    *mo = int(v % 100), v /= 100;
    *y = int(v);
}

QVariant packedDateValue(qint64 v);
QString packedDateText(qint64 v);

// Memory blocks of one size, kept for reuse when a cursor closes: reopening a
// query (filters, orderings) then writes into memory that is already mapped.
class Blocks {
public:
    static constexpr size_t kSize = 128 * 1024;

    static char *take();
    static void give(std::vector<char *> &blocks);

private:
    static constexpr size_t kKeep = 256;   // 32 MB at most
    static std::mutex &mutex();
    static std::vector<std::unique_ptr<char[]>> &free();
};

class CellStore {
public:
    ~CellStore() { clear(); }

    Cell *newRow(int columns)
    {
        if (cellsLeft_ < size_t(columns)) {
            if (size_t(columns) * sizeof(Cell) <= Blocks::kSize) {
                blocks_.push_back(Blocks::take());
                nextCell_ = reinterpret_cast<Cell *>(blocks_.back());
                cellsLeft_ = Blocks::kSize / sizeof(Cell);
            } else {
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
        std::copy(src, src + units, dst);
        nextText_ += units;
        textLeft_ -= units;
        return dst;
    }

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
            std::vector<char16_t> tmp((size_t(b.size()) + 1) / 2);
            std::memcpy(tmp.data(), b.constData(), size_t(b.size()));
            c.p = keep(tmp.data(), tmp.size());
            return;
        }
        default:
            c.tag = Cell::Other;
            c.len = quint32(others_.size());
            others_.push_back(v);
            return;
        }
    }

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

struct Row {
    const Cell *cells = nullptr;   // as read; none for rows inserted in this cursor
    std::vector<QVariant> cur;   // current values once changed; empty = the cells
    std::vector<QVariant> old;   // values as last applied; empty = the cells (or cur)
    std::vector<char> touched;   // fields changed since read; empty = none
    qint64 id = 0;
    UpdateStatus status = UpdateStatus::Unmodified;
};
// Rows in blocks (a deque of rows this size allocates every few rows).
class RowPool {
public:
    ~RowPool() { clear(); }
    Row *emplace_back()
    {
        if (used_ == kPerBlock || blocks_.empty()) {
            blocks_.push_back(Blocks::take());
            used_ = 0;
        }
        return new (blocks_.back() + used_++ * sizeof(Row)) Row;
    }
    void clear()
    {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const size_t n = b + 1 == blocks_.size() ? used_ : kPerBlock;
            Row *rows = reinterpret_cast<Row *>(blocks_[b]);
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

}   // namespace kdata
