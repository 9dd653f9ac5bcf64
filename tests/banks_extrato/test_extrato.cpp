// The statement mapping editor on a real window over the demo database: the
// bank's cursor of mappings with its update set, the new-row defaults and the
// check before posting bound to it, keys and clicks as a clerk uses them, and
// the table read back afterwards.

#include "tests/framework/fixture.h"

#include "banks/U_Banco_Detalhe_Extrato_Bancario.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/toolkit.h"
#include "screens/C_PesquisaGlobal.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <sqlite3.h>

using namespace fwtest;
using kuvra::TF_Banco_Detalhe_Extrato_Bancario;
using kuvra::TF_PesquisaGlobal;

namespace {

using Editor = TF_Banco_Detalhe_Extrato_Bancario;
// Bound as the cursor's bank parameter and supplied for new rows. stored() checks that each row it
// reads carries it.
constexpr int kBanco = 237;

// One mapping as stored: text|credit|debit|match|update (empty for null).
struct Linha {
    // A null column and an empty one both end up as an empty string here, so comparing two of
    // these cannot tell them apart.
    QString texto, credito, debito, forma, atualiza;
    bool operator==(const Linha &) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Linha. A failed comparison then prints a line such as "PIX|104|205|1|1".
void PrintTo(const Linha &l, std::ostream *os)
{
    *os << (QStringList{l.texto, l.credito, l.debito, l.forma, l.atualiza}.join(u'|')).toStdString();
}

// Each test gets its own session with the demo data loaded afresh, so fixed keys such as 1, 3 and
// 4 hold whatever other tests have saved.
class Extrato : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = kdbtest::openSession();
        session->loadDemoData();
        session->setUserName(QStringLiteral("EXTRATO_TESTE"));
        dm = std::make_unique<kuvra::TDataModule_Library>();
        // The library module and the lookup window are reached through globals. They are pointed
        // at this test's instances here and set back to null in TearDown.
        kuvra::DataModule_Library = dm.get();
        dm->Database1->attach(session->handle());
        kuvra::F_PesquisaGlobal = new TF_PesquisaGlobal;
        failures.clear();
        // Exceptions that reach the handler are collected instead of ending the run, which is why
        // the tests check that the list is empty.
        kui::setExceptionHandler(
            [this](QObject *, const std::exception &e) { failures << QString::fromUtf8(e.what()); });

        // The bank detail's cursor of mappings, its update set and its events.
        q = std::make_unique<kdata::Query>();
        // The editor does not exist yet at this point. The last lambda reads w when it is called,
        // so it finds the window created further down.
        kuvra::PreparaCursorHistConcBanco(
            *q, upd, [] { return QVariant(kBanco); }, [this] { return w.get(); });
        // The parameter must have its value before the query is opened, since it selects the
        // bank's mappings.
        q->paramByName(QStringLiteral("CODIGO_BANCO")).setAsFloat(kBanco);
        q->open();
        ds = std::make_unique<kdata::DataSource>();
        ds->setDataSet(q.get());
        w = std::make_unique<Editor>(ds.get());
    }
    void TearDown() override
    {
        ++driverGeneration();
        // The handler captures this fixture, so it is removed before anything it could reach is
        // gone.
        kui::setExceptionHandler(nullptr);
        // The teardown goes against the order of creation: the editor uses the data source, the
        // source points at the query, and the query needs the library module and the session.
        w.reset();
        ds.reset();
        q.reset();
        delete kuvra::F_PesquisaGlobal;
        kuvra::F_PesquisaGlobal = nullptr;
        kuvra::DataModule_Library = nullptr;
        dm.reset();
        session.reset();
    }

    // Selects the old text so that the first key replaces it. With an empty text no key follows,
    // and the old content stays selected but present; a caller that wants the field emptied must
    // press Backspace as well.
    static void typeInto(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    // After a box or a lookup has closed, the window is active again (the
    // offscreen platform has no window manager to do it) with its focus.
    static void settle(QWidget *w)
    {
        // The first wait lets the events of the closed window run out before activation, the
        // second lets the resulting focus changes arrive.
        QTest::qWait(5);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 1000));
        QTest::qWait(5);
    }

    // Walks the cursor from its first row and stops on the match, which becomes the row that
    // AlteraRegistro edits.
    void moveTo(int id)
    {
        for (q->first(); !q->eof(); q->next())
            if (q->fieldByName(QStringLiteral("ID_HISTOR_CONCILIACAO_EXTRATO")).asInteger() == id)
                return;
        // This marks the test as failed but does not stop it. The cursor is then past its last
        // row.
        ADD_FAILURE() << "no mapping " << id;
    }

    // Reads the table through the session and not through the cursor, so an edit that was typed
    // but not saved does not show. A key without a row gives nullopt.
    std::optional<Linha> stored(int id)
    {
        auto st = session->prepare(QStringLiteral(
            "SELECT HISTORICO_CORRESPONDENTE, CODIGO_HISTORICO_BANCARIO, CODIGO_HISTORICO_BANCARIO_DEB, "
            "FORMA_BUSCA_HIST_BANCARIO, ATUALIZA_EXTRATO, CODIGO_BANCO FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO "
            "WHERE ID_HISTOR_CONCILIACAO_EXTRATO = :id"));
        st->bind(QStringLiteral("id"), id);
        if (!st->step())
            return std::nullopt;
        // The bank is not part of Linha, so it is checked here for each row read.
        EXPECT_EQ(st->value(5).toInt(), kBanco);
        auto txt = [&](int c) { return st->isNull(c) ? QString() : st->value(c).toString(); };
        return Linha{txt(0), txt(1), txt(2), txt(3), txt(4)};
    }
    // Counts the mappings of all banks, so a row saved under a wrong bank is noticed too.
    int count()
    {
        return session->scalar(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO")).toInt();
    }
    // The key the next new mapping gets.
    int nextId() { return int(kdbtest::lastNumber(*session, "KUVRA_FIN", "SQ_HISTOR_CONCILIACAO_EXTRATO")) + 1; }
    // The history codes of one movement kind, as the database has them.
    QStringList codesOfKind(const char *tipo)
    {
        // A separate query for what a lookup should offer, so the expected list does not come from
        // the lookup under test.
        auto st = session->prepare(QStringLiteral(
            "SELECT hb.CODIGO_HISTORICO_BANCARIO FROM KUVRA_FIN.HISTORICO_BANCARIO hb, KUVRA_FIN.ESPECIE_MOVIMENTO e "
            "WHERE hb.CODIGO_ESPECIE_MOVIMENTO = e.CODIGO_ESPECIE_MOVIMENTO AND e.TIPO = :t "
            "ORDER BY hb.CODIGO_HISTORICO_BANCARIO"));
        st->bind(QStringLiteral("t"), QString::fromLatin1(tipo));
        QStringList out;
        while (st->step())
            out << st->value(0).toString();
        return out;
    }
    // The cursor's row for a key, after reading it again from the database.
    QString listed(int id, const char *field)
    {
        // Reopening fetches the descriptions again from the database, so the result does not rest
        // on what the editor left in the row.
        q->close();
        q->open();
        moveTo(id);
        return q->fieldByName(QString::fromLatin1(field)).asString();
    }

    // The members are declared from the session up to the editor. Should TearDown not run, their
    // implicit destruction still takes the editor first and the session last.
    std::unique_ptr<kdb::Session> session;
    std::unique_ptr<kuvra::TDataModule_Library> dm;
    std::unique_ptr<kdata::Query> q;
    kdata::UpdateSql upd;
    std::unique_ptr<kdata::DataSource> ds;
    std::unique_ptr<Editor> w;
    QStringList failures;
};

TEST_F(Extrato, NewMappingStartsWithItsDefaultsAndIsSavedInUpperCase)
{
    // Key and count are taken before the save; afterwards they would already include the new row.
    const int id = nextId();
    const int before = count();
    whenModal<Editor>([this](Editor *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Banco Extrato Bancário"));
        EXPECT_EQ(QApplication::focusWidget(), d->DBEdit1);
        EXPECT_TRUE(d->rdgFormaBuscaHist->button(0)->isChecked());
        EXPECT_EQ(d->rdgFormaBuscaHist->button(0)->text(), QStringLiteral("Texto Exato"));
        EXPECT_TRUE(d->DBCheckBox1->isChecked());
        EXPECT_TRUE(d->DBEdit2->text().isEmpty());
        EXPECT_TRUE(d->DBEdit3->text().isEmpty());
        EXPECT_TRUE(d->DBText1->text().isEmpty());
        // The row is only being inserted while the dialog is open, so the defaults seen above are
        // not in the table yet.
        EXPECT_EQ(q->state(), kdata::DataSetState::Insert);
        QTest::keyClicks(d->DBEdit1, QStringLiteral("pix recebido - outra if"));
        render(d, QStringLiteral("extrato_new"));
        QTest::keyClick(d->DBEdit1, Qt::Key_S, Qt::ControlModifier);
    });
    w->NovoRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(count(), before + 1);
    // Only the text was typed, in lower case. The "0" for exact text and the "1" for updating the
    // statement come from the defaults.
    EXPECT_EQ(stored(id), (Linha{"PIX RECEBIDO - OUTRA IF", "", "", "0", "1"}));
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
    // Nothing may be left in the cursor's cached updates, or a later apply would send the mapping
    // again.
    EXPECT_FALSE(q->updatesPending());
}

TEST_F(Extrato, ControlsFollowTheTabOrderAndStoreTheirValues)
{
    moveTo(1);   // DEP DINHEIRO, credit 101, exact, updates the statement
    whenModal<Editor>([](Editor *d) {
        // Starting on the search-form group, four Tabs must pass through the text, both codes and
        // the tick box. Each key goes to the widget that has the focus at that moment, as it would
        // for a user.
        d->rdgFormaBuscaHist->button(0)->setFocus();
        QList<QWidget *> order;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        EXPECT_EQ(order, (QList<QWidget *>{d->DBEdit1, d->DBEdit2, d->DBEdit3, d->DBCheckBox1}));
        // Choosing the second button changes the stored search form from 0 to 1, and Space then
        // turns the update flag from 1 to 0. The text and the credit code must survive both.
        QTest::mouseClick(d->rdgFormaBuscaHist->button(1), Qt::LeftButton);
        QTest::keyClick(d->DBCheckBox1, Qt::Key_Space);   // untick
        QTest::mouseClick(d->B_Grava, Qt::LeftButton);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(1), (Linha{"DEP DINHEIRO", "101", "", "1", "0"}));
}

TEST_F(Extrato, LeavingACodeChecksItsExistenceAndKind)
{
    struct Case {
        bool debito;
        const char *typed;
        const char *message;   // nullptr: accepted
        const char *description;   // shown beside the code when accepted
    };
    // 104 is accepted as a credit code and refused as a debit one, so the kind is checked apart
    // from existence. The typed "1" begins existing codes such as 104 and is still unknown: a code
    // has to match whole.
    const Case cases[] = {
        {false, "104", nullptr, "PIX RECEBIDO"},
        {true, "205", nullptr, "PIX ENVIADO"},
        {false, "204", "Histórico Bancário não é do tipo 'Crédito'.", nullptr},
        {true, "104", "Histórico Bancário não é do tipo 'Débito'.", nullptr},
        {false, "999", "Histórico Bancário Inexistente.", nullptr},
        {true, "1", "Histórico Bancário Inexistente.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.debito ? "debit " : "credit ") + c.typed);
        auto box = std::make_shared<BoxSeen>();
        auto focusAfter = std::make_shared<QWidget *>();
        auto shown = std::make_shared<QString>();
        whenModal<Editor>([=](Editor *d) {
            kui::DBEdit *edit = c.debito ? d->DBEdit3 : d->DBEdit2;
            typeInto(d->DBEdit1, QStringLiteral("TESTE"));
            typeInto(edit, QString::fromLatin1(c.typed));
            // Set up before Return, since leaving the field opens the box and blocks until it is
            // answered. Accepted codes get no answer prepared, and the box count must stay 0.
            if (c.message)
                answerBox(QMessageBox::Ok, box);
            QTest::keyClick(edit, Qt::Key_Return);   // Enter moves on, leaving the code
            settle(d);
            *focusAfter = QApplication::focusWidget();
            *shown = (c.debito ? d->DBText2 : d->DBText1)->text();
            if (c.message)
                render(d, QStringLiteral("extrato_refused"));
            // The typed values have changed the row, so leaving asks whether to save. No keeps the
            // table as it was, which the count confirms.
            answerBox(QMessageBox::No);
            QTest::mouseClick(d->B_Sair, Qt::LeftButton);
        });
        const int before = count();
        w->NovoRegistro(q.get());
        EXPECT_EQ(count(), before);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        // The driver's window and w are the same object, so its controls can be compared by
        // pointer after the dialog has closed.
        kui::DBEdit *edit = c.debito ? w->DBEdit3 : w->DBEdit2;
        if (c.message) {
            EXPECT_EQ(box->text, QString::fromUtf8(c.message));
            EXPECT_EQ(box->title, QStringLiteral(".:: Informação ::."));
            // A refused code keeps the focus in its own field and shows no description.
            EXPECT_EQ(*focusAfter, edit);
            EXPECT_TRUE(shown->isEmpty());
        } else {
            EXPECT_EQ(box->count, 0);
            // After an accepted credit code the focus is on the debit code, and after a debit code
            // on the tick box, in line with the tab order.
            EXPECT_EQ(*focusAfter, c.debito ? static_cast<QWidget *>(w->DBCheckBox1) : w->DBEdit3);
            EXPECT_EQ(*shown, QString::fromUtf8(c.description));
        }
    }
}

TEST_F(Extrato, CodeFieldsTakeDigitsOnly)
{
    whenModal<Editor>([](Editor *d) {
        // The letter, the dash and the space are dropped one by one while the digits around them
        // stay, so "1a0-4 " becomes "104".
        typeInto(d->DBEdit2, QStringLiteral("1a0-4 "));
        EXPECT_EQ(d->DBEdit2->text(), QStringLiteral("104"));
        answerBox(QMessageBox::No);
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->NovoRegistro(q.get());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Extrato, EmptiedCodeEmptiesItsDescriptionAndTheMappingKeepsTheOther)
{
    moveTo(3);   // TED-TRANSF ELET DISPON: credit 103, debit 204
    whenModal<Editor>([](Editor *d) {
        EXPECT_EQ(d->DBText1->text(), QStringLiteral("TED RECEBIDA"));
        EXPECT_EQ(d->DBText2->text(), QStringLiteral("TED ENVIADA"));
        render(d, QStringLiteral("extrato_alter"));
        // Typing an empty text only selects the old code; the Backspace on the next line is what
        // removes it.
        typeInto(d->DBEdit2, QString());
        QTest::keyClick(d->DBEdit2, Qt::Key_Backspace);
        // The description is emptied when the field is left, so Tab comes before the check.
        QTest::keyClick(d->DBEdit2, Qt::Key_Tab);
        EXPECT_TRUE(d->DBText1->text().isEmpty());
        EXPECT_EQ(d->DBText2->text(), QStringLiteral("TED ENVIADA"));
        // The save is made from the debit field, with the credit field already left empty. An
        // empty code is accepted and no box is expected.
        QTest::keyClick(d->DBEdit3, Qt::Key_S, Qt::ControlModifier);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(3), (Linha{"TED-TRANSF ELET DISPON", "", "204", "1", "1"}));
    // The description has to be gone from the reopened cursor too, not just from the screen.
    EXPECT_TRUE(listed(3, "DESC_HIST_CRE").isEmpty());
    EXPECT_EQ(listed(3, "DESC_HIST_DEB"), QStringLiteral("TED ENVIADA"));
}

TEST_F(Extrato, MappingWithOnlyOneCodeIsSavedAndListed)
{
    struct Case {
        bool debito;
        const char *texto, *code, *credit, *debit;
    };
    // 209 is given as a debit only and 109 as a credit only. The cursor must list a mapping that
    // lacks one of the two codes, with an empty description on that side.
    const Case cases[] = {{true, "TARIFA PIX", "209", "", "TARIFA DE PIX"},
                          {false, "CREDITO POUPANCA", "109", "RENDIMENTO DE POUPANÇA", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.texto);
        // Read again for each case, as the one before it has used a key.
        const int id = nextId();
        whenModal<Editor>([c](Editor *d) {
            typeInto(d->DBEdit1, QString::fromLatin1(c.texto));
            typeInto(c.debito ? d->DBEdit3 : d->DBEdit2, QString::fromLatin1(c.code));
            // The key goes to the code field just typed in, so the code is saved without the field
            // having been left first.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        });
        w->NovoRegistro(q.get());
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(
            stored(id),
            (Linha{QString::fromLatin1(c.texto), c.debito ? QString() : code, c.debito ? code : QString(), "0", "1"}));
        EXPECT_EQ(listed(id, "DESC_HIST_CRE"), QString::fromUtf8(c.credit));
        EXPECT_EQ(listed(id, "DESC_HIST_DEB"), QString::fromUtf8(c.debit));
    }
}

// Each case collects all rows the lookup offers, then searches for a word that leaves a single row
// and accepts it. The code, its description and the focus must then be back in the editor.
TEST_F(Extrato, EachLookupOffersOnlyItsKindAndFillsTheCode)
{
    struct Case {
        bool debito;
        const char *tipo, *word, *code, *description;
    };
    const Case cases[] = {{false, "C", "PIX", "104", "PIX RECEBIDO"}, {true, "D", "PIX ENV", "205", "PIX ENVIADO"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipo);
        const QStringList expected = codesOfKind(c.tipo);
        // Guards against an empty or tiny expected list, with which the comparison further down
        // would say little.
        ASSERT_GE(expected.size(), 5);
        auto offered = std::make_shared<QStringList>();
        const int id = nextId();
        whenModal<Editor>([=, this](Editor *d) {
            typeInto(d->DBEdit1, QStringLiteral("PIX"));
            // Set up before the lookup is opened, because opening it blocks. The last argument
            // keeps the driver off the editor, which is itself a modal window by then.
            whenModal<TF_PesquisaGlobal>(
                [=](TF_PesquisaGlobal *p) {
                    QAbstractItemModelTester tester(p->DBGrid1->model(),
                                                    QAbstractItemModelTester::FailureReportingMode::Warning);
                    // All rows are read before the search narrows them, then the cursor goes back
                    // to the first one.
                    for (p->Query->first(); !p->Query->eof(); p->Query->next())
                        *offered << p->Query->fieldByName(QStringLiteral("Código")).asString();
                    p->Query->first();
                    QTest::keyClicks(p->Word_Search, QString::fromLatin1(c.word));
                    QTest::keyClick(p->Word_Search, Qt::Key_Return);   // search, then the grid
                    // With a single row left, Return in the grid can only accept the expected
                    // code.
                    EXPECT_EQ(p->Query->recordCount(), 1);
                    QTest::keyClick(p->DBGrid1, Qt::Key_Return);   // accept
                },
                testsupport::notThis(d));
            // The two cases take different ways in: the button for the debit code, F3 in the field
            // for the credit code.
            if (c.debito) {
                QTest::mouseClick(d->b_bancoDeb, Qt::LeftButton);
            } else {
                d->DBEdit2->setFocus();
                QTest::keyClick(d->DBEdit2, Qt::Key_F3);
            }
            settle(d);
            kui::DBEdit *edit = c.debito ? d->DBEdit3 : d->DBEdit2;
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.code));
            EXPECT_EQ((c.debito ? d->DBText2 : d->DBText1)->text(), QString::fromLatin1(c.description));
            EXPECT_EQ(QApplication::focusWidget(), edit);
            QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        });
        w->NovoRegistro(q.get());
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        // The order in which the lookup lists its rows is not under test, so the codes are sorted
        // as numbers to match the expected list.
        std::sort(offered->begin(), offered->end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        EXPECT_EQ(*offered, expected);
        const auto row = stored(id);
        // Stops here if no row was saved, before the optional is read.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(c.debito ? row->debito : row->credito, QString::fromLatin1(c.code));
    }
}

TEST_F(Extrato, CancelledLookupChangesNothing)
{
    moveTo(1);
    whenModal<Editor>([](Editor *d) {
        whenModal<TF_PesquisaGlobal>([](TF_PesquisaGlobal *p) { QTest::mouseClick(p->B_Cancela, Qt::LeftButton); },
                                     testsupport::notThis(d));
        // The click returns only when the lookup has closed, so the checks below see the state
        // after the cancellation.
        QTest::mouseClick(d->b_banco, Qt::LeftButton);
        EXPECT_EQ(d->DBEdit2->text(), QStringLiteral("101"));
        EXPECT_EQ(d->DBText1->text(), QStringLiteral("DEPÓSITO EM DINHEIRO"));
        // No answer is prepared here: a cancelled lookup leaves the row unchanged, so closing asks
        // nothing.
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(1), (Linha{"DEP DINHEIRO", "101", "", "0", "1"}));
}

// A click on the credit lookup takes the focus from the debit field, whose code is wrong. The
// refusal must come first and the lookup must not open behind it.
TEST_F(Extrato, LookupWaitsUntilTheFieldBeingLeftIsCorrected)
{
    auto box = std::make_shared<BoxSeen>();
    auto focus = std::make_shared<QWidget *>();
    auto lookupOpened = std::make_shared<bool>(false);
    whenModal<Editor>([=](Editor *d) {
        // 101 is a credit code, so the debit field refuses it when it is left.
        typeInto(d->DBEdit3, QStringLiteral("101"));
        answerBox(QMessageBox::Ok, box);
        // No lookup is expected, so a driver waiting for one would be left over. The timer looks
        // every 20 milliseconds, and closes one that does open so that the test cannot hang on it.
        QTimer watch;   // a lookup that opens anyway is noted and closed
        QObject::connect(&watch, &QTimer::timeout, [lookupOpened] {
            if (auto *p = qobject_cast<TF_PesquisaGlobal *>(QApplication::activeModalWidget())) {
                *lookupOpened = true;
                p->close();
            }
        });
        watch.start(20);
        QTest::mouseClick(d->b_banco, Qt::LeftButton);
        settle(d);
        watch.stop();
        *focus = QApplication::focusWidget();
        answerBox(QMessageBox::No);
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->NovoRegistro(q.get());
    EXPECT_EQ(box->text, QStringLiteral("Histórico Bancário não é do tipo 'Débito'."));
    EXPECT_EQ(*focus, w->DBEdit3);
    EXPECT_FALSE(*lookupOpened);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

// A stored debit code whose movement kind has since changed must not answer
// back when the focus returns to a refused credit code through it.
TEST_F(Extrato, RefusedCodeTakesTheFocusBackWithoutCheckingTheNextField)
{
    // The change is made before the editor opens, so the stored debit code 205 would now be
    // refused if it were checked.
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.HISTORICO_BANCARIO SET CODIGO_ESPECIE_MOVIMENTO = 2 "
                                    "WHERE CODIGO_HISTORICO_BANCARIO = 205"));
    moveTo(4);   // PIX: credit 104, debit 205 (now of credit kind)
    QStringList boxes;
    // Every box is recorded and answered: No where it is offered, otherwise the default button.
    // The list thus holds all the messages in their order, including one that should not have
    // come.
    kui::setMessageBoxResponder([&boxes](const kui::MessageBoxCall &c) {
        boxes << c.text;
        return c.buttons & kui::mbNo ? kui::MsgResult::No : c.defaultButton;
    });
    // The responder refers to the local list, so it is removed on every way out of the test.
    const auto noResponder = qScopeGuard([] { kui::setMessageBoxResponder({}); });
    auto focus = std::make_shared<QWidget *>();
    whenModal<Editor>([=](Editor *d) {
        // 204 is a debit code and is refused as credit. Tab has by then moved towards the debit
        // field, and the focus must come back from there without a second refusal.
        typeInto(d->DBEdit2, QStringLiteral("204"));
        QTest::keyClick(d->DBEdit2, Qt::Key_Tab);
        settle(d);
        *focus = QApplication::focusWidget();
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);
    });
    w->AlteraRegistro(q.get());
    EXPECT_EQ(*focus, w->DBEdit2);
    // Exactly two messages: the refusal of the credit code and the question on leaving. A
    // complaint about the debit code would stand between them.
    EXPECT_EQ(
        boxes,
        QStringList({"Histórico Bancário não é do tipo 'Crédito'.", "Dados alterados. Deseja gravar o registro?"}));
    EXPECT_EQ(stored(4), (Linha{"PIX", "104", "205", "1", "1"}));
}

// A shortcut does not move the focus, so the check made on leaving a field would not run by
// itself. The save has to check the focused code before it writes.
TEST_F(Extrato, InvalidCodeInTheFocusedFieldStopsTheSave)
{
    moveTo(4);   // PIX: credit 104, debit 205
    auto box = std::make_shared<BoxSeen>();
    auto openAfter = std::make_shared<bool>(false);
    whenModal<Editor>([=, this](Editor *d) {
        typeInto(d->DBEdit2, QStringLiteral("205"));
        answerBox(QMessageBox::Ok, box);
        QTest::keyClick(d->DBEdit2, Qt::Key_S, Qt::ControlModifier);
        settle(d);
        *openAfter = d->isVisible();
        EXPECT_EQ(QApplication::focusWidget(), d->DBEdit2);
        // Read from the table while the editor is still open: the refused save has written nothing
        // and, as the next line shows, left no transaction open.
        EXPECT_EQ(stored(4)->credito, QStringLiteral("104"));
        EXPECT_FALSE(dm->Database1->inTransaction());
        // Corrected, the same save goes through.
        typeInto(d->DBEdit2, QStringLiteral("103"));
        QTest::keyClick(d->DBEdit2, Qt::Key_S, Qt::ControlModifier);
    });
    w->AlteraRegistro(q.get());
    EXPECT_TRUE(*openAfter);
    EXPECT_EQ(box->text, QStringLiteral("Histórico Bancário não é do tipo 'Crédito'."));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(stored(4), (Linha{"PIX", "103", "205", "1", "1"}));
    // The description must belong to the corrected code 103, not to the old 104 or the refused
    // 205.
    EXPECT_EQ(listed(4, "DESC_HIST_CRE"), QStringLiteral("TED RECEBIDA"));
}

TEST_F(Extrato, EmptyStatementTextIsRefusedAndTheRowStaysForCorrection)
{
    const int before = count();
    const int id = nextId();
    auto boxes = std::make_shared<QStringList>();
    whenModal<Editor>([=, this](Editor *d) {
        // A text of blanks alone counts as empty, so both rounds must be refused in the same way.
        for (const QString &texto : {QString(), QStringLiteral("   ")}) {
            auto box = std::make_shared<BoxSeen>();
            typeInto(d->DBEdit1, texto);
            // A valid debit code leaves the missing text as the only reason for the refusal.
            typeInto(d->DBEdit3, QStringLiteral("202"));
            answerBox(QMessageBox::Ok, box);
            QTest::mouseClick(d->B_Grava, Qt::LeftButton);
            settle(d);
            *boxes << box->text + u'|' + box->title;
            EXPECT_TRUE(d->isVisible());
            // The refused row stays in insert state, so the correction below completes the same
            // row instead of starting another.
            EXPECT_EQ(q->state(), kdata::DataSetState::Insert);
            EXPECT_EQ(count(), before);
        }
        typeInto(d->DBEdit1, QStringLiteral("tar manut"));
        QTest::mouseClick(d->B_Grava, Qt::LeftButton);
    });
    w->NovoRegistro(q.get());
    const QString refused = QStringLiteral("Campo descrição precisa ser preenchido.|.:: Informação ::.");
    EXPECT_EQ(*boxes, QStringList({refused, refused}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The key read at the start is still the one used, so the two refused attempts have not taken
    // any.
    EXPECT_EQ(stored(id), (Linha{"TAR MANUT", "", "202", "0", "1"}));
}

// The new-record button saves and goes on in the same dialog, so one driver enters both mappings
// and the editor closes just once, with the second save.
TEST_F(Extrato, NovoSavesTheMappingAndStartsANewOne)
{
    const int id = nextId();
    auto state = std::make_shared<kdata::DataSetState>();
    auto focus = std::make_shared<QWidget *>();
    auto defaults = std::make_shared<bool>(false);
    whenModal<Editor>([=, this](Editor *d) {
        typeInto(d->DBEdit1, QStringLiteral("DOC ENVIADO"));
        typeInto(d->DBEdit3, QStringLiteral("212"));
        // The second search form is chosen on purpose: the next mapping must return to the first
        // one, which shows that the defaults are applied again and not carried over.
        QTest::mouseClick(d->rdgFormaBuscaHist->button(1), Qt::LeftButton);
        QTest::mouseClick(d->B_Novo, Qt::LeftButton);
        *state = q->state();
        *focus = QApplication::focusWidget();
        *defaults = d->rdgFormaBuscaHist->button(0)->isChecked() && d->DBCheckBox1->isChecked()
            && d->DBEdit1->text().isEmpty() && d->DBEdit3->text().isEmpty() && d->DBText2->text().isEmpty();
        typeInto(d->DBEdit1, QStringLiteral("DOC RECEBIDO"));
        typeInto(d->DBEdit2, QStringLiteral("111"));
        QTest::keyClick(d->DBEdit2, Qt::Key_S, Qt::ControlModifier);
    });
    w->NovoRegistro(q.get());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(*state, kdata::DataSetState::Insert);
    EXPECT_EQ(*focus, w->DBEdit1);
    EXPECT_TRUE(*defaults);
    EXPECT_EQ(stored(id), (Linha{"DOC ENVIADO", "", "212", "1", "1"}));
    // The second mapping takes the next key and holds only its own values: search form 0 and no
    // debit code left from the first.
    EXPECT_EQ(stored(id + 1), (Linha{"DOC RECEBIDO", "111", "", "0", "1"}));
}

TEST_F(Extrato, ViewOnlyRunLocksTheLookupsAndNeverSaves)
{
    // The rights are set before the run, and AlteraRegistro then opens the editor for viewing
    // only.
    session->setRights(session->userName(), false, true, false);
    moveTo(4);
    auto locked = std::make_shared<QList<bool>>();
    whenModal<Editor>([=](Editor *d) {
        *locked = {d->b_banco->isEnabled(), d->b_bancoDeb->isEnabled(), d->B_Grava->isEnabled(),
                   d->B_Novo->isEnabled()};
        typeInto(d->DBEdit1, QStringLiteral("OUTRO TEXTO"));
        QTest::keyClick(d->DBEdit1, Qt::Key_S, Qt::ControlModifier);   // menu item locked: nothing
        QTest::mouseClick(d->B_Sair, Qt::LeftButton);   // no question either
    });
    w->AlteraRegistro(q.get());
    EXPECT_EQ(*locked, QList<bool>({false, false, false, false}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The row is compared with its stored values, so the typed text and the shortcut must both
    // have had no effect on the table.
    EXPECT_EQ(stored(4), (Linha{"PIX", "104", "205", "1", "1"}));
    EXPECT_EQ(q->state(), kdata::DataSetState::Browse);
}

TEST_F(Extrato, TextsFollowTheLanguage)
{
    struct Case {
        int language;
        const char *caption, *forma, *exato, *credito, *atualiza;
    };
    // Portuguese comes last, so its texts have to be restored after Spanish and English and cannot
    // merely be left over from the start.
    const Case cases[] = {
        {2, "Banco Extracto Bancario", "Forma de Búsqueda", "Texto Exacto", "Histórico Bancario Crédito",
         "Actualiza Extracto"},
        {3, "Bank Statement", "Match By", "Exact Text", "Credit Bank History", "Update Statement"},
        {1, "Banco Extrato Bancário", "Forma Busca", "Texto Exato", "Histórico Bancário Crédito", "Atualiza Extrato"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // The window was built in SetUp and is never opened here, so the switch itself has to
        // replace the texts on the existing controls.
        dm->siLangDispatcher_Main->setActiveLanguage(c.language);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w->rdgFormaBuscaHist->title(), QString::fromUtf8(c.forma));
        EXPECT_EQ(w->rdgFormaBuscaHist->button(0)->text(), QString::fromUtf8(c.exato));
        EXPECT_EQ(w->Label2->text(), QString::fromUtf8(c.credito));
        EXPECT_EQ(w->DBCheckBox1->text(), QString::fromUtf8(c.atualiza));
    }
}

}   // namespace
