#pragma once
// Shared set-up of the lookup dialog tests: an embedded database in memory on the
// alias "Data_Base", message boxes and failures recorded instead of shown, and the
// options for acting on the modal dialog once its loop runs.

#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"
#include "tests/support/memory_db.h"
#include "tests/support/when_modal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace lookups {

struct Recorded {
    QStringList boxes;   // texts of message boxes
    QStringList errors;   // failures that reached the exception handler
};

inline Recorded &recorded()
{
    static Recorded r;
    return r;
}

// How the steps of a test act on its dialog: once it is the active modal
// window (and `ready` holds), with a picture of it when LOOKUP_RENDER_DIR names
// a folder; a dialog the steps leave open is closed as a failure.
inline testsupport::ModalOptions dialog(QWidget *w, std::function<bool()> ready = {})
{
    testsupport::ModalOptions o;
    o.instance = w;
    o.ready = std::move(ready);
    o.leftOpenMs = 20000;
    o.picturesTo = "LOOKUP_RENDER_DIR";
    return o;
}
using testsupport::whenModal;

// Keys as the user types them, to the focused control of the active window.
inline void typeInto(QWidget *w, const QString &text)
{
    w->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, char(c.unicode()));
        else   // keys beyond ASCII arrive as text, as a keyboard layout sends them
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void press(Qt::Key key)
{
    QWidget *f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, key);
}

inline QRect cellRect(QAbstractItemView *view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column));
}

// The texts of a grid's column c; with fetchAll, every row of the query, not
// only those fetched so far.
inline QStringList columnTexts(kui::DBGrid *grid, int c, bool fetchAll)
{
    QStringList r;
    auto *m = grid->queryModel();
    if (fetchAll)
        m->fetchAll();
    for (int i = 0; i < m->rowCount(); ++i)
        r << m->cellText(i, c);
    return r;
}

inline void doubleClickRow(QAbstractItemView *view, int row, int column)
{
    const QPoint p = cellRect(view, row, column).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, p);
}

inline void clickTitle(QHeaderView *header, int section)
{
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Counts the rows SQLite really produced: ABS on this connection counts its
// calls (and returns |x| as ever).
inline long long &rowsRead()
{
    static long long n = 0;
    return n;
}

class LookupTest : public ::testing::Test, public testsupport::MemoryDb {
protected:
    void SetUp() override
    {
        open();
        recorded() = Recorded();
        kui::setExceptionHandler(
            [](QObject *, const std::exception &e) { recorded().errors << QString::fromUtf8(e.what()); });
        kui::setMessageBoxResponder([](const kui::MessageBoxCall &c) {
            recorded().boxes << c.text;
            return c.defaultButton;
        });
        raw("CREATE TABLE KUVRA_FIN.LK_ITEM (CODIGO INTEGER, NOME VARCHAR2(60), ATIVO INTEGER)");
        const int rc = sqlite3_create_function(
            session->raw(), "ABS", 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                ++rowsRead();
                sqlite3_result_int64(ctx, std::llabs(sqlite3_value_int64(argv[0])));
            },
            nullptr, nullptr);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    void TearDown() override
    {
        kui::setMessageBoxResponder({});
        kui::setExceptionHandler({});
        close();
    }
    void raw(const char *sql) { ddl(sql); }
    void items(std::initializer_list<std::tuple<int, const char *, int>> rows)
    {
        for (const auto &[codigo, nome, ativo] : rows)
            session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.LK_ITEM (CODIGO, NOME, ATIVO) VALUES (:c, :n, :a)"),
                             {{QStringLiteral("c"), codigo},
                              {QStringLiteral("n"), nome ? QVariant(QString::fromUtf8(nome)) : QVariant()},
                              {QStringLiteral("a"), ativo}});
    }
};

}   // namespace lookups
