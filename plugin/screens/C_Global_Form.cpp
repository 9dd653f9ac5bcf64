/*
 * Creates and positions the white toolbar strip that both window generations use, and draws the
 * small icons for its buttons. A form calls build, copies the pieces into its own members with
 * handTo, and from then on rebuilds a temporary ToolBarStrip from those members whenever layout
 * has to run. TF_Global_Form does this once in its constructor and again on each resize. buildInto
 * is the other way in: there a vertical layout places the pieces, so layout is not needed.
 */
#include "screens/C_Global_Form.h"

#include "platform/ui/guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kuvra {

namespace {
const int kToolBarHeight = 37;
}

// Only creates and registers the pieces; they have no useful geometry until layout runs. The form
// is the parent of Panel_ToolBar and Client, and the other pieces sit inside Panel_ToolBar, so Qt
// deletes them with the form.
void ToolBarStrip::build(kui::Form *form)
{
    Panel_ToolBar = new kui::Panel(form);
    form->registerComponent(Panel_ToolBar, QStringLiteral("TPanel"), QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setColor(Qt::white);
    Panel_ToolBar->setBevel(false);

    Panel_TopToolBar = new kui::Panel(Panel_ToolBar);
    form->registerComponent(Panel_TopToolBar, QStringLiteral("TPanel"), QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setColor(Qt::white);
    Panel_TopToolBar->setBevel(false);

    ToolBar1 = new kui::ToolBar(Panel_ToolBar);
    form->registerComponent(ToolBar1, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
    ToolBar1->setButtonSize(70, 26);
    ToolBar1->setColor(Qt::white);
    ToolBar1->strip()->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Bevel_Panel = new kui::Bevel(Panel_ToolBar);
    form->registerComponent(Bevel_Panel, QStringLiteral("TBevel"), QStringLiteral("Bevel_Panel"));

    Client = new QWidget(form);
    Client->setObjectName(QStringLiteral("Client"));
}

// Dereferences all five pointers, Client included, so it cannot be used on a strip made by
// buildInto, which leaves Client null.
void ToolBarStrip::layout(kui::Form *form)
{
    const int w = form->width();
    Panel_ToolBar->setGeometry(0, 0, w, kToolBarHeight);
    Panel_TopToolBar->setGeometry(0, 0, w, 5);
    // The toolbar covers rows 5 to 34 and the bevel rows 34 to 36, so they share one row and the
    // strip ends exactly at its height of 37.
    ToolBar1->setGeometry(0, 5, w, 30);
    Bevel_Panel->setGeometry(0, kToolBarHeight - 3, w, 3);
    // The clamp keeps the height from going negative in a very low window: 212 pixels leave 175
    // for Client, while 30 pixels leave 0.
    Client->setGeometry(0, kToolBarHeight, w, std::max(0, form->height() - kToolBarHeight));
}

void ToolBarStrip::buildInto(kui::Form *form, QVBoxLayout *root, int buttonWidth)
{
    Panel_ToolBar = new kui::Panel(form);
    Panel_ToolBar->setColor(Qt::white);
    Panel_ToolBar->setFixedHeight(kToolBarHeight);
    form->registerComponent(Panel_ToolBar, QStringLiteral("TPanel"), QStringLiteral("Panel_ToolBar"));
    auto *tl = new QVBoxLayout(Panel_ToolBar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    Panel_TopToolBar = new kui::Panel(Panel_ToolBar);
    Panel_TopToolBar->setColor(Qt::white);
    Panel_TopToolBar->setFixedHeight(5);
    form->registerComponent(Panel_TopToolBar, QStringLiteral("TPanel"), QStringLiteral("Panel_TopToolBar"));
    tl->addWidget(Panel_TopToolBar);
    ToolBar1 = new kui::ToolBar(Panel_ToolBar);
    ToolBar1->setColor(Qt::white);
    ToolBar1->setButtonSize(buttonWidth, 26);
    // With no overlap in a layout, the three fixed heights have to add up to the panel's: 5 + 29 +
    // 3 = 37. Changing one means changing another or kToolBarHeight.
    ToolBar1->setFixedHeight(29);
    form->registerComponent(ToolBar1, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
    tl->addWidget(ToolBar1);
    Bevel_Panel = new kui::Bevel(Panel_ToolBar);
    Bevel_Panel->setFixedHeight(3);
    form->registerComponent(Bevel_Panel, QStringLiteral("TBevel"), QStringLiteral("Bevel_Panel"));
    tl->addWidget(Bevel_Panel);
    root->addWidget(Panel_ToolBar);
}

TF_Global_Form::TF_Global_Form(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_Global_Form"));
    ToolBarStrip s;
    s.build(this);
    // The members must be filled before the sizing calls below, because resizeEvent lays the strip
    // out through them.
    s.handTo(*this);
    Client = s.Client;

    setCaption(QStringLiteral("<Inserir um Título>"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setClientSize(400, 212);
    setFixedBorder(true);
    ToolBarStrip::of(*this).layout(this);
}

void TF_Global_Form::resizeEvent(QResizeEvent *e)
{
    kui::Form::resizeEvent(e);
    ToolBarStrip::of(*this).layout(this);
}

void TF_Global_Form::B_SairClick(QObject *) { close(); }

// ---------------------------------------------------------------- glyphs
void SetGlyphAbove(kui::SpeedButton *b, const QIcon &glyph)
{
    b->setGlyph(glyph, true);
    b->setIconSize(QSize(11, 11));
    // Appended to the sheet the button already has, so its earlier rules stay in force.
    b->setStyleSheet(b->styleSheet() + QStringLiteral(" QToolButton { padding: 0px; margin: 0px; }"));
}

namespace {
QPixmap canvas()
{
    QPixmap pm(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted on it.
    pm.fill(Qt::transparent);
    return pm;
}
}   // namespace

QIcon GlyphSair()
{
    // The lambda runs on the first call only and later calls return copies of the same icon.
    // QPixmap needs a running GUI application, so that first call must not come from static
    // initialisation.
    static const QIcon icon = [] {
        QPixmap pm = canvas();
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // An open door with an arrow leaving it.
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(176, 124, 64));
        p.drawRect(QRectF(1.5, 1.5, 7, 13));
        p.setBrush(QColor(255, 215, 0));
        p.drawEllipse(QPointF(7, 8.5), 0.9, 0.9);
        QPainterPath arrow;
        arrow.moveTo(9, 7);
        arrow.lineTo(12, 7);
        arrow.lineTo(12, 4.5);
        arrow.lineTo(15.5, 8.5);
        arrow.lineTo(12, 12.5);
        arrow.lineTo(12, 10);
        arrow.lineTo(9, 10);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(0, 96, 0), 0.8));
        p.setBrush(QColor(40, 170, 40));
        p.drawPath(arrow);
        // Painting has to be finished before the pixmap is copied into the icon.
        p.end();
        QIcon i(pm);
        return i;
    }();
    return icon;
}

QIcon GlyphImprime()
{
    static const QIcon icon = [] {
        QPixmap pm = canvas();
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A printer with its sheet.
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(192, 192, 192));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
        // Drawn after the body so that the white sheet covers its lower edge: the body spans 6.5
        // to 12.5 vertically and this sheet 10.5 to 14.5.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(QPointF(12.5, 8.5));
        p.end();
        return QIcon(pm);
    }();
    return icon;
}

}   // namespace kuvra
