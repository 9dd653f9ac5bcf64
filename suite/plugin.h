#pragma once
// The host's handle on the loaded plug-in: dlopen'ed from beside the executable,
// the five exports resolved by name.

#include "iface/exports.h"

#include <QString>

namespace suite {

struct Plugin {
    void *module = nullptr;
    DBSyncFn DBSync = nullptr;
    LibExitFn LibExit = nullptr;
    ExBancoFn ex_banco = nullptr;
    ExRemessaFn ex_remessa_custodia_cheque_bradesco = nullptr;
    ExRetornoFn ex_retorno_custodia_cheque_bradesco = nullptr;
};

// Loads the plug-in (path empty = libkuvrabanco.so beside the executable).
// Throws std::runtime_error naming the missing file or export.
Plugin loadPlugin(const QString &path = QString());
void unloadPlugin(Plugin &p);

}   // namespace suite
