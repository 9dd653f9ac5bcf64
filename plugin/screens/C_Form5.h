#pragma once
// Second-generation plain dialog: exit button, Esc through the window's own
// menu, and the Enter rule that leaves multi-line text alone.
//
// Descendants with a FormCreate of their own build on the protected
// constructor, run TF_Single_Form5::FormCreate first inside theirs, and call
// their FormCreate last in their constructor.

#include "screens/C_Global_Form5.h"

#include <QChar>

namespace kuvra {

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);
    ~TF_Single_Form5() override;

    kui::SpeedButton *B_Sair = nullptr;
    kui::PopupMenu *PopupMenu3 = nullptr;
    kui::MenuItem *Sair1 = nullptr;

    virtual void B_SairClick(QObject *Sender);
    virtual void Sair1Click(QObject *Sender);
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormDestroy();
    virtual void FormKeyPress(QObject *Sender, QChar &Key);

protected:
    struct DeferCreate {};
    TF_Single_Form5(QWidget *parent, DeferCreate);
    bool keyPreviewEvent(QKeyEvent *e, QWidget *focused) override;

private:
    void build();
};

}   // namespace kuvra
