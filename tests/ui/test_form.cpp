// The window base: components, short cuts from any control, modal results,
// the hourglass, message boxes in batch mode.

#include "fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

using namespace kui;

namespace {

// A window with a tool bar, a panel holding an edit and a memo, and a menu of
// the short cuts list screens and detail editors use.
struct ShortCutForm {
    // Owns the window by value. The widgets below are its children or grandchildren, so the raw
    // pointers need no delete and are valid only as long as the form.
    Form form;
    ToolBar *bar;
    SpeedButton *print;
    QLineEdit *edit;
    QPlainTextEdit *memo;
    PopupMenu *menu;
    // Counts clicks by short cut text. Reading with [] creates a missing entry as 0, so tests can
    // ask about an item that has not fired yet.
    std::map<QString, int> fired;

    ShortCutForm()
    {
        auto *lay = new QVBoxLayout(&form);
        bar = new ToolBar(&form);
        print = new SpeedButton(QStringLiteral("&Imprime"), QStringLiteral("Imprime relatório"), bar);
        bar->addControl(print, 67);
        lay->addWidget(bar);
        auto *panel = new Panel(&form);
        auto *pl = new QVBoxLayout(panel);
        edit = new QLineEdit(panel);
        memo = new QPlainTextEdit(panel);
        pl->addWidget(edit);
        pl->addWidget(memo);
        lay->addWidget(panel);
        menu = new PopupMenu(&form);
        // Registration gives an object the class name and the name it can be looked up by. The
        // menu items below are registered with a class name only.
        form.registerComponent(bar, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
        form.registerComponent(print, QStringLiteral("TSpeedButton"), QStringLiteral("B_Print"));
        form.registerComponent(menu, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
        // Tests pick items by position, such as 0 for Ins and 6 for Esc, so new short cuts belong
        // at the end of this list.
        for (const char *sc :
             {"Ins", "Alt+Enter", "Ctrl+Del", "Ctrl+F", "Ctrl+P", "Ctrl+S", "Esc", "F3", "Enter", "Alt+F4"}) {
            const QString name = QString::fromLatin1(sc);
            MenuItem *it = menu->addItem(name, name);
            // The name is copied because it is local to the loop. The captured this means that the
            // struct has to stay where it was built.
            it->onClick = [this, name] { ++fired[name]; };
            form.registerComponent(it, QStringLiteral("TMenuItem"));
        }
        // Makes this the menu of the whole form, the one used when no menu nearer to the focused
        // control takes the key.
        form.setPopupMenu(menu);
    }
};

}   // namespace

// Sends every key of the table to a line edit and to a memo, and expects exactly one click of the
// matching item each time. Return and the keypad's Enter are different Qt keys, yet both must fire
// the item "Enter".
TEST(UiForm, ShortCutsFireOnceFromAFocusedChildControl)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *item;
    };
    const Key keys[] = {
        {Qt::Key_Insert, Qt::NoModifier, "Ins"},           {Qt::Key_Return, Qt::AltModifier, "Alt+Enter"},
        {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Del"}, {Qt::Key_F, Qt::ControlModifier, "Ctrl+F"},
        {Qt::Key_P, Qt::ControlModifier, "Ctrl+P"},        {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
        {Qt::Key_Escape, Qt::NoModifier, "Esc"},           {Qt::Key_F3, Qt::NoModifier, "F3"},
        {Qt::Key_Return, Qt::NoModifier, "Enter"},         {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
        {Qt::Key_F4, Qt::AltModifier, "Alt+F4"},
    };
    ShortCutForm f;
    uitest::showActive(&f.form);
    for (QWidget *target : {static_cast<QWidget *>(f.edit), static_cast<QWidget *>(f.memo)}) {
        target->setFocus();
        // keyClick delivers to its target even without the focus, so this makes sure that the case
        // really concerns a focused control.
        ASSERT_TRUE(target->hasFocus());
        for (const Key &k : keys) {
            const QString item = QString::fromLatin1(k.item);
            const int before = f.fired[item];
            // Adds up the clicks of all other items before the key and again after it. Counters
            // only grow, so equal sums mean that no other item fired.
            int others = 0;
            for (auto &[n, c] : f.fired)
                others += n == item ? 0 : c;
            QTest::keyClick(target, k.key, k.mods);
            EXPECT_EQ(f.fired[item], before + 1) << k.item;
            int othersAfter = 0;
            for (auto &[n, c] : f.fired)
                othersAfter += n == item ? 0 : c;
            EXPECT_EQ(othersAfter, others) << k.item;
        }
    }
    // The keys went to the menu, not into the controls.
    EXPECT_TRUE(f.edit->text().isEmpty());
    EXPECT_TRUE(f.memo->toPlainText().isEmpty());
}

// Two menus answer to Ins: one attached to the table, one set on the form. The search starts at
// the focused control and goes outwards, so the table's item wins inside the table and the form's
// item answers from the edit.
TEST(UiForm, NearestMenuWinsAndDisabledItemsPassTheKeyOn)
{
    ShortCutForm f;
    auto *table = new QTableWidget(3, 3, &f.form);
    f.form.layout()->addWidget(table);
    auto *gridMenu = new PopupMenu(&f.form);
    MenuItem *add = gridMenu->addItem(QStringLiteral("&Adiciona"), QStringLiteral("Ins"));
    int adds = 0;
    add->onClick = [&] { ++adds; };
    gridMenu->attachTo(table);
    uitest::showActive(&f.form);

    table->setFocus();
    QTest::keyClick(table, Qt::Key_Insert);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(f.fired[QStringLiteral("Ins")], 0);

    f.edit->setFocus();
    QTest::keyClick(f.edit, Qt::Key_Insert);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(f.fired[QStringLiteral("Ins")], 1);

    // A disabled item does not swallow its key. The next Ins in the table reaches the form's item
    // and takes its count from 1 to 2.
    add->setEnabled(false);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Insert);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(f.fired[QStringLiteral("Ins")], 2);
}

TEST(UiForm, MenuItemPerformsButtonClickEvenWhenTheButtonIsDisabled)
{
    ShortCutForm f;
    int prints = 0;
    f.print->onClick = [&] { ++prints; };
    MenuItem *imprime = f.menu->addItem(QStringLiteral("&Imprime"), QStringLiteral("Ctrl+I"));
    // Ties the item to the click of the button, so the key and the mouse run the same handler.
    imprime->performs(f.print);
    uitest::showActive(&f.form);
    f.edit->setFocus();

    QTest::keyClick(f.edit, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(prints, 1);
    QTest::mouseClick(f.print, Qt::LeftButton);
    EXPECT_EQ(prints, 2);
    EXPECT_TRUE(f.edit->hasFocus()) << "a speed button never takes the focus";

    // Disabling the button stops the mouse only. Code that wants to block the action altogether
    // has to disable the menu item as well.
    f.print->setEnabled(false);
    QTest::mouseClick(f.print, Qt::LeftButton);
    EXPECT_EQ(prints, 2) << "the mouse does not click a disabled button";
    QTest::keyClick(f.edit, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(prints, 3) << "the menu item still performs the click";
}

TEST(UiForm, SpeedButtonLooksAndAccelerator)
{
    Form form;
    auto *b = new SpeedButton(QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), &form);
    int clicks = 0;
    b->onClick = [&] { ++clicks; };
    auto *edit = new QLineEdit(&form);
    // There is no layout here, so the edit is moved down to keep it off the button, which stays at
    // the top left.
    edit->move(0, 40);
    uitest::showActive(&form);
    edit->setFocus();
    EXPECT_TRUE(b->font().bold());
    EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(b->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_TRUE(b->autoRaise());
    // The & before S makes Alt+S the accelerator. The key goes to the edit, which has the focus,
    // and still has to click the button.
    QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier);
    QTest::qWait(300);   // the accelerator animates the click
    EXPECT_EQ(clicks, 1);

    // Navy caption while enabled, greyed when disabled.
    auto navyPixels = [&] {
        // Draws the button into an image, so the check covers what is really painted and not only
        // the palette.
        const QImage img = b->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // The comparison adds 0 or 1. Navy (0, 0, 128) passes all three limits, while the
                // disabled grey (128, 128, 128) fails on red and green. The limits are loose
                // because smoothed letter edges blend with the background.
                n += px.blue() > 90 && px.red() < 60 && px.green() < 60;
            }
        return n;
    };
    EXPECT_GT(navyPixels(), 0);
    b->setEnabled(false);
    EXPECT_EQ(navyPixels(), 0);
    EXPECT_EQ(b->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(128, 128, 128));
}

// Objects are created in one order and registered in another. Component indexes follow the
// registration, so b2, created second but registered last, is found at 3.
TEST(UiForm, ComponentsInDeclarationOrderWithTheirClassNames)
{
    Form form;
    auto *b1 = new SpeedButton(&form);
    auto *b2 = new SpeedButton(&form);
    auto *menu = new PopupMenu(&form);
    MenuItem *item = menu->addItem(QStringLiteral("&Sair"), QStringLiteral("Esc"));
    form.registerComponent(b1, QStringLiteral("TSpeedButton"), QStringLiteral("B_Novo"));
    form.registerComponent(menu, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    form.registerComponent(item, QStringLiteral("TMenuItem"), QStringLiteral("Sair1"));
    // Same C++ type as b1 under another class name: what is reported is the registered name, not
    // the type.
    form.registerComponent(b2, QStringLiteral("TMySpeedButton"), QStringLiteral("B_Outro"));

    ASSERT_EQ(form.componentCount(), 4);
    EXPECT_EQ(form.component(0), b1);
    EXPECT_EQ(form.componentClassName(2), QStringLiteral("TMenuItem"));
    EXPECT_EQ(form.componentClassName(3), QStringLiteral("TMySpeedButton"));
    EXPECT_EQ(componentClassName(b2), QStringLiteral("TMySpeedButton"));
    // The lookup ignores case, so "sair1" finds "Sair1". An unknown name gives a null pointer.
    EXPECT_EQ(form.findComponent(QStringLiteral("sair1")), item);
    EXPECT_EQ(form.findComponent(QStringLiteral("Nada")), nullptr);

    // Deleting a registered object removes it from the list, and the later ones move down: the
    // menu goes from index 1 to 0. Indexes must not be kept across a delete.
    delete b1;
    ASSERT_EQ(form.componentCount(), 3);
    EXPECT_EQ(form.component(0), menu);
}

// Closes a modal window twice from the keyboard, first refused by onCloseQuery, then allowed. Two
// questions asked show that the refused close left the run going, and a close without a result of
// its own counts as mrCancel.
TEST(UiForm, ModalRunEndsWithTheResultAndAsksBeforeClosing)
{
    ShortCutForm f;
    f.fired.clear();
    f.menu->items()[6]->onClick = [&] { f.form.close(); };   // Esc
    bool allow = false;
    int asked = 0;
    f.form.onCloseQuery = [&](bool &can) {
        ++asked;
        can = allow;
    };
    // showModal() does not return until the run ends, so the keys are queued beforehand and sent
    // from inside its event loop.
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&f.form);
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_Escape);   // refused
        EXPECT_TRUE(f.form.isVisible());
        allow = true;
        QTest::keyClick(f.edit, Qt::Key_Escape);
    });
    EXPECT_EQ(f.form.showModal(), mrCancel);
    EXPECT_EQ(asked, 2);

    // The same form runs again and must give the new result, not the mrCancel left from the first
    // run.
    QTimer::singleShot(0, [&] { f.form.setModalResult(mrOk); });
    EXPECT_EQ(f.form.showModal(), mrOk);
}

TEST(UiForm, ModalRunDecidedWhileShowingEndsWithThatResult)
{
    ShortCutForm f;
    int closes = 0;
    f.form.onClose = [&] { ++closes; };
    // Sets the result from onShow, before the modal run has begun to wait, so there is no later
    // event to end it.
    f.form.onShow = [&] { f.form.setModalResult(mrOk); };
    // Were the run to wait for a loop that nobody ends, this ends every loop.
    bool hung = false;
    // Turns a hang into a failed check: after five seconds it sets the flag and ends the loops, so
    // the rest of the tests still run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        hung = true;
        QCoreApplication::exit(0);
    });
    watchdog.start(5000);
    EXPECT_EQ(f.form.showModal(), mrOk);
    watchdog.stop();
    EXPECT_FALSE(hung);
    EXPECT_FALSE(f.form.isVisible());
    // A run decided this early still closes the window the normal way, with onClose called once.
    EXPECT_EQ(closes, 1);

    // The next run, decided later, still works.
    f.form.onShow = nullptr;
    // The handler was cleared above, otherwise this run would again end with mrOk while showing.
    // The result differs from the first one so that a stale value would be noticed.
    QTimer::singleShot(0, [&] { f.form.setModalResult(mrCancel); });
    EXPECT_EQ(f.form.showModal(), mrCancel);
}

// Every key passes through the preview first. Returning true ends its journey there, and returning
// false lets it go on to the control, which is how "ab" still reaches the edit.
TEST(UiForm, KeyPreviewSeesKeysBeforeTheControl)
{
    ShortCutForm f;
    // Take Enter off the menu so it reaches the preview.
    for (MenuItem *it : f.menu->items())
        if (it->shortCutText() == QLatin1String("Enter"))
            it->setEnabled(false);
    f.form.keyPreview = true;
    QWidget *seen = nullptr;
    f.form.onKeyPreview = [&](QKeyEvent *e, QWidget *focused) {
        if (e->key() != Qt::Key_Return)
            return false;
        seen = focused;
        // Moves the focus to the next control, here from the edit to the memo, so Return acts like
        // Tab.
        f.form.selectNext();
        return true;
    };
    uitest::showActive(&f.form);
    f.edit->setFocus();
    QTest::keyClicks(f.edit, QStringLiteral("ab"));
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(seen, f.edit);
    EXPECT_EQ(f.edit->text(), QStringLiteral("ab"));
    EXPECT_TRUE(f.memo->hasFocus());
}

// Scopes may be nested: leaving the inner one keeps the hourglass, and only the end of the outer
// one removes it. The destructor does the work, so an exception passing through cannot leave the
// cursor behind.
TEST(UiForm, WaitCursorComesBackWhenTheScopeThrows)
{
    EXPECT_FALSE(WaitCursor::active());
    try {
        WaitCursor w;
        EXPECT_TRUE(WaitCursor::active());
        {
            WaitCursor inner;
        }
        EXPECT_TRUE(WaitCursor::active());
        throw std::runtime_error("falhou");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(WaitCursor::active());
    // Qt keeps override cursors on a stack, so a null here shows that each one set was also taken
    // off.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(UiForm, BatchModeMessageBoxReturnsTheDefaultAtOnce)
{
    // Batch mode is global and the shared set-up turns it on, so the old value is put back at the
    // end.
    const bool was = batchMode();
    setBatchMode(true);
    struct Case {
        int buttons;
        MsgResult def;
        MsgResult expected;
    };
    // Without a default the box answers with OK or Yes, depending on its buttons. A default that
    // is given wins, as in the last two cases.
    const Case cases[] = {{mbOK, MsgResult::None, MsgResult::OK},
                          {mbYesNo, MsgResult::None, MsgResult::Yes},
                          {mbYesNoCancel, MsgResult::Cancel, MsgResult::Cancel},
                          {mbYesNo, MsgResult::No, MsgResult::No}};
    for (const Case &c : cases)
        EXPECT_EQ(messageBox(QStringLiteral("Deseja continuar?"), MsgKind::Confirmation, c.buttons, QString(), c.def),
                  c.expected);
    QString v = QStringLiteral("padrão");
    // In batch mode the question counts as accepted and the text passed in is left as it was.
    EXPECT_TRUE(inputQuery(QStringLiteral("Título"), QStringLiteral("Valor:"), v));
    EXPECT_EQ(v, QStringLiteral("padrão"));
    setBatchMode(was);
}

TEST(UiForm, MessageBoxTitlesAndPortugueseButtons)
{
    std::vector<MessageBoxCall> calls;
    // The responder answers in place of a box on screen. Its answer is returned unchanged: No
    // comes back even though the first call offers only OK.
    setMessageBoxResponder([&](const MessageBoxCall &c) {
        calls.push_back(c);
        return MsgResult::No;
    });
    EXPECT_EQ(messageBox(QStringLiteral("x"), MsgKind::Information, mbOK, QString::fromUtf8(kTitleInformacao)),
              MsgResult::No);
    messageBox(QStringLiteral("y"), MsgKind::Warning, mbYesNo);
    // Removed before the checks, because the responder refers to a local vector and a failed
    // ASSERT leaves the test at once.
    setMessageBoxResponder(nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].title, QStringLiteral(".:: Informação ::."));
    EXPECT_EQ(calls[1].title, QStringLiteral("Aviso"));
    // No default was passed for this yes/no box, so the call reports Yes.
    EXPECT_EQ(calls[1].defaultButton, MsgResult::Yes);
    // Qt's own texts come in Brazilian Portuguese once the toolkit is initialised.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sim"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}

// Exceptions must not travel through Qt's event delivery, so the toolkit catches what an onClick
// throws. A runtime error goes to the exception handler, while kdata::Abort ends the action
// silently.
TEST(UiForm, AFailingHandlerReachesTheExceptionHandlerNotTheEventLoop)
{
    ShortCutForm f;
    QStringList seen;
    setExceptionHandler([&](QObject *, const std::exception &e) { seen << QString::fromUtf8(e.what()); });
    f.print->onClick = [] { throw std::runtime_error("ORA-00001: unique constraint"); };
    f.menu->items()[0]->onClick = [] { throw kdata::Abort(); };
    uitest::showActive(&f.form);
    f.edit->setFocus();
    QTest::mouseClick(f.print, Qt::LeftButton);
    // Fires the first menu item, which throws Abort. The list below still holds only the message
    // from the button.
    QTest::keyClick(f.edit, Qt::Key_Insert);
    setExceptionHandler(nullptr);
    EXPECT_EQ(seen, QStringList{QStringLiteral("ORA-00001: unique constraint")});
}

// The pattern is written with a comma for thousands and a point for decimals, and the result has
// them the other way round: ",0.00" turns 1234567.891 into 1.234.567,89. Text such as "Total:" is
// copied as it is, and # digits that are not needed disappear, so 0.5 gives 0,5.
TEST(UiForm, FormatFloatFollowsTheBrazilianSettings)
{
    struct Case {
        const char *fmt;
        double v;
        const char *out;
    };
    const Case cases[] = {{"Total:,0", 10, "Total:10"},
                          {"Total:,0", 1234, "Total:1.234"},
                          {",0.00", 1234567.891, "1.234.567,89"},
                          {"0.00", 2.5, "2,50"},
                          {"0", -3, "-3"},
                          {"#,##0.##", 0.5, "0,5"},
                          {"0", 0, "0"}};
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.fmt), c.v), QString::fromUtf8(c.out)) << c.fmt << " " << c.v;
}
