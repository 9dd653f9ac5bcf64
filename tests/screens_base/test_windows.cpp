// The two generations of base windows: captions, sizes, Esc and the Enter rule.

#include "support.h"

#include "platform/ui/dbgrid.h"
#include "screens/C_Form.h"
#include "screens/C_Form5.h"
#include "screens/C_Global_Form.h"
#include "screens/C_Global_Form5.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace kuvra;

namespace {

// A dialog as the library's own descendants build them.
template <class Base> class Dialog : public Base {
public:
    // Goes through the deferring constructor of the base and calls FormCreate itself as its last
    // step, so that FormCreate runs once the four controls exist and the grid is registered.
    Dialog() : Base(nullptr, typename Base::DeferCreate{})
    {
        // Creation order matters: Qt's default tab order follows it, and the Enter tests expect
        // focus to go from Edit1 to Memo1 and from Memo1 to Edit2.
        Edit1 = new QLineEdit(this->Client);
        Edit1->setObjectName(QStringLiteral("Edit1"));
        Edit1->setGeometry(8, 8, 120, 21);
        Memo1 = new QPlainTextEdit(this->Client);
        Memo1->setObjectName(QStringLiteral("Memo1"));
        Memo1->setGeometry(8, 34, 180, 50);
        Edit2 = new QLineEdit(this->Client);
        Edit2->setObjectName(QStringLiteral("Edit2"));
        Edit2->setGeometry(8, 90, 120, 21);
        DBGrid1 = new kui::DBGrid(this->Client);
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setGeometry(196, 8, 190, 120);
        this->registerComponent(DBGrid1, QStringLiteral("TDBGrid"));
        // Counts the Enters that get through to the edit itself; the count stays 0 when the form
        // takes the key first.
        QObject::connect(Edit1, &QLineEdit::returnPressed, [this] { ++editGotEnter; });
        // Counts Key_Return alone; the keypad's Key_Enter is a different key code in Qt and would
        // not be counted here.
        DBGrid1->onKeyDown = [this](QKeyEvent *e) {
            if (e->key() == Qt::Key_Return)
                ++gridGotEnter;
            return false;
        };
        this->FormCreate();
    }
    // Both Esc and a click on B_Sair are expected to arrive here. The call is counted and then
    // handed to the base, whose handler does the closing the tests look for.
    void B_SairClick(QObject *Sender) override
    {
        ++exits;
        Base::B_SairClick(Sender);
    }
    // The controls get Client as their parent when they are created, so the dialog keeps plain
    // pointers and deletes none of them.
    QLineEdit *Edit1, *Edit2;
    QPlainTextEdit *Memo1;
    kui::DBGrid *DBGrid1;
    int exits = 0, editGotEnter = 0, gridGotEnter = 0;
};

using Gen1 = Dialog<TF_Single_Form>;
using Gen5 = Dialog<TF_Single_Form5>;
using Memo = sbtest::DbTest;

// Each TYPED_TEST below runs once per generation, with TypeParam as the dialog. The fixture
// depends on a template parameter, so its inherited members need this->, as in this->session.
template <class T> class BaseWindows : public sbtest::DbTest {};
using Generations = ::testing::Types<Gen1, Gen5>;
TYPED_TEST_SUITE(BaseWindows, Generations);

// Key events and focusWidget() depend on an active window, hence the wait before setFocus. The
// function has to return void for ASSERT_TRUE, which on failure leaves this helper but not the
// test that called it.
template <class D> void showAndFocus(D &d, QWidget *w)
{
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    w->setFocus();
    QApplication::processEvents();
}

TYPED_TEST(BaseWindows, EscRunsTheExitHandlerLikeAClick)
{
    TypeParam d;
    showAndFocus(d, d.Edit2);
    QTest::keyClick(d.Edit2, Qt::Key_Escape);
    EXPECT_EQ(d.exits, 1);
    EXPECT_FALSE(d.isVisible());

    // Closing has hidden the dialog without destroying it, so the same object is shown again. The
    // counter is not reset: one exit by Esc plus one by click makes 2.
    showAndFocus(d, d.Edit1);
    QTest::mouseClick(d.B_Sair, Qt::LeftButton);
    EXPECT_EQ(d.exits, 2);
    EXPECT_FALSE(d.isVisible());
}

TYPED_TEST(BaseWindows, EscEndsAModalRunWithCancel)
{
    TypeParam d;
    // The callback has to be set up before showModal, which does not return until the dialog ends.
    // It sends Esc to the memo, so a multi-line field must let the key through to the form as
    // well.
    auto w = sbtest::onModal("QDialog", [&](QWidget *) { QTest::keyClick(d.Memo1, Qt::Key_Escape); });
    d.Memo1->setFocus();
    EXPECT_EQ(d.showModal(), kui::mrCancel);
    EXPECT_TRUE(w->seen);
    EXPECT_EQ(d.exits, 1);
}

// Tries the main Enter and the keypad one, which Qt reports as Key_Return and Key_Enter. Both must
// move focus from Edit1 to Memo1 with returnPressed never emitted.
TYPED_TEST(BaseWindows, EnterInAnEditMovesOnAndNeverReachesIt)
{
    TypeParam d;
    showAndFocus(d, d.Edit1);
    QTest::keyClick(d.Edit1, Qt::Key_Return);
    EXPECT_EQ(d.editGotEnter, 0);
    EXPECT_EQ(QApplication::focusWidget(), d.Memo1);
    // The first Enter has moved the focus away, so it is put back before the second key is tried.
    d.Edit1->setFocus();
    QTest::keyClick(d.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(d.editGotEnter, 0);
    EXPECT_EQ(QApplication::focusWidget(), d.Memo1);
}

TYPED_TEST(BaseWindows, EnterInAGridWrapsTheColumnAndKeepsTheRow)
{
    // Gives the query a row with code 2, so that next() can reach record 2 as the ASSERT below
    // demands.
    this->session->execute(
        QStringLiteral("INSERT INTO KUVRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Outra')"));
    kdata::Query q;
    q.setSql(QStringLiteral(
        "select CODIGO_EMPRESA, RAZAO_SOCIAL, CODIGO_EMPRESA * 2 DOBRO from KUVRA_FIS.EMPRESA order by 1"));
    kdata::DataSource ds;
    ds.setDataSet(&q);
    // Declared after the query and the data source, so the dialog and its grid are destroyed
    // before the data they are attached to.
    TypeParam d;
    d.DBGrid1->setDataSource(&ds);
    q.open();
    q.next();
    ASSERT_EQ(q.recNo(), 2);
    showAndFocus(d, d.DBGrid1);
    d.DBGrid1->setSelectedIndex(1);

    // The query has three columns, indexes 0 to 2. Starting at 1, the first Return goes to 2, the
    // last column, and the second wraps to 0 while the record number stays 2.
    QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    EXPECT_EQ(d.DBGrid1->selectedIndex(), 2);
    QTest::keyClick(d.DBGrid1, Qt::Key_Return);
    EXPECT_EQ(d.DBGrid1->selectedIndex(), 0);
    EXPECT_EQ(q.recNo(), 2);
    // The key is not consumed: the grid still receives it, and keeps the focus.
    EXPECT_EQ(d.gridGotEnter, 2);
    EXPECT_EQ(QApplication::focusWidget(), d.DBGrid1);
}

// Names both dialog types in one body, so it is a plain TEST_F on the database fixture. In Gen1
// Return leaves the memo's text at "ab" and moves on to Edit2; in Gen5 it belongs to the memo and
// breaks the line.
TEST_F(Memo, EnterInAMemoDiffersBetweenGenerations)
{
    Gen1 d1;
    showAndFocus(d1, d1.Memo1);
    QTest::keyClicks(d1.Memo1, QStringLiteral("ab"));
    QTest::keyClick(d1.Memo1, Qt::Key_Return);
    EXPECT_EQ(d1.Memo1->toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::focusWidget(), d1.Edit2);

    Gen5 d5;
    showAndFocus(d5, d5.Memo1);
    QTest::keyClicks(d5.Memo1, QStringLiteral("ab"));
    QTest::keyClick(d5.Memo1, Qt::Key_Return);
    // The extra letter shows where the break went and that typing continues in the memo: "ab",
    // Return, "c" gives "ab\nc".
    QTest::keyClicks(d5.Memo1, QStringLiteral("c"));
    EXPECT_EQ(d5.Memo1->toPlainText(), QStringLiteral("ab\nc"));
    EXPECT_EQ(QApplication::focusWidget(), d5.Memo1);
    sbtest::grabTo(&d1, QStringLiteral("Gen1Dialog.png"));
    sbtest::grabTo(&d5, QStringLiteral("Gen5Dialog.png"));
}

TEST(BaseWindowLook, ComponentsCaptionsHintsAndSizes)
{
    TF_Global_Form g1;
    TF_Global_Form5 g5;
    EXPECT_EQ(g1.caption(), QStringLiteral("<Inserir um Título>"));
    EXPECT_EQ(g1.size(), QSize(400, 212));
    EXPECT_EQ(g5.size(), QSize(398, 210));
    EXPECT_EQ(g1.Panel_ToolBar->height(), 37);
    // The bar starts at 5 and is 30 high, so it ends at 35, inside the panel's 37.
    EXPECT_EQ(g1.ToolBar1->geometry(), QRect(0, 5, 400, 30));
    EXPECT_EQ(g5.findComponent(QStringLiteral("Panel_Separator_1"))->property("width").toInt(), 1);
    EXPECT_EQ(g1.findComponent(QStringLiteral("Panel_Separator_1")), nullptr);

    TF_Single_Form s1;
    TF_Single_Form5 s5;
    // One row per generation. Exactly one of f1 and f5 is set, and the loop picks the form by
    // testing f1; the other fields hold what differs between the two.
    struct Case {
        TF_Global_Form *f1;
        TF_Global_Form5 *f5;
        kui::SpeedButton *sair;
        kui::MenuItem *menu;
        QString menuCaption, hint;
        QRect geometry;
    };
    const Case cases[] = {
        {&s1, nullptr, s1.B_Sair, s1.Sair1, QStringLiteral("&Salir"), QStringLiteral("Cerra la pantalla"),
         QRect(0, 0, 80, 26)},
        {nullptr, &s5, s5.B_Sair, s5.Sair1, QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
         QRect(1, 0, 65, 26)},
    };
    for (const Case &c : cases) {
        // The two pointer types differ, so one side is cast to the common base kui::Form to give
        // the conditional a single type.
        kui::Form *f = c.f1 ? static_cast<kui::Form *>(c.f1) : c.f5;
        // The form is shown and pending events are run before geometry is read, so that the values
        // are those of a window already laid out.
        f->show();
        QApplication::processEvents();
        EXPECT_EQ(c.sair->caption(), QStringLiteral("&Sair"));
        EXPECT_EQ(c.sair->hint(), c.hint);
        EXPECT_EQ(c.sair->geometry(), c.geometry);
        EXPECT_EQ(c.menu->caption(), c.menuCaption);
        EXPECT_EQ(c.menu->shortCutText(), QStringLiteral("Esc"));
        EXPECT_TRUE(f->keyPreview);
        EXPECT_FALSE(f->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Declaration order: the strip first, then what the dialog adds.
        EXPECT_EQ(f->componentClassName(0), QStringLiteral("TPanel"));
        EXPECT_EQ(f->findComponent(QStringLiteral("B_Sair")), c.sair);
        sbtest::grabTo(f, f->objectName() + QStringLiteral(".png"));
        f->close();
    }
}

}   // namespace
