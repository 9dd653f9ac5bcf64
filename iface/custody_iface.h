#pragma once
// What the library reads of the host's two custody windows. Shared by the host
// program and the plug-in: the host's windows implement these interfaces and
// pass the address of their window variable to the custody exports.

#include <QString>

namespace kdata { class Query; }

namespace kuvra {

// The host's remittance window (TF_RemessaCustodiaCheque).
class RemessaCustodiaWindow {
public:
    virtual ~RemessaCustodiaWindow() = default;
    virtual QString targetFilePath() const = 0;          // full path chosen by the user
    virtual kdata::Query *Q_MainTable() = 0;             // positioned on the batch being sent
    virtual kdata::Query *Q_RemessaChequesCustodia() = 0;  // the checks of that batch
};

// The host's return detail window (TF_RetornoCustodiaChequeDetalhe).
class RetornoCustodiaWindow {
public:
    virtual ~RetornoCustodiaWindow() = default;
    virtual kdata::Query *MainTable() = 0;               // the return header row
    virtual kdata::Query *Q_RetornoCustodia() = 0;       // return items, cached updates
};

}  // namespace kuvra
