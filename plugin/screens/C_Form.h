#pragma once
// First-generation plain dialog: exit button, Esc through the window's own
// menu, and the Enter rule (next control; grids move to the next column).
//
// Descendants with a FormCreate of their own build on the protected
// constructor (which leaves FormCreate out), run TF_Single_Form::FormCreate
// first inside theirs, and call their FormCreate last in their constructor.

#include "screens/C_Global_Form.h"

#include <QChar>

namespace kuvra {

class TF_Single_Form : public TF_Global_Form {
    Q_OBJECT
public:
    explicit TF_Single_Form(QWidget *parent = nullptr);
    ~TF_Single_Form() override;

    kui::PopupMenu *PopupMenu3 = nullptr;
    kui::MenuItem *Sair1 = nullptr;
    kui::SpeedButton *B_Sair = nullptr;

    void B_SairClick(QObject *Sender) override;
    virtual void Sair1Click(QObject *Sender);
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormDestroy();
    // Key is the character typed ('\r' for Enter); a null Key consumes it.
    virtual void FormKeyPress(QObject *Sender, QChar &Key);

protected:
    struct DeferCreate {};
    TF_Single_Form(QWidget *parent, DeferCreate);
    bool keyPreviewEvent(QKeyEvent *e, QWidget *focused) override;

private:
    void build();
};

// Shared by both generations and the detail editor.
namespace enter_rule {
// The database grid that owns the focused control (the grid itself or its cell editor), or nullptr.
QWidget *focusedGrid(QWidget *focused);
// Moves the grid's selected column one to the right, wrapping to the first.
void nextColumn(QWidget *grid);
bool isMemo(QWidget *focused);
// The character the key types, '\r' for Enter; null for keys that type none.
QChar keyChar(const QKeyEvent *e);
}   // namespace enter_rule

}   // namespace kuvra
