// The return file: header tests, matching by item number and by magnetic line,
// all or nothing, and the round trip from a written remittance.

#include "custody/custody.h"
#include "suite/custody_windows.h"
#include "tests/custody/custody_fixture.h"

#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

using namespace custody_test;

namespace {

// The session layer's own tables are out of reach of statements: changed under it.
void underSession(Db &db, const char *sql)
{
    // A fatal assertion returns from this helper alone, so a statement that fails marks the test
    // as failed while the caller goes on.
    ASSERT_EQ(sqlite3_exec(db.s().raw(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

// Refusals of a single detail line are expected with kFalha in front, whereas those of the header
// (layout, agency, account) are compared without it.
QString failure(const QString &detail) { return QString::fromUtf8(kuvra::custody_msg::kFalha) + detail; }

// Fixture with one batch of five items. The vectors cheques and itens run in parallel: index i
// gives the magnetic line and the item number of the same check. Tests build a file from them,
// store a header with prepare, run the reader with read, and then compare the boxes shown and the
// rows stored.
class Retorno : public ::testing::Test {
public:
    void SetUp() override
    {
        kui::setBatchMode(true);
        // Message boxes are answered at once with their default button and their text is kept, so
        // a test can check what the user would have seen.
        kui::setMessageBoxResponder([this](const kui::MessageBoxCall &c) {
            boxes.push_back(c.text);
            return c.defaultButton;
        });
        ASSERT_TRUE(dir.isValid());
        lote = db.addBatch(QStringLiteral("E"));
        for (int i = 0; i < 4; ++i) {
            // The same number goes into the magnetic line and the check, 100 to 103 for indexes 0
            // to 3.
            cheques.push_back(cmc7For(100 + i));
            itens.push_back(
                db.addItem(lote, db.addCheck(cheques.back(), 100 + i, QDate(2024, 1, 5), QDate(2024, 3, 20))));
        }
        // An item of a large number, as the bank echoes it with leading zeros.
        cheques.push_back(cmc7For(999));
        // Index 4 has the fixed item number 1234, so a test can write it out as "0000000001234"
        // without asking the database.
        itens.push_back(db.addItem(lote, db.addCheck(cheques.back(), 50, QDate(2024, 1, 5), QDate(2024, 3, 20)), 1234));
    }
    // The responder holds a pointer to this fixture object, which is destroyed after the test, so
    // it has to be taken out here.
    void TearDown() override { kui::setMessageBoxResponder({}); }

    // Pads to the 13 characters of the item number field: item 7 becomes "0000000000007". A longer
    // number would not be cut.
    QByteArray item(int i) const { return QByteArray::number(itens[size_t(i)]).rightJustified(13, '0'); }

    // Stores the header row of a return of that content, as the detail window
    // does before it calls the reader.
    void prepare(suite::RetornoCustodia &r, const QByteArray &content, bool crlf = true)
    {
        // The name is the same on each call, so within a test a later file replaces the earlier
        // one.
        const QString path = dir.filePath(QStringLiteral("retorno.ret"));
        QByteArray bytes = content;
        // The cases are written with CR LF; this turns the whole content into LF ends just before
        // it is stored.
        if (!crlf)
            bytes.replace("\r\n", "\n");
        writeFile(path, bytes);
        r.openReturns();
        r.newHeader(kConta, path, QDateTime(QDate(2024, 2, 1), QTime(8, 0)), QStringLiteral("TESTE"));
        // The header row is posted and written before the items are opened. commitUpdates is not
        // called here, so a test that wants the header's pending changes cleared has to do it
        // itself.
        r.MainTable()->post();
        r.MainTable()->applyUpdates();
        r.openItems();
    }

    static void read(suite::RetornoCustodia &r)
    {
        // The reader takes the address of a pointer to the base window. The address of a pointer
        // to the derived class would not convert, hence the variable of the base type.
        kuvra::RetornoCustodiaWindow *w = &r;
        kuvra::LeRetornoCustodia(&w);
    }

    // Tests that need a snapshot between storing the header and reading the file call prepare and
    // read separately instead.
    void import(suite::RetornoCustodia &r, const QByteArray &content, bool crlf = true)
    {
        prepare(r, content, crlf);
        read(r);
    }

    // The last line gets an ending too. A case that wants a file without one adds its last line
    // after the call.
    static QByteArray lines(const std::vector<QByteArray> &ls)
    {
        QByteArray out;
        for (const QByteArray &l : ls)
            out += l + "\r\n";
        return out;
    }

    // Reads through the test's own session, so rows of a transaction still open are seen. Rows of
    // earlier returns are included, as nothing filters by header; the order is that of the return
    // item's own key.
    QStringList storedItems()
    {
        QStringList out;
        auto st =
            db.s().prepare(QStringLiteral("SELECT ID_CUSTODIA_CHEQUE_ITEM FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
                                          "ORDER BY ID_CUSTODIA_RETORNO_ITEM"));
        while (st->step())
            out << st->value(0).toString();
        return out;
    }

    Db db;
    QTemporaryDir dir;
    std::vector<QString> boxes;
    qlonglong lote = 0;
    std::vector<QString> cheques;
    std::vector<qlonglong> itens;
};

TEST(RetiraZerosEsquerda, Cases)
{
    EXPECT_EQ(kuvra::RetiraZerosEsquerda(QStringLiteral("0000000001234")), QStringLiteral("1234"));
    // Nothing but zeros leaves an empty text. QString compares null and empty as equal, so the
    // test does not tell the two apart.
    EXPECT_EQ(kuvra::RetiraZerosEsquerda(QStringLiteral("0000")), QString());
    EXPECT_EQ(kuvra::RetiraZerosEsquerda(QStringLiteral("1020")), QStringLiteral("1020"));
    EXPECT_EQ(kuvra::RetiraZerosEsquerda(QString()), QString());
}

// Files that pass: what is stored, item by item, in order.
TEST_F(Retorno, AcceptedFiles)
{
    // The functions get the fixture as argument and are called when their case runs, so the
    // expected numbers come from the items that SetUp stored.
    struct Case {
        const char *name;
        std::function<QByteArray(Retorno &)> file;
        std::function<QStringList(Retorno &)> stored;
        bool crlf = true;
    } cases[] = {
        {"item numbers, a trailer of nines, an empty line",
         [](Retorno &t) {
             // The empty line in the middle must neither end the reading nor count as an item: the
             // check after it is still stored.
             return lines({retornoHeader(), retornoDetail(t.cheques[0], t.item(0)), "",
                           retornoDetail(t.cheques[1], t.item(1)), retornoTrailer()});
         },
         [](Retorno &t) {
             return QStringList{QString::number(t.itens[0]), QString::number(t.itens[1])};
         }},
        {"0000000001234 looks up item 1234",
         [](Retorno &t) {
             return lines({retornoHeader(), retornoDetail(t.cheques[4], "0000000001234")});
         },
         [](Retorno &) { return QStringList{QStringLiteral("1234")}; }},
        {"blank and zero item numbers match by magnetic line",
         [](Retorno &t) {
             // Thirteen blanks and thirteen zeros both mean that there is no item number, so these
             // lines can be found only through the check.
             return lines({retornoHeader(), retornoDetail(t.cheques[2], "             "),
                           retornoDetail(t.cheques[3], "0000000000000")});
         },
         [](Retorno &t) {
             return QStringList{QString::number(t.itens[2]), QString::number(t.itens[3])};
         }},
        {"short detail line without item number",
         [](Retorno &t) {
             // Cut after 53 characters, the line ends well before column 132, where the item
             // number would begin.
             return lines({retornoHeader(), retornoDetail(t.cheques[1], "").left(53)});
         },
         [](Retorno &t) { return QStringList{QString::number(t.itens[1])}; }},
        {"line beginning with blanks shifts the check text",
         [](Retorno &t) {
             // Two blanks in front move the magnetic line two columns to the right, and the check
             // must still be found.
             return lines({retornoHeader(), "  " + retornoDetail(t.cheques[0], "").left(60)});
         },
         [](Retorno &t) { return QStringList{QString::number(t.itens[0])}; }},
        {"LF line ends, last line without an ending",
         [](Retorno &t) {
             return lines({retornoHeader(), retornoDetail(t.cheques[0], t.item(0))}) + retornoDetail(t.cheques[1], "");
         },
         [](Retorno &t) {
             return QStringList{QString::number(t.itens[0]), QString::number(t.itens[1])};
         },
         false},
        {"header and trailer only",
         [](Retorno &) {
             // A return without details is accepted: no box and no row.
             return lines({retornoHeader(), retornoTrailer()});
         },
         [](Retorno &) { return QStringList{}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Several cases import the same items. Each runs in a transaction that is rolled back,
        // otherwise a later case would be refused because the item was already imported.
        db.s().begin();
        suite::RetornoCustodia r;
        EXPECT_NO_THROW(import(r, c.file(*this), c.crlf));
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].toStdString());
        EXPECT_EQ(storedItems(), c.stored(*this));
        db.s().rollback();
    }
}

// Refused files: one box with the exact text, no item stored, the item cache
// empty and the header row back in edit state.
TEST_F(Retorno, RefusedFiles)
{
    struct Case {
        const char *name;
        std::function<QByteArray(Retorno &)> file;
        std::function<QString(Retorno &)> message;
    } cases[] = {
        {"empty file", [](Retorno &) { return QByteArray(); },
         [](Retorno &) { return QString::fromUtf8(kuvra::custody_msg::kLayout); }},
        {"another word at 78-82", [](Retorno &) { return lines({retornoHeader("0123", "0012345678", "CNAB ")}); },
         [](Retorno &) { return QString::fromUtf8(kuvra::custody_msg::kLayout); }},
        {"header shorter than 82", [](Retorno &) { return lines({retornoHeader().left(81)}); },
         [](Retorno &) { return QString::fromUtf8(kuvra::custody_msg::kLayout); }},
        {"another agency", [](Retorno &) { return lines({retornoHeader("0124")}); },
         [](Retorno &) { return QString::fromUtf8(kuvra::custody_msg::kAgencia); }},
        {"another account", [](Retorno &) { return lines({retornoHeader("0123", "0012345679")}); },
         [](Retorno &) { return QString::fromUtf8(kuvra::custody_msg::kConta); }},
        {"item not found",
         [](Retorno &t) {
             return lines({retornoHeader(), retornoDetail(t.cheques[0], t.item(0)), "",
                           retornoDetail(t.cheques[1], "0000000777777")});
         },
         [](Retorno &) {
             // The number is reported without its leading zeros, 777777 for "0000000777777".
             return failure(QString::fromUtf8(kuvra::custody_msg::kItemNaoEncontrado) + "777777. Linha: 4");
         }},
        {"check not found",
         [](Retorno &t) {
             return lines({retornoHeader(), retornoDetail(t.cheques[0], t.item(0)), retornoDetail(cmc7For(5555), "")});
         },
         [](Retorno &) {
             // With no item number to name, the message quotes the first 53 characters of the
             // line, trimmed.
             return failure(QString::fromUtf8(kuvra::custody_msg::kChequeNaoEncontrado)
                            + QString::fromLatin1(retornoDetail(cmc7For(5555), "").left(53).trimmed()) + ". Linha: 3");
         }},
        {"the same item twice in the file",
         [](Retorno &t) {
             // Item 0 comes first by number and then by magnetic line, so the repetition has to be
             // noticed on the item found and not on the text of the line.
             return lines({retornoHeader(), retornoDetail(t.cheques[0], t.item(0)),
                           retornoDetail(t.cheques[1], t.item(1)), retornoDetail(t.cheques[0], "")});
         },
         [](Retorno &t) {
             return failure(QString::fromUtf8(kuvra::custody_msg::kItemRepetido) + QString::number(t.itens[0])
                            + " (também na linha 2). Linha: 4");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        db.s().begin();
        suite::RetornoCustodia r;
        prepare(r, c.file(*this));
        // Taken after prepare, so the stored header is part of it and the comparison below shows
        // only what the reader changed.
        const QString before = db.snapshot();
        // A refusal has two parts: the box tells the reason, and Abort then stops the caller
        // without a text of its own to check.
        EXPECT_THROW(read(r), kdata::Abort);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.message(*this));
        EXPECT_EQ(db.snapshot(), before);
        EXPECT_FALSE(r.Q_RetornoCustodia()->updatesPending());
        EXPECT_EQ(r.Q_RetornoCustodia()->recordCount(), 0);
        // prepare left the row posted, so it is the reader that puts it back into edit.
        EXPECT_EQ(r.MainTable()->state(), kdata::DataSetState::Edit);
        db.s().rollback();
    }
}

TEST_F(Retorno, ItemAlreadyImportedOnLineFive)
{
    // A first return stores item 0.
    {
        // This import runs outside a test transaction, so its item is still stored when the second
        // window reads its file.
        suite::RetornoCustodia r;
        import(r, lines({retornoHeader(), retornoDetail(cheques[0], item(0))}));
        r.MainTable()->commitUpdates();
        r.Q_RetornoCustodia()->commitUpdates();
    }
    boxes.clear();
    suite::RetornoCustodia r;
    prepare(r,
            lines({retornoHeader(), retornoDetail(cheques[1], item(1)), retornoTrailer(), "",
                   retornoDetail(cheques[0], "")}));
    const QString before = db.snapshot();
    EXPECT_THROW(read(r), kdata::Abort);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], failure(QString::fromUtf8(kuvra::custody_msg::kJaImportado) + "5"));
    EXPECT_EQ(storedItems(), QStringList{QString::number(itens[0])});
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_FALSE(r.Q_RetornoCustodia()->updatesPending());
}

// Failures that are not the reader's own refusals propagate, and still leave
// nothing of the file in the item cache or the database.
TEST_F(Retorno, InjectedFailuresDiscardTheCollectedItems)
{
    // The last detail has no item number, so it is looked up by magnetic line. The case with two
    // equal checks depends on that, and by then two good details have gone before it.
    const QByteArray good = lines({retornoHeader(), retornoDetail(cheques[0], item(0)),
                                   retornoDetail(cheques[1], item(1)), retornoDetail(cheques[2], "")});
    struct Case {
        const char *name;
        // inject runs before the transaction begins and undo after its rollback, so the rollback
        // does not remove the injected fault and undo has to.
        std::function<void(Retorno &)> inject;
        std::function<void(Retorno &)> undo;
    } cases[] = {
        {"sequence missing",
         [](Retorno &t) {
             underSession(t.db, "DELETE FROM KUVRA_FIN.KDB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_CUSTODIA_RETORNO_ITEM'");
         },
         [](Retorno &t) {
             underSession(t.db,
                          "INSERT INTO KUVRA_FIN.KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CUSTODIA_RETORNO_ITEM')");
         }},
        {"two checks with the same magnetic line",
         [](Retorno &t) { t.db.addCheck(t.cheques[2], 1, QDate(2024, 1, 5), QDate(2024, 3, 20)); },
         [](Retorno &t) {
             // The checks of the fixture all belong to an item, so deleting those without one
             // removes just the extra check.
             t.db.exec(QStringLiteral("DELETE FROM KUVRA_FIN.CHEQUE_PRE WHERE SEQUENCIAL_CHEQUE_PRE NOT IN (SELECT "
                                      "SEQUENCIAL_CHEQUE_PRE FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (kdbtest::onServer() && c.name == std::string("sequence missing"))
            continue;   // removed from the embedded database's own sequence table
        boxes.clear();
        c.inject(*this);
        db.s().begin();
        suite::RetornoCustodia r;
        prepare(r, good);
        const QString before = db.snapshot();
        // Any exception will do here; what matters is the state it leaves behind.
        EXPECT_ANY_THROW(read(r));
        EXPECT_FALSE(r.Q_RetornoCustodia()->updatesPending());
        EXPECT_EQ(r.Q_RetornoCustodia()->recordCount(), 0);
        EXPECT_EQ(db.snapshot(), before);
        db.s().rollback();
        c.undo(*this);
    }
}

TEST_F(Retorno, SequenceFailureNamesTheSequence)
{
    KDBTEST_EMBEDDED_ONLY("the sequence is removed from the layer's own table");
    underSession(db, "DELETE FROM KUVRA_FIN.KDB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_CUSTODIA_RETORNO_ITEM'");
    suite::RetornoCustodia r;
    try {
        import(r, lines({retornoHeader(), retornoDetail(cheques[0], item(0))}));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        // The text holds the accented "não", so it is decoded as UTF-8 before comparing. The
        // sequence is expected with its schema in front.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Sequence KUVRA_FIN.SQ_CUSTODIA_RETORNO_ITEM não existe!"));
    }
}

TEST_F(Retorno, UnreadableFileIsAnInputOutputError)
{
    suite::RetornoCustodia r;
    r.openReturns();
    // A folder exists as a path but cannot be read as a file; the second call below tries a name
    // that does not exist.
    r.newHeader(kConta, dir.path(), QDateTime::currentDateTime(), QStringLiteral("TESTE"));   // a folder
    r.openItems();
    kuvra::RetornoCustodiaWindow *w = &r;
    EXPECT_THROW(kuvra::LeRetornoCustodia(&w), kuvra::CustodyIoError);
    // The reader is handed nothing but the window, so the path is changed in the header row and
    // the same window is used again.
    r.MainTable()->fieldByName(QStringLiteral("NOME_ARQUIVO")).setValue(dir.filePath(QStringLiteral("nada.ret")));
    EXPECT_THROW(kuvra::LeRetornoCustodia(&w), kuvra::CustodyIoError);
    EXPECT_FALSE(r.Q_RetornoCustodia()->updatesPending());
}

// A batch written, the bank's return built from what it received, imported.
TEST_F(Retorno, RoundTrip)
{
    const qlonglong novo = db.addBatch();
    std::vector<qlonglong> enviados;
    for (int i = 0; i < 3; ++i)
        enviados.push_back(db.addItem(
            novo,
            db.addCheck(cmc7For(300 + i), 20 + i, QDate(2024, 1, 5), QDate(2024, 3, 20), i == 0 ? kClienteJ : 0)));
    const QString remessa = dir.filePath(QStringLiteral("remessa.txt"));
    {
        suite::RemessaCustodia w;
        w.openBatches(QStringLiteral("P"));
        ASSERT_TRUE(w.locate(novo));
        w.send(directPlugin(), remessa, QDateTime(QDate(2024, 1, 15), QTime(10, 0)), QStringLiteral("TESTE"));
    }
    const QList<QByteArray> sent = readFile(remessa).split('\n');
    // sent[1] to sent[3] are the three checks, with one piece before them and two after. The
    // assertion keeps the indexes below within the list.
    ASSERT_EQ(sent.size(), 3 + 3);

    // The bank's return: its own layout of the check (C2 after the agency,
    // C1 after the account), the company's item number echoed, or left blank.
    for (bool echoItem : {true, false}) {
        SCOPED_TRACE(echoItem ? "item numbers echoed" : "item numbers blank");
        std::vector<QByteArray> ret{retornoHeader()};
        for (int i = 1; i <= 3; ++i) {
            const QByteArray r = sent[i];
            // The keys of record are columns counted from 1, while mid counts from 0. The digit at
            // offset 24 of the remittance moves to column 11 and the one at offset 11 to column
            // 24, the swap described above; offset 131 is column 132, so the item number keeps its
            // place.
            ret.push_back(record({{1, r.mid(1, 3)},
                                  {4, r.mid(4, 3)},
                                  {7, r.mid(7, 4)},
                                  {11, r.mid(24, 1)},
                                  {12, r.mid(12, 12)},
                                  {24, r.mid(11, 1)},
                                  {25, r.mid(25, 6)},
                                  {31, r.mid(31, 1)},
                                  {51, r.mid(49, 1)},
                                  {132, echoItem ? r.mid(131, 13) : QByteArray(13, ' ')}}));
        }
        ret.push_back(retornoTrailer());
        // Both rounds import the same three items, so the first has to be rolled back before the
        // second.
        db.s().begin();
        suite::RetornoCustodia r;
        import(r, lines(ret));
        QStringList expected;
        // Expected numbers are read from the remittance itself, in the order sent; toLongLong
        // drops the leading zeros, as the stored value has none.
        for (int i = 1; i <= 3; ++i)
            expected << QString::number(sent[i].mid(131, 13).toLongLong());
        EXPECT_EQ(storedItems(), expected);
        QStringList all;
        for (qlonglong id : enviados)
            all << QString::number(id);
        // Sorted only after the order was checked. Both lists are sorted as text, so what is
        // compared now is that the items sent are those added to the batch, whatever their order.
        expected.sort();
        all.sort();
        EXPECT_EQ(expected, all);
        db.s().rollback();
    }
}

}   // namespace
