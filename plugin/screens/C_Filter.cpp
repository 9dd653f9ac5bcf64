/*
 * A small modal dialog with a toolbar of two buttons and an empty client area, plus the Enter
 * handling behind it. A key press enters through the onKeyPreview hook, passes through the virtual
 * FormKeyPress and ends in DialogEnterKey, whose result travels back as the "handled" flag.
 * DialogEnterKey looks at the focused widget and its ancestors, so an editor nested in a grid
 * counts as the grid.
 */
#include "screens/C_Filter.h"

#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"

#include <QTableView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kuvra {

namespace {
// Tests w itself first, then each parent, and stops before testing `stop`. A null w gives nullptr,
// so having no focused widget needs no check of its own.
template <class T> T *selfOrAncestor(QWidget *w, QWidget *stop)
{
    for (; w && w != stop; w = w->parentWidget())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}
}   // namespace

bool DialogEnterKey(kui::Form *form, QKeyEvent *e, QWidget *focused, bool memoKeepsEnter)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    if (auto *dbgrid = selfOrAncestor<kui::DBGrid>(focused, form)) {
        const int idx = dbgrid->selectedIndex();
        // With three fields the index runs 0, 1, 2 and back to 0; a grid without fields gets 0.
        dbgrid->setSelectedIndex(idx >= dbgrid->fieldCount() - 1 ? 0 : idx + 1);
        return false;
    }
    if (auto *grid = selfOrAncestor<QTableView>(focused, form)) {
        if (QAbstractItemModel *m = grid->model()) {
            const int cols = m->columnCount(grid->rootIndex());
            QModelIndex cur = grid->currentIndex();
            const int row = cur.isValid() ? cur.row() : 0;
            // With no current cell, column -1 makes `next` 0, so the first Enter lands on row 0,
            // column 0. From column 2 of 3, col + 1 reaches cols and wraps to 0 in the same row.
            const int col = cur.isValid() ? cur.column() : -1;
            const int next = (col + 1 >= cols) ? 0 : col + 1;
            // An empty model has no cell to move to, so its current index is left alone.
            if (cols > 0 && m->rowCount(grid->rootIndex()) > 0)
                grid->setCurrentIndex(m->index(row, next, grid->rootIndex()));
        }
        return false;
    }
    // Comes after both grid tests, so a text editor inside a grid cell moves the column instead.
    if (memoKeepsEnter
        && (kui::isMemo(focused) || selfOrAncestor<QPlainTextEdit>(focused, form)
            || selfOrAncestor<QTextEdit>(focused, form)))
        return false;
    form->selectNext(true);
    return true;
}

TFilter::TFilter(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("Filter"));
    setCaption(QStringLiteral("Filter"));
    keyPreview = true;

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Panel_ToolBar = new kui::Panel(this);
    Panel_ToolBar->setColor(Qt::white);
    Panel_ToolBar->setFixedHeight(37);
    registerComponent(Panel_ToolBar, QStringLiteral("TPanel"), QStringLiteral("Panel_ToolBar"));
    auto *tl = new QVBoxLayout(Panel_ToolBar);
    tl->setContentsMargins(0, 5, 0, 0);
    tl->setSpacing(0);
    ToolBar1 = new kui::ToolBar(Panel_ToolBar);
    ToolBar1->setColor(Qt::white);
    registerComponent(ToolBar1, QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"));
    tl->addWidget(ToolBar1);
    tl->addStretch();
    B_OK = new kui::SpeedButton(QStringLiteral("&OK"), QString(), ToolBar1);
    registerComponent(B_OK, QStringLiteral("TSpeedButton"), QStringLiteral("B_OK"));
    ToolBar1->addControl(B_OK, 70);
    B_Cancela = new kui::SpeedButton(QStringLiteral("&Cancela"), QString(), ToolBar1);
    registerComponent(B_Cancela, QStringLiteral("TSpeedButton"), QStringLiteral("B_Cancela"));
    ToolBar1->addControl(B_Cancela, 70);
    lay->addWidget(Panel_ToolBar);
    ClientArea = new QWidget(this);
    lay->addWidget(ClientArea, 1);

    // The handlers are reached through virtual calls made at click time, so a descendant's
    // override runs although the hook is set here.
    B_OK->onClick = [this] { B_OKClick(); };
    B_Cancela->onClick = [this] { B_CancelaClick(); };
    onKeyPreview = [this](QKeyEvent *e, QWidget *focused) {
        bool handled = false;
        FormKeyPress(e, focused, handled);
        return handled;
    };
    setClientSize(320, 160);
    setFixedBorder(true);
}

void TFilter::B_OKClick() { setModalResult(kui::mrCancel); }
void TFilter::B_CancelaClick() { setModalResult(kui::mrCancel); }

void TFilter::FormKeyPress(QKeyEvent *e, QWidget *focused, bool &handled)
{
    handled = DialogEnterKey(this, e, focused, true);
}

}   // namespace kuvra
