#pragma once
// Second-generation base window: the toolbar strip with a separator panel
// ahead of the buttons.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace kuvra {

class TF_Global_Form5 : public kui::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);

    kui::Panel *Panel_ToolBar = nullptr;
    kui::Panel *Panel_TopToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::Panel *Panel_Separator_1 = nullptr;
    kui::Bevel *Bevel_Panel = nullptr;

    // The area under the toolbar strip (not a component of its own).
    QWidget *Client = nullptr;

protected:
    void resizeEvent(QResizeEvent *e) override;
};

}   // namespace kuvra
