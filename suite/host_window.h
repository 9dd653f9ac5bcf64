#pragma once
// The host's main window: the menu of the suite's stand-in.

#include "suite/plugin.h"

#include <QMainWindow>

namespace kdata {
class Database;
}

namespace suite {

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(const Plugin &plugin, kdata::Database &hostDb, QWidget *parent = nullptr);

private:
    // Runs an export; a failure that escapes it is shown in a message box.
    void callExport(const std::function<void()> &fn);
    const Plugin &plugin_;
    kdata::Database &hostDb_;
};

}   // namespace suite
