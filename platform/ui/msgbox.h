#pragma once
// Modal message boxes and input boxes of the form toolkit.
// In batch mode (command-line use, nobody to answer) a box writes its title and
// text to standard error and takes its default button at once.

#include <QString>

class QWidget;

namespace kui {

enum class MsgKind { Warning, Error, Information, Confirmation };
enum MsgButtons {
    mbOK = 1,
    mbYes = 2,
    mbNo = 4,
    mbCancel = 8,
    mbYesNo = mbYes | mbNo,
    mbYesNoCancel = mbYes | mbNo | mbCancel
};
enum class MsgResult { None, OK, Yes, No, Cancel };

// Titles the bank registry gives its own boxes.
inline const char *const kTitleAdvertencia = ".:: Advertência ::.";
inline const char *const kTitleConfirmacao = ".:: Confirmação ::.";
inline const char *const kTitleInformacao = ".:: Informação ::.";

// Shows a modal box. An empty title takes the platform's title for the kind.
// defaultButton None = the first of the buttons given.
MsgResult messageBox(const QString &text, MsgKind kind, int buttons, const QString &title = QString(),
                     MsgResult defaultButton = MsgResult::None, QWidget *parent = nullptr);

// An input box: returns false when cancelled; value holds the default on entry.
bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent = nullptr);

void setBatchMode(bool on);
bool batchMode();

}   // namespace kui
