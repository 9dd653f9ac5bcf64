// The bank list: its query and update set on the demonstration banks, the
// defaults of a new bank, what a save writes, code changes, failing saves and
// deletions, and a view-only run from the double click.

#include "banks_fixture.h"

#include "platform/report/preview.h"

#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>

using namespace bankstest;

namespace {

TEST_F(Banks, ListSelectsEveryBankColumnAndBanksWithoutAccount)
{
    openList();
    EXPECT_EQ(bank()->fieldNames(), kuvra::ColunasBanco());
    EXPECT_EQ(kuvra::ColunasGravadasBanco().size(), 53);
    // The statement's lines are joined so that one search covers all of it.
    const QString modify = w->UpdateSQL1->modifySql.join(u'\n');
    // An emptied number reaches the table as 1 because the statement itself replaces null,
    // whatever the window did before.
    EXPECT_TRUE(
        modify.contains(QStringLiteral("NUMERO_INICIAL_REMESSA_PAGFOR = nvl(:NUMERO_INICIAL_REMESSA_PAGFOR,1)")));
    // The row is looked up by the code it had when it was read, which is what lets the code itself
    // be changed.
    EXPECT_TRUE(modify.endsWith(QStringLiteral("WHERE CODIGO_BANCO = :OLD_CODIGO_BANCO")));
    // These columns are shown but belong to no assignment. Searching for the name followed by " =
    // " matches only an assignment, not the name used elsewhere in the statement.
    for (const QString &lido : {QStringLiteral("NUMERO_CONTA"), QStringLiteral("PROCEDURE_IMPRIME_BOLETO")})
        EXPECT_FALSE(modify.contains(lido + QStringLiteral(" = "))) << lido.toStdString();

    QStringList codes;
    for (bank()->first(); !bank()->eof(); bank()->next())
        codes << bank()->fieldByName(QStringLiteral("CODIGO_BANCO")).asString();
    // Equal counts show that a bank without an account is not dropped by the query and that no
    // bank is listed twice.
    EXPECT_EQ(codes.size(), count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO")));
    // The order is by number: 756 ends the list although bank 77 also exists, and "77" would come
    // after "756" if the codes were sorted as text.
    EXPECT_EQ(codes.first(), QStringLiteral("1"));
    EXPECT_EQ(codes.last(), QStringLiteral("756"));

    struct Case {
        int code;
        const char *conta, *nome;
    };
    // Bank 237 has an account and shows its number and name. Banks 4 and 422 have none and must
    // still be listed, with both fields empty.
    const Case cases[] = {{237, "45678", "Bradesco Movimento"}, {4, "", ""}, {422, "", ""}};
    for (const Case &c : cases) {
        goToBank(c.code);
        EXPECT_EQ(bank()->fieldByName(QStringLiteral("NUMERO_CONTA")).asString(), QString::fromUtf8(c.conta)) << c.code;
        EXPECT_EQ(bank()->fieldByName(QStringLiteral("NOME_CONTA_CORRENTE")).asString(), QString::fromUtf8(c.nome));
    }

    const QStringList titles{QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Home Page")};
    const int widths[] = {71, 295, 222};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->DBGrid1->model()->headerData(i, Qt::Horizontal).toString(), titles[i]);
        EXPECT_EQ(w->DBGrid1->columnWidthOf(i), widths[i]);
    }
    EXPECT_TRUE(w->DBGrid1->isReadOnly());
    EXPECT_TRUE(w->B_Print->isEnabled());
    render(w.get(), QStringLiteral("banco_lista"));
}

// The outer select lets the list screen's filter and title ordering work on
// the columns by name.
TEST_F(Banks, FilterAndTitleOrderingWorkOnTheListQuery)
{
    openList();
    w->AplicaFiltro(QStringLiteral("NOME LIKE 'Banco Coop%'"));
    const QHeaderView *h = w->DBGrid1->horizontalHeader();
    // The first click sorts by name and the second reverses it, so Sicredi comes before Sicoob
    // ("Sicr" is after "Sico"). The 20 pixels keep the click away from the section's edge, where a
    // press would start a column resize.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
    QStringList nomes;
    for (bank()->first(); !bank()->eof(); bank()->next())
        nomes << bank()->fieldByName(QStringLiteral("NOME")).asString();
    // The exact list checks both things at once: only the two names that fit the filter are left,
    // and ordering did not drop the filter.
    EXPECT_EQ(nomes, QStringList({"Banco Cooperativo Sicredi S.A.", "Banco Cooperativo Sicoob S.A."}));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Banks, NewBankStartsWithItsDefaultsAndIsStoredWithThem)
{
    openList();
    // The step runs while the detail window is open on the new row, so the defaults are looked at
    // before anything is typed.
    newBank([this](kuvra::TF_Banco_Detalhe *d) {
        kdata::Query *q = bank();
        EXPECT_EQ(q->state(), kdata::DataSetState::Insert);
        for (const QString &c : kuvra::ColunasBanco()) {
            // Only the line and column positions of the check layout are checked here, and the
            // other columns are skipped.
            if (!c.startsWith(QLatin1String("LINHA_")) && !c.startsWith(QLatin1String("COLUNA_")))
                continue;
            // Positions start with a value, except the due-date ones, which start null. The
            // comparison therefore expects isNull() to be true just for names ending in
            // _VENCIMENTO.
            const bool vencimento = c.endsWith(QLatin1String("_VENCIMENTO"));
            EXPECT_EQ(q->fieldByName(c).isNull(), vencimento) << c.toStdString();
        }
        EXPECT_EQ(d->edtNumeroInicialRemessa->text(), QStringLiteral("1"));
        EXPECT_EQ(d->cxDBComboBox1->currentText(), QStringLiteral("CNAB 240"));
        EXPECT_EQ(d->DBEdit15->text(), QStringLiteral("0"));
        EXPECT_EQ(QApplication::focusWidget(), d->DBEdit1);
        QTest::keyClicks(d->DBEdit1, QStringLiteral("999"));
        QTest::keyClick(d->DBEdit1, Qt::Key_Return);   // leaves the code: unknown, name stays empty
        EXPECT_EQ(QApplication::focusWidget(), d->DBEdit2);
        QTest::keyClicks(d->DBEdit2, QStringLiteral("Banco Teste S.A."));
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // One text holds the whole row, with bars between the values. Oracle joins a null as empty
    // text, so NVL writes "nulo" to tell null from blank, and the brackets make the trailing blank
    // of the due-date text visible. The last four columns are run together and give "BT00".
    const QString row = QStringLiteral(
        "SELECT NOME || '|' || LINHA_VALOR || '|' || COLUNA_ANO_CHEQUE3 || '|' || QUANTIDADE_LINHAS || '|' || "
        "NVL(LINHA_VENCIMENTO, 'nulo') || '|' || NVL(COLUNA_VENCIMENTO, 'nulo') || '|[' || DESCRICAO_VENCIMENTO || "
        "']|' || ANO_QUANTIDADE_CASAS || '|' || LEIAUTE_PAGFOR || '|' || NUMERO_INICIAL_REMESSA_PAGFOR || '|' || "
        "TIPO_NUMERACAO_BOLETO || NUMERO_DOCUMENTO_BOLETO || BANCO_CORRESPONDENTE || IMPRESSAO_OITAVOS "
        "FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 999");
    EXPECT_EQ(value(row), QStringLiteral("Banco Teste S.A.|0|0|0|nulo|nulo|[BOM PARA ]|4|CNAB 240|1|BT00"));
    // After the save the list's query must be back in browse state with nothing cached, so that
    // moving to another bank does not write again.
    EXPECT_EQ(bank()->state(), kdata::DataSetState::Browse);
    EXPECT_FALSE(bank()->updatesPending());
}

TEST_F(Banks, FirstRemittanceNumberIsNeverStoredBelowOne)
{
    openList();
    // Empty, zero and negative input all end as 1, while 7 is kept, which shows that the rule
    // raises low values only and does not overwrite each one.
    const std::pair<const char *, const char *> cases[] = {{"", "1"}, {"0", "1"}, {"-3", "1"}, {"7", "7"}};
    for (const auto &[typed, stored] : cases) {
        // The value is copied into a capture of its own because a structured binding cannot be
        // captured by plain name before C++20.
        changeBank(33, [typed = typed](kuvra::TF_Banco_Detalhe *d) {
            // The edit sits on the electronic payment tab, which has to be in front before keys
            // can reach it.
            showTab(d, d->TS_PagamentoEletronico);
            retype(d->edtNumeroInicialRemessa, QString::fromLatin1(typed));
            save(d);
        });
        EXPECT_EQ(
            value(QStringLiteral("SELECT NUMERO_INICIAL_REMESSA_PAGFOR FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 33")),
            QString::fromLatin1(stored))
            << typed;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(Banks, ChangedCodeUpdatesTheRowFoundByItsOldCode)
{
    openList();
    changeBank(422, [](kuvra::TF_Banco_Detalhe *d) {
        // Retyping alone does not apply the rule for a changed code. The Tab that follows leaves
        // the edit and triggers it, so the name can only be typed after that.
        retype(d->DBEdit1, QStringLiteral("423"));
        QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
        EXPECT_TRUE(d->DBEdit2->text().isEmpty());   // no bank 423 yet: the name is emptied
        QTest::keyClicks(d->DBEdit2, QStringLiteral("Banco Safra S.A."));
        save(d);
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Finding 423 and no longer finding 422 shows that the row was changed in place. An insert
    // would have left both codes in the table.
    EXPECT_EQ(value(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 423")),
              QStringLiteral("Banco Safra S.A."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 422")), 0);
}

// A refused save is rolled back and the window stays open with what was typed.
TEST_F(Banks, FailingSavesKeepTheWindowOpenAndTheDatabaseUnchanged)
{
    struct Case {
        bool novo;
        int bank;   // the bank changed (novo: the code typed)
        const char *code;   // code typed over it (changes only)
        const char *ora;
    };
    // The two refusals come from different constraints. A new bank typed as 341 repeats an
    // existing key (ORA-00001), and moving 237 to 238 would orphan the rows that refer to it
    // (ORA-02292).
    const Case cases[] = {{true, 341, "", "ORA-00001"}, {false, 237, "238", "ORA-02292"}};
    openList();
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO"));
    for (const Case &c : cases) {
        // Emptied for each case, so that the count of one below means this save and not the one
        // before.
        failures.clear();
        auto step = [&](kuvra::TF_Banco_Detalhe *d) {
            // The code goes first because leaving it rewrites the name. "Outro Nome" typed earlier
            // would be lost before the save.
            retype(d->DBEdit1, c.novo ? QString::number(c.bank) : QString::fromLatin1(c.code));
            QTest::keyClick(d->DBEdit1, Qt::Key_Tab);
            retype(d->DBEdit2, QStringLiteral("Outro Nome"));
            save(d);
            // After the refusal the window must still be there with the typed name, so that the
            // user can correct the row and does not have to start again.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->DBEdit2->text(), QStringLiteral("Outro Nome"));
            EXPECT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures.value(0).contains(QLatin1String(c.ora))) << failures.value(0).toStdString();
            // Armed before the key, because escape() brings up the question and does not return
            // until it has been answered. No drops the typed row.
            answerBox(QMessageBox::No);   // "Dados alterados. Deseja gravar o registro?"
            escape(d);
        };
        if (c.novo)
            newBank(step);
        else
            changeBank(c.bank, step);
        // The same count for both cases: the refused insert added no row and the refused change
        // removed none.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO")), before);
        // The name is looked up under the code the bank had before, so it also shows that "Outro
        // Nome" was not stored.
        EXPECT_EQ(value(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1").arg(c.bank)),
                  c.bank == 341 ? QStringLiteral("Itaú Unibanco S.A.") : QStringLiteral("Banco Bradesco S.A."));
    }
}

TEST_F(Banks, DeletingABankStillInUseIsRefused)
{
    openList();
    struct Case {
        int code;
        bool gone;
    };
    // Bank 237 has rows that depend on it and must stay, with one failure reported. Bank 422 has
    // none in the way and must go without any.
    const Case cases[] = {{237, false}, {422, true}};
    for (const Case &c : cases) {
        failures.clear();
        goToBank(c.code);
        // The answer has to be waiting before the key is sent, since the delete stops at the
        // question until it is closed.
        answerBox(QMessageBox::Yes);   // "Deseja excluir registro?"
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = %1").arg(c.code)),
                  c.gone ? 0 : 1);
        EXPECT_EQ(failures.size(), c.gone ? 0 : 1);
        if (!c.gone) {
            EXPECT_TRUE(failures.value(0).contains(QLatin1String("ORA-02292")));
        }
    }
}

TEST_F(Banks, DoubleClickWithoutTheRightToChangeIsAViewOnlyRunThatNeverSaves)
{
    // Set before the list is opened, so that its windows come up under these rights. The change
    // button then reads "&Visualiza".
    session->setRights(session->userName(), false, true, false);
    openList();
    EXPECT_EQ(w->B_Altera->caption(), QStringLiteral("&Visualiza"));
    goToBank(237);
    // The checks sit in a callback. Without this flag a double click that opened nothing would
    // skip all of them and the test would still pass.
    bool ran = false;
    whenShown<kuvra::TF_Banco_Detalhe>([&](kuvra::TF_Banco_Detalhe *d) {
        ran = true;
        EXPECT_FALSE(d->B_Grava->isEnabled());
        for (kui::SpeedButton *b : {d->bt_AdicionaTpCodBar, d->b_adiciona, d->SpeedButton2, d->SpeedButton4})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(d->MenuItem1->isEnabled());
        EXPECT_TRUE(d->b_valor->isEnabled());   // the check dialogs still open
        // Typing, clicking the disabled controls and saving are all tried on purpose. None may
        // reach the database, and the name read at the end proves it for the typed text.
        retype(d->DBEdit2, QStringLiteral("Nome Trocado"));
        d->b_adiciona->click();
        d->MenuItem1->click();
        save(d);
        // The refused save must leave the window open, otherwise the view-only run would end as if
        // something had been stored.
        EXPECT_TRUE(d->isVisible());
        escape(d);   // closes without asking
    });
    // Record numbers start at 1 and model rows at 0, so the current bank, say record 5, is row 4.
    // Column 1 is the name.
    const QModelIndex index = w->DBGrid1->model()->index(bank()->recNo() - 1, 1);
    // A cell outside the visible part has no usable rectangle in the viewport, so it is scrolled
    // into view before its centre is taken.
    w->DBGrid1->scrollTo(index);
    const QRect cell = w->DBGrid1->visualRect(index);
    // A real double click begins with a plain click, which also makes the cell current.
    QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(ran);
    EXPECT_EQ(value(QStringLiteral("SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")),
              QStringLiteral("Banco Bradesco S.A."));
    EXPECT_EQ(bank()->state(), kdata::DataSetState::Browse);
}

TEST_F(Banks, PrintPreviewsTheListingOfTheGrid)
{
    openList();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("listagem.pdf"));
    // The preview is shown before its modal run starts, so it is found among
    // the top-level windows rather than as the active modal one.
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<kreport::PreviewWindow *>(t); p && p->isVisible()) {
                // Stopped first, so that a later tick cannot save and close the same preview again
                // if events are processed meanwhile.
                poll.stop();
                seen = true;
                EXPECT_TRUE(p->savePdf(pdf));
                p->close();
            }
    });
    poll.start();
    // The call returns when the preview has been closed, so the polling timer has to be running
    // already.
    QTest::keyClick(w->DBGrid1, Qt::Key_P, Qt::ControlModifier);
    // Fatal, because without the preview there is no PDF for the steps below to read.
    ASSERT_TRUE(seen);
    QProcess text;
    // Needs the pdftotext program on the path. "-layout" keeps the columns of a line together, and
    // the last "-" sends the text to standard output instead of a file.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString listing = QString::fromUtf8(text.readAllStandardOutput());
    // The title, a column heading and data from two different banks show that the listing carries
    // the whole grid and not just the current row.
    for (const char *expected : {"Listagem Banco", "Home Page", "Banco Bradesco S.A.", "www.sicoob.com.br"})
        EXPECT_TRUE(listing.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

}   // namespace

namespace {

// The refusal of a bank still in use says what uses it, and how many.
TEST_F(Banks, RefusedBankDeleteSaysWhatStillUsesIt)
{
    openList();
    goToBank(237);
    answerBox(QMessageBox::Yes);   // "Deseja excluir registro?"
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    // Fatal, because the lines below read the first failure and the list must not be empty.
    ASSERT_EQ(failures.size(), 1);
    // Only the first line is for the user. The constraint error that caused it follows further
    // down in the same text and is looked for separately below.
    const QString shown = failures.first().section(u'\n', 0, 0);
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("ORA-20001: O banco 237 não pode ser excluído porque ainda é usado por: ")))
        << shown.toStdString();
    // The expected numbers are counted in the database, so the test keeps working when the
    // demonstration data gains branches or barcode types.
    const int agencias = count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA WHERE CODIGO_BANCO = 237"));
    const int tipos = count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BANCO = 237"));
    // The message is expected in the plural, "agências", which is right only for more than one
    // branch.
    ASSERT_GT(agencias, 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 agências").arg(agencias))) << shown.toStdString();
    // The text stops at "tipo", so it fits both the singular and a plural that only adds letters.
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 tipo").arg(tipos))) << shown.toStdString();
    EXPECT_TRUE(failures.first().contains(QLatin1String("ORA-02292")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237")), 1);
    // what the user reads in the error window
    EXPECT_EQ(session
                  ->scalar(QStringLiteral("select kuvra.pkg_erro.mensagem_erro(:1) from dual"),
                           {{QStringLiteral("1"), failures.first()}})
                  .toString(),
              shown.mid(11));
}

}   // namespace
