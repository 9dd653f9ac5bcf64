/*
 * Binds edit controls to one field of a data set's current row. Each control owns a FieldLink,
 * which listens to the data source and calls onDataChange to show the field's value. Before a
 * user's change is taken, the link's edit() must bring the data set into the Edit or Insert state.
 * Typed text only sets the link's modified flag and reaches the field through updateRecord() when
 * the focus leaves, whereas check boxes, radio buttons and list choices are written at once.
 * Loading a value must not look like a user's change, so it is compared first, done with signals
 * blocked, or kept off the signals that announce user input.
 */
#include "platform/ui/dbcontrols.h"

#include "platform/ui/querymodel.h"
#include "platform/ui/guard.h"
#include "platform/ui/toolkit.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace kui {

using kdata::DataSetState;

namespace {
// Keys that change a control's text.
bool modifiesText(const QKeyEvent *e)
{
    // The editing short cuts are tested before the modifiers below, because Ctrl+V would otherwise
    // be taken for a command that leaves the text alone.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)
        || e->matches(QKeySequence::Redo) || e->matches(QKeySequence::DeleteEndOfWord)
        || e->matches(QKeySequence::DeleteStartOfWord))
        return true;
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString t = e->text();
    return !t.isEmpty() && t[0].isPrint();
}

bool leavesForReal(const QFocusEvent *e)
{
    // Another window taking the focus (a message box, a pop-up) is no exit.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

// The exit step of a text control: the text reaches the field, then the exit handler
// runs. A refused value keeps the focus in the control.
template <class W> void exitControl(FieldLink &link, W *w, const std::function<void(W *)> &onExit)
{
    // While exitHeld is set, neither the write nor the exit handler runs.
    if (link.exitHeld)
        return;
    try {
        link.updateRecord();
    } catch (...) {
        // The focus is moved back from the event loop, once the present focus change is over; the
        // weak pointer covers a control destroyed in between. updateRecord() leaves modified set
        // when it throws, so the typed text stays and the next exit tries it again.
        QPointer<QWidget> p(w);
        QTimer::singleShot(0, w, [p] {
            if (p)
                p->setFocus(Qt::OtherFocusReason);
        });
        handleException(w, std::current_exception());
        return;
    }
    // Runs on every real exit, also when nothing was typed and updateRecord() had nothing to do.
    if (onExit)
        guard(w, [&] { onExit(w); });
}

QString caseOf(const QString &t, CharCase c)
{
    switch (c) {
    case CharCase::Upper: return t.toUpper();
    case CharCase::Lower: return t.toLower();
    default: return t;
    }
}
}   // namespace

bool isMemo(const QWidget *w) { return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w); }

FieldLink *fieldLinkOf(QWidget *w)
{
    // The link is a child object of its control, so the inner line edit of a spin box finds the
    // link one step up. Looking at direct children only keeps a container from returning the link
    // of some control inside it. The walk ends at the window, which is not searched itself.
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (auto *link = w->findChild<FieldLink *>(QString(), Qt::FindDirectChildrenOnly))
            return link;
    return nullptr;
}

// ---------------------------------------------------------------- FieldLink
FieldLink::FieldLink(QWidget *control) : QObject(control) {}

void FieldLink::setDataSource(kdata::DataSource *ds)
{
    if (ds_ == ds)
        return;
    // Without this the link would go on reloading the control on signals of the old source.
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds) {
        // These three lead to reset(), which reloads without writing. Text that must survive a
        // move to another row has to go through updateRecord() before the row changes.
        connect(ds, &kdata::DataSource::activeChanged, this, &FieldLink::reset);
        connect(ds, &kdata::DataSource::scrolled, this, &FieldLink::reset);
        connect(ds, &kdata::DataSource::rowsChanged, this, &FieldLink::reset);
        connect(ds, &kdata::DataSource::stateChanged, this, &FieldLink::onState);
        connect(ds, &kdata::DataSource::fieldChanged, this, &FieldLink::onField);
    }
    reset();
}

void FieldLink::setFieldName(const QString &name)
{
    fieldName_ = name;
    reset();
}

kdata::Query *FieldLink::dataSet() const { return ds_ ? ds_->dataSet() : nullptr; }

kdata::Field *FieldLink::field() const
{
    // Looked up by name on each call and not kept, so no field pointer outlives a closed or
    // changed query. Callers must expect null: no source, no data set, an inactive one, no name,
    // or a name not found.
    kdata::Query *q = dataSet();
    if (!q || !q->active() || fieldName_.isEmpty())
        return nullptr;
    return q->findField(fieldName_);
}

bool FieldLink::editing() const
{
    kdata::Query *q = dataSet();
    return q && (q->state() == DataSetState::Edit || q->state() == DataSetState::Insert);
}

bool FieldLink::canModify() const
{
    kdata::Query *q = dataSet();
    kdata::Field *f = field();
    // A null ds_ gives a null q, so the order of the tests keeps ds_->enabled from being read
    // through a null pointer.
    return q && f && ds_->enabled && !q->readOnly && !f->readOnly;
}

// Returns true only when the data set is in Edit or Insert on return. The right to modify is
// tested first, so a read-only field refuses even while the row is being edited.
bool FieldLink::edit()
{
    if (!canModify())
        return false;
    if (editing())
        return true;
    kdata::Query *q = dataSet();
    // The state is asked again afterwards, since a call that returns without an error need not
    // have changed it.
    return guard(this, [q] { q->edit(); }) && editing();
}

void FieldLink::updateRecord()
{
    if (!modified)
        return;
    // With no field or no writer there is nowhere to put the text, so the pending mark is dropped.
    if (!field() || !onUpdateData) {
        modified = false;
        return;
    }
    // While this is set, onField() ignores field changes, so storing the value does not reload the
    // control in the middle of its own write. It must be cleared on the failing path too, or later
    // field changes would go unseen.
    writing_ = true;
    try {
        onUpdateData();
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified = false;
}

// Drops whatever was typed and shows the field again.
void FieldLink::reset()
{
    modified = false;
    if (onDataChange)
        onDataChange();
}

void FieldLink::onState()
{
    kdata::Query *q = dataSet();
    // Back in Browse, or closed, the row is settled and leftover typing is void. On entering Edit
    // or Insert the control is refreshed only if nothing is pending, so the state change does not
    // wipe typed text.
    if (!q || q->state() == DataSetState::Browse || q->state() == DataSetState::Inactive)
        reset();
    else if (!modified && onDataChange)
        onDataChange();
}

// The signal names a field by its index, so changes to the row's other fields leave this control
// and its pending text alone.
void FieldLink::onField(int index)
{
    if (writing_)
        return;
    kdata::Field *f = field();
    if (f && f->index() == index)
        reset();
}

// ---------------------------------------------------------------- DBEdit
DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), link_(this)
{
    // Runs the exit handler alone, without the write and without a guard: what the handler throws
    // reaches the caller.
    link_.runExit = [this] {
        if (onExit)
            onExit(this);
    };
    link_.onDataChange = [this] {
        // Unchanged text stays as it is, with the caret and selection the user has.
        kdata::Field *f = link_.field();
        const QString t = f ? f->asString() : QString();
        if (t != text())
            setText(t);
    };
    link_.onUpdateData = [this] {
        if (kdata::Field *f = link_.field())
            f->setAsString(text());
    };
    // textEdited comes from user input and not from setText(), so neither loading a value nor the
    // corrections below enter this handler again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Covers changes that did not pass keyPressEvent(), such as dropped text. When editing is
        // refused, reset() puts the field's text back.
        if (!link_.editing() && !link_.edit()) {
            link_.reset();
            return;
        }
        if (digits_ > 0) {
            // Pasted text: its digits (and a leading sign) only, then the width.
            QString kept;
            for (qsizetype i = 0; i < t.size(); ++i)
                if ((t[i] >= u'0' && t[i] <= u'9') || (negative_ && i == 0 && t[i] == u'-'))
                    kept += t[i];
            // The sign does not count as a digit. With four digits and a sign allowed, "-1.234,5"
            // is filtered to "-12345", the width is 5 and "-1234" remains.
            const int width = digits_ + (kept.startsWith(u'-') ? 1 : 0);
            if (kept.size() > width)
                kept.truncate(width);
            if (kept != t) {
                const int pos = cursorPosition();
                setText(kept);
                setCursorPosition(std::min(pos, int(kept.size())));
                refuse();
            }
        }
        // Reads text() and not t, since the digit filter may have replaced it. setText() moves the
        // caret to the end, hence the saved position.
        const QString c = caseOf(text(), charCase_);
        if (c != text()) {
            const int pos = cursorPosition();
            setText(c);
            setCursorPosition(pos);
        }
        link_.modified = true;
        if (onChange)
            guard(this, [this] { onChange(this); });
    });
}

void DBEdit::setDigitsOnly(int digits, bool negative)
{
    // Zero or less turns the digit filter off. A length limit would cut pasted text before the
    // filter sees it: "1.234" cut to four characters would leave only 123.
    digits_ = std::max(digits, 0);
    negative_ = negative;
    // the width is enforced on the digits themselves (a pasted "1.234" keeps four)
    setMaxLength(32767);
    // A hint that is already there is kept.
    if (digits_ > 0 && toolTip().isEmpty())
        setToolTip(refusalText());
}

QString DBEdit::refusalText() const
{
    return negative_
        ? QCoreApplication::translate("kui::DBEdit", "Somente números, até %1 dígitos.").arg(digits_)
        : QCoreApplication::translate("kui::DBEdit", "Somente números sem sinal, até %1 dígitos.").arg(digits_);
}

void DBEdit::refuse() { QToolTip::showText(mapToGlobal(QPoint(0, height())), refusalText(), this); }

void DBEdit::setColor(const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    setPalette(p);
}

QColor DBEdit::color() const { return palette().color(QPalette::Base); }

void DBEdit::setFontColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, c);
    setPalette(p);
}

void DBEdit::keyPressEvent(QKeyEvent *e)
{
    // The handler sees the key before the control and swallows it by returning true. If it throws,
    // handled stays false and the key goes on as usual.
    if (onKeyDown) {
        bool handled = false;
        guard(this, [&] { handled = onKeyDown(e); });
        if (handled)
            return;
    }
    // Esc is consumed only while there is typing to drop; otherwise it goes on to the line edit's
    // own handling.
    if (e->key() == Qt::Key_Escape && link_.modified) {
        link_.reset();   // Esc drops what was typed, as the platform's edit does
        selectAll();
        return;
    }
    const bool typed =
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty() && e->text()[0].isPrint();
    // This filter stands before link_.edit(), so a refused key does not put the data set into the
    // Edit state.
    if (digits_ > 0 && !isReadOnly() && typed) {
        const QChar c = e->text().at(0);
        const bool digit = c >= u'0' && c <= u'9';
        // what stays of the text once a selection is replaced
        QString after = text();
        if (hasSelectedText())
            after.remove(selectionStart(), selectedText().size());
        // The place where the character will land. With four digits allowed and "1234" in the box,
        // a 5 is refused because count is 4; with "34" selected, "12" stays, count is 2 and the 5
        // is taken.
        const int at = hasSelectedText() ? selectionStart() : cursorPosition();
        // A minus is accepted only at the very start and only if no other minus stays there.
        const bool sign = negative_ && c == u'-' && at == 0 && !after.startsWith(u'-');
        const int count = int(after.size()) - (after.startsWith(u'-') ? 1 : 0);
        if (!(digit || sign) || (digit && count >= digits_)) {
            refuse();
            return;
        }
    }
    // The row must be editable before the text changes, otherwise the key is dropped. Keys that
    // don't change text, such as arrows, skip this test.
    if (!isReadOnly() && modifiesText(e) && !link_.edit())
        return;
    QLineEdit::keyPressEvent(e);
}

void DBEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (leavesForReal(e))
        exitControl<DBEdit>(link_, this, onExit);
}

// ---------------------------------------------------------------- DBMemo
DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), link_(this)
{
    link_.runExit = [this] {
        if (onExit)
            onExit(this);
    };
    // Tab moves to the next control instead of entering a tab character.
    setTabChangesFocus(true);
    link_.onDataChange = [this] {
        kdata::Field *f = link_.field();
        const QString t = f ? f->asString() : QString();
        // setPlainText() resets the caret and the undo history, so equal text is left alone.
        if (t != toPlainText())
            setPlainText(t);
    };
    link_.onUpdateData = [this] {
        if (kdata::Field *f = link_.field())
            f->setAsString(toPlainText());
    };
}

void DBMemo::keyPressEvent(QKeyEvent *e)
{
    // Return has no printable text and so is not covered by modifiesText(), but in a memo it adds
    // a line.
    const bool changes = !isReadOnly() && (modifiesText(e) || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
    if (changes && !link_.edit())
        return;
    const QString before = toPlainText();
    QPlainTextEdit::keyPressEvent(e);
    // A key that makes the text too long is undone as a whole by restoring the text from before
    // it, with the caret at the end.
    if (maxLength_ > 0 && toPlainText().size() > maxLength_) {
        setPlainText(before);
        moveCursor(QTextCursor::End);
    }
    // Comparing the texts keeps caret movements and undone keys from marking the memo as modified.
    if (toPlainText() != before)
        link_.modified = true;
}

// Pasted and dropped content arrives here, so a drop, which brings no key event, also has to ask
// for the Edit state.
void DBMemo::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !link_.edit())
        return;
    QPlainTextEdit::insertFromMimeData(source);
    link_.modified = true;
}

void DBMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    if (leavesForReal(e))
        exitControl<DBMemo>(link_, this, onExit);
}

// ---------------------------------------------------------------- DBCheckBox
DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent), link_(this)
{
    link_.onDataChange = [this] {
        kdata::Field *f = link_.field();
        QSignalBlocker b(this);
        // Any value other than valueChecked shows as unchecked, and so does a missing field.
        setChecked(f && f->asString() == valueChecked);
    };
}

DBCheckBox::DBCheckBox(const QString &caption, QWidget *parent) : DBCheckBox(parent) { setText(caption); }

// Qt calls this on a click to advance the box. The base version is not called: the new value goes
// to the field and reset() then shows what the field holds, so a refused value leaves the box as
// it was. onClick runs only after a successful write.
void DBCheckBox::nextCheckState()
{
    if (readOnly_ || !link_.edit())
        return;
    const bool on = !isChecked();
    const bool ok = guard(this, [&] {
        if (kdata::Field *f = link_.field())
            f->setAsString(on ? valueChecked : valueUnchecked);
    });
    link_.reset();
    if (ok && onClick)
        guard(this, [this] { onClick(this); });
}

// ---------------------------------------------------------------- DBRadioGroup
DBRadioGroup::DBRadioGroup(QWidget *parent) : QGroupBox(parent), link_(this), group_(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    link_.onDataChange = [this] { show_(); };
    // idClicked follows a user's click and not setChecked(), so show_() does not lead back into
    // choose().
    connect(group_, &QButtonGroup::idClicked, this, &DBRadioGroup::choose);
}

void DBRadioGroup::setItems(const QStringList &captions, const QStringList &values)
{
    // buttons() returns a copy of the list, so buttons may be removed and deleted during the loop.
    for (QAbstractButton *b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    captions_ = captions;
    values_ = values.isEmpty() ? captions : values;
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], this);
        // The id is the position in captions_ and values_; choose() and show_() rely on that.
        // Without separate values the caption itself is stored.
        group_->addButton(b, i);
        layout()->addWidget(b);
    }
    show_();
}

QRadioButton *DBRadioGroup::button(int i) const { return qobject_cast<QRadioButton *>(group_->button(i)); }

int DBRadioGroup::itemIndex() const { return group_->checkedId(); }

void DBRadioGroup::choose(int i)
{
    // The click has already moved the mark, so a refusal must call show_() to put it back on the
    // field's value. The upper bound covers a list with fewer values than captions.
    if (readOnly_ || i < 0 || i >= values_.size() || !link_.edit()) {
        show_();
        return;
    }
    guard(this, [&] {
        if (kdata::Field *f = link_.field())
            f->setAsString(values_[i]);
    });
    show_();
    if (onChange)
        guard(this, [this] { onChange(this); });
}

void DBRadioGroup::show_()
{
    kdata::Field *f = link_.field();
    const int idx = f ? int(values_.indexOf(f->asString())) : -1;
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the marks are set. That is how a value outside the list, with idx -1, leaves every
    // button clear.
    group_->setExclusive(false);
    for (QAbstractButton *b : group_->buttons())
        b->setChecked(group_->id(b) == idx);
    group_->setExclusive(true);
}

// ---------------------------------------------------------------- DBSpinEdit
DBSpinEdit::DBSpinEdit(QWidget *parent) : QAbstractSpinBox(parent), link_(this)
{
    link_.runExit = [this] {
        if (onExit)
            onExit(this);
    };
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    link_.onDataChange = [this] {
        kdata::Field *f = link_.field();
        const QString t = f ? f->asString() : QString();
        if (t != lineEdit()->text())
            lineEdit()->setText(t);
        update();
    };
    link_.onUpdateData = [this] {
        if (kdata::Field *f = link_.field())
            f->setAsString(text().trimmed());
    };
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!link_.editing() && !link_.edit()) {
            link_.reset();
            return;
        }
        link_.modified = true;
    });
}

QValidator::State DBSpinEdit::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Both bounds at zero mean no bounds. An empty text or a lone minus is unfinished input and
    // must pass, or the user could not clear the box or begin a negative number.
    const bool bounded = minValue != 0 || maxValue != 0;
    if (!ok && !(t == QLatin1String("-") && (!bounded || minValue < 0)))
        return QValidator::Invalid;
    // With bounds, what cannot become a value inside them is not taken at all.
    if (bounded) {
        if (t.startsWith(u'-') && minValue >= 0)
            return QValidator::Invalid;
        // With bounds 10 to 50, 60 is invalid, but 1 passes because typing 15 goes through it. A
        // negative number only moves further from zero as digits are added, so with a minimum of
        // -20, -21 is refused at once.
        if (ok && (v > maxValue || (v < 0 && v < minValue)))
            return QValidator::Invalid;
    }
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

QAbstractSpinBox::StepEnabled DBSpinEdit::stepEnabled() const
{
    // Both arrows stay enabled at the limits; stepBy() does the clamping.
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void DBSpinEdit::stepBy(int steps)
{
    if (isReadOnly() || !link_.edit())
        return;
    // With a maximum of 50, ten steps up from 48 give 58, which is clamped to 50.
    qlonglong v = value() + steps;
    if (minValue != 0 || maxValue != 0)
        v = std::clamp(v, minValue, maxValue);
    lineEdit()->setText(QString::number(v));
    // setText() does not emit textEdited, so the pending mark is set by hand; the value reaches
    // the field when the focus leaves.
    link_.modified = true;
}

void DBSpinEdit::keyPressEvent(QKeyEvent *e)
{
    if (!isReadOnly() && modifiesText(e) && !link_.edit())
        return;
    QAbstractSpinBox::keyPressEvent(e);
}

void DBSpinEdit::focusOutEvent(QFocusEvent *e)
{
    QAbstractSpinBox::focusOutEvent(e);
    if (leavesForReal(e))
        exitControl<DBSpinEdit>(link_, this, onExit);
}

// ---------------------------------------------------------------- DBLookupComboBox
DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent), link_(this)
{
    setEditable(false);
    link_.onDataChange = [this] { show_(); };
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::choose);
}

// The list source supplies the choices and is separate from the link's source, which holds the
// edited row.
void DBLookupComboBox::setListSource(kdata::DataSource *ds)
{
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = ds;
    if (ds) {
        connect(ds, &kdata::DataSource::activeChanged, this, &DBLookupComboBox::refreshList);
        connect(ds, &kdata::DataSource::rowsChanged, this, &DBLookupComboBox::refreshList);
    }
    refreshList();
}

void DBLookupComboBox::refreshList()
{
    QSignalBlocker b(this);
    clear();
    kdata::Query *q = list_ ? list_->dataSet() : nullptr;
    // Filling the list moves the query's cursor, so it is done only in Browse. In any other state,
    // or without a key field, the list stays empty.
    if (q && q->active() && q->state() == DataSetState::Browse && !keyField.isEmpty()) {
        guard(this, [&] {
            SilentCursor sc(q);
            // Both references are fetched once and read the current row as the loop advances. A
            // wrong field name fails here, inside the guard. The item shows listField, or the key
            // when that is empty, and carries the key as its data.
            kdata::Field &key = q->fieldByName(keyField);
            kdata::Field &shown = q->fieldByName(listField.isEmpty() ? keyField : listField);
            for (q->first(); !q->eof(); q->next())
                addItem(shown.asString(), key.value());
        });
    }
    // The refill lost the selection, so the entry for the field's value is looked up again.
    show_();
}

QVariant DBLookupComboBox::keyValue() const { return currentIndex() >= 0 ? itemData(currentIndex()) : QVariant(); }

void DBLookupComboBox::show_()
{
    QSignalBlocker b(this);
    kdata::Field *f = link_.field();
    int idx = -1;
    if (f && !f->isNull()) {
        // Keys are compared as text, since the list's value and the bound field may differ in
        // type. A null field or a key missing from the list selects nothing.
        const QString key = f->asString();
        for (int i = 0; i < count(); ++i)
            if (QueryModel::valueText(itemData(i)) == key) {
                idx = i;
                break;
            }
    }
    setCurrentIndex(idx);
}

void DBLookupComboBox::choose(int i)
{
    // The combo box already shows the new entry when this runs, so a refusal has to restore the
    // old one.
    if (readOnly_ || i < 0 || !link_.edit()) {
        show_();
        return;
    }
    // Works from i and not from currentIndex(), because a state change caused by edit() can run
    // show_() and select the old entry again.
    guard(this, [&] {
        if (kdata::Field *f = link_.field())
            f->setAsString(QueryModel::valueText(itemData(i)));
    });
    show_();
}

void DBLookupComboBox::showPopup()
{
    if (!readOnly_)
        QComboBox::showPopup();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *e)
{
    // A read-only box still lets Tab and Backtab through, so the focus can leave it by keyboard.
    if (readOnly_ && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        return;
    QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------- DBComboBox
DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent), link_(this)
{
    setEditable(false);
    link_.onDataChange = [this] { show_(); };
    // Serves typed text only; choose() writes a picked entry itself.
    link_.onUpdateData = [this] {
        if (kdata::Field *f = link_.field())
            f->setAsString(currentText());
    };
    connect(this, &QComboBox::activated, this, &DBComboBox::choose);
}

void DBComboBox::setItems(const QStringList &items)
{
    QSignalBlocker b(this);
    clear();
    addItems(items);
    show_();
}

void DBComboBox::setFreeText(bool on)
{
    setEditable(on);
    if (on) {
        // The line edit exists only while the box is editable, so this connection must come after
        // setEditable(true).
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (!link_.editing() && !link_.edit()) {
                link_.reset();
                return;
            }
            link_.modified = true;
        });
    }
    show_();
}

void DBComboBox::show_()
{
    QSignalBlocker b(this);
    kdata::Field *f = link_.field();
    const QString t = f ? f->asString() : QString();
    // An editable box shows any text. A fixed list selects nothing when the field's text is not
    // among its items.
    if (isEditable())
        setEditText(t);
    else
        setCurrentIndex(findText(t));
}

void DBComboBox::choose(int i)
{
    if (readOnly_ || i < 0 || !link_.edit()) {
        show_();
        return;
    }
    guard(this, [&] {
        if (kdata::Field *f = link_.field())
            f->setAsString(itemText(i));
    });
    // The choice is already in the field, so reset() drops older typing and shows what was stored.
    link_.reset();
}

void DBComboBox::showPopup()
{
    if (!readOnly_)
        QComboBox::showPopup();
}

void DBComboBox::keyPressEvent(QKeyEvent *e)
{
    if (readOnly_ && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        return;
    if (isEditable() && modifiesText(e) && !link_.edit())
        return;
    QComboBox::keyPressEvent(e);
}

void DBComboBox::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // Only an editable box can hold unwritten text. The empty handler makes exitControl() do the
    // write alone.
    if (isEditable() && leavesForReal(e)) {
        const std::function<void(DBComboBox *)> none;
        exitControl<DBComboBox>(link_, this, none);
    }
}

// ---------------------------------------------------------------- DBText
DBText::DBText(QWidget *parent) : QLabel(parent), link_(this)
{
    // Display only: there is no writer and nothing sets modified, so the link never changes the
    // field.
    link_.onDataChange = [this] {
        kdata::Field *f = link_.field();
        setText(f ? f->asString() : QString());
    };
}

}   // namespace kui
