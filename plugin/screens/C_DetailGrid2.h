#pragma once
// TF_DetailGrid2: the base of every detail window. It edits the current row of
// a query that belongs to its caller (usually a list screen's query): puts the
// row into insert or edit state, shows itself modally, and on "&Grava" posts
// the row and applies the query's cached updates inside a transaction. Rights
// are read at every opening; without the right to change, the window runs
// view-only with its buttons, menu items and database grids locked.

#include "data/siLang.h"
#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

#include <QPointer>

#include <array>
#include <functional>

namespace kuvra {

// The user's rights on the current screen (the rights functions of
// PKG_KUVRA, read by one statement; only the value 1 denies a right).
struct Direitos {
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
};
Direitos LeDireitos();

struct TSavedObject {
    QPointer<QObject> SavedObject;
    QString SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    std::function<void()> OnShow;   // entry 0 only
};

class TF_DetailGrid2 : public kui::Form {
    Q_OBJECT
public:
    explicit TF_DetailGrid2(QWidget *parent = nullptr);
    ~TF_DetailGrid2() override;

    static constexpr int kMaxSaved = 513;
    std::array<TSavedObject, kMaxSaved> SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    kdata::Query *MainTable = nullptr;
    QPointer<QWidget> FirstTabField;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    // Runs inside the save (false) and delete (true) transactions, after the
    // cached updates were applied and before the commit.
    std::function<void(bool Exclusao)> OnCommit;

    // Opening operations on the caller's query; each returns when the window
    // has closed (or the deletion is done).
    void NovoRegistro(kdata::Query *MTable);
    void AlteraRegistro(kdata::Query *MTable);
    void ExcluiRegistro(kdata::Query *MTable);
    void ConsultaRegistro(kdata::Query *MTable);

    // Row operations.
    virtual void Novo();
    virtual void Grava();
    void Altera();
    void Cancela();
    void ExecutaOnExit();

    // Components.
    kui::Panel *Panel_ToolBar = nullptr;
    kui::Panel *Panel_TopToolBar = nullptr;
    kui::ToolBar *ToolBar1 = nullptr;
    kui::Bevel *Bevel_Panel = nullptr;
    kui::SpeedButton *B_Novo = nullptr;
    kui::SpeedButton *B_Grava = nullptr;
    kui::SpeedButton *B_Sair = nullptr;
    kui::PopupMenu *PopupMenu1 = nullptr;
    kui::MenuItem *Novo1 = nullptr, *Grava1 = nullptr, *N1 = nullptr, *Sair1 = nullptr;
    kui::PopupMenu *PopupMenu2 = nullptr;
    kui::MenuItem *Adiciona1 = nullptr, *Modifica1 = nullptr, *Exclui1 = nullptr;
    TsiLang *siLang_F_DetailGrid2 = nullptr;
    // Where descendants put their fields.
    QWidget *ClientArea = nullptr;

protected:
    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick();
    void Novo1Click();
    void Grava1Click();
    void Sair1Click();
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormClose(bool &canClose);
    virtual void FormKeyPress(QKeyEvent *e, QWidget *focused, bool &handled);
    // Re-reads the window's texts in the active language.
    virtual void Retranslate();

    void showEvent(QShowEvent *e) override;

private:
    void LerDireitos();
    void RestauraObjetos();
    void Recusa(const QString &texto);
    void GravaEmTransacao(const std::function<void()> &altera, bool exclusao, const std::function<void()> &restaura);
    void CloseAfterEditState();
};

}   // namespace kuvra
