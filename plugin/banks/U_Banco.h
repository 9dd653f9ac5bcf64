#pragma once
// TF_Banco: the bank list (the window ex_banco opens). It owns the bank row
// cursor Q_Banco, its data source DS_Banco and its update set UpdateSQL1;
// every window of the bank registry edits the current bank through them.

#include "platform/data/dataset.h"
#include "screens/C_EntryGrid2.h"

#include <QStringList>

namespace kui {
class DBGrid;
}

namespace kuvra {

class TF_Banco_Detalhe;

// The columns of the bank record in the order Q_Banco selects them, and the
// 53 of them its update set writes.
const QStringList &ColunasBanco();
const QStringList &ColunasGravadasBanco();

class TF_Banco : public TF_EntryGrid2 {
    Q_OBJECT
public:
    explicit TF_Banco(QWidget *parent = nullptr);
    ~TF_Banco() override;

    kdata::Query *Q_Banco = nullptr;
    kdata::DataSource *DS_Banco = nullptr;
    kdata::UpdateSql *UpdateSQL1 = nullptr;
    kui::DBGrid *DBGrid1 = nullptr;
    TF_Banco_Detalhe *F_Banco_Detalhe = nullptr;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void B_NovoClick();
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_PrintClick() override;
    void DBGrid1DblClick();
    void Q_BancoAfterInsert(kdata::Query &q);
    void Q_BancoBeforePost(kdata::Query &q);
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_Banco *F_Banco;

}   // namespace kuvra
