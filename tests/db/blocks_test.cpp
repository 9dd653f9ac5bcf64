// Anonymous blocks as the server runs them: declarations, IF, loops, explicit
// and FOR cursors, SELECT ... INTO, handlers, SQL%ROWCOUNT, sequences into
// variables, binds inside the block, and all or nothing.
#include "platform/db/session.h"
#include "tests/db/db_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kdb;
using namespace dbtest;

namespace {

// Runs anonymous blocks through the session and checks what they leave in the tables or which
// error text they raise. Every test starts from its own demo() database, so no test sees another's
// changes. The blocks hand no value back to the test, so the outcome is read with a second
// statement: a count on the tables concerned, or the row a block wrote into KUVRA_SESSION.
// Expected failures go through failure(), which turns a DbError into its text and gives an empty
// text on success. The first two tests share kCopy, once run to its end and once stopped half way
// by a key taken beforehand.
qlonglong count(Session &s, const QString &sql, const QVariantMap &binds = {})
{
    // toLongLong also gives 0 for a NULL or a text that is no number, so an expected 0 is only
    // meaningful with a query such as COUNT(*), which yields a number even when nothing matches.
    return s.scalar(sql, binds).toLongLong();
}

// The copy of a barcode type with its fields to another bank, as the bank detail's copy dialog runs it.
const QString kCopy = QStringLiteral(
    "DECLARE /*PRG #3564*/\n"
    "  CURSOR C_TIPO IS SELECT * FROM kuvra_fin.tipo_codbar WHERE id_tipo_codbar = :id_tipo_codbar_origem;\n"
    "  R_TIPO C_TIPO%ROWTYPE;\n"
    "  V_ID_TIPO_CODBAR kuvra_fin.tipo_codbar.id_tipo_codbar%TYPE;\n"
    "  V_SEQUENCIAL NUMBER;\n"
    "BEGIN\n"
    "  OPEN C_TIPO;\n"
    "  FETCH C_TIPO INTO R_TIPO;\n"
    "  IF C_TIPO%FOUND THEN\n"
    "    SELECT kuvra_fin.sq_tipo_codbar.NEXTVAL INTO V_ID_TIPO_CODBAR FROM DUAL;\n"
    "    INSERT INTO kuvra_fin.tipo_codbar (ID_TIPO_CODBAR, CODIGO_BANCO, DESCRICAO)\n"
    "    VALUES (V_ID_TIPO_CODBAR, :codigo_banco_destino, R_TIPO.Descricao);\n"
    "    FOR R_CAMPO IN (SELECT * FROM kuvra_fin.config_boleto WHERE id_tipo_codbar = R_TIPO.id_tipo_codbar) LOOP\n"
    "      V_SEQUENCIAL := kuvra_fin.sq_config_boleto.NEXTVAL;\n"
    "      INSERT INTO Kuvra_Fin.Config_Boleto (SEQUENCIAL_CONFIG_BOLETO, ID_TIPO_CODBAR, CODIGO_BANCO, ORDEM, "
    "DESCRICAO,\n"
    "                                           NOME_CAMPO, POSICAO, TAMANHO, TIPO)\n"
    "      VALUES (V_SEQUENCIAL, V_ID_TIPO_CODBAR, :codigo_banco_destino, R_CAMPO.Ordem, R_CAMPO.Descricao,\n"
    "              R_CAMPO.Nome_Campo, R_CAMPO.Posicao, R_CAMPO.Tamanho, R_CAMPO.Tipo);\n"
    "    END LOOP;\n"
    "  END IF;\n"
    "  CLOSE C_TIPO;\n"
    "END;");

// Counts the fields of one barcode type. It serves for the source and for the copy, so the two
// counts can be compared.
const QString kFields = QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO WHERE ID_TIPO_CODBAR = :t");
// Pairs each field of the copy (N) with the source field (O) that agrees in all compared columns.
// The count equals the number of fields only if every field has exactly one twin: a changed value
// loses a pair, and two identical source fields would give four. A NULL in a compared column also
// loses the pair, because NULL = NULL is not true, so the demo fields must have these columns
// filled.
const QString kSameFields = QStringLiteral("SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO N, KUVRA_FIN.CONFIG_BOLETO O "
                                           "WHERE N.ID_TIPO_CODBAR = :n AND O.ID_TIPO_CODBAR = :o "
                                           "AND N.ORDEM = O.ORDEM AND N.NOME_CAMPO = O.NOME_CAMPO AND N.POSICAO = "
                                           "O.POSICAO AND N.TAMANHO = O.TAMANHO AND N.TIPO = O.TIPO "
                                           "AND N.DESCRICAO = O.DESCRICAO AND N.CODIGO_BANCO = :b");

// Copies a type and checks the new row, its fields and the source after each run. Type 3 is copied
// twice, which shows that a second copy gets its own keys. A cursor case further down expects
// types 3 and 4 under bank 237, so the pair {3, 237} is a copy within the type's own bank.
TEST(Blocks, CopyOfABarcodeTypeRunsOnTheDemoData)
{
    auto s = demo();
    for (const auto &[source, target] : std::vector<std::pair<int, int>>{{3, 341}, {3, 237}, {1, 756}}) {
        const qlonglong fields = count(*s, kFields, {{"t", source}});
        // With no fields the later comparisons would hold as 0 = 0, and with a single one the
        // block's FOR loop would run only once. The test stops here rather than pass without
        // checking anything.
        ASSERT_GT(fields, 1) << source;
        // This must be read before the block runs, since the block itself takes the next value. If
        // the last number is 10, the copy is looked up under key 11.
        const qlonglong typeBefore = kdbtest::lastNumber(*s, "KUVRA_FIN", "SQ_TIPO_CODBAR");
        s->begin();
        // Each name is bound once, although the block uses :codigo_banco_destino in two INSERT
        // statements. The numbers are passed as doubles and still have to match the integer keys.
        s->execute(kCopy, {{"codigo_banco_destino", double(target)}, {"id_tipo_codbar_origem", double(source)}});
        s->commit();
        const qlonglong copy = typeBefore + 1;   // the key came from the sequence
        auto t = s->prepare(
            "SELECT CODIGO_BANCO, DESCRICAO, CODIGO_BARRA_PADRAO FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = :c");
        t->bind("c", copy);
        ASSERT_TRUE(t->step()) << source << " -> " << target;
        EXPECT_EQ(t->value(0).toInt(), target);
        EXPECT_EQ(t->value(1),
                  s->scalar("SELECT DESCRICAO FROM KUVRA_FIN.TIPO_CODBAR WHERE ID_TIPO_CODBAR = :o", {{"o", source}}));
        // The block's INSERT does not name CODIGO_BARRA_PADRAO, so the copy does not take over the
        // source's flag. A NULL would pass here as well, as toInt turns it into 0.
        EXPECT_EQ(t->value(2).toInt(), 0);   // never a second default
        EXPECT_EQ(count(*s, kFields, {{"t", copy}}), fields);
        EXPECT_EQ(count(*s, kSameFields, {{"n", copy}, {"o", source}, {"b", target}}), fields);
        // The block takes a NEXTVAL in every turn of its loop. Counting distinct keys shows that
        // the assignment is evaluated anew each time and not once for the whole loop.
        EXPECT_EQ(count(*s,
                        "SELECT COUNT(DISTINCT SEQUENCIAL_CONFIG_BOLETO) FROM KUVRA_FIN.CONFIG_BOLETO WHERE "
                        "ID_TIPO_CODBAR = :t",
                        {{"t", copy}}),
                  fields);
        EXPECT_EQ(count(*s, kFields, {{"t", source}}), fields);   // the source is untouched
    }
    // a source key that does not exist does nothing
    const qlonglong types = count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR");
    // The FETCH finds no row, so %FOUND is false and the block goes from the IF straight to CLOSE.
    // This is a normal end without an error: execute must not throw here.
    s->execute(kCopy, {{"codigo_banco_destino", 341.0}, {"id_tipo_codbar_origem", 9999.0}});
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR"), types);
}

// Makes the copy fail in its third field and checks that the type and the two fields already
// inserted are gone. It runs once without and once within a caller's transaction, because undoing
// the block must not depend on who opened the transaction. Type 3 needs at least three fields for
// this, or the taken key is never reached.
TEST(Blocks, ABlockFailingHalfWayLeavesNothingBehind)
{
    auto s = demo();
    const qlonglong types = count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR");
    const qlonglong fields = count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO");
    qlonglong blockers = 0, next = 0;
    for (bool inTransaction : {false, true}) {
        // the third field's new key is taken: its insert fails after the type and two fields went in
        next = kdbtest::lastNumber(*s, "KUVRA_FIN", "SQ_CONFIG_BOLETO") + 3;
        // If the sequence stands at 20, this row takes key 23: the block's fields get 21 and 22,
        // and the third insert collides. The number is worked out again in each round because a
        // failed run still moves the sequence on. The row goes in before begin(), so the rollback
        // at the end of the round does not remove it.
        s->execute("INSERT INTO KUVRA_FIN.CONFIG_BOLETO (SEQUENCIAL_CONFIG_BOLETO, ID_TIPO_CODBAR, NOME_CAMPO, TIPO) "
                   "VALUES (:k, 1, 'CODIGO_MOEDA', 0)",
                   {{"k", next}});
        // Both blocking rows stay in the table, so the expected total is fields + 1 in the first
        // round and fields + 2 in the second.
        ++blockers;
        if (inTransaction) s->begin();
        const std::string err = failure(*s, kCopy, {{"codigo_banco_destino", 341.0}, {"id_tipo_codbar_origem", 3.0}});
        // rfind with position 0 tests only the start of the text. The error code is fixed by this
        // check, the words after it are not.
        EXPECT_EQ(err.rfind("ORA-00001", 0), 0u) << err;
        // The failed block may neither leave a transaction open that it started itself nor end the
        // one its caller opened.
        EXPECT_EQ(s->inTransaction(), inTransaction);
        // The counts are taken before the rollback below. In the second round they therefore show
        // that the block was undone on its own, and not by the caller's rollback.
        EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR"), types);
        EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO"), fields + blockers);
        if (inTransaction) s->rollback();
    }
    // the keys the failed runs took are not handed out again
    EXPECT_GT(count(*s, "SELECT KUVRA_FIN.SQ_CONFIG_BOLETO.NEXTVAL FROM DUAL"), next);
}

// Each block leaves its answer in the hand-over table under the name 'R'.
struct Case {
    // Appears only in the failure message, to tell which case went wrong.
    const char *name;
    const char *block;
    // Its type also selects the column that is read back: a qlonglong is looked up in N_VALUE,
    // anything else in C_VALUE. A plain int would be searched in the text column, so numbers have
    // to be written as qlonglong.
    QVariant expected;
};

// Runs one small block per language feature and compares the single value it stored.
TEST(Blocks, StatementsBehaveAsOnTheServer)
{
    auto s = demo();
    // Expected values are derived from this count, so the cases do not depend on how many banks
    // the demo data holds.
    const qlonglong banks = count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.BANCO");
    // Some results pack several checks into one number. In the loop case 1 to 10 add up to 55, the
    // REVERSE loop appends 3, 2 and 1 to give 55321, and the four WHILE turns make it 553214. In
    // the cursor case n * 1000 + %ROWCOUNT gives 12012 for 12 banks, which also shows that the
    // last FETCH, the one that finds nothing, is not counted.
    const std::vector<Case> cases = {
        {"IF / ELSIF / ELSE",
         "DECLARE n NUMBER := 5; r VARCHAR2(10); BEGIN IF n > 10 THEN r := 'a'; ELSIF n > 3 THEN r := 'b'; ELSE r := "
         "'c'; END IF; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', r); END;",
         "b"},
        {"a NULL condition is not true",
         "DECLARE n NUMBER; r VARCHAR2(10) := 'else'; BEGIN IF n = 1 OR NOT n = 1 THEN r := 'then'; END IF; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', r); END;",
         "else"},
        {"SELECT INTO without rows: NO_DATA_FOUND, SQLCODE 100",
         "DECLARE v VARCHAR2(60); BEGIN SELECT NOME INTO v FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = -1; "
         "EXCEPTION WHEN NO_DATA_FOUND THEN INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', SQLCODE); "
         "END;",
         qlonglong(100)},
        {"SELECT INTO with two rows: TOO_MANY_ROWS",
         "DECLARE v NUMBER; BEGIN SELECT CODIGO_BANCO INTO v FROM KUVRA_FIN.BANCO; "
         "EXCEPTION WHEN NO_DATA_FOUND OR TOO_MANY_ROWS THEN INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES "
         "('R', SQLERRM); END;",
         "ORA-01422: exact fetch returns more than requested number of rows"},
        {"explicit cursor: FETCH until %NOTFOUND, %ROWCOUNT",
         "DECLARE CURSOR c IS SELECT CODIGO_BANCO FROM KUVRA_FIN.BANCO ORDER BY 1; v NUMBER; n NUMBER := 0; BEGIN OPEN "
         "c; "
         "LOOP FETCH c INTO v; EXIT WHEN c%NOTFOUND; n := n + 1; END LOOP; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', n * 1000 + c%ROWCOUNT); CLOSE c; END;",
         banks * 1000 + banks},
        {"cursor with a parameter in a FOR loop",
         "DECLARE CURSOR c (p_banco NUMBER) IS SELECT ID_TIPO_CODBAR FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BANCO = "
         "p_banco; "
         "t NUMBER := 0; BEGIN FOR r IN c(237) LOOP t := t + r.ID_TIPO_CODBAR; END LOOP; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', t); END;",
         qlonglong(3 + 4)},
        {"SQL%ROWCOUNT after an UPDATE",
         "BEGIN UPDATE KUVRA_FIN.BANCO SET TAXA = TAXA WHERE CODIGO_BANCO IN (1, 237, 341); "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', SQL%ROWCOUNT); END;",
         qlonglong(3)},
        {"sequence values into variables, one after the other",
         "DECLARE a NUMBER; b NUMBER; BEGIN a := KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL; "
         "SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL INTO b FROM DUAL; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', b - a); END;",
         qlonglong(1)},
        {"%ROWTYPE of a table filled by SELECT *",
         "DECLARE r KUVRA_FIN.BANCO%ROWTYPE; BEGIN SELECT * INTO r FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = 237; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', r.NOME); END;",
         "Banco Bradesco S.A."},
        {"numeric FOR, REVERSE and WHILE",
         "DECLARE t NUMBER := 0; i NUMBER := 0; BEGIN FOR k IN 1..10 LOOP t := t + k; END LOOP; "
         "FOR k IN REVERSE 1 .. 3 LOOP t := t * 10 + k; END LOOP; WHILE i < 4 LOOP i := i + 1; END LOOP; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', t * 10 + i); END;",
         qlonglong(553214)},
        {"a user exception raised and handled",
         "DECLARE e EXCEPTION; r VARCHAR2(20) := 'not raised'; BEGIN IF 1 = 1 THEN RAISE e; END IF; r := 'after'; "
         "EXCEPTION WHEN e THEN r := 'handled'; INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', r); END;",
         "handled"},
        {"a nested block's handler lets the outer block go on",
         "DECLARE r VARCHAR2(20); BEGIN BEGIN r := TO_CHAR(1 / 0); EXCEPTION WHEN ZERO_DIVIDE THEN r := 'zero'; END; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', r || '+'); END;",
         "zero+"},
        {"a handled error keeps the work done before it",
         "BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', 'kept'); "
         "INSERT INTO KUVRA_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (237, 'Duplicado'); "
         "EXCEPTION WHEN DUP_VAL_ON_INDEX THEN NULL; END;",
         "kept"},
        {"a column hides a variable of its name",
         "DECLARE nome VARCHAR2(60) := 'nenhum'; n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM KUVRA_FIN.BANCO WHERE "
         "nome = nome; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, N_VALUE) VALUES ('R', n); END;",
         banks},
        {"DBMS_OUTPUT is accepted and goes nowhere",
         "BEGIN DBMS_OUTPUT.PUT_LINE('início'); INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', 'ok'); "
         "END;",
         "ok"},
        {"binds inside the block",
         "DECLARE v VARCHAR2(60); BEGIN SELECT NOME INTO v FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :banco; "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('R', v, :banco); END;",
         "Itaú Unibanco S.A."},
        {"a text that does not fit its variable",
         "DECLARE v VARCHAR2(3); BEGIN v := 'abcd'; EXCEPTION WHEN VALUE_ERROR THEN "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE) VALUES ('R', SQLERRM); END;",
         "ORA-06502: PL/SQL: numeric or value error: character string buffer too small"},
        {"OTHERS and RAISE_APPLICATION_ERROR",
         "BEGIN RAISE_APPLICATION_ERROR(-20010, 'Tipo inválido'); EXCEPTION WHEN OTHERS THEN "
         "INSERT INTO KUVRA.KUVRA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('R', SQLERRM, SQLCODE); END;",
         "ORA-20010: Tipo inválido"},
    };
    for (const Case &c : cases) {
        // Removes the answer of the case before. Without this a block that stored nothing could be
        // judged by an old row.
        s->execute("DELETE KUVRA.KUVRA_SESSION WHERE NAME = 'R'");
        // The error is caught here so that one failing block is reported and the remaining cases
        // still run. The continue skips the comparison, as there is no answer to read.
        try {
            s->execute(QString::fromUtf8(c.block),
                       QString::fromUtf8(c.block).contains(QLatin1String(":banco")) ? QVariantMap{{"banco", 341}}
                                                                                    : QVariantMap{});
        } catch (const DbError &e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        // The block's own INSERT must fill the same column that is chosen here. Where a block
        // fills both, as the bind case does, only the one matching the expected type is compared.
        const QString column = c.expected.typeId() == QMetaType::LongLong ? "N_VALUE" : "C_VALUE";
        EXPECT_EQ(s->scalar(QStringLiteral("SELECT %1 FROM KUVRA.KUVRA_SESSION WHERE NAME = 'R'").arg(column)),
                  c.expected)
            << c.name;
    }
}

// Each block first inserts an 'R' row and then fails without a fitting handler, so there is always
// work to undo.
TEST(Blocks, UnhandledErrorsReachTheCallerAndUndoTheBlock)
{
    auto s = demo();
    // The cases cover the ways past a handler: no handler at all, a handler for another exception,
    // an inner block whose WHEN OTHERS has already ended when the division fails, and a handler
    // that raises the same error again with a bare RAISE.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); "
         "DECLARE v NUMBER; BEGIN SELECT CODIGO_BANCO INTO v FROM KUVRA_FIN.BANCO WHERE 1 = 0; END; END;",
         "ORA-01403: no data found"},
        {"DECLARE v NUMBER; BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); SELECT CODIGO_BANCO INTO v FROM "
         "KUVRA_FIN.BANCO; END;",
         "ORA-01422: exact fetch returns more than requested number of rows"},
        {"BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); RAISE_APPLICATION_ERROR(-20001, 'Falhou'); END;",
         "ORA-20001: Falhou"},
        {"DECLARE e EXCEPTION; BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); RAISE e; END;",
         "ORA-06510: PL/SQL: unhandled user-defined exception"},
        {"DECLARE CURSOR c IS SELECT 1 FROM DUAL; v NUMBER; BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); "
         "FETCH c INTO v; END;",
         "ORA-01001: invalid cursor"},
        {"BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); BEGIN NULL; EXCEPTION WHEN OTHERS THEN NULL; END; "
         "IF 1 / 0 = 1 THEN NULL; END IF; END;",
         "ORA-01476: divisor is equal to zero"},
        {"DECLARE v NUMBER; BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); v := 'abc'; "
         "EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END;",
         "ORA-06502: PL/SQL: numeric or value error: character to number conversion error"},
        {"BEGIN INSERT INTO KUVRA.KUVRA_SESSION (NAME) VALUES ('R'); BEGIN RAISE NO_DATA_FOUND; EXCEPTION WHEN "
         "NO_DATA_FOUND THEN RAISE; END; END;",
         "ORA-01403: no data found"},
    };
    for (const auto &[sql, expected] : cases) {
        EXPECT_EQ(failure(*s, sql), expected) << sql;
        // A count of 0 proves that the insert was undone, and it leaves the table ready for the
        // next case without a DELETE in between.
        EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM KUVRA.KUVRA_SESSION WHERE NAME = 'R'"), 0) << sql;
    }
}

TEST(Blocks, WhatStaysUnsupportedIsRefusedByName)
{
    auto s = demo();
    // The second text is a fragment that the message must contain, so the caller learns which
    // construct was refused. In the BULK COLLECT case it is TYPE, because the declaration comes
    // before the SELECT.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"BEGIN EXECUTE IMMEDIATE 'DELETE KUVRA_FIN.BANCO'; END;", "EXECUTE"},
        {"DECLARE TYPE t IS TABLE OF NUMBER; BEGIN NULL; END;", "TYPE"},
        {"BEGIN UPDATE KUVRA_FIN.BANCO SET TAXA = 1; COMMIT; END;", "COMMIT"},
        {"BEGIN GOTO fim; END;", "GOTO"},
        {"DECLARE v NUMBER; BEGIN CASE v WHEN 1 THEN NULL; END CASE; END;", "CASE"},
        {"DECLARE TYPE t IS TABLE OF NUMBER; v t; BEGIN SELECT CODIGO_BANCO BULK COLLECT INTO v FROM KUVRA_FIN.BANCO; "
         "END;",
         "TYPE"},
        {"DECLARE v NUMBER; BEGIN <<fim>> NULL; END;", "labels"},
        {"DECLARE v NUMBER; BEGIN UPDATE KUVRA_FIN.BANCO SET TAXA = 1 WHERE CODIGO_BANCO = 1 RETURNING TAXA INTO v; "
         "END;",
         "RETURNING"},
        {"DECLARE PROCEDURE p IS BEGIN NULL; END; BEGIN p; END;", "PROCEDURE"},
        {"DECLARE v NUMBER; BEGIN SELECT CODIGO_BANCO INTO v FROM KUVRA_FIN.BANCO WHERE ROWNUM <= 2 ORDER BY 1; END;",
         "ROWNUM"},
    };
    // Two of the refused blocks contain an UPDATE that sets TAXA to 1. The demo data may already
    // have such rows, so the later check compares with this count and not with 0.
    const qlonglong withTax = count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE TAXA = 1");
    for (const auto &[sql, what] : cases) {
        const std::string err = failure(*s, sql);
        // An empty text, meaning the block was accepted, fails here too, since the fragment is not
        // found in it.
        EXPECT_NE(err.find(what), std::string::npos) << sql << " -> " << err;
    }
    EXPECT_EQ(count(*s, "SELECT COUNT(*) FROM KUVRA_FIN.BANCO WHERE TAXA = 1"), withTax);
    // a block is one statement: nothing may follow its END
    EXPECT_EQ(failure(*s, "DECLARE v NUMBER; BEGIN v := 1; END; DELETE KUVRA_FIN.BANCO"),
              "ORA-00911: invalid character: only one statement per call");
    // an undeclared name is named
    EXPECT_NE(failure(*s, "BEGIN FETCH nada INTO x; END;").find("'NADA' must be declared"), std::string::npos);
}

}   // namespace
