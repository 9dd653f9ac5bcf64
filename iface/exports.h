#pragma once
// The plug-in's five exports, with C linkage, arguments in the host's positions.
// Failures of an export propagate to the caller as C++ exceptions.

#include "iface/custody_iface.h"

extern "C" {
// 1: ignored; 2: the host's session handle (kdb::Session*); 3: ignored.
void DBSync(void *ignored1, void *sessionHandle, void *ignored3);
// Releases the library's global objects.
void LibExit();
// 1: ignored; 2: true = show the bank list modally.
void ex_banco(void *ignored, bool modal);
// 1: the address of the host's variable holding its remittance window.
void ex_remessa_custodia_cheque_bradesco(kuvra::RemessaCustodiaWindow **window);
// 1: the address of the host's variable holding its return detail window.
void ex_retorno_custodia_cheque_bradesco(kuvra::RetornoCustodiaWindow **window);
}

// Function pointer types for dlsym.
using DBSyncFn = void (*)(void *, void *, void *);
using LibExitFn = void (*)();
using ExBancoFn = void (*)(void *, bool);
using ExRemessaFn = void (*)(kuvra::RemessaCustodiaWindow **);
using ExRetornoFn = void (*)(kuvra::RetornoCustodiaWindow **);
