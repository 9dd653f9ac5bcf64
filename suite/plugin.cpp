/*
 * Loads the plug-in library and turns its exported names into typed function pointers. Loading is
 * all or nothing: a missing export closes the library again and the error reaches the caller.
 * Plugin has no destructor, so whoever loads it must call unloadPlugin, and must not use the
 * pointers afterwards.
 */
#include "suite/plugin.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>
#include <stdexcept>

namespace suite {

namespace {
template <class F> F resolve(void *module, const char *name)
{
    void *sym = dlsym(module, name);
    if (!sym)
        throw std::runtime_error(std::string("O módulo não exporta a função ") + name + ".");
    return reinterpret_cast<F>(sym);
}
}   // namespace

Plugin loadPlugin(const QString &path)
{
    QString file = path;
    // The executable's folder is known only once the application object exists.
    if (file.isEmpty())
        file = QCoreApplication::applicationDirPath() + QStringLiteral("/libkuvrabanco.so");
    if (!QFile::exists(file))
        throw std::runtime_error(("Biblioteca não encontrada: " + file).toStdString());
    Plugin p;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call.
    p.module = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!p.module)
        throw std::runtime_error(std::string("Não foi possível carregar a biblioteca: ") + dlerror());
    try {
        p.DBSync = resolve<DBSyncFn>(p.module, "DBSync");
        p.LibExit = resolve<LibExitFn>(p.module, "LibExit");
        p.ex_banco = resolve<ExBancoFn>(p.module, "ex_banco");
        p.ex_remessa_custodia_cheque_bradesco = resolve<ExRemessaFn>(p.module, "ex_remessa_custodia_cheque_bradesco");
        p.ex_retorno_custodia_cheque_bradesco = resolve<ExRetornoFn>(p.module, "ex_retorno_custodia_cheque_bradesco");
    } catch (...) {
        dlclose(p.module);
        throw;
    }
    return p;
}

void unloadPlugin(Plugin &p)
{
    if (p.module)
        dlclose(p.module);
    // Clearing the pointers makes a second unload harmless.
    p = Plugin{};
}

}   // namespace suite
