#pragma once
// The library's data module: the connection Database1 (alias "Data_Base"),
// through which every query of the library runs, and the translation dispatcher.

#include "data/siLang.h"
#include "platform/data/dataset.h"

#include <QObject>

namespace kuvra {

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *owner = nullptr);
    ~TDataModule_Library() override;

    kdata::Database *Database1 = nullptr;
    TsiLangDispatcher *siLangDispatcher_Main = nullptr;

    // Makes the given company the current company of the database session.
    Q_INVOKABLE void SetEmpresa(double empresa);

private:
    void DataModuleCreate();
    void Database1AfterConnect(kdata::Database *sender);
};

extern TDataModule_Library *DataModule_Library;

}   // namespace kuvra
