/*
 * Both custody windows open through one template, which brings forward a visible window of the
 * same type found directly under the parent, or else makes and shows a new one.
 */
#include "suite/custody_windows.h"

namespace suite {

namespace {

template <class W> W *openOnce(const Plugin &plugin, QWidget *parent)
{
    if (parent) {
        for (W *w : parent->findChildren<W *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible())
                continue;   // closed, on its way out
            if (w->isMinimized())
                w->showNormal();
            w->raise();
            w->activateWindow();
            return w;
        }
    }
    auto *w = new W(plugin, parent);
    // Closing destroys the window, so the pointer returned to the caller is valid only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

}   // namespace

TF_RemessaCustodiaCheque *openRemessaCustodia(const Plugin &plugin, QWidget *parent)
{
    return openOnce<TF_RemessaCustodiaCheque>(plugin, parent);
}

TF_RetornoCustodiaCheque *openRetornoCustodia(const Plugin &plugin, QWidget *parent)
{
    return openOnce<TF_RetornoCustodiaCheque>(plugin, parent);
}

}   // namespace suite
