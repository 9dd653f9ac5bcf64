/*
 * Puts a question or a message to the user and returns the answer from the first source that
 * applies. An installed responder comes first; then batch mode or a missing QApplication, where
 * the text goes to standard error and the default is taken; last a real Qt dialog. The batch flag
 * and the responders are process-wide and are read at each call. messageBox settles buttons, title
 * and default before it picks the source, so the three work with the same values.
 */
#include "platform/ui/msgbox.h"

#include "platform/ui/toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace kui {

namespace {
bool g_batch = false;
MessageBoxResponder g_msgResponder;
InputBoxResponder g_inputResponder;

QString kindTitle(MsgKind k)
{
    switch (k) {
    case MsgKind::Warning: return QStringLiteral("Aviso");
    case MsgKind::Error: return QStringLiteral("Erro");
    case MsgKind::Information: return QStringLiteral("Informação");
    // the house style of the bank registry's own questions
    case MsgKind::Confirmation: return QString::fromUtf8(kTitleConfirmacao);
    }
    return QString();
}

// The order is fixed and does not follow the button values' meaning for the caller: mbYesNo (6)
// gives Yes, and mbNo with mbCancel (12) gives No.
MsgResult firstButton(int buttons)
{
    if (buttons & mbOK)
        return MsgResult::OK;
    if (buttons & mbYes)
        return MsgResult::Yes;
    if (buttons & mbNo)
        return MsgResult::No;
    if (buttons & mbCancel)
        return MsgResult::Cancel;
    return MsgResult::OK;
}

void toStderr(const QString &title, const QString &text)
{
    const QByteArray out = (title + QStringLiteral(": ") + text + u'\n').toLocal8Bit();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}
}   // namespace

void setBatchMode(bool on) { g_batch = on; }
bool batchMode() { return g_batch; }
void setMessageBoxResponder(MessageBoxResponder r) { g_msgResponder = std::move(r); }
void setInputBoxResponder(InputBoxResponder r) { g_inputResponder = std::move(r); }

MsgResult messageBox(const QString &text, MsgKind kind, int buttons, const QString &title, MsgResult defaultButton,
                     QWidget *parent)
{
    // A mask without a known button, such as 0 or 16, would leave a box nobody can answer, so it
    // becomes a plain OK box.
    if ((buttons & (mbOK | mbYes | mbNo | mbCancel)) == 0)
        buttons = mbOK;
    // Titles and buttons in the language of the windows (the translators loaded
    // for it); a title nobody translated stays as given.
    const QString given = title.isEmpty() ? kindTitle(kind) : title;
    // The given title is itself the lookup key. This runs before the responder is asked, so the
    // responder sees the translated title.
    const QString shownTitle = QCoreApplication::translate("kui::MessageBox", given.toUtf8().constData());
    if (defaultButton == MsgResult::None)
        defaultButton = firstButton(buttons);
    // The responder's answer is returned as it is, without a check against the buttons offered.
    if (g_msgResponder)
        return g_msgResponder(MessageBoxCall{text, shownTitle, kind, buttons, defaultButton});
    // The cast also fails for a plain QCoreApplication, under which no widget may be created.
    if (g_batch || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        toStderr(shownTitle, text);
        return defaultButton;
    }
    initialize();

    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(shownTitle);
    box.setText(text);
    switch (kind) {
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    // Ties our flag, Qt's button and our result together; the table serves both to build the box
    // and to translate the click back.
    struct B {
        int flag;
        QMessageBox::StandardButton sb;
        MsgResult r;
        const char *caption;
    };
    const B all[] = {{mbOK, QMessageBox::Ok, MsgResult::OK, "OK"},
                     {mbYes, QMessageBox::Yes, MsgResult::Yes, "&Sim"},
                     {mbNo, QMessageBox::No, MsgResult::No, "&Não"},
                     {mbCancel, QMessageBox::Cancel, MsgResult::Cancel, "Cancelar"}};
    for (const B &b : all) {
        if (!(buttons & b.flag))
            continue;
        QPushButton *pb = box.addButton(b.sb);
        // Replaces the text Qt gives its standard button, so the caption follows our own
        // translation context.
        pb->setText(QCoreApplication::translate("kui::MessageBox", b.caption));
        if (b.r == defaultButton)
            box.setDefaultButton(pb);
    }
    // Closing the box with Esc or its title bar answers Cancel, or No, or OK.
    if (buttons & mbCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons & mbNo)
        box.setEscapeButton(QMessageBox::No);
    else
        box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The click is mapped back through the same table, and only buttons that were asked for count.
    // The return after the loop covers a box that closed without such a click, with the same order
    // as the escape button: Cancel, No, OK.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const B &b : all)
        if (clicked == b.sb && (buttons & b.flag))
            return b.r;
    return (buttons & mbCancel) ? MsgResult::Cancel : (buttons & mbNo) ? MsgResult::No : MsgResult::OK;
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent)
{
    if (g_inputResponder)
        return g_inputResponder(caption, prompt, value);
    if (g_batch || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Nobody can type: the box is taken as confirmed with its default value.
        toStderr(caption, prompt);
        return true;
    }
    initialize();
    QInputDialog dlg(parent ? parent : QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setOkButtonText(QCoreApplication::translate("kui::MessageBox", "OK"));
    dlg.setCancelButtonText(QCoreApplication::translate("kui::MessageBox", "Cancelar"));
    // In the dialog path value is written only after acceptance, so a cancelled box leaves the
    // caller's text as it was.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

}   // namespace kui
