#pragma once
// Data-aware controls: each shows one field of the current row of a data source.
// Typing into a control puts its data set into edit state; leaving the control
// (or updateRecord()) hands the text to the field. Choices (check box, radio
// group, drop-downs) reach the field at once. A change of row, a cancel or a
// field set by code shows the field's value again.

#include "platform/data/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractSpinBox>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QRadioButton;

namespace kui {

// The link of a control to a field of a data source.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QWidget *control);
    void setDataSource(kdata::DataSource *ds);
    kdata::DataSource *dataSource() const { return ds_; }
    void setFieldName(const QString &name);
    QString fieldName() const { return fieldName_; }

    kdata::Query *dataSet() const;
    kdata::Field *field() const;   // nullptr when inactive or not found
    bool editing() const;   // data set in edit or insert state
    bool canModify() const;
    // Puts the data set into edit state when it browses; false when it cannot.
    bool edit();

    bool modified = false;   // the control holds text not yet in the field
    std::function<void()> onDataChange;   // show the field's value
    std::function<void()> onUpdateData;   // write the control's value (may throw)
    void updateRecord();   // writes when modified; throws on a refused value
    void reset();   // drop typed text, show the field

    QWidget *control() const { return qobject_cast<QWidget *>(parent()); }
    // The control's exit handler, whatever its type (none for controls without one).
    std::function<void()> runExit;
    // While set, leaving the control neither writes nor runs its exit handler:
    // whoever set it completes the field itself (the detail editor before a save).
    bool exitHeld = false;

private:
    void onState();
    void onField(int index);
    QPointer<kdata::DataSource> ds_;
    QString fieldName_;
    bool writing_ = false;
};

enum class CharCase { Normal, Upper, Lower };

// The edit of one field.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    kdata::DataSource *dataSource() const { return link_.dataSource(); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    kdata::Field *field() const { return link_.field(); }
    FieldLink &link() { return link_; }

    void setCharCase(CharCase c) { charCase_ = c; }
    CharCase charCase() const { return charCase_; }
    void setColor(const QColor &background);
    QColor color() const;
    void setFontColor(const QColor &c);

    // Hands the typed text to the field now (the "complete the field" step).
    void updateRecord() { link_.updateRecord(); }

    // A whole number of at most `digits` digits (a minus sign first only when
    // `negative`): other keys and pasted characters are dropped, and the edit
    // says why in a tip. 0 lifts the rule.
    void setDigitsOnly(int digits, bool negative = false);
    int digitsOnly() const { return digits_; }
    // The tip shown when a key or pasted text was dropped.
    QString refusalText() const;

    // Runs after the text has reached the field when the focus leaves the edit.
    std::function<void(DBEdit *)> onExit;
    std::function<void(DBEdit *)> onChange;
    std::function<bool(QKeyEvent *)> onKeyDown;   // true = handled

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void refuse();
    FieldLink link_;
    CharCase charCase_ = CharCase::Normal;
    int digits_ = 0;
    bool negative_ = false;
};

// A multi-line edit of one field; Enter starts a new line.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    void setMaxLength(int n) { maxLength_ = n; }
    void updateRecord() { link_.updateRecord(); }
    std::function<void(DBMemo *)> onExit;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    FieldLink link_;
    int maxLength_ = 0;
};

// A check box storing one text when ticked and another when not.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    DBCheckBox(const QString &caption, QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    QString valueChecked = QStringLiteral("1");
    QString valueUnchecked = QStringLiteral("0");
    void setReadOnly(bool on) { readOnly_ = on; }
    std::function<void(DBCheckBox *)> onClick;

protected:
    void nextCheckState() override;

private:
    FieldLink link_;
    bool readOnly_ = false;
};

// A group of radio buttons; each item stores its value (its caption when no values).
class DBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DBRadioGroup(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    void setItems(const QStringList &captions, const QStringList &values = QStringList());
    QStringList items() const { return captions_; }
    QStringList values() const { return values_; }
    int itemIndex() const;
    QRadioButton *button(int i) const;
    void setReadOnly(bool on) { readOnly_ = on; }
    std::function<void(DBRadioGroup *)> onChange;

private:
    void choose(int i);
    void show_();
    FieldLink link_;
    QStringList captions_, values_;
    QButtonGroup *group_;
    bool readOnly_ = false;
};

// A whole-number edit with up and down steps; an empty field shows empty.
class DBSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit DBSpinEdit(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    // Bounds; both 0 = none.
    qlonglong minValue = 0, maxValue = 0;
    qlonglong value() const { return text().trimmed().toLongLong(); }
    void updateRecord() { link_.updateRecord(); }
    std::function<void(DBSpinEdit *)> onExit;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    FieldLink link_;
};

// A drop-down whose list comes from a query: shows listField, stores keyField.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    void setListSource(kdata::DataSource *ds);
    kdata::DataSource *listSource() const { return list_; }
    QString keyField, listField;
    void refreshList();   // re-reads the list query
    QVariant keyValue() const;   // key of the shown item; null when none
    void setReadOnly(bool on) { readOnly_ = on; }

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void choose(int i);
    void show_();
    FieldLink link_;
    QPointer<kdata::DataSource> list_;
    bool readOnly_ = false;
};

// A drop-down with a fixed list; the text is the value. Without free text
// (`setFreeText(false)`, the default) only the listed values can be chosen.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    QString dataField() const { return link_.fieldName(); }
    FieldLink &link() { return link_; }
    void setItems(const QStringList &items);
    void setFreeText(bool on);
    void setReadOnly(bool on) { readOnly_ = on; }
    void updateRecord() { link_.updateRecord(); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void showPopup() override;

private:
    void choose(int i);
    void show_();
    FieldLink link_;
    bool readOnly_ = false;
};

// Shows a field's text, read-only.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataSource(kdata::DataSource *ds) { link_.setDataSource(ds); }
    void setDataField(const QString &f) { link_.setFieldName(f); }
    FieldLink &link() { return link_; }

private:
    FieldLink link_;
};

// True for multi-line text controls (memos), whose Enter starts a new line.
bool isMemo(const QWidget *w);

// The link of the data-aware control that `w` is (or is part of, as the edit
// inside a spin edit or a combo box); nullptr for other widgets.
FieldLink *fieldLinkOf(QWidget *w);

}   // namespace kui
