// The plug-in's exports. Everything they do lives in host/library.cpp and the
// custody units; this file only gives them C linkage and runs the start routine
// when the host loads the module.

#include "iface/exports.h"

#include "host/library.h"

#if __has_include("custody/custody.h")
#include "custody/custody.h"
#define KUVRA_HAS_CUSTODY 1
#endif

#include <stdexcept>

namespace {
struct LoadHook {
    LoadHook() { kuvra::LibraryLoad(); }
    ~LoadHook() { kuvra::LibraryUnload(); }
} loadHook;
}   // namespace

extern "C" {

__attribute__((visibility("default"))) void DBSync(void *, void *sessionHandle, void *)
{
    kuvra::DoDBSync(sessionHandle);
}

__attribute__((visibility("default"))) void LibExit() { kuvra::DoLibExit(); }

__attribute__((visibility("default"))) void ex_banco(void *, bool modal) { kuvra::DoExBanco(modal); }

__attribute__((visibility("default"))) void ex_remessa_custodia_cheque_bradesco(kuvra::RemessaCustodiaWindow **window)
{
#ifdef KUVRA_HAS_CUSTODY
    kuvra::GravaRemessaCustodia(window);
#else
    (void)window;
    throw std::runtime_error("Remessa de custódia indisponível nesta versão.");
#endif
}

__attribute__((visibility("default"))) void ex_retorno_custodia_cheque_bradesco(kuvra::RetornoCustodiaWindow **window)
{
#ifdef KUVRA_HAS_CUSTODY
    kuvra::LeRetornoCustodia(window);
#else
    (void)window;
    throw std::runtime_error("Retorno de custódia indisponível nesta versão.");
#endif
}

}   // extern "C"
