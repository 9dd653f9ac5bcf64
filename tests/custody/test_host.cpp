// The host's custody windows (real clicks and keys, offscreen) and the two commands.
// The windows run over the demonstration database; the commands over the small
// custody fixture.

#include "routines/confere_lote.h"
#include "custody/custody.h"
#include "suite/confere_lote_window.h"
#include "suite/custody_cli.h"
#include "suite/custody_windows.h"
#include "suite/host_window.h"
#include "tests/custody/custody_fixture.h"

#include "platform/db/session.h"
#include "platform/ui/dbgrid.h"
#include "tests/support/test_backend.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

using namespace custody_test;
using kui::MsgResult;

namespace {

// With CUSTODY_RENDER_DIR set, saves a picture of the window there
// (scripts/custody-pictures.sh makes the README's pictures this way).
void render(QWidget *w, const QString &name)
{
    // An unset or empty variable means no pictures, so ordinary runs write nothing. The directory
    // has to exist, since save() does not create it.
    const QString dir = qEnvironmentVariable("CUSTODY_RENDER_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

void watch(QAbstractItemView *grid)
{
    // The tester checks the model that the grid has at this moment, so watch must be called once
    // the window has set it. In Fatal mode the first breach of the model rules aborts the run. The
    // grid is the parent and takes the tester with it when it goes.
    new QAbstractItemModelTester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal, grid);
}

void clickRow(QAbstractItemView *grid, int row, bool twice = false)
{
    // The click lands on the first column. It has to go to the viewport, because visualRect gives
    // viewport coordinates and that is the widget that receives the mouse of an item view.
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The rows a grid shows, and the text of a cell as the clerk reads it.
int rows(const QAbstractItemView *grid) { return grid->model()->rowCount(); }

// This reads the display role, so amounts, dates and tax numbers come formatted as on the screen
// and not as they are stored.
QString textAt(const QAbstractItemView *grid, int row, int c) { return grid->model()->index(row, c).data().toString(); }

QStringList column(const QAbstractItemView *grid, int c)
{
    QStringList out;
    for (int r = 0; r < rows(grid); ++r)
        out << textAt(grid, r, c);
    return out;
}

// A title that is not found gives -1. Tests rely on that to show that internal columns of the
// query are not offered to the clerk.
int columnOf(const QAbstractItemView *grid, const QString &title)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// Boxes are recorded; each is answered by the next scripted answer, else by its default.
class Boxes {
public:
    Boxes()
    {
        // The text is recorded before the answer is chosen, so texts also holds boxes that no test
        // scripted an answer for.
        kui::setMessageBoxResponder([this](const kui::MessageBoxCall &c) {
            texts.push_back(c.text);
            // A question whose default is No stops the job unless the test puts a Yes in the
            // queue, while one with an agreeing default lets it go on. Plain messages need no
            // entry.
            if (answers.empty())
                return c.defaultButton;
            const MsgResult a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // The responder holds a pointer to this object, so it has to be removed before the object
    // goes.
    ~Boxes() { kui::setMessageBoxResponder({}); }
    std::vector<QString> texts;
    // Answers are used up from the front, one per box. When a test scripts a later box, it must
    // also give an answer for each box that comes before it.
    std::deque<MsgResult> answers;
};

// Looks at the progress dialog of a window each time events go through while
// the job runs; act, when set, is done once on its first sight.
class ProgressWatch {
public:
    explicit ProgressWatch(QWidget *window) : window_(window)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        // A timer of zero fires each time events are processed, so the dialog is looked at only
        // when the running job lets events through. The timer is a member, so it stops with the
        // watch and look() cannot run on a dead object.
        timer_.start(0);
    }
    // These hold what was found at the last sight of the dialog. While seen is false, the others
    // still have their starting values.
    bool seen = false, modal = false, cancellable = false;
    int maximum = -1, value = -1;
    QString label;
    std::function<void(QProgressDialog *)> act;

private:
    void look()
    {
        // The dialog is found by its object name below the watched window. Once it is hidden or
        // gone the fields keep their last values, which is how a test reads the final count after
        // the job.
        auto *d = window_->findChild<QProgressDialog *>(QStringLiteral("ProgressoCustodia"));
        if (!d || !d->isVisible())
            return;
        modal = d->windowModality() == Qt::WindowModal;
        const auto buttons = d->findChildren<QPushButton *>();
        // A dialog with some other button, or with more than one, does not count as cancellable.
        cancellable = buttons.size() == 1 && buttons[0]->text() == QStringLiteral("Cancelar");
        maximum = d->maximum();
        value = d->value();
        label = d->labelText();
        if (!seen)
            render(d, QStringLiteral("custodia_progresso_") + window_->objectName());
        // The fields were filled before act runs. In a cancelled import, value therefore tells how
        // far the job had come when the cancel was given, unless the dialog is seen again
        // afterwards.
        if (!seen && act)
            act(d);
        seen = true;
    }
    QWidget *window_;
    QTimer timer_;
};

// ------------------------------------------------------------ over the demonstration database
// Pending batches: 4 (account 2, 4 checks) above 3 (account 1, 7 checks,
// R$ 10.742,10) above 5 (account 1, 5 checks with mistakes). Sent: 2 (account 2,
// by RAFAEL) and 1. Return 1 holds 5 items.
class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session->loadDemoData();
        lib.setDatabaseName(QStringLiteral("Data_Base"));
        lib.attach(session->handle());
        host.setDatabaseName(QStringLiteral("Kuvra_Host"));
        host.attach(session->handle());
        // The remittance stores this name as the sending user, so batch() shows OPERADOR for what
        // a test sent and RAFAEL for what was in the demonstration data.
        session->setUserName(QStringLiteral("OPERADOR"));
        // The demonstration's due dates are checked against the sending date:
        // its clock stays on a day of the demonstration.
        session->setClockOffset(QDateTime::currentDateTime().secsTo(QDateTime(QDate(2026, 12, 16), QTime(10, 0))));
    }
    void TearDown() override
    {
        // Both databases use the session's handle, so they detach while the session member is
        // alive.
        host.detach();
        lib.detach();
    }
    QVariant scalar(const QString &sql) { return session->scalar(sql); }
    // Gives situation, user and sending time in one text, with a hyphen for NULL: a batch not yet
    // sent reads P|-|-. Tests look at just the start of a sent one when its time comes from the
    // running clock.
    QString batch(qlonglong id)
    {
        return session
            ->scalar(QStringLiteral("SELECT SITUACAO || '|' || NVL(USUARIO_ENVIO, '-') || '|' || "
                                    "NVL(TO_CHAR(DATA_ENVIO, 'YYYY-MM-DD HH24:MI:SS'), '-') "
                                    "FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
                     {{QStringLiteral("ID"), id}})
            .toString();
    }
    // This covers the batches with their sending data, the returns and the returned items. Unlike
    // Db::snapshot it leaves out the batch's ARQUIVO and the RETORNO of the custody items, so it
    // does not show a change in those.
    QString snapshot()
    {
        QString out;
        for (const char *sql :
             {"SELECT ID_CUSTODIA_CHEQUE, SITUACAO, DATA_ENVIO, USUARIO_ENVIO FROM KUVRA_FIN.CUSTODIA_CHEQUE",
              "SELECT ID_CUSTODIA_CHEQUE_RETORNO, SEQUENCIAL_CONTA_CORRENTE, NOME_ARQUIVO FROM "
              "KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO",
              "SELECT ID_CUSTODIA_RETORNO_ITEM, ID_CUSTODIA_CHEQUE_RETORNO, ID_CUSTODIA_CHEQUE_ITEM FROM "
              "KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM"}) {
            auto st = session->prepare(QString::fromLatin1(sql) + QStringLiteral(" ORDER BY 1"));
            while (st->step())
                for (int i = 0; i < st->columnCount(); ++i)
                    out += st->value(i).toString() + u'|';
            out += u'\n';
        }
        return out;
    }
    // A return file of account 2 (agency 0123, account 98765): lines of
    // magnetic lines and item numbers (blank: found by the magnetic line).
    QString returnFile(const QString &name, const std::vector<std::pair<QString, QByteArray>> &checks)
    {
        QByteArray bytes = retornoHeader("0123", "0000098765") + "\r\n";
        for (const auto &c : checks)
            bytes += retornoDetail(c.first, c.second) + "\r\n";
        bytes += retornoTrailer() + "\r\n";
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    std::unique_ptr<kdb::Session> session = kdbtest::openSession();
    kdata::Database lib, host;
    QTemporaryDir dir;
    Boxes boxes;
    suite::Plugin plugin = directPlugin();
};

// Checks of batch 2, account 2.
const QString kCheque8 = QStringLiteral("237012380410001015800005566773");
// This is item 1008. The return files below leave its item number blank, so the reader has to find
// it by the magnetic line.
const QString kCheque9 = QStringLiteral("001300710187770015000009022112");
const QString kCheque10 = QStringLiteral("341441080310000125500000980128");

TEST_F(Demo, RemessaListShowsTheBatchAsTheClerkReadsIt)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    watch(w.DBGrid_Lotes);
    watch(w.DBGrid_Cheques);
    w.show();
    // The order matters for the clicks in these tests: row 1 is batch 3, and row 0, batch 4, is
    // the one selected when the window opens.
    ASSERT_EQ(column(w.DBGrid_Lotes, 0), (QStringList{"4", "3", "5"}));
    clickRow(w.DBGrid_Lotes, 1);
    EXPECT_EQ(w.selectedBatch(), 3);
    // Cells are found by column title, so moving a column does not break the test. The titles have
    // accents and come as plain characters, hence fromUtf8.
    const auto cell = [&](const char *title) {
        return textAt(w.DBGrid_Lotes, 1, columnOf(w.DBGrid_Lotes, QString::fromUtf8(title)));
    };
    EXPECT_EQ(cell("Situação"), QStringLiteral("Pendente"));
    EXPECT_EQ(cell("Agência"), QStringLiteral("3391"));
    EXPECT_EQ(cell("Cheques"), QStringLiteral("7"));
    EXPECT_EQ(cell("Valor total"), QStringLiteral("10.742,10"));
    // The sending date and user are in view without scrolling.
    for (const char *title : {"Data envio", "Usuário envio"}) {
        const int c = columnOf(w.DBGrid_Lotes, QString::fromUtf8(title));
        // The right edge of the column must lie inside the viewport at the window's first size. A
        // wider column before these two could push them out of view and fail the test.
        EXPECT_LE(w.DBGrid_Lotes->columnViewportPosition(c) + w.DBGrid_Lotes->columnWidth(c),
                  w.DBGrid_Lotes->viewport()->width())
            << title;
    }

    kui::DBGrid *g = w.DBGrid_Cheques;
    ASSERT_EQ(rows(g), 7);
    const int emitente = columnOf(g, QStringLiteral("Emitente")), doc = columnOf(g, QStringLiteral("CNPJ/CPF"));
    EXPECT_EQ(textAt(g, 0, emitente), QStringLiteral("Luíza Helena Ribeiro"));
    EXPECT_EQ(textAt(g, 0, doc), QStringLiteral("045.678.901-40"));
    EXPECT_EQ(textAt(g, 3, doc), QStringLiteral("23.456.789/0001-95"));
    // These columns serve the writing of the file and must not reach the grid, so finding no such
    // title is the success here.
    for (const char *internal : {"Linha", "Registros", "Total de linhas"})
        EXPECT_EQ(columnOf(g, QString::fromUtf8(internal)), -1) << internal;
    EXPECT_EQ(w.L_TotalCheques->text(), QStringLiteral("7 cheques · Total R$ 10.742,10"));
    render(&w, QStringLiteral("custodia_remessa"));

    QTest::mouseClick(w.RB_Enviados, Qt::LeftButton);
    // Switching to the sent batches reloads the list, the latest first. The situation is shown as
    // a word and the sending date with its time.
    EXPECT_EQ(column(w.DBGrid_Lotes, 0), (QStringList{"2", "1"}));
    EXPECT_EQ(textAt(w.DBGrid_Lotes, 0, columnOf(w.DBGrid_Lotes, QStringLiteral("Situação"))),
              QStringLiteral("Enviado"));
    EXPECT_EQ(textAt(w.DBGrid_Lotes, 0, columnOf(w.DBGrid_Lotes, QStringLiteral("Data envio"))),
              QStringLiteral("01/12/2026 16:42:07"));
    EXPECT_TRUE(boxes.texts.empty());
}

// A refused file name leaves the chosen batch selected; the next send sends it.
TEST_F(Demo, RefusedSendKeepsTheChosenBatch)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    watch(w.DBGrid_Lotes);
    w.show();
    clickRow(w.DBGrid_Lotes, 1);
    ASSERT_EQ(w.selectedBatch(), 3);
    const QString before = snapshot();
    QStringList proposals;
    // Nine characters of prefix, nine digits and four of extension make 22, one more than the bank
    // accepts. The folder does not count towards the limit.
    QString answer = dir.filePath(QStringLiteral("CUSTODIA_202612150.txt"));   // 22 characters
    // The lambda reads answer when it is called, so assigning to the variable below changes what
    // the next click gets.
    w.askFileName = [&](QWidget *, const QString &proposta) {
        proposals << proposta;
        return answer;
    };
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    // The question is answered by its default, which here lets the sending go on. The second box
    // is then the refusal of the name.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Enviar o lote 3: 7 cheques, R$ 10.742,10?"));
    EXPECT_EQ(boxes.texts[1], QString::fromUtf8(kuvra::custody_msg::kNomeArquivo));
    // A refusal leaves the database as it was, and the window keeps both the selection and the
    // checks listed for it. Otherwise the next click could send some other batch.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(w.selectedBatch(), 3);
    EXPECT_EQ(rows(w.DBGrid_Cheques), 7);

    answer = dir.filePath(QStringLiteral("CUSTODIA_20261215.txt"));
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[3], QStringLiteral("Arquivo de remessa do lote 3 gravado:\n%1").arg(answer));
    EXPECT_TRUE(batch(3).startsWith(QStringLiteral("E|OPERADOR|")));
    EXPECT_EQ(batch(4), QStringLiteral("P|-|-"));
    // Seven checks plus header and trailer make nine records, each of 250 characters and a line
    // end of two.
    EXPECT_EQ(readFile(answer).size(), 9 * 252);
    // The proposal keeps within the bank's 21 characters, in the folder used last.
    ASSERT_EQ(proposals.size(), 2);
    // The day comes from the database clock, which the fixture has moved, and not from the
    // computer's. Eight digits of date bring the name to exactly 21 characters.
    const QString expected =
        QStringLiteral("CUSTODIA_%1.txt")
            .arg(scalar(QStringLiteral("SELECT TO_CHAR(SYSDATE, 'YYYYMMDD') FROM DUAL")).toString());
    EXPECT_EQ(QFileInfo(proposals[0]).fileName(), expected);
    // This proposal was made before the second answer was given, so its folder was learnt from the
    // first choice although that name was refused.
    EXPECT_EQ(proposals[1], QDir(dir.path()).filePath(expected));
    EXPECT_EQ(column(w.DBGrid_Lotes, 0), (QStringList{"4", "5"}));
}

// A second batch of the day gets a name of its own; a file chosen over another
// batch's remittance is replaced only when the clerk, told which batch it holds, says so.
TEST_F(Demo, SecondBatchOfTheDayKeepsTheFirstFile)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    clickRow(w.DBGrid_Lotes, 1);
    ASSERT_EQ(w.selectedBatch(), 3);
    // Asking the database for the day gives the same name the window proposes under the moved
    // clock.
    const QString day = scalar(QStringLiteral("SELECT TO_CHAR(SYSDATE, 'YYYYMMDD') FROM DUAL")).toString();
    const QString first = dir.filePath(QStringLiteral("CUSTODIA_%1.txt").arg(day));
    QStringList proposals;
    QString answer = first;   // empty: the dialog is cancelled
    w.askFileName = [&](QWidget *, const QString &proposta) {
        proposals << proposta;
        return answer;
    };
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    ASSERT_TRUE(batch(3).startsWith(QStringLiteral("E|OPERADOR|")));
    // The bytes are kept so that the test can tell later whether the file was left alone or
    // replaced.
    const QByteArray sent3 = readFile(first);

    // the next proposal is free, and the writer takes it
    ASSERT_EQ(w.selectedBatch(), 4);
    // An empty name means the file dialog was cancelled. The click is there for the proposal it
    // brings, and batch 4 must stay pending.
    answer.clear();
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    EXPECT_EQ(batch(4), QStringLiteral("P|-|-"));
    ASSERT_EQ(proposals.size(), 2);
    const QString second = QFileInfo(proposals[1]).fileName();
    EXPECT_EQ(proposals[1], dir.filePath(second));
    // The proposal has to be a name not yet on the disk. The usual name already fills the 21
    // characters, so a distinct one cannot be had by just adding to it.
    EXPECT_FALSE(QFileInfo::exists(proposals[1]));
    EXPECT_LE(second.size(), 21);
    EXPECT_NE(second, QFileInfo(first).fileName());

    // the first batch's file chosen: told which batch it holds; No keeps it
    const size_t shown = boxes.texts.size();
    answer = first;
    // The first answer is for the question whether to send the batch, the second for the one about
    // replacing the file. With a single answer the second question would fall to its default.
    boxes.answers = {MsgResult::Yes, MsgResult::No};
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), shown + 2);
    // The text is compared from both ends because the time in the middle comes from the running
    // clock. The lot named first is the one the file holds, the one named last is the one being
    // sent.
    EXPECT_TRUE(boxes.texts[shown + 1].startsWith(
        QStringLiteral("O arquivo %1 contém a remessa de outro lote, o lote 3, enviado em ").arg(first)))
        << boxes.texts[shown + 1].toStdString();
    EXPECT_TRUE(boxes.texts[shown + 1].endsWith(QStringLiteral(" por OPERADOR. Substituí-lo pela remessa do lote 4?")))
        << boxes.texts[shown + 1].toStdString();
    EXPECT_EQ(readFile(first), sent3);
    EXPECT_EQ(batch(4), QStringLiteral("P|-|-"));
    EXPECT_EQ(w.selectedBatch(), 4);

    boxes.answers = {MsgResult::Yes, MsgResult::Yes};
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    EXPECT_TRUE(batch(4).startsWith(QStringLiteral("E|OPERADOR|")));
    // Batch 4 has been written over the file of batch 3, so the bytes must differ now.
    EXPECT_NE(readFile(first), sent3);
}

TEST_F(Demo, SendingAgainAsksWhenAndByWhom)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    QTest::mouseClick(w.RB_Enviados, Qt::LeftButton);
    ASSERT_EQ(w.selectedBatch(), 2);
    int asked = 0;
    const QString target = dir.filePath(QStringLiteral("CUSTODIA_20261215.txt"));
    w.askFileName = [&](QWidget *, const QString &) {
        ++asked;
        return target;
    };
    const QString before = snapshot();
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);   // the default answer is No
    // One box and no file dialog: the question comes before a name is asked for, so a No costs
    // nothing further.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              QStringLiteral("O lote 2 já foi enviado em 01/12/2026 às 16:42:07 por RAFAEL.\n"
                             "Enviar novamente o lote 2: 4 cheques, R$ 17.990,73?"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(w.selectedBatch(), 2);

    boxes.answers = {MsgResult::Yes};
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    // Sending again replaces the user and time of the first sending, so RAFAEL no longer appears
    // on the batch.
    EXPECT_TRUE(batch(2).startsWith(QStringLiteral("E|OPERADOR|")));
    // Four checks plus header and trailer give six records.
    EXPECT_EQ(readFile(target).size(), 6 * 252);
}

// Enter on a grid sends nothing; Alt+E is the key that sends.
TEST_F(Demo, EnterOnTheGridsSendsNothing)
{
    suite::TF_RemessaCustodiaCheque w(plugin);
    w.show();
    QApplication::setActiveWindow(&w);
    // Focus and keyboard shortcuts work only in an active window, so the test must not go on until
    // the window is one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    int asked = 0;
    w.askFileName = [&](QWidget *, const QString &) {
        ++asked;
        return QString();
    };
    const QString before = snapshot();
    // Return is the main key and Enter the one on the number pad. Qt tells them apart, so each is
    // tried on both grids.
    for (kui::DBGrid *g : {w.DBGrid_Lotes, w.DBGrid_Cheques})
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            g->setFocus();
            QTest::keyClick(g, key);
        }
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(snapshot(), before);

    // The No ends the sending at the first question. The question itself is enough to show that
    // the key reached the button.
    boxes.answers = {MsgResult::No};
    QTest::keyClick(w.DBGrid_Lotes, Qt::Key_E, Qt::AltModifier);
    // The click comes only after the animation, so without the wait no box would have appeared yet
    // when the next line counts them.
    QTest::qWait(300);   // the accelerator animates the click
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Enviar o lote 4: 4 cheques, R$ 2.591,29?"));
    EXPECT_EQ(asked, 0);

    // No row selected: nothing is sent, and the user is told why.
    QTest::mouseClick(w.DBGrid_Lotes->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      w.DBGrid_Lotes->visualRect(w.DBGrid_Lotes->model()->index(0, 0)).center());
    ASSERT_EQ(w.selectedBatch(), 0);
    EXPECT_EQ(rows(w.DBGrid_Cheques), 0);
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], QStringLiteral("Selecione o lote a enviar."));
    EXPECT_EQ(snapshot(), before);
}

// The demonstration's batch 5 carries the usual mistakes; the others none.
TEST_F(Demo, DemonstrationBatchesAsTheCheckSeesThem)
{
    const QDate envio(2026, 12, 16);
    // The account reads 0007188990 where 7788990 is registered. Its weighted digits add up to 39
    // and call for 1, so one wrong digit is reported twice: by C3 and by the comparison with the
    // registered account.
    const QString linha = QStringLiteral("237339150410045445800071889905");
    QStringList got;
    // The loop binds directly to a member of the returned object, which keeps that object alive
    // until the loop ends. A call to a function returning a reference into it would not do so.
    for (const kuvra::ProblemaLote &p : kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), 5, envio).problemas)
        got << QStringLiteral("%1|%2|%3").arg(p.item).arg(p.emitente, p.texto);
    EXPECT_EQ(
        got,
        (QStringList{
            QStringLiteral("1023|Padaria São Brás Ltda ME|Dígito C3 (posição 30) da linha magnética %1 não confere: "
                           "está 5, o calculado é 1.")
                .arg(linha),
            QStringLiteral("1023|Padaria São Brás Ltda ME|Conta da linha magnética (0007188990) difere do "
                           "cadastrado no cheque (7788990)."),
            QStringLiteral("1024|Açaí do Guamá Distribuidora Ltda|Cheque repetido no lote: a linha magnética "
                           "237339150410050125800044556678 é a mesma do item 1022."),
            QStringLiteral("1025|Raimundo Nonato Farias|Dígitos verificadores do CPF 32165498792 não conferem: "
                           "o calculado é 91."),
            QStringLiteral("1026|Maria das Graças Araújo|Vencimento 08/12/2026 não é posterior à data de envio "
                           "16/12/2026."),
        }));
    // Other tests send these batches without expecting a problems window, so a change to the
    // demonstration data that breaks this also breaks them.
    for (qlonglong lote : {2, 3, 4})
        EXPECT_TRUE(kuvra::ConfereLoteCustodia(QStringLiteral("Kuvra_Host"), lote, envio).semProblemas()) << lote;
    // The alphanumeric CNPJ as the clerk reads it.
    EXPECT_EQ(suite::custody_text::cnpjCpf(QStringLiteral("K7M2PQ9R000132"), QStringLiteral("J")),
              QStringLiteral("K7.M2P.Q9R/0001-32"));
}

// "&Conferir" lists the problems to print or copy and stores nothing; "&Enviar"
// checks first and sends a batch with problems only when the clerk says Yes.
TEST_F(Demo, CheckBeforeSending)
{
    // The check belongs to item 1018 of batch 4 and has no issuer. Due on the 12th with the clock
    // at the 16th, it gives the batch exactly one problem. It is stored before the window opens.
    session->execute(QStringLiteral("UPDATE KUVRA_FIN.CHEQUE_PRE SET VENCIMENTO = TO_DATE('2026-12-12', 'YYYY-MM-DD') "
                                    "WHERE SEQUENCIAL_CHEQUE_PRE = 19"));
    suite::TF_RemessaCustodiaCheque w(plugin);
    watch(w.DBGrid_Lotes);
    w.show();
    ASSERT_EQ(w.selectedBatch(), 4);
    const QString target = dir.filePath(QStringLiteral("CUSTODIA_20261216.txt"));
    int asked = 0;
    w.askFileName = [&](QWidget *, const QString &) {
        ++asked;
        return target;
    };
    const QString before = snapshot();
    const QString problema = QStringLiteral("Vencimento 12/12/2026 não é posterior à data de envio 16/12/2026.");
    const QString resumo = QStringLiteral("Lote 4: 4 cheques, 1 problema em 1 cheque.");

    // Holds one function for each problems window the test expects, and it must be filled before
    // the click that opens the window.
    std::vector<std::function<int(suite::TF_ConfereLoteCustodia &)>> script;
    // Takes the place of the modal run of the problems window and returns its result. The checks
    // here are made each time it opens, whether by Conferir or by Enviar, and then the scripted
    // part takes over.
    w.runProblems = [&](suite::TF_ConfereLoteCustodia &d) {
        watch(d.DBGrid_Problemas);
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(d.L_Resumo->text(), resumo);
        EXPECT_EQ(column(d.DBGrid_Problemas, 0), QStringList{"1018"});
        EXPECT_EQ(column(d.DBGrid_Problemas, 1), QStringList{"Sem emitente"});
        EXPECT_EQ(column(d.DBGrid_Problemas, 2), QStringList{problema});
        // The function is copied out and removed from the list before it runs. An empty script
        // after the click is then the proof that the window really opened.
        const auto act = script.front();
        script.erase(script.begin());
        return act(d);
    };

    // Conferir: copied and printed, then closed.
    const QString pdf = dir.filePath(QStringLiteral("conferencia.pdf"));
    script.push_back([&](suite::TF_ConfereLoteCustodia &d) {
        // Opened by Conferir there is nothing to decide, so the button for Yes does not exist at
        // all and its pointer is null. It may be used just in the windows that Enviar opens.
        EXPECT_EQ(d.B_Sim, nullptr);
        QTest::mouseClick(d.B_Copiar, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QStringLiteral("Item\tEmitente\tProblema\n1018\tSem emitente\t%1\n%2\n").arg(problema, resumo));
        // Replaces the print dialog and sends the output to a PDF file, so the test needs no
        // printer.
        d.askPrinter = [&](QWidget *, QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        };
        QTest::mouseClick(d.B_Imprimir, Qt::LeftButton);
        QTest::mouseClick(d.B_Fechar, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(w.B_Conferir, Qt::LeftButton);
    EXPECT_TRUE(script.empty());
    // The opening bytes show that something was printed as PDF. The content of the page is not
    // checked.
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(snapshot(), before);

    // Enviar: the question's default is No, by Enter as by Esc; nothing is asked further.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        script.push_back([&](suite::TF_ConfereLoteCustodia &d) {
            EXPECT_EQ(d.L_Pergunta->text(), QStringLiteral("Enviar o lote 4 assim mesmo?"));
            EXPECT_TRUE(d.B_Nao->isDefault());
            EXPECT_FALSE(d.B_Sim->isDefault());
            QTest::keyClick(&d, key);
            // The key alone has to close the window, and its result then tells Enviar to stop. No
            // message box and no file dialog may follow, as the counts after the loop confirm.
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    }
    EXPECT_TRUE(script.empty());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(w.selectedBatch(), 4);

    // Yes: the usual question follows and the batch goes as it is.
    script.push_back([&](suite::TF_ConfereLoteCustodia &d) {
        QTest::mouseClick(d.B_Sim, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
    // Yes in the problems window does not replace the usual question. The two boxes are that
    // question and the message that the file was written.
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("Enviar o lote 4: 4 cheques, R$ 2.591,29?"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(batch(4).startsWith(QStringLiteral("E|OPERADOR|")));
    // The stored day comes from the moved clock, the same date the problem text named as the
    // sending date.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TO_CHAR(DATA_ENVIO, 'YYYY-MM-DD') FROM KUVRA_FIN.CUSTODIA_CHEQUE "
                                    "WHERE ID_CUSTODIA_CHEQUE = 4"))
                  .toString(),
              QStringLiteral("2026-12-16"));
    EXPECT_EQ(readFile(target).size(), 6 * 252);

    // A sound batch says so.
    clickRow(w.DBGrid_Lotes, 0);
    ASSERT_EQ(w.selectedBatch(), 3);
    QTest::mouseClick(w.B_Conferir, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[2], QStringLiteral("Lote 3: 7 cheques, nenhum problema."));
}

// Two files in one session of the return list: two headers, each with its own items.
TEST_F(Demo, EachImportedFileHasItsOwnReturn)
{
    const QString a = returnFile(QStringLiteral("a.ret"), {{kCheque8, "1007"}});
    // One file names its checks in both ways: the first with a blank item number, the second with
    // the number padded to thirteen digits.
    const QString b = returnFile(QStringLiteral("b.ret"), {{kCheque9, ""}, {kCheque10, "0000000001009"}});
    suite::TF_RetornoCustodiaCheque list(plugin);
    watch(list.DBGrid_Retornos);
    list.show();
    QString file;
    std::vector<int> counts;
    // The hook receives the detail window and the test works through it here, from choosing the
    // account to closing. It runs once for each click on Novo and reads file, which is set before
    // the click.
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        watch(d.DBGrid_Itens);
        d.show();
        QStringList contas;
        for (int i = 0; i < d.DBLookup_Conta->count(); ++i)
            contas << d.DBLookup_Conta->itemText(i);
        // Each entry carries the account's sequence as its data, which is what findData looks for
        // below. The order of the entries is fixed here as well.
        EXPECT_EQ(contas,
                  (QStringList{"237 Banco Bradesco S.A. - Ag. 0123 - C/C 98765-P - Bradesco Custódia Comércio",
                               "237 Banco Bradesco S.A. - Ag. 3391 - C/C 45678-9 - Bradesco Movimento"}));
        d.DBLookup_Conta->setCurrentIndex(d.DBLookup_Conta->findData(2));
        QTest::keyClicks(d.DBEdit_NomeArquivo, file);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        // The count is taken per window. If the second return also showed the items of the first,
        // it would be 3 and not 2.
        counts.push_back(rows(d.DBGrid_Itens));
        // every check the file brought is shown with its outcome (the demo's items carry no mark of their own)
        EXPECT_EQ(column(d.DBGrid_Itens, columnOf(d.DBGrid_Itens, QStringLiteral("Status"))),
                  QStringList(rows(d.DBGrid_Itens), QStringLiteral("Ok")));
        // The header is done: processing again stores nothing more.
        EXPECT_FALSE(d.B_ProcessarRetorno->isEnabled());
        const QString after = snapshot();
        // click() on a disabled button does nothing, so the call after it goes past the button.
        // The data module must refuse a second processing by itself, with an exception and no
        // change to the tables.
        d.B_ProcessarRetorno->click();
        EXPECT_THROW(list.data.process(plugin), kdata::DataError);
        EXPECT_EQ(snapshot(), after);
        QTest::mouseClick(d.B_Sair, Qt::LeftButton);   // nothing to ask
        EXPECT_FALSE(d.isVisible());
    };
    file = a;
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    file = b;
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);

    // The messages give the file name without its folder, while the stored name, checked further
    // down, is the whole path. The word for the checks follows the number.
    EXPECT_EQ(boxes.texts,
              (std::vector<QString>{"Retorno processado: 1 cheque importado do arquivo a.ret.",
                                    "Retorno processado: 2 cheques importados do arquivo b.ret."}));
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    // Return 1 is part of the demonstration data and is left out. The lowest item number shows
    // which checks were found: 1008 for the second file can only come from the line with the blank
    // number.
    auto st = session->prepare(QStringLiteral(
        "SELECT R.NOME_ARQUIVO, COUNT(RI.ID_CUSTODIA_RETORNO_ITEM), MIN(RI.ID_CUSTODIA_CHEQUE_ITEM)"
        "  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO R, KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM RI"
        " WHERE RI.ID_CUSTODIA_CHEQUE_RETORNO = R.ID_CUSTODIA_CHEQUE_RETORNO AND R.ID_CUSTODIA_CHEQUE_RETORNO > 1"
        " GROUP BY R.ID_CUSTODIA_CHEQUE_RETORNO, R.NOME_ARQUIVO ORDER BY R.ID_CUSTODIA_CHEQUE_RETORNO"));
    QStringList stored;
    while (st->step())
        stored << QStringLiteral("%1 %2 %3")
                      .arg(st->value(0).toString(), st->value(1).toString(), st->value(2).toString());
    EXPECT_EQ(stored, (QStringList{a + " 1 1007", b + " 2 1008"}));

    // The list: newest first, the file without its folder, the item count; the new one selected.
    const int arquivo = columnOf(list.DBGrid_Retornos, QStringLiteral("Arquivo"));
    EXPECT_EQ(column(list.DBGrid_Retornos, arquivo), (QStringList{"b.ret", "a.ret", "RETORNO_20261118.ret"}));
    // the whole path where the name alone is shown
    EXPECT_EQ(list.DBGrid_Retornos->model()->index(0, arquivo).data(Qt::ToolTipRole).toString(), b);
    EXPECT_EQ(column(list.DBGrid_Retornos, columnOf(list.DBGrid_Retornos, QStringLiteral("Cheques"))),
              (QStringList{"2", "1", "5"}));
    // The row on top is the return just made, and the list must have it selected after the detail
    // window has closed.
    EXPECT_EQ(
        list.selectedReturn(),
        list.DBGrid_Retornos->queryModel()->rowValue(0, QStringLiteral("ID_CUSTODIA_CHEQUE_RETORNO")).toLongLong());
}

// A past return opens read-only, by double click or by the button.
TEST_F(Demo, PastReturnOpensReadOnly)
{
    suite::TF_RetornoCustodiaCheque list(plugin);
    list.show();
    render(&list, QStringLiteral("custodia_retorno"));
    const QString before = snapshot();
    int opened = 0;
    // The same checks run for both ways of opening, and the counter shows that each way opened the
    // window exactly once.
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        ++opened;
        d.show();
        EXPECT_TRUE(d.isReadOnly());
        EXPECT_FALSE(d.B_ProcessarRetorno->isEnabled());
        EXPECT_FALSE(d.DBLookup_Conta->isEnabled());
        EXPECT_TRUE(d.DBEdit_NomeArquivo->isReadOnly());
        EXPECT_EQ(d.DBLookup_Conta->currentData().toLongLong(), 1);
        // The path was stored on another system and is shown as it stands. The file is not needed
        // to look at a past return.
        EXPECT_EQ(d.DBEdit_NomeArquivo->text(), QStringLiteral("C:\\Kuvra\\Custodia\\RETORNO_20261118.ret"));
        EXPECT_EQ(rows(d.DBGrid_Itens), 5);
        EXPECT_EQ(d.L_TotalItens->text(), QStringLiteral("5 cheques · Total R$ 14.794,46"));
        render(&d, QStringLiteral("custodia_retorno_detalhe"));
        // There is no unprocessed file to lose in a read-only window, so Escape may close it
        // without asking. The empty list of boxes at the end confirms it.
        QTest::keyClick(&d, Qt::Key_Escape);   // closes without a question
        EXPECT_FALSE(d.isVisible());
    };
    clickRow(list.DBGrid_Retornos, 0, true);
    EXPECT_EQ(opened, 1);
    clickRow(list.DBGrid_Retornos, 0);
    QTest::mouseClick(list.B_Visualiza, Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(snapshot(), before);
}

// Two checks with one magnetic line: the refusal names the line of the file.
TEST_F(Demo, RepeatedMagneticLineIsToldWithItsLine)
{
    // A second check gets the line of item 1008, so that line no longer leads to a single check.
    session->execute(QStringLiteral("INSERT INTO KUVRA_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, "
                                    "CODIGO_BARRA, VALOR, DATA, VENCIMENTO) "
                                    "VALUES (99, 1, :B, 10, SYSDATE, SYSDATE)"),
                     {{QStringLiteral("B"), kCheque9}});
    const QString path = returnFile(QStringLiteral("dup.ret"), {{kCheque8, "1007"}, {kCheque9, ""}});
    suite::TF_RetornoCustodiaCheque list(plugin);
    const QString before = snapshot();
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        d.show();
        d.DBLookup_Conta->setCurrentIndex(d.DBLookup_Conta->findData(2));
        d.DBEdit_NomeArquivo->setText(path);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0],
                  QString::fromUtf8(kuvra::custody_msg::kFalha)
                      + QStringLiteral("Há mais de um cheque cadastrado com a mesma linha magnética "
                                       "(CMC-7): %1. Linha: 3")
                            .arg(kCheque9));
        // The first check of the file could have been stored by itself. That it is not shows the
        // file is taken whole or not at all.
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(d.B_ProcessarRetorno->isEnabled());   // to be corrected and processed again
        EXPECT_EQ(rows(d.DBGrid_Itens), 0);
        // The file is still chosen and unprocessed, so closing the window asks whether to leave.
        // Without this Yes the default answer would keep it open.
        boxes.answers = {MsgResult::Yes};
        d.reject();
    };
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    EXPECT_EQ(snapshot(), before);
}

// Enter in the file field chooses a file only while none is chosen; leaving a
// chosen, unprocessed file asks first.
TEST_F(Demo, ChosenFileIsNotDroppedUnasked)
{
    suite::TF_RetornoCustodiaCheque list(plugin);
    const QString before = snapshot();
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        d.show();
        int asked = 0;
        // The name is just put in the field and never read from the disk here, so no such file has
        // to exist.
        d.askFileName = [&](QWidget *) {
            ++asked;
            return QStringLiteral("/tmp/retorno.ret");
        };
        QTest::keyClick(d.DBEdit_NomeArquivo, Qt::Key_Return);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(d.DBEdit_NomeArquivo->text(), QStringLiteral("/tmp/retorno.ret"));
        // Now the field has a name, so Enter must not open the file dialog again and put another
        // in its place. The count stays at 1.
        QTest::keyClick(d.DBEdit_NomeArquivo, Qt::Key_Return);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(boxes.texts.empty());

        QTest::mouseClick(d.B_Sair, Qt::LeftButton);   // answered No by default
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], QStringLiteral("O arquivo retorno.ret não foi processado. Sair sem processar?"));
        EXPECT_TRUE(d.isVisible());
        // Escape asks the same question as the button Sair, and this time the answer lets the
        // window close.
        boxes.answers = {MsgResult::Yes};
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    };
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(snapshot(), before);
}

// ------------------------------------------------------------ over the custody fixture
class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.exec(QStringLiteral("UPDATE KUVRA_FIN.CONTA_CORRENTE SET RETORNO_CUSTODIA_CHEQUE = "
                               "'ex_retorno_custodia_cheque_bradesco'"));
        lote = db.addBatch();
        for (int i = 0; i < 2; ++i) {
            cheques.push_back(cmc7For(40 + i));
            itens.push_back(
                db.addItem(lote, db.addCheck(cheques.back(), 10 + i, QDate(2024, 1, 5), QDate(2024, 3, 20))));
        }
        // Without a WHERE this marks the two items that exist at this point. Items added later by
        // bigBatch stay unmarked.
        db.exec(QStringLiteral("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE_ITEM SET RETORNO = 'O'"));
    }

    // The first check is named by its magnetic line alone and the second also by its item number,
    // so each import uses both ways of finding one. Another agency in the header makes the whole
    // file a refused one.
    QByteArray retorno(const QByteArray &agencia = "0123")
    {
        return retornoHeader(agencia) + "\r\n" + retornoDetail(cheques[0], "") + "\r\n"
            + retornoDetail(cheques[1], QByteArray::number(itens[1])) + "\r\n" + retornoTrailer() + "\r\n";
    }

    // Counts the items of all returns together, so a test with several imports has to compare with
    // the number before.
    int storedItems()
    {
        return db.scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM")).toInt();
    }

    // A second pending batch of n checks; its return file goes to big.
    qlonglong bigBatch(int n, QByteArray *big)
    {
        const qlonglong id = db.addBatch();
        *big = retornoHeader() + "\r\n";
        for (int i = 0; i < n; ++i) {
            // Starting at 1000 keeps these lines apart from the two of SetUp. The file has n + 2
            // lines with header and trailer, a number the progress tests count on.
            const QString c = cmc7For(1000 + i);
            db.addItem(id, db.addCheck(c, 1 + i, QDate(2024, 1, 5), QDate(2024, 3, 20)));
            *big += retornoDetail(c, "") + "\r\n";
        }
        *big += retornoTrailer() + "\r\n";
        return id;
    }

    // Imports path through the return windows with the watch on the detail window.
    void importThroughWindows(
        const QString &path, const std::function<void(QProgressDialog *)> &act,
        const std::function<void(suite::TF_RetornoCustodiaChequeDetalhe &, ProgressWatch &)> &after)
    {
        suite::TF_RetornoCustodiaCheque list(plugin);
        list.show();
        list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
            d.show();
            // The watch is created on the shown window before the import starts. The click below
            // returns when the job has ended, so after() finds the final values while the window
            // and the watch still exist.
            ProgressWatch w(&d);
            w.act = act;
            d.DBLookup_Conta->setCurrentIndex(d.DBLookup_Conta->findData(kConta));
            QTest::keyClicks(d.DBEdit_NomeArquivo, path);
            QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
            after(d, w);
        };
        QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    }

    Db db;
    QTemporaryDir dir;
    Boxes boxes;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    std::vector<qlonglong> itens;
    suite::Plugin plugin = directPlugin();
};

// A refused file stores nothing; the same header, corrected, is processed again.
TEST_F(Host, RetornoWindowsRefuseThenImport)
{
    const QString wrong = dir.filePath(QStringLiteral("outra_agencia.ret"));
    const QString right = dir.filePath(QStringLiteral("retorno.ret"));
    writeFile(wrong, retorno("0999"));
    writeFile(right, retorno());
    const QString before = db.snapshot();

    suite::TF_RetornoCustodiaCheque list(plugin);
    list.show();
    EXPECT_EQ(rows(list.DBGrid_Retornos), 0);
    list.beforeShowDetail = [&](suite::TF_RetornoCustodiaChequeDetalhe &d) {
        d.show();
        d.DBLookup_Conta->setCurrentIndex(d.DBLookup_Conta->findData(kConta));
        // The refused name is typed and the right one later chosen with the button, so both ways
        // of filling the field are used.
        QTest::keyClicks(d.DBEdit_NomeArquivo, wrong);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], QString::fromUtf8(kuvra::custody_msg::kAgencia));
        EXPECT_EQ(db.snapshot(), before);
        // The header stays open for editing after the refusal, which is what lets the same window
        // process a corrected file.
        EXPECT_EQ(d.MainTable()->state(), kdata::DataSetState::Edit);

        d.DBEdit_NomeArquivo->clear();
        d.askFileName = [&](QWidget *) { return right; };
        QTest::mouseClick(d.B_Arquivo, Qt::LeftButton);
        EXPECT_EQ(d.DBEdit_NomeArquivo->text(), right);
        QTest::mouseClick(d.B_ProcessarRetorno, Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_EQ(boxes.texts[1], QStringLiteral("Retorno processado: 2 cheques importados do arquivo retorno.ret."));
        EXPECT_EQ(storedItems(), 2);
        ASSERT_EQ(rows(d.DBGrid_Itens), 2);
        EXPECT_EQ(textAt(d.DBGrid_Itens, 0, 0), QStringLiteral("Ok"));
        // The second item has the value 11 set up for it, shown with two decimals and a comma.
        EXPECT_EQ(textAt(d.DBGrid_Itens, 1, 5), QStringLiteral("11,00"));
        EXPECT_EQ(d.L_TotalItens->text(), QStringLiteral("2 cheques · Total R$ 21,00"));
    };
    QTest::mouseClick(list.B_Novo, Qt::LeftButton);
    // There is one return and not two, so the refused attempt left no header behind.
    EXPECT_EQ(rows(list.DBGrid_Retornos), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT NOME_ARQUIVO FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO")).toString(),
              right);
}

// The main window's buttons open one window of each kind; a second click brings it forward.
TEST_F(Host, MainWindowOpensEachCustodyWindowOnce)
{
    suite::HostWindow main(plugin, db.host);
    main.show();
    auto *bRemessa = main.findChild<QPushButton *>(QStringLiteral("B_RemessaCustodia"));
    auto *bRetorno = main.findChild<QPushButton *>(QStringLiteral("B_RetornoCustodia"));
    // The second round finds both windows open already. It must bring them forward and not create
    // more, as the counts below show.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(bRemessa, Qt::LeftButton);
        QTest::mouseClick(bRetorno, Qt::LeftButton);
    }
    const auto remessas = main.findChildren<suite::TF_RemessaCustodiaCheque *>();
    const auto retornos = main.findChildren<suite::TF_RetornoCustodiaCheque *>();
    ASSERT_EQ(remessas.size(), 1);
    ASSERT_EQ(retornos.size(), 1);
    EXPECT_TRUE(remessas[0]->isVisible());
    EXPECT_EQ(remessas[0]->windowTitle(), QStringLiteral("Enviar Arquivo Cheques em Custódia"));
    EXPECT_EQ(rows(remessas[0]->DBGrid_Cheques), 2);
    EXPECT_EQ(retornos[0]->windowTitle(), QStringLiteral("Arquivo de Retorno de Custódia de Cheque"));

    // Closed, it goes; the next click opens a fresh one.
    QTest::mouseClick(remessas[0]->B_Sair, Qt::LeftButton);
    QTest::qWait(0);
    // A window closed for deletion is destroyed when its deferred delete event is delivered. It is
    // asked for here so that the search below does not still find the old one. The pointer in
    // remessas is not valid after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.findChild<suite::TF_RemessaCustodiaCheque *>(), nullptr);
    QTest::mouseClick(bRemessa, Qt::LeftButton);
    EXPECT_EQ(main.findChildren<suite::TF_RemessaCustodiaCheque *>().size(), 1);
    EXPECT_TRUE(boxes.texts.empty());
}

// Past a few hundred records the window shows how far the job has come, up to
// its total; a small job shows nothing.
TEST_F(Host, LongJobsShowTheirProgressUpToTheTotal)
{
    // Both tests that expect a progress dialog turn batch mode off before they start the job.
    kui::setBatchMode(false);
    QByteArray big;
    const qlonglong grande = bigBatch(350, &big);
    const QString bigFile = dir.filePath(QStringLiteral("grande.ret")),
                  smallFile = dir.filePath(QStringLiteral("pequeno.ret"));
    writeFile(bigFile, big);
    writeFile(smallFile, retorno());

    // A batch number makes the case a remittance, and 0 makes it an import of the file. The totals
    // count different things: a remittance counts its 350 checks, an import the lines of the file,
    // which are two more with header and trailer.
    struct Case {
        const char *name;
        qlonglong lote;   // a remittance of this batch, or else
        QString file;   // an import of this file
        int total;   // -1: no dialog
        const char *label;
    } cases[] = {
        {"small remittance", lote, {}, -1, ""},
        {"long remittance", grande, {}, 350, "350 de 350 cheques gravados no arquivo de remessa"},
        {"small import", 0, smallFile, -1, ""},
        {"long import", 0, bigFile, 352, "352 de 352 linhas do arquivo de retorno lidas"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lote) {
            suite::TF_RemessaCustodiaCheque w(plugin);
            w.show();
            w.askFileName = [&](QWidget *, const QString &) {
                // The batch number in the name gives each remittance a file of its own, so no
                // question about replacing one comes up.
                return dir.filePath(QStringLiteral("remessa%1.txt").arg(c.lote));
            };
            // The fixture's made-up lines have problems: sent anyway.
            w.runProblems = [](suite::TF_ConfereLoteCustodia &) { return int(QDialog::Accepted); };
            // Clicks down the list until the wanted batch is selected, so the test does not depend
            // on which of the two stands first.
            for (int r = 0; r < rows(w.DBGrid_Lotes) && w.selectedBatch() != c.lote; ++r)
                clickRow(w.DBGrid_Lotes, r);
            ASSERT_EQ(w.selectedBatch(), c.lote);
            ProgressWatch watch(&w);
            // A remittance has no "Cancelar": Esc leaves it running to the end.
            watch.act = [](QProgressDialog *d) { QTest::keyClick(d, Qt::Key_Escape); };
            QTest::mouseClick(w.B_Enviar, Qt::LeftButton);
            EXPECT_EQ(db.scalar(QStringLiteral(
                                    "SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE WHERE ID_CUSTODIA_CHEQUE = :ID"),
                                {{QStringLiteral("ID"), c.lote}})
                          .toString(),
                      QStringLiteral("E"));
            // For a small job, seen must stay false, and the other fields are then not looked at.
            EXPECT_EQ(watch.seen, c.total > 0);
            if (c.total > 0) {
                EXPECT_FALSE(watch.cancellable);
                EXPECT_TRUE(watch.modal);
                EXPECT_EQ(watch.maximum, c.total);
                EXPECT_EQ(watch.value, c.total);
                EXPECT_EQ(watch.label, QString::fromUtf8(c.label));
            }
            EXPECT_EQ(w.findChild<QProgressDialog *>(), nullptr);
        } else {
            // Earlier cases have stored items too, so the increase is what is checked.
            const int before = storedItems();
            importThroughWindows(c.file, {}, [&](suite::TF_RetornoCustodiaChequeDetalhe &d, ProgressWatch &watch) {
                EXPECT_EQ(watch.seen, c.total > 0);
                if (c.total > 0) {
                    EXPECT_TRUE(watch.cancellable);
                    EXPECT_TRUE(watch.modal);
                    EXPECT_EQ(watch.maximum, c.total);
                    EXPECT_EQ(watch.value, c.total);
                    EXPECT_EQ(watch.label, QString::fromUtf8(c.label));
                }
                EXPECT_EQ(d.findChild<QProgressDialog *>(), nullptr);
            });
            // Header and trailer are lines but not checks, so a file of 352 lines adds 350 items.
            // The small file adds its two.
            EXPECT_EQ(storedItems(), before + (c.total > 0 ? c.total - 2 : 2));
        }
    }
    // Each of the two remittances shows a question and a closing message, and each import just its
    // closing message: 2 + 2 + 1 + 1.
    EXPECT_EQ(boxes.texts.size(), 6u);
}

// "Cancelar" on a long import is a refusal: nothing stored, the clerk told, the
// return left to be processed again.
TEST_F(Host, CancelledImportStoresNothing)
{
    kui::setBatchMode(false);
    QByteArray big;
    bigBatch(400, &big);
    const QString file = dir.filePath(QStringLiteral("grande.ret"));
    writeFile(file, big);
    const QString before = db.snapshot();
    struct Case {
        const char *name;
        std::function<void(QProgressDialog *)> cancel;
    } cases[] = {
        {"Cancelar clicked",
         [](QProgressDialog *d) {
             // The button is found by its text, since the dialog gives no name to look for.
             for (QPushButton *b : d->findChildren<QPushButton *>())
                 if (b->text() == QStringLiteral("Cancelar"))
                     QTest::mouseClick(b, Qt::LeftButton);
         }},
        {"Esc", [](QProgressDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied so that the count inside the window belongs to this case alone.
        boxes.texts.clear();
        importThroughWindows(file, c.cancel, [&](suite::TF_RetornoCustodiaChequeDetalhe &d, ProgressWatch &watch) {
            EXPECT_TRUE(watch.seen);
            // The file has 402 lines with header and trailer. A value below that shows the job
            // stopped on the way and did not merely ignore the cancel until its end.
            EXPECT_LT(watch.value, 402);
            EXPECT_EQ(db.snapshot(), before);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0],
                      QString::fromUtf8(kuvra::custody_msg::kFalha)
                          + QString::fromUtf8(kuvra::custody_msg::kCancelada));
            // As after any refusal, the header is open for editing and no item is listed, so the
            // same return can be processed once more.
            EXPECT_EQ(d.MainTable()->state(), kdata::DataSetState::Edit);
            EXPECT_EQ(d.Q_RetornoCustodia()->recordCount(), 0);
            EXPECT_EQ(d.findChild<QProgressDialog *>(), nullptr);
        });
    }
    // Processed again without cancelling, the same file goes in whole.
    importThroughWindows(file, {}, [](suite::TF_RetornoCustodiaChequeDetalhe &, ProgressWatch &) {});
    EXPECT_EQ(storedItems(), 400);
    // A single return shows that the two cancelled attempts stored no header.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(1) FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO")).toInt(), 1);
}

TEST_F(Host, RemessaCommand)
{
    const QString target = dir.filePath(QStringLiteral("cli.txt"));
    // Exit code 2 means the command line could not be read, 1 that it was understood but the
    // remittance was refused. The long name has 22 characters, one above the limit.
    struct Case {
        const char *name;
        QStringList args;
        int exit;
    } refused[] = {
        {"missing file", {"--lote", QString::number(lote)}, 2},
        {"unknown option", {"--lote", QString::number(lote), "--arquivo", target, "--x", "1"}, 2},
        {"bad date", {"--lote", QString::number(lote), "--arquivo", target, "--data-envio", "15/01/2024"}, 2},
        {"unknown batch", {"--lote", "987654", "--arquivo", target}, 1},
        {"name too long", {"--lote", QString::number(lote), "--arquivo", dir.filePath("CUSTODIA_202401011.txt")}, 1},
    };
    const QString before = db.snapshot();
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suite::runRemessa(c.args, db.host, plugin), c.exit);
        EXPECT_EQ(db.snapshot(), before);
        // A refusal must not leave a file behind either, not even an empty one.
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    const QStringList args{"--lote", QString::number(lote), "--arquivo", target};
    EXPECT_EQ(suite::runRemessa(args + QStringList{"--data-envio", "2024-01-15 13:45:09"}, db.host, plugin), 0);
    const QByteArray file = readFile(target);
    // The header starts with the record type 0 and the sending date. The time follows at offset
    // 28, which is column 29, so the moment given on the command line reaches the file as well as
    // the database.
    EXPECT_EQ(file.left(9), QByteArray("020240115"));
    EXPECT_EQ(file.mid(28, 6), QByteArray("134509"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SITUACAO FROM KUVRA_FIN.CUSTODIA_CHEQUE")).toString(),
              QStringLiteral("E"));

    // Sent already: refused, saying when and by whom, unless sent again on purpose.
    QFile::remove(target);
    const QString sent = db.snapshot();
    testing::internal::CaptureStderr();
    EXPECT_EQ(suite::runRemessa(args, db.host, plugin), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("já foi enviado em 15/01/2024 às 13:45:09"), std::string::npos) << said;
    EXPECT_NE(said.find("--reenviar"), std::string::npos) << said;
    EXPECT_EQ(db.snapshot(), sent);
    EXPECT_FALSE(QFile::exists(target));
    // The switch allows the second sending, and the new moment replaces the first one both in the
    // file and on the batch.
    EXPECT_EQ(
        suite::runRemessa(args + QStringList{"--reenviar", "--data-envio", "2024-02-01 08:00:00"}, db.host, plugin), 0);
    EXPECT_EQ(readFile(target).left(9), QByteArray("020240201"));
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT TO_CHAR(DATA_ENVIO, 'YYYY-MM-DD HH24:MI:SS') FROM KUVRA_FIN.CUSTODIA_CHEQUE"))
            .toString(),
        QStringLiteral("2024-02-01 08:00:00"));
}

// One line per problem (ITEM, a tab, the issuer and the text), then the summary;
// 0 for a sound batch, 1 for one with problems, 2 for a command line it cannot read.
TEST_F(Host, ConferirCommand)
{
    const QString before = db.snapshot();
    // No arguments, an option without its value, a batch that is not a number, and an option that
    // belongs to another command. Each is answered with the usage on standard error, and standard
    // output stays empty.
    for (const QStringList &args : {QStringList{}, QStringList{"--lote"}, QStringList{"--lote", "x"},
                                    QStringList{"--lote", "1", "--arquivo", "a.txt"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(suite::runConferir(args, db.host), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Uso: conferir --lote ID"), std::string::npos);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // An unknown batch is told apart from an empty one here, on standard error and with no summary
    // on standard output.
    EXPECT_EQ(suite::runConferir({"--lote", "987654"}, db.host), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lote de custódia 987654 não encontrado\n");

    // The fixture's lines carry made-up check digits, and their due date has passed.
    const QString hoje = db.scalar(QStringLiteral("SELECT TO_CHAR(SYSDATE, 'DD/MM/YYYY') FROM DUAL")).toString();
    auto digit = [](const QString &linha, const char *nome, int pos, int esta, int calculado) {
        return QStringLiteral(
                   "Sem emitente: Dígito %1 (posição %2) da linha magnética %3 não confere: está %4, o calculado é %5.")
            .arg(QLatin1String(nome))
            .arg(pos)
            .arg(linha)
            .arg(esta)
            .arg(calculado);
    };
    const QString vencido =
        QStringLiteral("Sem emitente: Vencimento 20/03/2024 não é posterior à data de envio %1.").arg(hoje);
    QStringList expected;
    const int dvs[2][3][2] = {{{4, 3}, {0, 1}, {0, 6}}, {{4, 1}, {1, 0}, {0, 4}}};
    for (int i = 0; i < 2; ++i) {
        const QString item = QString::number(itens[i]) + u'\t';
        expected << item + digit(cheques[i], "C1", 19, dvs[i][0][0], dvs[i][0][1])
                 << item + digit(cheques[i], "C2", 8, dvs[i][1][0], dvs[i][1][1])
                 << item + digit(cheques[i], "C3", 30, dvs[i][2][0], dvs[i][2][1]) << item + vencido;
    }
    expected << QStringLiteral("Lote %1: 2 cheques, 8 problemas em 2 cheques.").arg(lote);
    testing::internal::CaptureStdout();
    EXPECT_EQ(suite::runConferir({"--lote", QString::number(lote)}, db.host), 1);
    EXPECT_EQ(QString::fromLocal8Bit(testing::internal::GetCapturedStdout()), expected.join(u'\n') + u'\n');
    EXPECT_EQ(db.snapshot(), before);

    // A valid line that falls due a year from now passes on whatever day the test runs. With one
    // check the summary uses the singular.
    const qlonglong sound = db.addBatch();
    db.addItem(sound,
               db.addCheck(QStringLiteral("001167450188501015900000123455"), 10, QDate(2024, 1, 5),
                           QDate::currentDate().addYears(1)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(suite::runConferir({"--lote", QString::number(sound)}, db.host), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              QStringLiteral("Lote %1: 1 cheque, nenhum problema.\n").arg(sound).toStdString());

    // The sending tells the same problems on standard error and sends the batch as it is.
    const QString target = dir.filePath(QStringLiteral("cli.txt"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The problems do not stop the command, which returns 0. They go to standard error, so
    // standard output has just the line with the name of the file.
    EXPECT_EQ(
        suite::runRemessa({"--lote", QString::number(lote), "--arquivo", target, "--data-envio", "2024-01-15 13:45:09"},
                          db.host, plugin),
        0);
    EXPECT_EQ(QString::fromLocal8Bit(testing::internal::GetCapturedStdout()),
              QStringLiteral("Arquivo de remessa gravado: %1\n").arg(target));
    // Against 15/01/2024 the due date of 20/03/2024 is still ahead, so those two problems fall
    // away and 8 become 6. The check digit problems do not depend on the date.
    expected.removeAll(QString::number(itens[0]) + u'\t' + vencido);
    expected.removeAll(QString::number(itens[1]) + u'\t' + vencido);
    expected.last() = QStringLiteral("Lote %1: 2 cheques, 6 problemas em 2 cheques.").arg(lote);
    EXPECT_EQ(QString::fromLocal8Bit(testing::internal::GetCapturedStderr()), expected.join(u'\n') + u'\n');
    // Two checks plus header and trailer give four records.
    EXPECT_EQ(readFile(target).size(), 4 * 252);
}

TEST_F(Host, RetornoCommand)
{
    const QString wrong = dir.filePath(QStringLiteral("outra.ret"));
    const QString right = dir.filePath(QStringLiteral("retorno.ret"));
    writeFile(wrong, retorno("0999"));
    writeFile(right, retorno());
    // accounts of the same agency that the return window does not offer
    for (const char *values : {"(2, 1, 1, 12345679, 'ANTIGA', 'N', 'ex_retorno_custodia_cheque_bradesco')",
                               "(3, 1, 1, 12345680, 'OUTRO BANCO', 'S', 'ex_retorno_custodia_cheque_itau')"})
        db.exec(QStringLiteral("INSERT INTO KUVRA_FIN.CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE, SEQUENCIAL_AGENCIA, "
                               "CODIGO_EMPRESA, NUMERO_CONTA, NOME, ATIVA, RETORNO_CUSTODIA_CHEQUE) VALUES ")
                + QLatin1String(values));
    const QString before = db.snapshot();
    struct Case {
        const char *name;
        QStringList args;
        int exit;
        const char *said;
    } refused[] = {
        {"no account", {"--arquivo", right}, 2, "Uso: retorno"},
        {"unknown account", {"--conta", "99", "--arquivo", right}, 1, "Conta corrente 99 não encontrada"},
        {"inactive account", {"--conta", "2", "--arquivo", right}, 1, "está inativa"},
        {"account without custody returns",
         {"--conta", "3", "--arquivo", right},
         1,
         "não está configurada para o retorno"},
        {"another agency", {"--conta", "1", "--arquivo", wrong}, 1, "pertence a outra Agência"},
        {"missing file", {"--conta", "1", "--arquivo", dir.filePath("nada.ret")}, 1, "nada.ret"},
    };
    // Some refusals come as boxes and others on standard error, so both are joined before the text
    // is searched. The boxes are cleared for each case to keep an earlier message from passing for
    // this one.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(suite::runRetorno(c.args, db.host, plugin), c.exit);
        // the reader's refusals come as boxes, the command's own on standard error
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr())
            + (boxes.texts.empty() ? QString() : boxes.texts.back());
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(db.snapshot(), before);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(suite::runRetorno({"--conta", "1", "--arquivo", right}, db.host, plugin), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Itens importados: 2\n");
    EXPECT_EQ(storedItems(), 2);
    // The same file again: already imported.
    const QString after = db.snapshot();
    // The second import fails with 1 and leaves the tables as they are, so running the command
    // again by mistake does not double the items.
    EXPECT_EQ(suite::runRetorno({"--conta", "1", "--arquivo", right}, db.host, plugin), 1);
    EXPECT_EQ(db.snapshot(), after);
}

}   // namespace

namespace {

// The remembered folder of the save dialog goes to a scratch place.
class ScratchSettings : public ::testing::Environment {
    // Test mode makes QStandardPaths give separate writable locations, so a run does not touch the
    // user's own. An environment is set up before the first test starts.
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
};

// The variable exists to make the call while the program loads, before the tests run. GoogleTest
// takes ownership of the object and deletes it, so it must not be deleted here.
const auto *const scratchSettings = ::testing::AddGlobalTestEnvironment(new ScratchSettings);

}   // namespace
