#pragma once
// What the library reads of the host's two custody windows. Shared by the host
// program and the plug-in: the host's windows implement these interfaces and
// pass the address of their window variable to the custody exports.

#include <QString>

namespace kdata {
class Query;
}

namespace kuvra {

// The host's remittance window (TF_RemessaCustodiaCheque).
class RemessaCustodiaWindow {
public:
    virtual ~RemessaCustodiaWindow() = default;
    virtual QString targetFilePath() const = 0;   // full path chosen by the user
    virtual kdata::Query *Q_MainTable() = 0;   // positioned on the batch being sent
    virtual kdata::Query *Q_RemessaChequesCustodia() = 0;   // the checks of that batch
    // Checks written so far of the batch's total; called every so many checks
    // and once at the end. The answer is not used: a file half written is dropped.
    virtual bool progresso(qint64 feito, qint64 total)
    {
        (void)feito;
        (void)total;
        return true;
    }
};

// The host's return detail window (TF_RetornoCustodiaChequeDetalhe).
class RetornoCustodiaWindow {
public:
    virtual ~RetornoCustodiaWindow() = default;
    virtual kdata::Query *MainTable() = 0;   // the return header row
    virtual kdata::Query *Q_RetornoCustodia() = 0;   // return items, cached updates
    // Lines read so far of the file's line count; called every so many lines
    // and once at the end. False ends the import as a refusal: nothing is kept.
    virtual bool progresso(qint64 feito, qint64 total)
    {
        (void)feito;
        (void)total;
        return true;
    }
};

}   // namespace kuvra
