/*
 * Builds the main window as a column of buttons, where each button holds a function that calls
 * into the plug-in. A click goes through callExport, which runs that function and turns a
 * std::exception into an error box, so the window stays usable. The window keeps only references,
 * so the plug-in and the database must outlive it.
 */
#include "suite/host_window.h"

#include "iface/erro_sessao.h"
#include "platform/data/dataset.h"

#if __has_include("suite/custody_windows.h")
#include "suite/custody_windows.h"
// Set only when the custody header is present; without it the two custody buttons are not built.
#define SUITE_HAS_CUSTODY 1
#endif

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace suite {

HostWindow::HostWindow(const Plugin &plugin, kdata::Database &hostDb, QWidget *parent)
    : QMainWindow(parent), plugin_(plugin), hostDb_(hostDb)
{
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Kuvra - Sistemas Corporativos"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Financeiro"), central));

    auto add = [&](const QString &name, const QString &caption, std::function<void()> fn) {
        auto *b = new QPushButton(caption, central);
        b->setObjectName(name);
        layout->addWidget(b);
        // The function is captured by value because the parameters of add are gone by the time a
        // click arrives.
        connect(b, &QPushButton::clicked, this, [this, fn] { callExport(fn); });
    };
    add(QStringLiteral("B_Bancos"), QStringLiteral("Bancos"), [this] { plugin_.ex_banco(nullptr, true); });
    add(QStringLiteral("B_BancosNaoModal"), QStringLiteral("Bancos (não modal)"),
        [this] { plugin_.ex_banco(nullptr, false); });
#ifdef SUITE_HAS_CUSTODY
    add(QStringLiteral("B_RemessaCustodia"), QStringLiteral("Enviar Arquivo Cheques em Custódia"),
        [this] { openRemessaCustodia(plugin_, this); });
    add(QStringLiteral("B_RetornoCustodia"), QStringLiteral("Arquivo de Retorno de Custódia de Cheque"),
        [this] { openRetornoCustodia(plugin_, this); });
#endif
    layout->addStretch();
    setCentralWidget(central);
    resize(420, 260);
}

void HostWindow::callExport(const std::function<void()> &fn)
{
    try {
        // Only std::exception is caught here; anything else thrown passes on to the caller.
        fn();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Erro"), kuvra::comExplicacao(QString::fromUtf8(e.what())));
    }
}

}   // namespace suite
