// The remittance file: whole records byte for byte, refusals and failures that
// leave the target and the database as they were.

#include "custody/custody.h"
#include "suite/custody_windows.h"
#include "tests/custody/custody_fixture.h"

#include "platform/ui/msgbox.h"
#include "platform/ui/toolkit.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

using namespace custody_test;

namespace {

// Appears in the expected records as the date 20240115 and, in the header, the time 134509.
const QDateTime kEnvio(QDate(2024, 1, 15), QTime(13, 45, 9));

// A check to store and the parts of its detail record that depend on the issuer. With cliente 0
// the check has no issuer, and emitente is then sixteen zeros.
struct Check {
    QString cmc7;
    double valor;
    qlonglong cliente;
    // Expected positions 67-82 and 116-119.
    QByteArray emitente;
    // 0004 for the checks here that have an issuer, 0006 for those without one.
    QByteArray tipo;
};

// The same check's detail record as the bank's layout gives it.
QByteArray expectedDetail(const QString &c, double valor, const QByteArray &emitente, const QByteArray &tipo,
                          qlonglong lote, qlonglong item, int linha, const QByteArray &vencimento = "20240320")
{
    // The magnetic line has 30 characters: bank 1-3, agency 4-7, C2 8, clearing code 9-11, number
    // 12-17, type 18, C1 19, account 20-29, C3 30. The helper below counts from 1 as the layout
    // does, hence the from - 1.
    const QByteArray m = c.toLatin1();
    auto at = [&](int from, int n) { return m.mid(from - 1, n); };
    // The record reorders the magnetic line. For bank 237, agency 4567 and clearing code 018 it
    // starts 1, 018, 237, 4567, then C1 and the account widened from 10 to 12 digits. The value
    // goes in cents: 1234.56 becomes 123456, padded to 17 digits, and the added 0.5 keeps the cast
    // from dropping a cent when the product falls just below a whole number.
    return record({{1, "1"},
                   {2, at(9, 3)},
                   {5, at(1, 3)},
                   {8, at(4, 4)},
                   {12, at(19, 1)},
                   {13, "00" + at(20, 10)},
                   {25, at(8, 1)},
                   {26, at(12, 6)},
                   {32, at(30, 1)},
                   {33, QByteArray::number(qlonglong(valor * 100 + 0.5)).rightJustified(17, '0')},
                   {50, at(18, 1)},
                   {51, "20240105"},
                   {59, vencimento},
                   {67, emitente},
                   {83, "000"},
                   {86, QByteArray(20, '0')},
                   {106, QByteArray::number(lote).rightJustified(7, '0')},
                   {113, "000"},
                   {116, tipo},
                   {120, QByteArray::number(lote).rightJustified(12, '0')},
                   {132, QByteArray::number(item).rightJustified(13, '0')},
                   {181, QByteArray::number(linha).rightJustified(10, '0')}});
}

const QByteArray kHeader = record({{1, "0"},
                                   {2, "20240115"},
                                   {10, "CUSTODIA"},
                                   {18, "00000"},
                                   {23, "004321"},
                                   {29, "134509"},
                                   {35, "237"},
                                   {38, "00123"},
                                   {43, "0000012345678"},
                                   {56, "X"},
                                   {58, "00007"},
                                   {181, "0000000001"}});

QByteArray expectedTrailer(int count, const QByteArray &total, int lines)
{
    return record({{1, "9"},
                   {2, "20240115"},
                   {10, "CUSTODIA"},
                   {18, QByteArray::number(count).rightJustified(9, '0')},
                   {27, total},
                   {181, QByteArray::number(lines).rightJustified(10, '0')}});
}

// Each test gets its own database and folder. Message boxes are answered by code and their texts
// kept in boxes, so a test can tell both that a refusal was shown and that a success showed
// nothing.
class Remessa : public ::testing::Test {
protected:
    void SetUp() override
    {
        kui::setBatchMode(true);
        kui::setMessageBoxResponder([this](const kui::MessageBoxCall &c) {
            boxes.push_back(c.text);
            return c.defaultButton;
        });
        // A fatal failure here keeps the test body from running, so no test writes to a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
    }
    // The responder captures this, so it must be removed before the fixture object goes away at
    // the end of the test.
    void TearDown() override { kui::setMessageBoxResponder({}); }

    // Positions the host's remittance queries on the batch, as the window does.
    void openBatch(suite::RemessaCustodia &w, qlonglong lote, const QString &target)
    {
        w.openBatches(QStringLiteral("P"));
        // The batch must be in status P to be found here, which is what addBatch gives by default.
        // A failed ASSERT leaves only this helper, not the calling test, but it still marks the
        // test as failed.
        ASSERT_TRUE(w.locate(lote));
        w.openChecks();
        // The sending date is set on the row in edit state and this helper does not post it; the
        // writer is called with the edit still open.
        w.Q_MainTable()->edit();
        w.Q_MainTable()->fieldByName(QStringLiteral("DATA_ENVIO")).setValue(kEnvio);
        w.setTargetFilePath(target);
    }

    void write(suite::RemessaCustodia &w)
    {
        // The function takes the address of a pointer to the base window. The separate variable is
        // needed because a pointer to a RemessaCustodia pointer does not convert to one for the
        // base type.
        kuvra::RemessaCustodiaWindow *p = &w;
        kuvra::GravaRemessaCustodia(&p);
    }

    // Hidden files are included so that a temporary file left beside the target would show up in
    // the comparison.
    QStringList folder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    Db db;
    QTemporaryDir dir;
    std::vector<QString> boxes;
};

// Blanks, tabs and line ends are trimmed first. Type N then fills with zeros on the left and type
// A with spaces on the right, and both keep the leftmost characters when the text is too long. So
// "\r x \n" with type A and width 2 becomes x and one space, and an empty N field of width 3
// becomes 000.
TEST(FormataCampoRemessa, PadsCutsAndTrims)
{
    struct Case {
        QString fonte;
        char tipo;
        int tamanho;
        QString esperado;
    } cases[] = {
        {"12", 'N', 5, "00012"},    {"  12\t", 'N', 5, "00012"}, {"ab", 'A', 4, "ab  "},
        {"123456", 'N', 4, "1234"},   // a long number loses its rightmost digits
        {"abcdef", 'A', 3, "abc"},  {"\r x \n", 'A', 2, "x "},   {"", 'N', 3, "000"},
        {"", 'A', 2, "  "},         {"1234", 'N', 4, "1234"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kuvra::FormataCampoRemessa(c.fonte, QChar(c.tipo), c.tamanho), c.esperado)
            << c.fonte.toStdString() << " " << c.tipo << c.tamanho;
}

// The limit is 21 characters with the extension counted: 9 for CUSTODIA_, 8 for the date and 4 for
// .txt. Names that are only spaces, or null, are refused as well.
TEST(ValidaNomeArquivo, LengthAndBlanks)
{
    EXPECT_TRUE(kuvra::ValidaNomeArquivo(QStringLiteral("CUSTODIA_20240101.txt")));   // 21
    EXPECT_FALSE(kuvra::ValidaNomeArquivo(QStringLiteral("CUSTODIA_202401011.txt")));   // 22
    EXPECT_FALSE(kuvra::ValidaNomeArquivo(QStringLiteral("   ")));
    EXPECT_FALSE(kuvra::ValidaNomeArquivo(QString()));
}

TEST_F(Remessa, WholeFileByteForByte)
{
    // The issuer field is 9 characters of root, 5 of branch and 2 check digits, each filled with
    // zeros on the left. CNPJ 12345678000199 gives 012345678, 00001, 99; CPF 12345678901 has no
    // branch and gives 123456789, 00000, 01. The totals are in cents: 1234.56 + 8765.44 is
    // 10000.00, written as 1000000 after the padding.
    struct Case {
        const char *name;
        std::vector<Check> checks;
        QByteArray total;
    } cases[] = {
        {"two checks: company issuer and none",
         {{cmc7("237", "4567", '1', "018", "123456", '5', '2', "0000098765", '3'), 1234.56, kClienteJ,
           "0123456780000199", "0004"},
          {cmc7("001", "0002", '7', "041", "000777", '8', '9', "1234567890", '4'), 8765.44, 0, "0000000000000000",
           "0006"}},
         "00000000001000000"},
        {"one check of a person",
         {{cmc7("104", "0100", '3', "018", "654321", '6', '4', "0000000001", '8'), 0.01, kClienteF, "1234567890000001",
           "0004"}},
         "00000000000000001"},
        // Letters go as stored: root, branch and check digits as for any company.
        {"one check of a company with an alphanumeric CNPJ",
         {{cmc7("341", "0912", '6', "031", "300455", '5', '4', "0044332211", '1'), 250.0, kClienteJA,
           "012ABC345001DE35", "0004"}},
         "00000000000025000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qlonglong lote = db.addBatch();
        std::vector<QByteArray> expected;
        // Maps an item's id to its position in c.checks, so the comparison does not depend on the
        // order in which the writer reads the items.
        QHash<qlonglong, size_t> byItem;
        for (const Check &k : c.checks) {
            const qlonglong item =
                db.addItem(lote, db.addCheck(k.cmc7, k.valor, QDate(2024, 1, 5), QDate(2024, 3, 20), k.cliente));
            // The size is taken before the insertion, so the first item gets 0 and the next one 1.
            byItem.insert(item, byItem.size());
        }
        const QString target = dir.filePath(QStringLiteral("lote%1.txt").arg(lote));
        suite::RemessaCustodia w;
        openBatch(w, lote, target);
        write(w);

        const QList<QByteArray> lines = readFile(target).split('\n');
        const int n = int(c.checks.size());
        // Splitting at the line feed leaves an empty part after the last record: two checks make 4
        // records and 5 parts.
        ASSERT_EQ(lines.size(), n + 3);   // the last record ends the file with CR LF
        EXPECT_TRUE(lines.last().isEmpty());
        for (int i = 0; i < n + 2; ++i)
            ASSERT_TRUE(lines[i].endsWith('\r')) << i;
        EXPECT_EQ(lines[0].chopped(1), kHeader);
        for (int i = 1; i <= n; ++i) {
            const QByteArray got = lines[i].chopped(1);
            // Positions 132-144 of the record, which start at index 131 here, hold the item
            // number.
            const qlonglong item = got.mid(131, 13).toLongLong();
            // Must stop the test, because value() on an unknown id would return 0 and compare the
            // record with the first check.
            ASSERT_TRUE(byItem.contains(item)) << got.constData();
            const Check &k = c.checks[byItem.value(item)];
            EXPECT_EQ(got, expectedDetail(k.cmc7, k.valor, k.emitente, k.tipo, lote, item, i + 1));
        }
        EXPECT_EQ(lines[n + 1].chopped(1), expectedTrailer(n, c.total, n + 2));
        // A successful writing shows no message box.
        EXPECT_TRUE(boxes.empty());
    }
}

// The stored line has only bank 237 and agency 4567. The parts it lacks must become fill of the
// same width, not shift what follows: clearing code, C1, C2, number, C3 and type stay as spaces,
// while the account, a numeric field, becomes twelve zeros.
TEST_F(Remessa, ShortMagneticLineKeepsTheRecordWidth)
{
    const qlonglong lote = db.addBatch();
    const qlonglong item =
        db.addItem(lote, db.addCheck(QStringLiteral("2374567"), 10, QDate(2024, 1, 5), QDate(2024, 3, 20)));
    const QString target = dir.filePath(QStringLiteral("curto.txt"));
    suite::RemessaCustodia w;
    openBatch(w, lote, target);
    write(w);
    const QList<QByteArray> lines = readFile(target).split('\n');
    // Header, one detail, trailer and the empty part after the last line end.
    ASSERT_EQ(lines.size(), 4);
    const QByteArray expected = record({{1, "1"},
                                        {5, "237"},
                                        {8, "4567"},
                                        {13, "000000000000"},
                                        {33, "00000000000001000"},
                                        {51, "20240105"},
                                        {59, "20240320"},
                                        {67, "0000000000000000"},
                                        {83, "000"},
                                        {86, QByteArray(20, '0')},
                                        {106, QByteArray::number(lote).rightJustified(7, '0')},
                                        {113, "000"},
                                        {116, "0006"},
                                        {120, QByteArray::number(lote).rightJustified(12, '0')},
                                        {132, QByteArray::number(item).rightJustified(13, '0')},
                                        {181, "0000000002"}});
    EXPECT_EQ(lines[1].chopped(1), expected);
}

TEST_F(Remessa, NameOfTwentyOneCharactersIsAccepted)
{
    const qlonglong lote = db.addBatch();
    db.addItem(lote, db.addCheck(cmc7For(1), 10, QDate(2024, 1, 5), QDate(2024, 3, 20)));
    suite::RemessaCustodia w;
    // The whole path is longer than 21 characters, so acceptance here also shows that the limit
    // applies to the file name and not to its folder.
    openBatch(w, lote, dir.filePath(QStringLiteral("CUSTODIA_20240101.txt")));
    write(w);
    // Header, detail and trailer, each 250 characters plus CR LF, make 756 bytes.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("CUSTODIA_20240101.txt"))).size(), 3 * 252);
}

// Refusals show one box, raise the silent abort and leave the old target alone.
TEST_F(Remessa, RefusalsLeaveTheTargetAsItWas)
{
    struct Case {
        const char *name;
        const char *file;
        bool checks;
        const char *message;
    } cases[] = {
        {"name of 22", "CUSTODIA_202401011.txt", true, kuvra::custody_msg::kNomeArquivo},
        {"blank name", "   ", true, kuvra::custody_msg::kNomeArquivo},
        {"empty batch", "vazio.txt", false, kuvra::custody_msg::kLoteVazio},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture, so the boxes of the case before must go for the count of
        // one below to hold.
        boxes.clear();
        const qlonglong lote = db.addBatch();
        // The batch id differs in each case, which gives each check its own magnetic line in the
        // shared database.
        if (c.checks)
            db.addItem(lote, db.addCheck(cmc7For(int(lote)), 10, QDate(2024, 1, 5), QDate(2024, 3, 20)));
        const QString target = dir.filePath(QString::fromUtf8(c.file));
        writeFile(target, "remessa anterior\r\n");
        // Taken after the old target is written, so the list includes it and the later comparison
        // finds both a lost file and an extra one.
        const QStringList before = folder();
        suite::RemessaCustodia w;
        openBatch(w, lote, target);
        // The exception must reach the caller: a plain return would look like a file that had been
        // written.
        EXPECT_THROW(write(w), kdata::Abort);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], QString::fromUtf8(c.message));
        EXPECT_EQ(readFile(target), QByteArray("remessa anterior\r\n"));
        EXPECT_EQ(folder(), before);
        // Leaves the folder empty for the next case.
        QFile::remove(target);
    }
}

TEST_F(Remessa, FailureWhileWritingLeavesNoPartialFile)
{
    const qlonglong lote = db.addBatch();
    for (int i = 0; i < 3; ++i)
        db.addItem(lote, db.addCheck(cmc7For(i), 10 + i, QDate(2024, 1, 5), QDate(2024, 3, 20)));
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    writeFile(target, "remessa anterior\r\n");
    const QStringList before = folder();

    suite::RemessaCustodia w;
    openBatch(w, lote, target);
    int rows = 0;
    // Set after openBatch has opened the checks, so rows counts only the scrolls made during the
    // writing. Throwing on the second one makes the query fail partway through the batch, when the
    // old target must still be whole.
    w.Q_RemessaChequesCustodia()->afterScroll = [&rows](kdata::Query &) {
        if (++rows == 2)
            throw kdata::DataError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
    };
    // The query's own error type comes out, not the silent abort used for refusals.
    EXPECT_THROW(write(w), kdata::DataError);
    EXPECT_EQ(readFile(target), QByteArray("remessa anterior\r\n"));
    EXPECT_EQ(folder(), before);
}

// A batch larger than the rows the check query keeps at once: every check is
// written once, in order, with its line number, and the trailer counts them all.
TEST_F(Remessa, LargeBatchIsWrittenInOnePass)
{
    constexpr int kCheques = 1300;
    const qlonglong lote = db.addBatch();
    std::vector<qlonglong> itens;
    // One transaction around the inserts, committed before the window opens the batch, instead of
    // leaving each of the 1300 checks to be stored separately.
    db.s().begin();
    for (int i = 0; i < kCheques; ++i)
        itens.push_back(db.addItem(lote, db.addCheck(cmc7For(i), 1 + i % 7, QDate(2024, 1, 5), QDate(2024, 3, 20))));
    db.s().commit();
    // Both lists are sorted before they are compared, so the order of the ids does not matter but
    // a missing or repeated item does.
    std::sort(itens.begin(), itens.end());
    const QString target = dir.filePath(QStringLiteral("remessa.txt"));
    suite::RemessaCustodia w;
    openBatch(w, lote, target);
    write(w);
    const QList<QByteArray> lines = readFile(target).split('\n');
    ASSERT_EQ(lines.size(), kCheques + 3);   // header, checks, trailer, nothing after the last CR LF
    std::vector<qlonglong> written;
    for (int i = 1; i <= kCheques; ++i) {
        ASSERT_EQ(lines[i].mid(180, 10), QByteArray::number(i + 1).rightJustified(10, '0')) << i;
        written.push_back(lines[i].mid(131, 13).toLongLong());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, itens);
    // Worked out in whole cents to avoid rounding. The values repeat 1 to 7: 185 full rounds of 28
    // and a last 1+2+3+4+5 make 5195.00, so the total is 519500.
    qlonglong total = 0;
    for (int i = 0; i < kCheques; ++i)
        total += 100 * (1 + i % 7);
    EXPECT_EQ(lines[kCheques + 1].mid(17, 9), QByteArray::number(kCheques).rightJustified(9, '0'));
    EXPECT_EQ(lines[kCheques + 1].mid(26, 17), QByteArray::number(total).rightJustified(17, '0'));
    EXPECT_EQ(lines[kCheques + 1].mid(180, 10), QByteArray::number(kCheques + 2).rightJustified(10, '0'));
}

TEST_F(Remessa, FolderThatDoesNotExistIsAnInputOutputError)
{
    const qlonglong lote = db.addBatch();
    db.addItem(lote, db.addCheck(cmc7For(1), 10, QDate(2024, 1, 5), QDate(2024, 3, 20)));
    suite::RemessaCustodia w;
    openBatch(w, lote, dir.filePath(QStringLiteral("nao/existe.txt")));
    // A path that cannot be opened has its own exception, distinct from the Abort of a refused
    // name: existe.txt passes the name check, and it is the missing folder that fails.
    EXPECT_THROW(write(w), kuvra::CustodyIoError);
    // Nothing may be left in the parent folder either, such as a temporary file.
    EXPECT_TRUE(folder().isEmpty());
}

}   // namespace
