#pragma once
// First-generation base window: the white toolbar strip across the top.
// Descendants put their buttons into ToolBar1 and their controls into Client.

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QIcon>

class QVBoxLayout;

namespace kuvra {

class TF_Global_Form : public kui::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form(QWidget *parent = nullptr);

    kui::Panel *Panel_ToolBar = nullptr;
    kui::Panel *Panel_TopToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::Bevel *Bevel_Panel = nullptr;

    // The area under the toolbar strip (not a component of its own).
    QWidget *Client = nullptr;

    // Closes the window; descendants' exit buttons are bound to it.
    virtual void B_SairClick(QObject *Sender);

protected:
    void resizeEvent(QResizeEvent *e) override;
};

// The toolbar strip both generations share: builds and registers the four
// components on the form, and lays them out.
struct ToolBarStrip {
    kui::Panel *Panel_ToolBar = nullptr;
    kui::Panel *Panel_TopToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::Bevel *Bevel_Panel = nullptr;
    QWidget *Client = nullptr;
    void build(kui::Form *form);
    void layout(kui::Form *form);
    // The list and detail windows' form of it: the strip (no Client) on top of
    // a vertical layout, buttons buttonWidth wide.
    void buildInto(kui::Form *form, QVBoxLayout *root, int buttonWidth);

    // The four strip pieces into a form's members of the same names (Client
    // is the form's own business), and the whole strip back out of them.
    template <class F> void handTo(F &f) const
    {
        f.Panel_ToolBar = Panel_ToolBar;
        f.Panel_TopToolBar = Panel_TopToolBar;
        f.ToolBar1 = ToolBar1;
        f.Bevel_Panel = Bevel_Panel;
    }
    template <class F> static ToolBarStrip of(const F &f)
    {
        return {f.Panel_ToolBar, f.Panel_TopToolBar, f.ToolBar1, f.Bevel_Panel, f.Client};
    }
};

// Glyphs of the framework's toolbar buttons, drawn once.
QIcon GlyphSair();
QIcon GlyphImprime();
// A glyph above the caption, small enough for a 26-pixel toolbar button.
void SetGlyphAbove(kui::SpeedButton *b, const QIcon &glyph);

}   // namespace kuvra
