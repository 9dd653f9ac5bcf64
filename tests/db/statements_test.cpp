// The statements the suite issues, run unchanged on the demonstration database.
#include "platform/db/session.h"
#include "tests/support/test_backend.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kdb;

namespace {

// One row of the table that RunUnchanged works through: it prepares sql, fills the binds, steps to
// the end and compares the outcome with the last three fields. The keys in binds leave out the
// colon, so "empresa" fills :empresa and "1" fills :1.
struct Case {
    // Also becomes the test's name once the characters outside letters and digits turn into
    // underscores, so two names must still differ after that: "sequence 1" and "sequence-1" would
    // clash.
    const char *name;
    QString sql;
    QVariantMap binds;
    // A negative value still demands at least one row, because the test then checks rows > 0. The
    // BEGIN ... END blocks in the table expect 0.
    int rows;   // rows returned, or rows affected for DML; -1: any
    // Compared exactly, including case: an unquoted alias is expected in upper case ("NOME"), a
    // quoted one as written ("Nome do Campo").
    const char *column;   // expected heading of column 0, or nullptr
    // Must stay invalid in a case that expects no rows: nothing is fetched then, and a valid value
    // here would fail the comparison.
    QVariant first;   // expected value of column 0 in the first row, or invalid
};

// Shared by three cases that append to it or wrap it. The outer SELECT * FROM ( ... ) lets a
// further ORDER BY or WHERE follow without colliding with the inner ORDER BY. The account side is
// the optional one of the join, so a bank without an account still gives a row with empty account
// columns.
const char *kBankList =
    "SELECT * FROM (\n"
    "/*PRG# 3466*/ SELECT B.CODIGO_BANCO, B.NOME, B.HOME_PAGE, C.NUMERO_CONTA, C.NOME NOME_CONTA_CORRENTE\n"
    "  FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C\n"
    " WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE\n"
    " ORDER BY B.CODIGO_BANCO\n"
    ")";

// The totals come from window functions without a partition, so each row carries the figures of
// the entire result. With three cheques, SEQUENCIAL_LINHA runs 2, 3, 4, TOTAL_LINHAS is 5 and
// QTDE_REGISTROS is 3. The V in the number format shifts the value by two decimal places, so
// 1234.56 becomes zero-padded digits ending in 123456, with no decimal separator. Only the issuer
// EM is outer-joined: a cheque without a matching client stays, while one without its account or
// branch drops out.
const char *kRemessa =
    "SELECT /*PRG# 8802*/ CC.CODIGO_EMPRESA_CUSTODIA, CC.NUMERO_CONTA, CC.DIGITO, CC.CODIGO_FILIAL_CUSTODIA,\n"
    "       AG.CODIGO_AGENCIA, CP.CODIGO_BARRA,\n"
    "       TRIM(TO_CHAR(CP.VALOR,'FM00000000000V00')) VALOR_CHEQUE,\n"
    "       CP.DATA, CP.VENCIMENTO, CP.CODIGO_CLIENTE_EMITENTE, EM.CGC, EM.TIPO_PESSOA,\n"
    "       CH.ID_CUSTODIA_CHEQUE, CI.ID_CUSTODIA_CHEQUE_ITEM,\n"
    "       ROWNUM + 1 SEQUENCIAL_LINHA,\n"
    "       COUNT(1) OVER() + 2 TOTAL_LINHAS,\n"
    "       COUNT(1) OVER() QTDE_REGISTROS,\n"
    "       TRIM(TO_CHAR(SUM(CP.VALOR) OVER(),'FM00000000000V00')) VALOR_TOTAL\n"
    "  FROM KUVRA_FIN.CUSTODIA_CHEQUE CH, KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI, KUVRA_FIN.CHEQUE_PRE CP,\n"
    "       KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG, KUVRA_FIN.CLIENTE EM\n"
    " WHERE CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE\n"
    "   AND CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE\n"
    "   AND CC.SEQUENCIAL_CONTA_CORRENTE = CH.SEQUENCIAL_CONTA_CORRENTE\n"
    "   AND AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA\n"
    "   AND EM.CODIGO_CLIENTE(+) = CP.CODIGO_CLIENTE_EMITENTE\n"
    "   AND CH.ID_CUSTODIA_CHEQUE = :ID_CUSTODIA_CHEQUE";

// Builds the table on the first call and hands out the same object afterwards. The tests carry
// only an index into it, so the fixture and the name generator both come back here to find their
// case.
const std::vector<Case> &cases()
{
    // Some expectations follow from the SQL itself. "next order" binds 999 and expects 1: with no
    // matching row max(ordem) is null, nvl makes it 0, and adding 1 gives 1. "filter proof" ends
    // in 1 = 0, so it shows that the wrapped filter is accepted, not that it selects the right
    // banks. In "word search" the AND after the ORDER BY marker still belongs to the WHERE, since
    // the marker is just a comment. "date filter" pairs slashes in the text with dashes in the
    // mask, which Oracle's TO_DATE accepts, and means 5 March 2024.
    static const std::vector<Case> c = {
        {"handover read",
         "select * from kuvra.kuvra_session where name like '*BDE*%' order by n_value",
         {},
         0,
         nullptr,
         {}},
        {"handover delete", "delete kuvra.kuvra_session where name like '*BDE*%'", {}, 0, nullptr, {}},
        {"error text",
         "select kuvra.pkg_erro.mensagem_erro(:1) mensagem from dual",
         {{"1", "ORA-20005: Conta bloqueada"}},
         1,
         "MENSAGEM",
         "Conta bloqueada"},
        {"accounting store",
         "BEGIN  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;",
         {},
         0,
         nullptr,
         {}},
        {"accounting clean-up",
         "BEGIN  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
         "KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {},
         0,
         nullptr,
         {}},
        {"nls", "BEGIN KUVRA.SET_NLS_PARAMETERS; END;", {}, 0, nullptr, {}},
        {"company set", "BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;", {{"empresa", 1.0}}, 0, nullptr, {}},
        {"company name",
         "select RAZAO_SOCIAL NOME from KUVRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {{"empresa", 1.0}},
         1,
         "NOME",
         "Comercial Açaí do Norte Ltda"},
        {"company logo",
         "SELECT LOGOTIPO FROM KUVRA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = KUVRA.PKG_KUVRA.GET_EMPRESA",
         {},
         1,
         "LOGOTIPO",
         {}},
        {"lookup by key",
         "SELECT NOME FROM KUVRA_FIN.BANCO WHERE CODIGO_BANCO = :1\nAND (HOME_PAGE IS NOT NULL)",
         {{"1", "237"}},
         1,
         "NOME",
         "Banco Bradesco S.A."},
        {"current company", "select KUVRA.PKG_KUVRA.Get_Empresa EMPRESA from dual", {}, 1, "EMPRESA", qlonglong(1)},
        {"sequence 1",
         "SELECT KUVRA_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL",
         {},
         1,
         "SEQUENCIAL",
         {}},
        {"sequence 2", "SELECT KUVRA_FIN.SQ_TIPO_CODBAR.NEXTVAL SEQUENCIAL FROM DUAL", {}, 1, "SEQUENCIAL", {}},
        {"sequence 3", "SELECT KUVRA_FIN.SQ_CONFIG_BOLETO.NEXTVAL SEQUENCIAL FROM DUAL", {}, 1, "SEQUENCIAL", {}},
        {"sequence 4",
         "SELECT KUVRA_FIN.SQ_HISTOR_CONCILIACAO_EXTRATO.NEXTVAL SEQUENCIAL FROM DUAL",
         {},
         1,
         "SEQUENCIAL",
         {}},
        {"sequence 5",
         "SELECT KUVRA_FIN.SQ_BANCO_PRODUTO_FINANCEIRO.NEXTVAL SEQUENCIAL FROM DUAL",
         {},
         1,
         "SEQUENCIAL",
         {}},
        {"server time", "SELECT SYSDATE \"Data\" FROM DUAL", {}, 1, "Data", {}},
        {"rights",
         "SELECT NVL(kuvra.pkg_kuvra.get_NO_INSERT,0) NO_INSERT, NVL(kuvra.pkg_kuvra.get_NO_UPDATE,0) NO_UPDATE, "
         "NVL(kuvra.pkg_kuvra.get_NO_DELETE,0) NO_DELETE from DUAL",
         {},
         1,
         "NO_INSERT",
         qlonglong(0)},
        {"no-op update", "UPDATE DUAL SET DUMMY = DUMMY", {}, 1, nullptr, {}},
        {"bank list ordered",
         (QString(kBankList) + "\n/* Clausula ORDER BY */\nORDER BY \"NOME\" ASC /* ORDER ASC */"),
         {},
         15,
         "CODIGO_BANCO",
         {}},
        {"refresh one row",
         (QString("SELECT * FROM ( ") + kBankList + " )\n WHERE CODIGO_BANCO = :pChaveUnica"),
         {{"pChaveUnica", 237}},
         1,
         "CODIGO_BANCO",
         qlonglong(237)},
        {"filter proof",
         (QString("SELECT * FROM ( ") + kBankList + ") X where (CODIGO_BANCO BETWEEN 1 AND 500) and 1 = 0"),
         {},
         0,
         nullptr,
         {}},
        {"field names",
         "SELECT /*PRG# 3496*/ 1 FROM ALL_TAB_COLUMNS  WHERE OWNER       = 'KUVRA_FIN'    AND TABLE_NAME  = "
         "'TITULO_PAGAR_MODALIDADE'   AND COLUMN_NAME = 'LINHA_DIGITAVEL'",
         {},
         1,
         nullptr,
         qlonglong(1)},
        {"field lookup",
         "SELECT * FROM (\n/*PRG# 3496*/ SELECT COLUMN_NAME \"Nome do Campo\" FROM ALL_TAB_COLUMNS\n WHERE OWNER = "
         "'KUVRA_FIN' AND TABLE_NAME = 'TITULO_PAGAR_MODALIDADE'\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */",
         {},
         -1,
         "Nome do Campo",
         "ID_TITULO_PAGAR_MODALIDADE"},
        {"next order",
         "Select /*PRG# 3467*/ nvl(max(ordem),0)+1 ordem from Kuvra_Fin.Config_Boleto where id_tipo_codbar = "
         ":id_tipo_codbar and tipo = :tipo",
         {{"id_tipo_codbar", 999.0}, {"tipo", 0.0}},
         1,
         "ORDEM",
         qlonglong(1)},
        {"slip fields delete",
         " DELETE KUVRA_FIN.CONFIG_BOLETO\n  WHERE ID_TIPO_CODBAR = :ID_TIPO_CODBAR",
         {{"ID_TIPO_CODBAR", 999}},
         0,
         nullptr,
         {}},
        {"default barcode",
         "SELECT CODIGO_BARRA_PADRAO FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BARRA_PADRAO = 1 AND CODIGO_BANCO = 237 "
         "AND ID_TIPO_CODBAR <> 0",
         {},
         -1,
         "CODIGO_BARRA_PADRAO",
         {}},
        {"statement mappings",
         "SELECT /*PRG# 3467*/ H.*, HBC.DESCRICAO DESC_HIST_CRE, HBD.DESCRICAO DESC_HIST_DEB\n"
         "  FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO H, KUVRA_FIN.HISTORICO_BANCARIO HBC, "
         "KUVRA_FIN.HISTORICO_BANCARIO HBD\n"
         " WHERE HBC.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO\n"
         "   AND HBD.CODIGO_HISTORICO_BANCARIO(+) = H.CODIGO_HISTORICO_BANCARIO_DEB\n"
         "   AND H.CODIGO_BANCO = :CODIGO_BANCO",
         {{"CODIGO_BANCO", 237.0}},
         -1,
         "ID_HISTOR_CONCILIACAO_EXTRATO",
         qlonglong(1)},
        {"bank lookup",
         "SELECT * FROM (\n/*PRG #3564*/ SELECT Nome \"Nome\", codigo_banco \"Código\" FROM KUVRA_FIN.Banco\n"
         " WHERE nome like :wordsearch\n)\n/* Clausula WHERE */\n/* Clausula ORDER BY */",
         {{"wordsearch", "Banco Brad%"}},
         1,
         "Nome",
         "Banco Bradesco S.A."},
        {"credit history lookup",
         "select hb.DESCRICAO \"Descrição\", hb.CODIGO_HISTORICO_BANCARIO \"Código\" from kuvra_fin.historico_bancario "
         "hb, "
         "kuvra_fin.especie_movimento esp where hb.codigo_especie_movimento = esp.codigo_especie_movimento\n"
         "   and hb.DESCRICAO like :WordSearch\n   and esp.tipo = 'C'",
         {{"WordSearch", "%"}},
         -1,
         "Descrição",
         {}},
        {"word search",
         "SELECT T.*  FROM (\nSELECT 0 SEL, CODIGO_BANCO CODIGO, NOME, 1 ATIVO FROM KUVRA_FIN.BANCO\n) T \n"
         "/* Clausula WHERE */\nWHERE Upper(\"NOME\") LIKE '%BRADESCO%' \n/* Clausula ORDER BY */\n AND ATIVO = 1 ",
         {},
         1,
         "SEL",
         qlonglong(0)},
        {"return item",
         "SELECT /*PRG #8804*/       ID_CUSTODIA_CHEQUE_ITEM  FROM KUVRA_FIN.CUSTODIA_CHEQUE_ITEM I WHERE "
         "I.ID_CUSTODIA_CHEQUE_ITEM = :ID",
         {{"ID", "-1"}},
         0,
         nullptr,
         {}},
        {"return count",
         "SELECT /*PRG #8804*/       COUNT(1) QUANTIDADE  FROM KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM WHERE "
         "ID_CUSTODIA_CHEQUE_ITEM = :ID",
         {{"ID", "-1"}},
         1,
         "QUANTIDADE",
         qlonglong(0)},
        {"remittance", kRemessa, {{"ID_CUSTODIA_CHEQUE", 3.0}}, -1, "CODIGO_EMPRESA_CUSTODIA", {}},
        {"date filter",
         "SELECT * FROM ( SELECT * FROM KUVRA_FIN.CHEQUE_PRE) X where (VENCIMENTO >= TO_DATE('05/03/2024', "
         "'DD-MM-YYYY'))",
         {},
         -1,
         "SEQUENCIAL_CHEQUE_PRE",
         {}},
    };
    return c;
}

// The parameter is a position in cases(), not the Case itself.
class Statements : public ::testing::TestWithParam<size_t> {};

TEST_P(Statements, RunUnchanged)
{
    const Case &c = cases()[GetParam()];
    auto s = kdbtest::openSession();
    s->loadDemoData();
    // Has to come before the case runs: "company logo" and "current company" read the company from
    // the package and bind nothing themselves, and the latter expects exactly 1.
    s->execute("BEGIN KUVRA.PKG_KUVRA.SET_EMPRESA(:empresa); END;", {{"empresa", 1.0}});
    auto st = s->prepare(c.sql);
    // The map iterates in key order, not in the order the placeholders appear in the SQL, so
    // values are matched by name. Binding is finished before the first step().
    for (auto it = c.binds.begin(); it != c.binds.end(); ++it) st->bind(it.key(), it.value());
    int rows = 0;
    QVariant first;
    while (st->step()) {
        // Keeps the value from the first row only, as later steps move the statement on. The
        // column check covers statements that yield no columns.
        if (rows == 0 && st->columnCount() > 0) first = st->value(0);
        ++rows;
    }
    // For DML the loop's count is not the result, so the affected rows replace it, read once
    // stepping is over. "no-op update" gets its 1 this way, from the single row of DUAL.
    if (!st->returnsRows()) rows = int(st->rowsAffected());
    if (c.rows >= 0) {
        // The translated SQL goes into the message so that a wrong count can be traced to the
        // statement that was really run.
        EXPECT_EQ(rows, c.rows) << c.name << "\n" << st->translatedSql().toStdString();
    } else {
        EXPECT_GT(rows, 0) << c.name;
    }
    if (c.column) {
        // Converting to std::string makes this compare text rather than pointers, and gives UTF-8
        // for headings such as "Descrição". It runs after the last step, so the heading must still
        // be readable then.
        EXPECT_EQ(st->columnName(0).toStdString(), c.column) << c.name;
    }
    if (c.first.isValid()) {
        EXPECT_EQ(first, c.first) << c.name;
    }
}

// Range excludes its upper end, so the indexes run from 0 to size() - 1 and an entry added to the
// table becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(Suite, Statements, ::testing::Range(size_t(0), cases().size()), [](const auto &info) {
    std::string n = cases()[info.param].name;
    // GoogleTest accepts only letters, digits and underscores in these names: "accounting
    // clean-up" becomes "accounting_clean_up". The cast to unsigned char is needed because isalnum
    // is undefined for negative char values.
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}   // namespace
