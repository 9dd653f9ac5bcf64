#pragma once
// TF_PesquisaGlobal2, a composing lookup dialog: wraps the caller's statement
// and composes its own WHERE and ORDER BY clauses. One instance per process,
// created at load and reused by every screen.

#include "screens/C_PesquisaGlobalBase.h"

namespace kuvra {

class TF_PesquisaGlobal2 : public PesquisaComposta {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal2() override;

    // The value of column ResultField (1-based) of the accepted row, or a null variant.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

    kui::SpeedButton *B_Pesquisa;
    kui::MenuItem *OK1;   // Enter
    kui::MenuItem *Pesquisar1;   // F3
    kui::MenuItem *Cancela1;   // Esc
    kui::PopupMenu *PopupMenu2;   // on the search panel
    kui::MenuItem *Localizar1;   // Enter: search, then the grid

    void B_PesquisaClick();
    void Localizar1Click();
    void FormShow();

protected:
    void setSearchOffered(bool on) override;
};

// The library's one instance, made by its start routine (host/library.cpp).
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;

}   // namespace kuvra
