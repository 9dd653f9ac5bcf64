// Data-aware controls over a real query of the embedded database.

#include "fixture.h"

#include "platform/ui/dbcontrols.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kui;
using kdata::DataSetState;

namespace {

// Puts data-aware controls on a form over a live query of two contrasting rows: row 1 has FLAG 1,
// QTD 4 and a note, row 2 has FLAG 0, a null QTD and no note. A test adds its controls with add(),
// names their fields, shows the form and sends it keys or clicks. It then compares what the
// control shows with the field value and the state of the query. Text controls hand their text
// over when they lose the focus, which leave() brings about.
class UiDbControls : public uitest::Db {
protected:
    void SetUp() override
    {
        // Has to come first: it opens the database and creates the table that addRow fills.
        Db::SetUp();
        addRow(1, QStringLiteral("A"), QStringLiteral("Banco Um"), 1, 4, QStringLiteral("obs um"));
        addRow(2, QStringLiteral("B"), QStringLiteral("Banco Dois"), 0, QVariant(), QString());
        q = itemQuery();
        q->cachedUpdates = true;
        // The source is wired before the query opens, but the controls come later, in the tests.
        // They are bound to a query that is already open and still have to show its current row.
        ds.setDataSet(q.get());
        q->open();
        lay = new QVBoxLayout(&form);
        other = new QLineEdit(&form);
        lay->addWidget(other);
    }
    // T needs a constructor taking a parent widget and a setDataSource(). The form owns the new
    // control, so tests never delete it. No field is chosen here: the caller still has to call
    // setDataField.
    template <class T> T *add()
    {
        auto *w = new T(&form);
        w->setDataSource(&ds);
        lay->addWidget(w);
        return w;
    }
    // Moves the focus to the unbound edit, so the control under test gets a real focus-out.
    // processEvents then runs whatever the control queued while losing the focus. The form must
    // already be shown and active, otherwise no focus moves.
    void leave()
    {
        other->setFocus();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the form and its controls go first, then the
    // source, then the query they read from. Keep the query first.
    std::unique_ptr<kdata::Query> q;
    kdata::DataSource ds;
    Form form;
    QVBoxLayout *lay = nullptr;
    QLineEdit *other = nullptr;
};

}   // namespace

// Follows one edit through its stages: a caret key leaves the query in Browse, the first typed
// character puts it in Edit with the field unchanged, and losing the focus writes the text.
// cancel() then brings the old text back into the control.
TEST_F(UiDbControls, TypingEditsTheRowAndLeavingHandsTheTextToTheField)
{
    auto *e = add<DBEdit>();
    e->setDataField(QStringLiteral("NOME"));
    QString atExit;
    // Records the field rather than the text of the control, which is what tells whether the
    // handler runs before or after the field is written.
    e->onExit = [&](DBEdit *) { atExit = q->fieldByName(QStringLiteral("NOME")).asString(); };
    uitest::showActive(&form);
    EXPECT_EQ(e->text(), QStringLiteral("Banco Um"));
    EXPECT_EQ(q->state(), DataSetState::Browse);

    e->setFocus();
    QTest::keyClick(e, Qt::Key_End);
    EXPECT_EQ(q->state(), DataSetState::Browse) << "moving the caret edits nothing";
    QTest::keyClicks(e, QStringLiteral(" X"));
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Banco Um"));

    leave();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Banco Um X"));
    EXPECT_EQ(atExit, QStringLiteral("Banco Um X")) << "the exit handler runs after the field has the text";
    q->cancel();
    EXPECT_EQ(e->text(), QStringLiteral("Banco Um"));
}

// A click that does not take the focus, such as one on a speed button, gives the edit no exit to
// react to. Code run that way needs updateRecord() to get the pending text into the field.
TEST_F(UiDbControls, UpdateRecordCompletesTheFieldWithoutLeavingIt)
{
    auto *e = add<DBEdit>();
    e->setDataField(QStringLiteral("NOME"));
    uitest::showActive(&form);
    e->setFocus();
    // With everything selected, the typed text replaces "Banco Um" instead of being inserted into
    // it.
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("Novo"));
    e->updateRecord();
    EXPECT_TRUE(e->hasFocus());
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Novo"));
}

TEST_F(UiDbControls, CharCaseAndMaxLength)
{
    auto *up = add<DBEdit>();
    up->setDataField(QStringLiteral("NOME"));
    up->setCharCase(CharCase::Upper);
    // Fifteen letters are typed below, so the last three, m to o, are dropped and the field gets
    // the first twelve in upper case.
    up->setMaxLength(12);
    auto *low = add<DBEdit>();
    low->setDataField(QStringLiteral("TIPO"));
    low->setCharCase(CharCase::Lower);
    uitest::showActive(&form);
    up->setFocus();
    up->selectAll();
    QTest::keyClicks(up, QStringLiteral("abcdefghijklmno"));
    // Moving to the second edit is what completes NOME. The later leave() does the same for TIPO
    // only.
    low->setFocus();
    low->selectAll();
    QTest::keyClicks(low, QStringLiteral("CNAB"));
    leave();
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(q->fieldByName(QStringLiteral("TIPO")).asString(), QStringLiteral("cnab"));
}

TEST_F(UiDbControls, AReadOnlyDataSetTakesNoTyping)
{
    // Set on a query that is already open, so the control has to respect the flag without a
    // reopen.
    q->readOnly = true;
    auto *e = add<DBEdit>();
    e->setDataField(QStringLiteral("NOME"));
    uitest::showActive(&form);
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("zz"));
    EXPECT_EQ(e->text(), QStringLiteral("Banco Um"));
    EXPECT_EQ(q->state(), DataSetState::Browse);
}

// QTD is numeric, so "abc" is refused when the control loses the focus. The error goes to the
// exception handler and the focus returns to the edit, leaving the user on the wrong value.
TEST_F(UiDbControls, ARefusedValueKeepsTheFocusAndReachesTheHandler)
{
    auto *e = add<DBEdit>();
    e->setDataField(QStringLiteral("QTD"));
    QStringList errors;
    setExceptionHandler([&](QObject *, const std::exception &ex) { errors << QString::fromUtf8(ex.what()); });
    uitest::showActive(&form);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("abc"));
    leave();
    // Leaves time for the focus to return through the event loop before it is checked.
    QTest::qWait(20);
    // The handler refers to the local list, so it is removed before the test ends.
    setExceptionHandler(nullptr);
    // Exactly one error: the focus coming back must not report the same value again.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(e->hasFocus());
}

// None of these checks calls leave(): a click or an arrow key has to reach the field by itself,
// unlike typed text.
TEST_F(UiDbControls, ChoicesStoreTheirValuesAtOnce)
{
    auto *chk = add<DBCheckBox>();
    chk->setDataField(QStringLiteral("FLAG"));
    auto *radio = add<DBRadioGroup>();
    radio->setDataField(QStringLiteral("TIPO"));
    // Captions and stored values are matched by position: choosing the second caption, index 1,
    // stores "1". The row holds "A", which is in neither list.
    radio->setItems({QStringLiteral("Código Barra"), QStringLiteral("Linha Digitável")},
                    {QStringLiteral("0"), QStringLiteral("1")});
    auto *combo = add<DBComboBox>();
    combo->setDataField(QStringLiteral("NOME"));
    combo->setItems({QStringLiteral("CNAB 240"), QStringLiteral("CNAB 400")});
    uitest::showActive(&form);
    EXPECT_TRUE(chk->isChecked());
    EXPECT_EQ(radio->itemIndex(), -1) << "a value outside the list checks nothing";
    EXPECT_EQ(combo->currentIndex(), -1);

    // The layout may stretch the box over the width of the form, and a check box reacts only over
    // its mark and caption. The click therefore lands near the left edge, not in the middle.
    QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2));
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(q->fieldByName(QStringLiteral("FLAG")).asString(), QStringLiteral("0"));
    QTest::mouseClick(radio->button(1), Qt::LeftButton, {}, QPoint(6, radio->button(1)->height() / 2));
    EXPECT_EQ(q->fieldByName(QStringLiteral("TIPO")).asString(), QStringLiteral("1"));
    EXPECT_EQ(radio->itemIndex(), 1);
    combo->setFocus();
    // From no selection, Down goes to the first entry, which is why "CNAB 240" is stored.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("CNAB 240"));

    q->post();
    q->next();
    // Row 2 has FLAG 0 and a name outside the list, so both controls must drop what they showed
    // for row 1.
    EXPECT_FALSE(chk->isChecked());
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(UiDbControls, LookupShowsOneColumnAndStoresAnother)
{
    kdata::Query list;
    // Unquoted aliases become upper case in Oracle SQL, hence CODIGO and DESCRICAO below. The keys
    // are deliberately not in ascending order, so the item checks show that the list keeps the
    // order of the query.
    list.setSql(
        QStringLiteral("SELECT 4 codigo, '4 - AAAA' descricao FROM dual UNION ALL SELECT 2, '2 - AA' FROM dual"));
    kdata::DataSource listDs;
    listDs.setDataSet(&list);
    auto *lk = add<DBLookupComboBox>();
    lk->keyField = QStringLiteral("CODIGO");
    lk->listField = QStringLiteral("DESCRICAO");
    lk->setListSource(&listDs);
    lk->setDataField(QStringLiteral("QTD"));
    // Opened only after the combo is bound, so the combo has to fill itself when its list opens.
    list.open();
    uitest::showActive(&form);
    ASSERT_EQ(lk->count(), 2);
    EXPECT_EQ(lk->itemText(0), QStringLiteral("4 - AAAA"));
    EXPECT_EQ(lk->itemText(1), QStringLiteral("2 - AA"));
    EXPECT_EQ(lk->currentText(), QStringLiteral("4 - AAAA"));
    lk->setFocus();
    // QTD 4 selects the first entry. Down moves to the second, whose key 2 is stored while its
    // description is shown.
    QTest::keyClick(lk, Qt::Key_Down);
    EXPECT_EQ(q->fieldByName(QStringLiteral("QTD")).asInteger(), 2);
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(list.recNo(), 1) << "reading the list leaves its cursor alone";
}

// Covers both ways to change the number: Up takes 4 to 5, and typing fills a null field. The null
// must show as empty text, not as 0, or the typed 12 would join an existing digit.
TEST_F(UiDbControls, SpinEditStepsAndTypedValueReachTheRow)
{
    auto *spin = add<DBSpinEdit>();
    spin->setDataField(QStringLiteral("QTD"));
    uitest::showActive(&form);
    EXPECT_EQ(spin->text(), QStringLiteral("4"));
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    leave();
    EXPECT_EQ(q->fieldByName(QStringLiteral("QTD")).asInteger(), 5);
    q->post();
    q->next();
    EXPECT_EQ(spin->text(), QString()) << "an empty field shows empty";
    spin->setFocus();
    QTest::keyClicks(spin, QStringLiteral("12"));
    leave();
    EXPECT_EQ(q->fieldByName(QStringLiteral("QTD")).asInteger(), 12);
}

TEST_F(UiDbControls, MemoTakesNewLinesAndScrollingShowsTheOtherRow)
{
    auto *memo = add<DBMemo>();
    memo->setDataField(QStringLiteral("OBS"));
    auto *text = add<DBText>();
    text->setDataField(QStringLiteral("NOME"));
    uitest::showActive(&form);
    EXPECT_TRUE(isMemo(memo));
    EXPECT_EQ(text->text(), QStringLiteral("Banco Um"));
    memo->setFocus();
    // The caret goes to the end so that the new line follows "obs um". Return has to insert a line
    // break here, and the field keeps it as a single \n.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("linha 2"));
    leave();
    EXPECT_EQ(q->fieldByName(QStringLiteral("OBS")).asString(), QStringLiteral("obs um\nlinha 2"));
    q->post();
    q->next();
    EXPECT_EQ(memo->toPlainText(), QString());
    // The label never has the focus, so it can only follow the row through its data source.
    EXPECT_EQ(text->text(), QStringLiteral("Banco Dois"));
}
