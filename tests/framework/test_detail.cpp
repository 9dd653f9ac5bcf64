// The detail editor on a real window over a real table: saving, deleting,
// the closing question, the view-only lock and the rights it enforces itself.

#include "fixture.h"

#include "data/siLang.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "screens/C_DetailGrid2.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace fwtest;
using kuvra::TF_DetailGrid2;

namespace {

// The smallest editor that shows the cases below: two edits and a grid on one data source, a
// toolbar button that starts disabled and a plain button. The members are public so that the tests
// can type and click on them directly.
class TestDetail : public TF_DetailGrid2 {
    Q_OBJECT
public:
    explicit TestDetail(kdata::Query *q)
    {
        // The window owns the data source but not the query behind it, so the query has to outlive
        // the window.
        ds = new kdata::DataSource(this);
        ds->setDataSet(q);
        auto *lay = new QVBoxLayout(ClientArea);
        EdCodigo = new kui::DBEdit(ClientArea);
        EdCodigo->setDataSource(ds);
        EdCodigo->setDataField(QStringLiteral("CODIGO"));
        registerComponent(EdCodigo, QStringLiteral("TDBEdit"), QStringLiteral("EdCodigo"));
        EdNome = new kui::DBEdit(ClientArea);
        EdNome->setDataSource(ds);
        EdNome->setDataField(QStringLiteral("NOME"));
        registerComponent(EdNome, QStringLiteral("TDBEdit"), QStringLiteral("EdNome"));
        B_Extra = new kui::SpeedButton(QStringLiteral("E&xtra"), QString(), ToolBar1);
        registerComponent(B_Extra, QStringLiteral("TSpeedButton"), QStringLiteral("B_Extra"));
        ToolBar1->addControl(B_Extra, 76);
        B_Extra->setEnabled(false);   // disabled before any lock: must stay so after it
        Push = new QPushButton(QStringLiteral("Push"), ClientArea);
        registerComponent(Push, QStringLiteral("TButton"), QStringLiteral("Push"));
        Grid = new kui::DBGrid(ClientArea);
        Grid->setDataSource(ds);
        registerComponent(Grid, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
        lay->addWidget(EdCodigo);
        lay->addWidget(EdNome);
        lay->addWidget(Push);
        lay->addWidget(Grid);
        // The tests count on the focus being here when the window opens for a new row, and again
        // after Novo: the first keys typed go into CODIGO.
        FirstTabField = EdCodigo;
    }
    kdata::DataSource *ds;
    kui::DBEdit *EdCodigo, *EdNome;
    kui::SpeedButton *B_Extra;
    QPushButton *Push;
    kui::DBGrid *Grid;
};

// Gives each test an open query over the three rows and a window on it. A test that puts its own
// function in OnCommit gets nothing recorded in commits.
class Detail : public Db {
protected:
    void SetUp() override
    {
        Db::SetUp();
        q = itemQuery();
        q->open();
        w = std::make_unique<TestDetail>(q.get());
        // Called with false for a save and true for a delete. The transaction is sampled inside
        // the call, because the tests want it open at this moment and closed once the editor
        // returns.
        w->OnCommit = [this](bool exclusao) {
            commits << exclusao;
            inTransactionAtCommit = dm->Database1->inTransaction();
        };
    }
    void TearDown() override
    {
        // The order matters: the window's data source points at the query, and the query works on
        // the database that Db::TearDown takes down.
        w.reset();
        q.reset();
        Db::TearDown();
    }
    // Puts the text into an edit the way a user does: focus, select all, type.
    static void typeInto(kui::DBEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    // Leaves the cursor on the row with this key. When there is none, it records a failure but the
    // test runs on, with the cursor past the last row.
    void moveTo(int codigo)
    {
        for (q->first(); !q->eof(); q->next())
            if (q->fieldByName(QStringLiteral("CODIGO")).asInteger() == codigo)
                return;
        ADD_FAILURE() << "no row " << codigo;
    }
    // Declared before the window, so that plain member destruction also removes the window first.
    std::unique_ptr<kdata::Query> q;
    std::unique_ptr<TestDetail> w;
    QList<bool> commits;
    bool inTransactionAtCommit = false;
};

TEST_F(Detail, NewRowTypedAndSavedWithCtrlS)
{
    // The driver has to be set before NovoRegistro, which returns only after the modal window has
    // closed. What stands in the lambda runs while the window is up, and the checks after the call
    // see the finished result.
    whenModal<TestDetail>([](TestDetail *d) {
        EXPECT_EQ(QApplication::focusWidget(), d->EdCodigo);
        QTest::keyClicks(d->EdCodigo, QStringLiteral("7"));
        render(d, QStringLiteral("detail_new_row"));
        QTest::keyClick(d->EdCodigo, Qt::Key_Return);   // Enter moves on to the name
        EXPECT_EQ(QApplication::focusWidget(), d->EdNome);
        QTest::keyClicks(d->EdNome, QStringLiteral("Zeca"));
        // The focus is still in the name edit, so the save itself has to take over "Zeca" without
        // waiting for the edit to lose the focus.
        QTest::keyClick(d->EdNome, Qt::Key_S, Qt::ControlModifier);
    });
    w->NovoRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Read with a statement of its own and not through the query, so a row that only sits in the
    // cached updates would not show here.
    EXPECT_EQ(tableRows(), QStringList({"1:Ana", "2:Bruno", "3:O'Brien", "7:Zeca"}));
    EXPECT_EQ(commits, QList<bool>{false});
    EXPECT_TRUE(inTransactionAtCommit);
    EXPECT_FALSE(dm->Database1->inTransaction());
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
    EXPECT_FALSE(q->updatesPending());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Detail, ChangedRowSavedByClickingGrava)
{
    moveTo(2);
    whenModal<TestDetail>([](TestDetail *d) {
        typeInto(d->EdNome, QStringLiteral("Beto"));
        QTest::mouseClick(d->B_Grava, Qt::LeftButton);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(tableRows(), QStringList({"1:Ana", "2:Beto", "3:O'Brien"}));
    // The caller's cursor shows the saved row without being reopened.
    EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Beto"));
}

TEST_F(Detail, ExitCheckOfTheFocusedFieldRunsOnceBeforeSaving)
{
    int exits = 0;
    // The handler changes the value, so the table tells whether it ran in time: "ANINHA" means
    // before the row was written. The counter catches a second run when the window closes after
    // the save.
    w->EdNome->onExit = [&exits](kui::DBEdit *e) {
        ++exits;
        e->field()->setAsString(e->field()->asString().toUpper());
    };
    moveTo(1);
    whenModal<TestDetail>([](TestDetail *d) {
        typeInto(d->EdNome, QStringLiteral("Aninha"));
        QTest::keyClick(d->EdNome, Qt::Key_S, Qt::ControlModifier);
    });
    w->AlteraRegistro(q.get());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(tableRows().first(), QStringLiteral("1:ANINHA"));
    EXPECT_TRUE(w->EdNome->onExit != nullptr);   // attached again
}

TEST_F(Detail, FailedSaveIsRolledBackAndTheWindowStaysOpen)
{
    // The failure comes after the update set wrote the row: only a rollback removes it.
    w->OnCommit = [](bool) { throw kdata::DataError(QStringLiteral("falha depois do apply")); };
    // The driver lambda captures by value. Shared pointers let it write results that the test can
    // still read after the window has closed.
    auto stillOpen = std::make_shared<bool>(false);
    auto state = std::make_shared<kdata::DataSetState>();
    auto box = std::make_shared<BoxSeen>();
    whenModal<TestDetail>([=, this](TestDetail *d) {
        QTest::keyClicks(d->EdCodigo, QStringLiteral("9"));
        typeInto(d->EdNome, QStringLiteral("Nove"));
        QTest::keyClick(d->EdNome, Qt::Key_S, Qt::ControlModifier);
        *stillOpen = d->isVisible();
        *state = q->state();
        EXPECT_FALSE(dm->Database1->inTransaction());
        // The insert of row 9 had already been carried out when OnCommit threw, so three rows here
        // mean that it was rolled back while the window was still open.
        EXPECT_EQ(tableRows().size(), 3);
        // The typed values are still unsaved, so Esc brings the closing question, and No throws
        // them away.
        answerBox(QMessageBox::No, box);
        QTest::keyClick(d->EdNome, Qt::Key_Escape);
    });
    w->NovoRegistro(q.get());
    // The save was started by a key press, so its error ends in the handler set by Db::SetUp and
    // does not come out of NovoRegistro.
    EXPECT_EQ(failures, QStringList{"falha depois do apply"});
    EXPECT_TRUE(*stillOpen);
    // Edit and not Insert, although the run began with a new row: after the failed save the editor
    // goes on with that row as one being changed.
    EXPECT_EQ(*state, kdata::DataSetState::Edit);
    EXPECT_EQ(box->text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
    EXPECT_EQ(tableRows(), QStringList({"1:Ana", "2:Bruno", "3:O'Brien"}));
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
}

TEST_F(Detail, ClosingQuestionAnswers)
{
    struct Case {
        QMessageBox::StandardButton answer;
        QString typed, nomeInTable;
        bool closed;
    };
    // The cases build on each other. Yes writes "Ana Maria", and this is the name that No and
    // Cancel must then leave in the table, so their order cannot be changed.
    const Case cases[] = {{QMessageBox::Yes, QStringLiteral("Ana Maria"), QStringLiteral("Ana Maria"), true},
                          {QMessageBox::No, QStringLiteral("Ana Rosa"), QStringLiteral("Ana Maria"), true},
                          {QMessageBox::Cancel, QStringLiteral("Ana Lia"), QStringLiteral("Ana Maria"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        moveTo(1);
        auto openAfter = std::make_shared<bool>(false);
        auto stateAfter = std::make_shared<kdata::DataSetState>();
        auto box = std::make_shared<BoxSeen>();
        whenModal<TestDetail>([=, this](TestDetail *d) {
            typeInto(d->EdNome, c.typed);
            // Set before the key press, because the press returns only after the question has been
            // answered.
            answerBox(c.answer, box);
            QTest::keyClick(d->EdNome, Qt::Key_Escape);
            *openAfter = d->isVisible();
            *stateAfter = q->state();
            if (d->isVisible()) {   // Cancel: leave without saving
                // This second question gets no BoxSeen, so box->count stays at 1 for Cancel too.
                answerBox(QMessageBox::No);
                QTest::mouseClick(d->B_Sair, Qt::LeftButton);
            }
        });
        w->AlteraRegistro(q.get());
        EXPECT_EQ(box->count, 1);
        EXPECT_EQ(*openAfter, !c.closed);
        if (!c.closed) {
            EXPECT_EQ(*stateAfter, kdata::DataSetState::Edit);
        }
        EXPECT_EQ(tableRows().first(), QStringLiteral("1:") + c.nomeInTable);
        EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Detail, NewRowWithFilledFieldsAsksEvenWhenNothingWasTyped)
{
    auto box = std::make_shared<BoxSeen>();
    // With no first field set, the window must still open and work.
    w->FirstTabField = nullptr;
    // A value set by the program is enough to make the new row count as changed: no key is
    // pressed, yet the question has to come once.
    q->afterInsert = [](kdata::Query &qq) { qq.fieldByName(QStringLiteral("VALOR")).setValue(0); };
    whenModal<TestDetail>([=](TestDetail *d) {
        answerBox(QMessageBox::No, box);
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->NovoRegistro(q.get());
    EXPECT_EQ(box->count, 1);
    EXPECT_EQ(tableRows().size(), 3);
}

TEST_F(Detail, DeleteAnsweredYesAndNo)
{
    moveTo(2);
    auto box = std::make_shared<BoxSeen>();
    answerBox(QMessageBox::No, box);
    w->ExcluiRegistro(q.get());
    EXPECT_EQ(box->text, QStringLiteral("Deseja excluir registro?"));
    EXPECT_FALSE(dm->Database1->inTransaction());
    // After No the hook must not have run at all, as nothing was deleted.
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_EQ(tableRows().size(), 3);

    // There is no second moveTo: the refused delete must have left the cursor on row 2, which the
    // next call then removes.
    answerBox(QMessageBox::Yes);
    w->ExcluiRegistro(q.get());
    EXPECT_EQ(tableRows(), QStringList({"1:Ana", "3:O'Brien"}));
    EXPECT_EQ(commits, QList<bool>{true});
    EXPECT_TRUE(inTransactionAtCommit);
    EXPECT_FALSE(dm->Database1->inTransaction());
    EXPECT_FALSE(q->updatesPending());
}

TEST_F(Detail, FailedDeleteIsRolledBackAndTheRowComesBack)
{
    moveTo(2);
    w->OnCommit = [](bool) { throw kdata::DataError(QStringLiteral("falha na exclusão")); };
    answerBox(QMessageBox::Yes);
    // ExcluiRegistro is called straight from the test and not from a window event, so the error
    // reaches the caller here instead of the exception handler.
    EXPECT_THROW(w->ExcluiRegistro(q.get()), kdata::DataError);
    EXPECT_EQ(tableRows().size(), 3);
    EXPECT_FALSE(dm->Database1->inTransaction());
    // The row is back in the query as well as in the table, with the cursor on it.
    EXPECT_EQ(q->fieldByName(QStringLiteral("CODIGO")).asInteger(), 2);
    EXPECT_FALSE(q->updatesPending());
}

TEST_F(Detail, ViewOnlyLockAndItsRelease)
{
    // Only the right to update is taken away, so AlteraRegistro still opens the window, but
    // locked.
    setRights(false, true, false);
    auto boxes = std::make_shared<BoxSeen>();
    auto checkLocked = [boxes](TestDetail *d) {
        EXPECT_FALSE(d->B_Novo->isEnabled());
        EXPECT_FALSE(d->B_Grava->isEnabled());
        EXPECT_FALSE(d->Novo1->isEnabled());
        EXPECT_FALSE(d->Grava1->isEnabled());
        EXPECT_FALSE(d->Adiciona1->isEnabled());
        // The ways out stay enabled, and so does the plain button: the lock does not disable every
        // control.
        EXPECT_TRUE(d->B_Sair->isEnabled());
        EXPECT_TRUE(d->Sair1->isEnabled());
        EXPECT_TRUE(d->Grid->isReadOnly());
        EXPECT_TRUE(d->Push->isEnabled());
        render(d, QStringLiteral("detail_view_only"));
        // Typing is possible, saving is not; Esc closes without a question.
        typeInto(d->EdNome, QStringLiteral("Mudado"));
        QTest::keyClick(d->EdNome, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(d->isVisible());
        // No box should come, so this driver would stay waiting. Its handle is kept to switch it
        // off below, or it could answer a box meant for someone else.
        auto driver = answerBox(QMessageBox::Yes, boxes);   // would save if a question came
        QTest::keyClick(d->EdNome, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        *driver = false;
    };
    // The second run shows that the first one released its lock properly. Had the locked state
    // been remembered as the normal one, Novo and Grava would stay disabled in the run with full
    // rights below.
    for (int run = 0; run < 2; ++run) {   // two view-only runs in a row
        moveTo(1);
        whenModal<TestDetail>(checkLocked);
        w->AlteraRegistro(q.get());
        EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
    }
    EXPECT_EQ(boxes->count, 0);
    EXPECT_EQ(tableRows().first(), QStringLiteral("1:Ana"));

    setRights(false, false, false);
    whenModal<TestDetail>([](TestDetail *d) {
        EXPECT_TRUE(d->B_Novo->isEnabled());
        EXPECT_TRUE(d->B_Grava->isEnabled());
        EXPECT_TRUE(d->Novo1->isEnabled());
        EXPECT_TRUE(d->Grava1->isEnabled());
        EXPECT_FALSE(d->B_Extra->isEnabled());   // as it was before the first lock
        EXPECT_FALSE(d->Grid->isReadOnly());
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->NovoRegistro(q.get());
    // Nothing may be left over from the locks once the window has been used with full rights.
    EXPECT_EQ(w->SavedObjectsCount, 0);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Detail, ConsultationDisablesNovoAndGravaForItsRunOnly)
{
    // No rights are taken away here, so the disabled buttons come from the consultation alone, and
    // they must be enabled again as soon as it returns.
    whenModal<TestDetail>([](TestDetail *d) {
        EXPECT_FALSE(d->B_Novo->isEnabled());
        EXPECT_FALSE(d->B_Grava->isEnabled());
        EXPECT_FALSE(d->Grava1->isEnabled());
        // The key goes to whichever control has the focus, as this test does not depend on a
        // certain one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    w->ConsultaRegistro(q.get());
    EXPECT_TRUE(w->B_Novo->isEnabled());
    EXPECT_TRUE(w->B_Grava->isEnabled());
    EXPECT_TRUE(w->Grava1->isEnabled());
}

// Mend: the editor itself refuses to insert without the right, on every path.
TEST_F(Detail, NoInsertRightRefusesEveryWayOfInserting)
{
    setRights(true, false, false);
    auto box = std::make_shared<BoxSeen>();
    answerBox(QMessageBox::Ok, box);
    // Refused before a window opens, so only the message box needs a driver. Abort goes to the
    // caller, and the query must not be left in an insert.
    EXPECT_THROW(w->NovoRegistro(q.get()), kdata::Abort);
    EXPECT_EQ(box->text, QStringLiteral("Usuário sem permissão para incluir registros."));
    EXPECT_EQ(box->title, QStringLiteral(".:: Advertência ::."));
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse);

    // Inside a changed-row run: "&Novo" by the Ins key and by a click.
    enum Path { InsKey, Click };
    // Each run leaves "Outro" unsaved by answering No at the end, so the second one starts from
    // the same row and the table is unchanged after both.
    for (Path path : {InsKey, Click}) {
        SCOPED_TRACE(int(path));
        moveTo(1);
        auto refused = std::make_shared<BoxSeen>();
        whenModal<TestDetail>([=](TestDetail *d) {
            typeInto(d->EdNome, QStringLiteral("Outro"));
            answerBox(QMessageBox::Ok, refused);
            if (path == InsKey)
                QTest::keyClick(d->EdNome, Qt::Key_Insert);
            else
                QTest::mouseClick(d->B_Novo, Qt::LeftButton);
            EXPECT_TRUE(d->isVisible());
            // Set only after the refusal has been answered. Both are message boxes, and a driver
            // takes the next one that appears.
            answerBox(QMessageBox::No);
            QTest::mouseClick(d->B_Sair, Qt::LeftButton);
        });
        w->AlteraRegistro(q.get());
        EXPECT_EQ(refused->text, QStringLiteral("Usuário sem permissão para incluir registros."));
    }
    EXPECT_EQ(tableRows(), QStringList({"1:Ana", "2:Bruno", "3:O'Brien"}));
    EXPECT_FALSE(q->updatesPending());
}

// Mend: the editor itself refuses to delete without the right, before asking.
TEST_F(Detail, NoDeleteRightRefusesToDelete)
{
    setRights(false, false, true);
    moveTo(2);
    auto box = std::make_shared<BoxSeen>();
    answerBox(QMessageBox::Ok, box);
    EXPECT_THROW(w->ExcluiRegistro(q.get()), kdata::Abort);
    // One box in all, and it is the refusal, so the question about deleting was not asked first.
    EXPECT_EQ(box->count, 1);
    EXPECT_EQ(box->text, QStringLiteral("Usuário sem permissão para excluir registros."));
    EXPECT_EQ(tableRows().size(), 3);
    EXPECT_FALSE(dm->Database1->inTransaction());
}

TEST_F(Detail, NovoInTheWindowSavesFirstAndStopsWhenTheSaveFails)
{
    moveTo(1);
    whenModal<TestDetail>([this](TestDetail *d) {
        typeInto(d->EdNome, QStringLiteral("Ana Paula"));
        QTest::mouseClick(d->B_Novo, Qt::LeftButton);
        // Novo saved "Ana Paula" and went on to a new row in the same window, without closing it.
        EXPECT_EQ(q->state(), kdata::DataSetState::Insert);
        EXPECT_EQ(QApplication::focusWidget(), d->EdCodigo);   // prepared as when shown
        QTest::keyClicks(d->EdCodigo, QStringLiteral("8"));
        typeInto(d->EdNome, QStringLiteral("Oito"));
        // Replaced only now, so the first save went through the normal hook and just the save of
        // row 8 fails.
        d->OnCommit = [](bool) { throw kdata::DataError(QStringLiteral("recusado")); };
        QTest::keyClick(d->EdNome, Qt::Key_Insert);
        EXPECT_EQ(q->state(), kdata::DataSetState::Edit);   // no new row after a failed save
        EXPECT_EQ(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Oito"));
        answerBox(QMessageBox::No);
        QTest::keyClick(d->EdNome, Qt::Key_Escape);
    });
    w->AlteraRegistro(q.get());
    EXPECT_EQ(failures, QStringList{"recusado"});
    // The first save stays although the later one failed: each has its own transaction. Row 8 is
    // gone after the rollback and the answer No.
    EXPECT_EQ(tableRows(), QStringList({"1:Ana Paula", "2:Bruno", "3:O'Brien"}));
}

// Every data-aware control hands what is typed in it to its field before the
// save and before the closing question, not only an edit.
class ControlsDetail : public TF_DetailGrid2 {
    Q_OBJECT
public:
    enum Kind { Memo, Spin, Combo };
    // Puts one control of the wanted kind on the window, bound to NOME (Memo, Combo) or VALOR
    // (Spin), and gives it the first focus. CODIGO is always there as an edit.
    ControlsDetail(kdata::Query *q, Kind kind)
    {
        auto *ds = new kdata::DataSource(this);
        ds->setDataSet(q);
        auto *lay = new QVBoxLayout(ClientArea);
        auto *codigo = new kui::DBEdit(ClientArea);
        codigo->setDataSource(ds);
        codigo->setDataField(QStringLiteral("CODIGO"));
        lay->addWidget(codigo);
        switch (kind) {
        case Memo: {
            auto *m = new kui::DBMemo(ClientArea);
            m->setDataSource(ds);
            m->setDataField(QStringLiteral("NOME"));
            // Counts runs of the exit handler. The combo box gets no handler, which is why its
            // cases expect 0.
            m->onExit = [this](kui::DBMemo *) { ++exits; };
            control = m;
            break;
        }
        case Spin: {
            auto *s = new kui::DBSpinEdit(ClientArea);
            s->setDataSource(ds);
            s->setDataField(QStringLiteral("VALOR"));
            s->onExit = [this](kui::DBSpinEdit *) { ++exits; };
            control = s;
            break;
        }
        case Combo: {
            auto *c = new kui::DBComboBox(ClientArea);
            c->setDataSource(ds);
            c->setDataField(QStringLiteral("NOME"));
            c->setItems({QStringLiteral("Ana"), QStringLiteral("Bruno")});
            // Needed because the cases type "Bia" and "Bela", which are not in the list.
            c->setFreeText(true);
            control = c;
            break;
        }
        }
        lay->addWidget(control);
        FirstTabField = control;
    }
    QWidget *control = nullptr;
    int exits = 0;
};

TEST_F(Detail, EveryDataAwareControlHandsItsTextOverBeforeSavingAndAsking)
{
    // Gives the spin edit a value to append to. The query was opened before this, so it sees 422
    // only after the reopening in the loop.
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.FW_ITEM SET VALOR = 422 WHERE CODIGO = 1"));
    struct Case {
        ControlsDetail::Kind kind;
        bool append;   // type after what is shown (else replace it)
        QString typed;
        bool closeWithEsc;   // else Ctrl+S
        QString row;   // CODIGO:NOME:VALOR in the table afterwards
        int exits;
    };
    // Each row builds on the one before it: the spin cases keep "Ana Clara" from the second memo
    // case, and the combo cases keep 17. Typing 9 after 422 gives 4229, while 17 replaces the
    // whole number.
    const Case cases[] = {
        {ControlsDetail::Memo, false, QStringLiteral("Ana Lucia"), false, QStringLiteral("1:Ana Lucia:422"), 1},
        {ControlsDetail::Memo, false, QStringLiteral("Ana Clara"), true, QStringLiteral("1:Ana Clara:422"), 1},
        {ControlsDetail::Spin, true, QStringLiteral("9"), false, QStringLiteral("1:Ana Clara:4229"), 1},
        {ControlsDetail::Spin, false, QStringLiteral("17"), true, QStringLiteral("1:Ana Clara:17"), 1},
        {ControlsDetail::Combo, false, QStringLiteral("Bia"), false, QStringLiteral("1:Bia:17"), 0},
        {ControlsDetail::Combo, false, QStringLiteral("Bela"), true, QStringLiteral("1:Bela:17"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        q->close();
        q->open();
        auto d = std::make_unique<ControlsDetail>(q.get(), c.kind);
        auto box = std::make_shared<BoxSeen>();
        whenModal<ControlsDetail>([&c, box](ControlsDetail *w) {
            QWidget *ctl = w->control;
            // A compound control may pass the focus to an editor inside it, so either place is
            // accepted and the keys go to the widget that really has it.
            EXPECT_TRUE(ctl->hasFocus() || ctl->isAncestorOf(QApplication::focusWidget()));
            QWidget *keys = QApplication::focusWidget();
            // End puts the caret after the shown text, so typing appends. Ctrl+A selects
            // everything, so typing replaces it.
            QTest::keyClick(keys, c.append ? Qt::Key_End : Qt::Key_A, c.append ? Qt::NoModifier : Qt::ControlModifier);
            QTest::keyClicks(keys, c.typed);
            if (c.closeWithEsc) {
                answerBox(QMessageBox::Yes, box);
                QTest::keyClick(keys, Qt::Key_Escape);
            } else {
                QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
            }
        });
        d->AlteraRegistro(q.get());
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        // Ctrl+S saves without asking; only Esc may bring the question, and just once.
        EXPECT_EQ(box->count, c.closeWithEsc ? 1 : 0);
        if (c.closeWithEsc) {
            EXPECT_EQ(box->text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
        }
        // Exactly one run where there is a handler: the save has to trigger it, and closing the
        // window afterwards must not do so again.
        EXPECT_EQ(d->exits, c.exits);
        EXPECT_FALSE(d->isVisible());
        auto st =
            session->prepare(QStringLiteral("SELECT CODIGO, NOME, VALOR FROM KUVRA_FIN.FW_ITEM WHERE CODIGO = 1"));
        ASSERT_TRUE(st->step());
        EXPECT_EQ(
            QStringLiteral("%1:%2:%3").arg(st->value(0).toString(), st->value(1).toString(), st->value(2).toString()),
            c.row);
    }
}

TEST_F(Detail, ACellBeingTypedInTheGridIsSavedToo)
{
    moveTo(1);
    whenModal<TestDetail>([](TestDetail *d) {
        d->Grid->setFocus();
        // Row 0, column 1: the second column of the query is NOME, here of the row with key 1.
        d->Grid->setCurrentIndex(d->Grid->queryModel()->index(0, 1));
        // The first key opens the cell editor and is also its first letter, replacing "Ana"; with
        // "ed" typed into the editor the cell reads "Zed".
        QTest::keyClick(d->Grid, 'Z');
        QWidget *editor = QApplication::focusWidget();
        EXPECT_NE(editor, d->Grid);
        QTest::keyClicks(editor, QStringLiteral("ed"));
        // The cell editor is still open at this point, so the save has to take its text over
        // first.
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(tableRows().first(), QStringLiteral("1:Zed"));
}

TEST_F(Detail, EnterInTheGridMovesToTheNextColumnAndWraps)
{
    whenModal<TestDetail>([](TestDetail *d) {
        d->Grid->setFocus();
        const int last = d->Grid->fieldCount() - 1;
        d->Grid->setSelectedIndex(last);
        const int row = d->Grid->currentIndex().row();
        QTest::keyClick(d->Grid, Qt::Key_Return);
        // From the last column Enter goes back to column 0 of the same row, not down to the next
        // row, and the Enter after that moves to column 1 as usual.
        EXPECT_EQ(d->Grid->selectedIndex(), 0);
        EXPECT_EQ(d->Grid->currentIndex().row(), row);
        QTest::keyClick(d->Grid, Qt::Key_Return);
        EXPECT_EQ(d->Grid->selectedIndex(), 1);
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->ConsultaRegistro(q.get());
}

TEST_F(Detail, TextsFollowTheDispatcherLanguage)
{
    struct Case {
        int language;
        const char *grava, *hint;
    };
    const Case cases[] = {{2, "&Graba", "Graba y cierra la pantalla"},
                          {3, "&Save", "Saves and closes the window"},
                          {1, "&Grava", "Grava e fecha a tela"}};
    for (const Case &c : cases) {
        // The window was built before the language changes, so its caption and hint have to follow
        // at once, without a new window and without this one being shown.
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        EXPECT_EQ(w->B_Grava->caption(), QString::fromUtf8(c.grava));
        EXPECT_EQ(w->B_Grava->hint(), QString::fromUtf8(c.hint));
    }
}

}   // namespace

#include "test_detail.moc"
