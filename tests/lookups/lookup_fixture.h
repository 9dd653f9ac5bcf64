#pragma once
// Shared set-up of the lookup dialog tests: an embedded database in memory on the
// alias "Data_Base", message boxes and failures recorded instead of shown, and a
// way to act on the modal dialog once its loop runs.

#include "tests/ui/model_tester.h"
#include "platform/data/dataset.h"
#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"
#include "tests/support/memory_db.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace lookups {

struct Recorded {
    QStringList boxes;     // texts of message boxes
    QStringList errors;    // failures that reached the exception handler
};

inline Recorded &recorded()
{
    static Recorded r;
    return r;
}

// Runs fn once the window `w` is the active modal widget and `ready` holds.
// A watchdog closes a dialog left open by a failed expectation.
inline void whenModal(QWidget *w, std::function<void()> fn, std::function<bool()> ready = {})
{
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [w, fn, ready, poll](int tries) {
        // The function holds itself to poll again; once it stops, it lets go.
        bool again = false;
        const auto letGo = qScopeGuard([&] {
            if (!again)
                QTimer::singleShot(0, [poll] { *poll = nullptr; });
        });
        if (QApplication::activeModalWidget() == w && w->isVisible() && !w->isActiveWindow())
            w->activateWindow();
        if (QApplication::activeModalWidget() == w && w->isActiveWindow() && (!ready || ready())) {
            // With LOOKUP_RENDER_DIR set, a picture of the dialog as the steps find it.
            if (const QString dir = qEnvironmentVariable("LOOKUP_RENDER_DIR"); !dir.isEmpty())
                w->grab().save(dir + u'/' + w->objectName() + QStringLiteral(".png"));
            fn();
            // A dialog the steps left open would hang the test.
            QTimer::singleShot(20000, w, [w] {
                if (w->isVisible() && QApplication::activeModalWidget() == w) {
                    ADD_FAILURE() << "dialog left open";
                    w->close();
                }
            });
            return;
        }
        if (tries > 500) {
            ADD_FAILURE() << "dialog never became ready";
            if (QWidget *m = QApplication::activeModalWidget())
                m->close();
            return;
        }
        again = true;
        QTimer::singleShot(10, [poll, tries] { (*poll)(tries + 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(0); });
}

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
        kui::setExceptionHandler([](QObject *, const std::exception &e) {
            recorded().errors << QString::fromUtf8(e.what());
        });
        kui::setMessageBoxResponder([](const kui::MessageBoxCall &c) {
            recorded().boxes << c.text;
            return c.defaultButton;
        });
        raw("CREATE TABLE KUVRA_FIN.LK_ITEM (CODIGO INTEGER, NOME VARCHAR2(60), ATIVO INTEGER)");
        const int rc = sqlite3_create_function(session->raw(), "ABS", 1, SQLITE_UTF8, nullptr,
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

inline int runAll(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uitest::testEveryModel();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace lookups
