#pragma once
// TF_PesquisaGlobal5, a composing lookup dialog with an initial ordering, a
// hidden ROWID column and acceptance of a search that finds exactly one row.
// One instance per process, created at load and reused by every screen.

#include "screens/C_PesquisaGlobalBase.h"

namespace kuvra {

class TF_PesquisaGlobal5 : public PesquisaComposta {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // The value of column ResultField (1-based) of the accepted row, or a null variant.
    // OrderField names the column of the initial ordering (empty for none).
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString &OrderField = QString());

    kui::SpeedButton *B_Localiza;
    kui::MenuItem *OK1;   // Enter
    kui::MenuItem *Localizar1;   // F3
    kui::MenuItem *Cancela1;   // Esc
    kui::PopupMenu *PopupMenu2;   // on the word edit
    kui::MenuItem *Localizar2;   // Enter: search, then the grid

    void B_LocalizaClick();
    void Localizar2Click();
    void FormShow();

protected:
    void setSearchOffered(bool on) override;
    void afterQueryOpen() override;
    void prepareFieldList() override;
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;

}   // namespace kuvra
