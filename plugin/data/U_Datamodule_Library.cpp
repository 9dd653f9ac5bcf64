#include "data/U_Datamodule_Library.h"

#include "platform/settings/role_password.h"

#include <memory>

namespace kuvra {

TDataModule_Library *DataModule_Library = nullptr;

namespace {
const char *const kRoleStatement = "SET ROLE KUVRA_USER IDENTIFIED BY ";
}

TDataModule_Library::TDataModule_Library(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main = new TsiLangDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    Database1 = new kdata::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(QStringLiteral("Data_Base"));
    Database1->afterConnect = [this](kdata::Database *db) { Database1AfterConnect(db); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    if (Database1->connected()) {
        Database1->closeDataSets();
        if (Database1->isAttached())
            Database1->detach();
        else
            Database1->close();
    }
}

// Our grid views carry their own Portuguese texts, so there is no localiser
// file to load beside the host executable.
void TDataModule_Library::DataModuleCreate() {}

void TDataModule_Library::Database1AfterConnect(kdata::Database *sender)
{
    kdata::Query q;
    q.setDatabaseName(sender->databaseName());

    // The statement text carries the password; it is never logged or shown,
    // and the session layer keeps it out of every error text.
    q.setSql(QString::fromLatin1(kRoleStatement) + ksettings::rolePassword(sender->session()->location()));
    q.execSql();
    q.setSql(QStringLiteral("BEGIN KUVRA.SET_NLS_PARAMETERS; END;"));
    q.execSql();

    bool ok = false;
    double empresa = sender->param(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    if (!ok)
        empresa = 1;
    q.setSql(QStringLiteral("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSql();
}

void TDataModule_Library::SetEmpresa(double empresa)
{
    auto q = std::make_unique<kdata::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->setSql(QStringLiteral("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;"));
    q->paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q->execSql();
}

}   // namespace kuvra
