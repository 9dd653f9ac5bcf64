/*
 * Base window for adding, changing, deleting or viewing one row of a query that the caller passes
 * in. The opening operations set MainTable; all but viewing first read the user's rights from the
 * database, and all but deleting show the window modally. Saving and deleting both pass through
 * GravaEmTransacao, which ties the row change, OnCommit and the commit together. Without the right
 * to change, AlteraRegistro sets SaveObjectsNow, and FormActivate then locks the controls and
 * records their states, which RestauraObjetos puts back at the next NovoRegistro. Closing goes
 * through FormClose, which asks about unsaved changes.
 */
#include "screens/C_DetailGrid2.h"

#include "data/U_Datamodule_Library.h"
#include "data/shared_routines.h"
#include "platform/data/transaction.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/msgbox.h"
#include "screens/C_Filter.h"
#include "screens/C_Global_Form.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {

namespace {
// The translation context is fixed, so texts taken through here are looked up under TF_DetailGrid2
// even when a descendant is on screen.
QString T(const char *text) { return QCoreApplication::translate("TF_DetailGrid2", text); }

// LeDireitos reads the three columns by position, so their order matters. NVL turns a missing
// value into 0, which denies nothing.
const char *const kRightsSql =
    "SELECT NVL(kuvra.pkg_kuvra.get_NO_INSERT,0) NO_INSERT, NVL(kuvra.pkg_kuvra.get_NO_UPDATE,0) NO_UPDATE, "
    "NVL(kuvra.pkg_kuvra.get_NO_DELETE,0) NO_DELETE from DUAL";

// A right is denied by exactly 1; null and other numbers leave it granted.
bool denies(kdata::Field &f) { return !f.isNull() && f.asFloat() == 1; }
}   // namespace

Direitos LeDireitos()
{
    auto q = std::make_unique<kdata::Query>();
    q->setDatabaseName(QStringLiteral("Data_Base"));
    q->setSql(QString::fromLatin1(kRightsSql));
    q->open();
    Direitos d;
    // Without a row the result keeps the defaults of Direitos.
    if (!q->eof()) {
        d.NO_Insert = denies(q->field(0));
        d.NO_Update = denies(q->field(1));
        d.NO_Delete = denies(q->field(2));
    }
    return d;
}

TF_DetailGrid2::TF_DetailGrid2(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_DetailGrid2"));
    keyPreview = true;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    ToolBarStrip strip;
    strip.buildInto(this, root, 76);
    strip.handTo(*this);

    B_Novo = new kui::SpeedButton(ToolBar1);
    // FormActivate goes by the class name given at registration. A button registered under another
    // name would stay enabled in a locked window.
    registerComponent(B_Novo, QStringLiteral("TSpeedButton"), QStringLiteral("B_Novo"));
    ToolBar1->addControl(B_Novo, 76);
    B_Grava = new kui::SpeedButton(ToolBar1);
    registerComponent(B_Grava, QStringLiteral("TSpeedButton"), QStringLiteral("B_Grava"));
    ToolBar1->addControl(B_Grava, 76);
    B_Sair = new kui::SpeedButton(ToolBar1);
    registerComponent(B_Sair, QStringLiteral("TSpeedButton"), QStringLiteral("B_Sair"));
    ToolBar1->addControl(B_Sair, 76);

    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    // Menu items and buttons are created without a caption; Retranslate supplies the texts.
    Novo1 = PopupMenu1->addItem(QString(), QStringLiteral("Ins"));
    registerComponent(Novo1, QStringLiteral("TMenuItem"), QStringLiteral("Novo1"));
    Grava1 = PopupMenu1->addItem(QString(), QStringLiteral("Ctrl+S"));
    registerComponent(Grava1, QStringLiteral("TMenuItem"), QStringLiteral("Grava1"));
    N1 = PopupMenu1->addSeparatorItem();
    registerComponent(N1, QStringLiteral("TMenuItem"), QStringLiteral("N1"));
    Sair1 = PopupMenu1->addItem(QString(), QStringLiteral("Esc"));
    registerComponent(Sair1, QStringLiteral("TMenuItem"), QStringLiteral("Sair1"));
    setPopupMenu(PopupMenu1);

    // For the descendants' sub-register grids (attached there).
    PopupMenu2 = new kui::PopupMenu(this);
    registerComponent(PopupMenu2, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu2"));
    Adiciona1 = PopupMenu2->addItem(QString(), QStringLiteral("Ins"));
    registerComponent(Adiciona1, QStringLiteral("TMenuItem"), QStringLiteral("Adiciona1"));
    Modifica1 = PopupMenu2->addItem(QString(), QStringLiteral("Alt+Enter"));
    registerComponent(Modifica1, QStringLiteral("TMenuItem"), QStringLiteral("Modifica1"));
    Exclui1 = PopupMenu2->addItem(QString(), QStringLiteral("Ctrl+Del"));
    registerComponent(Exclui1, QStringLiteral("TMenuItem"), QStringLiteral("Exclui1"));

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    root->addWidget(ClientArea, 1);

    B_Novo->onClick = [this] { B_NovoClick(); };
    B_Grava->onClick = [this] { B_GravaClick(); };
    B_Sair->onClick = [this] { B_SairClick(); };
    Novo1->onClick = [this] { Novo1Click(); };
    Grava1->onClick = [this] { Grava1Click(); };
    Sair1->onClick = [this] { Sair1Click(); };
    onActivate = [this] { FormActivate(); };
    onCloseQuery = [this](bool &canClose) { FormClose(canClose); };
    // FormKeyPress answers through its reference parameter; the wrapper turns that into the return
    // value the hook needs.
    onKeyPreview = [this](QKeyEvent *e, QWidget *focused) {
        bool handled = false;
        FormKeyPress(e, focused, handled);
        return handled;
    };

    // Created after the controls, because the Retranslate callback dereferences each button and
    // captioned menu item.
    siLang_F_DetailGrid2 = new TsiLang(this, [this] { Retranslate(); });
    siLang_F_DetailGrid2->setObjectName(QStringLiteral("siLang_F_DetailGrid2"));
    registerComponent(siLang_F_DetailGrid2, QStringLiteral("TsiLang"), QStringLiteral("siLang_F_DetailGrid2"));
    // Without the data module the window has no dispatcher to follow.
    siLang_F_DetailGrid2->setDispatcher(DataModule_Library ? DataModule_Library->siLangDispatcher_Main : nullptr);

    setClientSize(535, 245);
    setMinimizeBox(true);
    setMaximizeBox(false);
    // The call is qualified because a descendant's part of the object does not exist yet, so its
    // own version could not run from this constructor.
    TF_DetailGrid2::FormCreate();
}

TF_DetailGrid2::~TF_DetailGrid2() = default;

void TF_DetailGrid2::Retranslate()
{
    B_Novo->setCaption(T("&Novo"));
    B_Novo->setHint(T("Grava e insere um novo registro"));
    B_Grava->setCaption(T("&Grava"));
    B_Grava->setHint(T("Grava e fecha a tela"));
    B_Sair->setCaption(T("&Sair"));
    B_Sair->setHint(T("Fechar a tela"));
    Novo1->setCaption(T("&Novo"));
    Grava1->setCaption(T("&Grava"));
    Sair1->setCaption(T("&Sair"));
    Adiciona1->setCaption(T("&Adiciona"));
    Modifica1->setCaption(T("&Modifica"));
    Exclui1->setCaption(T("&Exclui"));
}

void TF_DetailGrid2::FormCreate()
{
    // An empty default; a function assigned later runs inside the transaction of GravaEmTransacao
    // and is told whether the row was deleted.
    OnCommit = [](bool) {};
    SavedObjectsCount = 0;
    // FormActivate clears this handler when it locks the window, after saving it in slot 0.
    onShow = [this] { FormShow(); };
}

// ---------------------------------------------------------------- rights

void TF_DetailGrid2::LerDireitos()
{
    // The answers are kept in the form: B_NovoClick and FormClose rely on them later without
    // asking the database again.
    const Direitos d = LeDireitos();
    NO_Insert = d.NO_Insert;
    NO_Update = d.NO_Update;
    NO_Delete = d.NO_Delete;
}

// Shows the refusal and then throws, so nothing after the call runs. Callers use it before they
// touch the table.
void TF_DetailGrid2::Recusa(const QString &texto)
{
    kui::messageBox(texto, kui::MsgKind::Warning, kui::mbOK, QString::fromUtf8(kui::kTitleAdvertencia),
                    kui::MsgResult::None, this);
    throw kdata::Abort();
}

// ---------------------------------------------------------------- opening operations

void TF_DetailGrid2::RestauraObjetos()
{
    // Slot 0 holds the form's show handler, not a control's state, which is why the loop starts at
    // 1. The count is left alone here; NovoRegistro resets it right after the call.
    if (SavedObjectsCount > 0)
        onShow = SavedObjects[0].OnShow;
    for (int i = 1; i < SavedObjectsCount; ++i) {
        TSavedObject &s = SavedObjects[size_t(i)];
        QObject *o = s.SavedObject;
        if (!o)
            continue;
        if (s.SavedClass == QLatin1String("TSpeedButton")) {
            if (auto *w = qobject_cast<QWidget *>(o))
                w->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TMenuItem")) {
            if (auto *a = qobject_cast<QAction *>(o))
                a->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TDBGrid")) {
            if (auto *g = qobject_cast<kui::DBGrid *>(o))
                g->setReadOnly(s.ReadOnly);
        }
        s = TSavedObject();
    }
    SavedObjects[0] = TSavedObject();
}

// Ends an edit or insert that is still open once the window has closed. After a successful save
// the row has been posted and there is nothing to cancel.
void TF_DetailGrid2::CloseAfterEditState()
{
    if (MainTable
        && (MainTable->state() == kdata::DataSetState::Edit || MainTable->state() == kdata::DataSetState::Insert))
        MainTable->cancel();
}

void TF_DetailGrid2::NovoRegistro(kdata::Query *MTable)
{
    // The right is checked first, so a refusal leaves the table and the control states as they
    // were.
    LerDireitos();
    if (NO_Insert)
        Recusa(T("Usuário sem permissão para incluir registros."));
    RestauraObjetos();
    SavedObjectsCount = 0;
    MainTable = MTable;
    SaveObjectsNow = false;
    // The row is inserted before the window is shown, so the controls open on the new row.
    Novo();
    showModal();
    CloseAfterEditState();
}

void TF_DetailGrid2::AlteraRegistro(kdata::Query *MTable)
{
    MainTable = MTable;
    LerDireitos();
    // An earlier locked run left onShow empty; the handler saved in slot 0 is put back for this
    // run.
    if (!onShow && SavedObjectsCount > 0)
        onShow = SavedObjects[0].OnShow;
    // Lacking the right to change does not refuse the call: the window opens and showEvent locks
    // it.
    SaveObjectsNow = NO_Update;
    Altera();
    showModal();
    CloseAfterEditState();
}

void TF_DetailGrid2::ExcluiRegistro(kdata::Query *MTable)
{
    // Called from list screens and from sub-register buttons alike: the right
    // to delete is checked here, not only by whoever offers the button.
    LerDireitos();
    if (NO_Delete)
        Recusa(T("Usuário sem permissão para excluir registros."));
    if (kui::messageBox(T("Deseja excluir registro?"), kui::MsgKind::Confirmation, kui::mbYesNo, QString(),
                        kui::MsgResult::None, this)
        != kui::MsgResult::Yes)
        return;
    MainTable = MTable;
    // Taken before the deletion moves the cursor, so that a failed deletion can return to this
    // row.
    const kdata::Query::Bookmark linha = MainTable->bookmark();
    // The true tells OnCommit that this is a deletion. If any step fails, Cancela drops the cached
    // deletion before the cursor goes back.
    GravaEmTransacao([this] { MainTable->deleteRow(); }, true,
                     [this, linha] {
                         Cancela();
                         // The row comes back where the user left it.
                         if (MainTable->bookmarkValid(linha))
                             MainTable->gotoBookmark(linha);
                     });
}

void TF_DetailGrid2::ConsultaRegistro(kdata::Query *MTable)
{
    MainTable = MTable;
    B_Novo->setEnabled(false);
    B_Grava->setEnabled(false);
    Novo1->setEnabled(false);
    Grava1->setEnabled(false);
    // The destructor enables the controls again even when showModal ends with an exception.
    struct Reenable {
        TF_DetailGrid2 *f;
        ~Reenable()
        {
            f->B_Novo->setEnabled(true);
            f->B_Grava->setEnabled(true);
            f->Novo1->setEnabled(true);
            f->Grava1->setEnabled(true);
        }
    } reenable{this};
    // No edit is started and no rights are read for viewing.
    showModal();
}

// ---------------------------------------------------------------- row operations

void TF_DetailGrid2::Novo() { MainTable->insert(); }

void TF_DetailGrid2::Altera() { MainTable->edit(); }

void TF_DetailGrid2::Cancela() { MainTable->cancelUpdates(); }

void TF_DetailGrid2::Grava()
{
    // Must come before the post, or text still being typed would miss the saved row.
    ExecutaOnExit();
    // After a failure the row goes back into edit state, so the user can correct it and save
    // again.
    GravaEmTransacao([this] { MainTable->post(); }, false, [this] { MainTable->edit(); });
}

// Saving and deleting share one rule: start a transaction only if none is
// active, change the row, apply the cached updates, OnCommit, commit, clear the
// cache; on failure roll back, restore the row and pass the failure on.
void TF_DetailGrid2::GravaEmTransacao(const std::function<void()> &altera, bool exclusao,
                                      const std::function<void()> &restaura)
{
    kdata::Transaction transacao(*MainTable->database(), kdata::Transaction::Ends::Active);
    try {
        // OnCommit runs before the commit, so an exception thrown by it also undoes the row
        // change. Master and dependent rows thus succeed or fail together.
        altera();
        MainTable->applyUpdates();
        if (OnCommit)
            OnCommit(exclusao);
        transacao.commit();
    } catch (...) {
        // Kept before the rollback and the restore, so that the same failure can be passed on
        // after them.
        const std::exception_ptr failure = std::current_exception();
        transacao.rollback();
        try {
            restaura();
        } catch (...) {
            // The original failure is the one the user must see.
        }
        std::rethrow_exception(failure);
    }
    // Reached after a successful commit. Clearing the cache any earlier would lose the pending
    // change if the commit failed.
    MainTable->commitUpdates();
}

// A grid cell being typed into hands its text to the row when its editor loses
// the focus; the grid gets the focus back. False when no cell is being edited.
static bool CompletaCelula(kui::Form *form)
{
    QWidget *focused = form->activeControl();
    // The search starts at the parent because a cell editor lies inside its view. A focused view
    // that is not editing is therefore not matched, and the walk stops at the window.
    for (QWidget *w = focused ? focused->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // Taking the focus away makes the editor hand over its text; this has to happen before
            // the view gets the focus.
            form->setActiveControl(nullptr);
            view->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

void TF_DetailGrid2::ExecutaOnExit()
{
    // Any data-aware control (edit, memo, spin edit, free-text combo, grid
    // cell...) may hold typed text that has not reached its field yet.
    kui::FieldLink *found = kui::fieldLinkOf(activeControl());
    if (!found) {
        CompletaCelula(this);
        return;
    }
    // Guarded pointers, as the focus change or the exit check may destroy the control; link is
    // tested again before each use for the same reason.
    QPointer<kui::FieldLink> link(found);
    QPointer<QWidget> control(found->control());
    // The exit check runs here, once; the focus change must not run it again.
    link->exitHeld = true;
    // Runs on normal and on failing exits: it lifts the hold and returns the focus to the field if
    // it can still take it. A rejected value thus leaves the user in the field concerned.
    struct Reattach {
        QPointer<kui::FieldLink> &l;
        QPointer<QWidget> &c;
        ~Reattach()
        {
            if (l)
                l->exitHeld = false;
            if (c && c->isEnabled() && c->isVisible() && c->focusPolicy() != Qt::NoFocus)
                c->setFocus(Qt::OtherFocusReason);
        }
    } reattach{link, control};
    setActiveControl(nullptr);
    // The text is written to the field before runExit, so the exit check sees the new value.
    if (link)
        link->updateRecord();
    if (link && link->runExit)
        link->runExit();
}

// ---------------------------------------------------------------- handlers

void TF_DetailGrid2::B_NovoClick()
{
    // Checked before Grava, so a refused user does not have the current row saved as a side
    // effect.
    if (NO_Insert)
        Recusa(T("Usuário sem permissão para incluir registros."));
    // A failed save throws, so no new row is started and the window stays on the current one.
    Grava();
    Novo();
    // The window is already visible and gets no new show event, so the show handler is called by
    // hand, normally to put the focus on the first field.
    if (onShow)
        onShow();
}

void TF_DetailGrid2::B_GravaClick()
{
    // If saving fails, close is not reached and the window stays open with the user's data.
    Grava();
    close();
}

void TF_DetailGrid2::B_SairClick() { close(); }

// The menu items click the buttons, so both ways run the same handler.
void TF_DetailGrid2::Novo1Click() { B_Novo->click(); }
void TF_DetailGrid2::Grava1Click() { B_Grava->click(); }
void TF_DetailGrid2::Sair1Click() { B_Sair->click(); }

void TF_DetailGrid2::FormShow()
{
    try {
        // The first field is optional; a disabled one, or one that takes no focus, is passed over.
        if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->focusPolicy() != Qt::NoFocus)
            FirstTabField->setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
}

void TF_DetailGrid2::showEvent(QShowEvent *e)
{
    kui::Form::showEvent(e);
    // The lock must not wait for a window manager's activation.
    if (SaveObjectsNow)
        FormActivate();
}

void TF_DetailGrid2::FormActivate()
{
    // Both showEvent and the activation hook call this method; the flag lets the first call do the
    // work and later ones return.
    if (!SaveObjectsNow)
        return;
    raise();
    activateWindow();
    // A second view-only run in a row keeps the states saved before the first
    // lock, so the next new-row run restores the window as it was.
    const bool alreadyLocked = SavedObjectsCount > 0;
    if (!alreadyLocked) {
        // Slot 0 keeps the form and its show handler. Controls follow from slot 1, so the first
        // one recorded raises the count to 2.
        SavedObjects[0] = TSavedObject();
        SavedObjects[0].SavedObject = this;
        SavedObjects[0].OnShow = onShow;
        SavedObjectsCount = 1;
    }
    // A locked window should not move the focus to an entry field; code that calls onShow has to
    // test it first.
    onShow = nullptr;
    for (int i = 0; i < componentCount(); ++i) {
        QObject *o = component(i);
        const QString cls = componentClassName(i);
        bool lockable = false;
        bool enabled = false, readOnly = false;
        // The exit button, like the exit menu item below, is left out so that the window can still
        // be closed. Controls registered by descendants are locked as well.
        if (cls == QLatin1String("TSpeedButton") && o != B_Sair) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w)
                continue;
            enabled = w->isEnabled();
            w->setEnabled(false);
            lockable = true;
        } else if (cls == QLatin1String("TMenuItem") && o != Sair1) {
            auto *a = qobject_cast<QAction *>(o);
            if (!a)
                continue;
            enabled = a->isEnabled();
            a->setEnabled(false);
            lockable = true;
        } else if (cls == QLatin1String("TDBGrid")) {
            auto *g = qobject_cast<kui::DBGrid *>(o);
            if (!g)
                continue;
            readOnly = g->isReadOnly();
            // Grids become read-only instead of disabled, so their rows can still be browsed.
            g->setReadOnly(true);
            lockable = true;
        }
        // Controls are locked before this test. It decides just whether the state is recorded: not
        // on a repeated lock, which would save the locked state as the original, and not beyond
        // the size of the table.
        if (!lockable || alreadyLocked || SavedObjectsCount >= kMaxSaved)
            continue;
        TSavedObject &s = SavedObjects[size_t(SavedObjectsCount++)];
        s.SavedObject = o;
        s.SavedClass = cls;
        s.Enabled = enabled;
        s.ReadOnly = readOnly;
    }
    SaveObjectsNow = false;
}

void TF_DetailGrid2::FormClose(bool &canClose)
{
    // Nothing is asked without a table, without the right to change, or when the table does not
    // cache its updates.
    if (!MainTable || NO_Update || !MainTable->cachedUpdates)
        return;
    // Text still being typed, in whatever control, belongs to the row the question is about.
    if (kui::FieldLink *link = kui::fieldLinkOf(activeControl()))
        link->updateRecord();
    else
        CompletaCelula(this);
    // Both tests are needed: one finds changes already in the cache, the other a current row that
    // was altered but not yet posted.
    if (!MainTable->updatesPending() && !RegistroAlterado(MainTable))
        return;
    switch (kui::messageBox(T("Dados alterados. Deseja gravar o registro?"), kui::MsgKind::Confirmation,
                            kui::mbYesNoCancel, QString(), kui::MsgResult::None, this)) {
    // Yes saves and No discards, and both let the window close. Any other answer keeps it open
    // with the data untouched.
    case kui::MsgResult::Yes: Grava(); break;
    case kui::MsgResult::No: Cancela(); break;
    default: canClose = false; break;
    }
}

void TF_DetailGrid2::FormKeyPress(QKeyEvent *e, QWidget *focused, bool &handled)
{
    // The shared key routine decides, and its result goes back to the key preview hook set in the
    // constructor.
    handled = DialogEnterKey(this, e, focused, true);
}

}   // namespace kuvra
