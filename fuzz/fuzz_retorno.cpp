// The return reader on arbitrary bytes: it never crashes, and a file it refuses
// or fails on leaves no item in the cache nor in the database.

#include "custody/custody.h"
#include "suite/custody_windows.h"
#include "tests/custody/custody_fixture.h"

#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace custody_test;

namespace {

// The database and file path are built once and reused for all inputs, so an input must leave no
// rows behind for the next.
struct World {
    Db db;
    QTemporaryDir dir;
    QString path;
    World()
    {
        kui::setBatchMode(true);
        // Refusals show a message box; answering with the default button keeps a run from waiting
        // for a user.
        kui::setMessageBoxResponder([](const kui::MessageBoxCall &c) { return c.defaultButton; });
        // Checks 1 to 5 carry the magnetic lines cmc7For(1) to cmc7For(5), the same ones the seeds
        // below use, so seeds can match real items.
        const qlonglong lote = db.addBatch(QStringLiteral("E"));
        for (int n = 1; n <= 5; ++n)
            db.addItem(lote, db.addCheck(cmc7For(n), 10 * n, QDate(2024, 1, 5), QDate(2024, 3, 20)), n);
        path = dir.filePath(QStringLiteral("retorno.ret"));
    }
};

World &world()
{
    static World w;
    return w;
}

int storedItems(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")).toInt();
}

// Aborting makes a broken rule count as a crash, so the fuzzer keeps the input that caused it.
[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "custody fuzz: %s\n", what);
    std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    writeFile(w.path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Opened before the header is stored, so the rollback at the end removes the header as well as
    // any items.
    w.db.s().begin();
    {
        suite::RetornoCustodia r;
        r.openReturns();
        r.newHeader(kConta, w.path, QDateTime(QDate(2024, 2, 1), QTime(8, 0)), QStringLiteral("FUZZ"));
        r.MainTable()->post();
        r.MainTable()->applyUpdates();
        r.openItems();
        // Counted just before the import, so that any difference afterwards comes from this file
        // alone.
        const int before = storedItems(w.db);
        bool failed = false;
        try {
            kuvra::RetornoCustodiaWindow *p = &r;
            kuvra::LeRetornoCustodia(&p);
        } catch (const kdata::Abort &) {
            failed = true;
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed) {
            // A refusal must leave both places untouched: nothing pending in the window's item
            // query, and the same row count as before in the table.
            if (r.Q_RetornoCustodia()->updatesPending())
                broken("refused file left items in the cache");
            if (storedItems(w.db) != before)
                broken("refused file stored items");
        } else {
            // The header is new: its items, read back, are what this file stored.
            r.openItems();
            // If the count goes from 0 to 2, the new header must read back exactly 2 items; a row
            // stored under another header would break the equality.
            if (storedItems(w.db) - before != r.Q_RetornoCustodia()->recordCount())
                broken("stored items differ from the file's items");
        }
    }
    w.db.s().rollback();
    return 0;
}

// Seeds for the corpus, written with the same fixture lines the harness knows.
void writeCustodySeeds(const QString &folder)
{
    auto put = [&](const char *name, const QByteArray &bytes) {
        writeFile(QDir(folder).filePath(QLatin1String(name)), bytes);
    };
    const QByteArray h = retornoHeader() + "\r\n";
    put("valid_items",
        h + retornoDetail(cmc7For(1), "0000000000001") + "\r\n" + retornoDetail(cmc7For(2), "0000000000002") + "\r\n"
            + retornoTrailer() + "\r\n");
    // One item number is blank and the other all zeros, so these lines lean on the magnetic line.
    // The file also has an empty line, a bare LF and no trailer.
    put("valid_magnetic",
        h + retornoDetail(cmc7For(3), "") + "\r\n\r\n" + retornoDetail(cmc7For(4), "0000000000000") + "\n");
    put("header_only", h + retornoTrailer());
    put("empty", "");
    put("wrong_agency", retornoHeader("0999") + "\r\n" + retornoDetail(cmc7For(1), "1") + "\r\n");
    // Names the same check twice, first by item number and then by its magnetic line alone.
    put("repeated_item", h + retornoDetail(cmc7For(5), "5") + "\r\n" + retornoDetail(cmc7For(5), "") + "\r\n");
    put("unknown_item", h + retornoDetail(cmc7For(1), "99999") + "\r\n");
    // Lines of 1, 40 and 47 characters, the last without a line end, probe reads past a short
    // record.
    put("short_lines", h + "1\r\n" + retornoDetail(cmc7For(2), "").left(40) + "\n" + QByteArray(47, '9'));
}
