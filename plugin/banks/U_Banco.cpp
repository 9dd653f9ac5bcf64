/*
 * Lists the banks in a read-only grid and passes inserting, changing and deleting to a detail form
 * that works on the same query. One column table, kColunas, feeds the SELECT, the UPDATE and the
 * INSERT, so the three stay in step. The constructor builds the query, its update statements, the
 * data source and the grid in that order, then calls FormCreate, which needs the query and data
 * source to exist. The query's own events fill in defaults for a new bank and correct the first
 * remittance number before posting. A delete the database refuses is explained by counting the
 * records that still use the bank.
 */
#include "banks/U_Banco.h"

#include "banks/U_Banco_Detalhe.h"
#include "platform/ui/dbgrid.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kuvra {

TF_Banco *F_Banco = nullptr;

namespace {

// An SQL comment placed inside the bank SELECT, UPDATE, INSERT and DELETE, with no effect on what
// they do.
const char *const kTag = "/*PRG# 3466*/";

// Column, and whether this library writes it back (the ones only read are
// left out of the update set).
struct Coluna {
    // The bare column name, also used as the field name and as the parameter name in the update
    // statements.
    const char *nome;
    bool gravada;
};
// The order here is the order of the columns in the statements. A new entry is read at once, and
// is written too when its flag is true. Names are taken from BANCO unless selectBanco handles them
// specially.
const Coluna kColunas[] = {
    {"CODIGO_BANCO", true},
    {"NOME", true},
    {"HOME_PAGE", true},
    {"QUANTIDADE_LINHAS", true},
    {"LARGURA", true},
    {"IMPRESSAO_OITAVOS", true},
    {"LINHA_VALOR", true},
    {"LINHA_EXTENSO1", true},
    {"LINHA_EXTENSO2", true},
    {"LINHA_NOMINAL", true},
    {"LINHA_DATA", true},
    {"QUANTIDADE_CHEQUES", true},
    {"COLUNA_VALOR", true},
    {"COLUNA_VALOR_CHEQUE2", true},
    {"COLUNA_EXTENSO1", true},
    {"COLUNA_EXTENSO1_CHEQUE2", true},
    {"COLUNA_EXTENSO2", true},
    {"COLUNA_EXTENSO2_CHEQUE2", true},
    {"COLUNA_NOMINAL", true},
    {"COLUNA_NOMINAL_CHEQUE2", true},
    {"COLUNA_DATA", true},
    {"COLUNA_DATA_CHEQUE2", true},
    {"COLUNA_VALOR_CHEQUE3", true},
    {"COLUNA_EXTENSO1_CHEQUE3", true},
    {"COLUNA_EXTENSO2_CHEQUE3", true},
    {"COLUNA_NOMINAL_CHEQUE3", true},
    {"COLUNA_DATA_CHEQUE3", true},
    {"LINHA_ANO", true},
    {"COLUNA_ANO", true},
    {"COLUNA_ANO_CHEQUE2", true},
    {"COLUNA_ANO_CHEQUE3", true},
    {"SEQUENCIAL_CONTA_CORRENTE", false},
    {"TAXA", true},
    {"ENDERECO", true},
    {"CIDADE", true},
    {"CEP", true},
    {"SEQUENCIAL_CONTA_GARANTIDA", true},
    {"INCIDE_FLUXO", true},
    {"SEQUENCIAL_CONTA_COBRANCA", true},
    {"PROCEDURE_IMPRIME_BOLETO", false},
    {"DIGITO_IMPRESSORA_CHEQUE", true},
    {"CODIGO_EMPRESA_BANCO", false},
    {"DIGITO_EMPRESA_BANCO", false},
    {"POS_ID_TITULO_CODIGO_BARRA", false},
    {"TAM_ID_TITULO_CODIGO_BARRA", false},
    {"OBSERVACAO_BOLETO", false},
    {"BANCO_CORRESPONDENTE", true},
    {"REMESSA_PAGAMENTO_ELETRONICO", true},
    {"RETORNO_PAGAMENTO_ELETRONICO", true},
    {"NUMERO_BOLETO", false},
    {"TIPO_NUMERACAO_BOLETO", true},
    {"NUMERO_CONTA", false},
    {"NOME_CONTA_CORRENTE", false},
    {"REMESSA_COBRANCA_ELETRONICA", false},
    {"RETORNO_COBRANCA_ELETRONICA", false},
    {"PREFIXO_REMESSA", false},
    {"EXTENSAO_REMESSA", false},
    {"PREFIXO_RETORNO", false},
    {"EXTENSAO_RETORNO", false},
    {"LOCAL_PAGAMENTO", false},
    {"NUMERO_DOCUMENTO_BOLETO", true},
    {"PREFIXO_BOLETO", false},
    {"COLUNA_VENCIMENTO", true},
    {"LINHA_VENCIMENTO", true},
    {"DESCRICAO_VENCIMENTO", true},
    {"ANO_QUANTIDADE_CASAS", true},
    {"LEIAUTE_PAGFOR", true},
    {"VERSAO_LEIAUTE_ARQUIVO", false},
    {"VERSAO_LEIAUTE_LOTE", false},
    {"DENSIDADE_GRAVACAO", false},
    {"CODIGO_ISPB", true},
    {"VERSAO_LEIAUTE_ARQUIVO_PAGFOR", true},
    {"DENSIDADE_GRAVACAO_PAGFOR", true},
    {"NUMERO_INICIAL_REMESSA_PAGFOR", true},
};

// An empty first remittance number is stored as 1.
QString valorGravado(const QString &coluna)
{
    // nvl covers a null only; a number below 1 is corrected earlier, in Q_BancoBeforePost.
    return coluna == QLatin1String("NUMERO_INICIAL_REMESSA_PAGFOR")
        ? QStringLiteral("nvl(:NUMERO_INICIAL_REMESSA_PAGFOR,1)")
        : u':' + coluna;
}

QStringList selectBanco()
{
    QStringList campos;
    for (const Coluna &c : kColunas) {
        const QString n = QString::fromLatin1(c.nome);
        // These two come from the joined account. Its NOME needs an alias because the bank has a
        // NOME as well.
        if (n == QLatin1String("NUMERO_CONTA"))
            campos << QStringLiteral("C.NUMERO_CONTA");
        else if (n == QLatin1String("NOME_CONTA_CORRENTE"))
            campos << QStringLiteral("C.NOME NOME_CONTA_CORRENTE");
        else
            campos << QStringLiteral("B.") + n;
    }
    QStringList sql{QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT ") + QLatin1String(kTag)};
    // Each column but the last is followed by a comma.
    for (int i = 0; i < campos.size(); ++i)
        sql << QStringLiteral("       ") + campos[i] + (i + 1 < campos.size() ? QStringLiteral(",") : QString());
    // The (+) makes this an outer join, so a bank with no linked account is still listed, with the
    // account's columns null.
    sql << QStringLiteral("  FROM KUVRA_FIN.BANCO B, KUVRA_FIN.CONTA_CORRENTE C")
        << QStringLiteral(" WHERE C.SEQUENCIAL_CONTA_CORRENTE(+) = B.SEQUENCIAL_CONTA_CORRENTE")
        << QStringLiteral(" ORDER BY B.CODIGO_BANCO") << QStringLiteral(")");
    return sql;
}

QStringList modifyBanco()
{
    QStringList sql{QStringLiteral("UPDATE ") + QLatin1String(kTag) + QStringLiteral(" KUVRA_FIN.BANCO SET")};
    const QStringList &cols = ColunasGravadasBanco();
    for (int i = 0; i < cols.size(); ++i)
        sql << QStringLiteral("       ") + cols[i] + QStringLiteral(" = ") + valorGravado(cols[i])
                + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
    // CODIGO_BANCO is itself in the SET list, so the row is found by the separate old-value
    // parameter. Using the new code would miss the row whenever the code was changed.
    sql << QStringLiteral(" WHERE CODIGO_BANCO = :OLD_CODIGO_BANCO");
    return sql;
}

QStringList insertBanco()
{
    // Names and values are built from the same list, which keeps each value in the position of its
    // column.
    const QStringList &cols = ColunasGravadasBanco();
    QStringList valores;
    for (const QString &c : cols)
        valores << valorGravado(c);
    return {QStringLiteral("INSERT ") + QLatin1String(kTag) + QStringLiteral(" INTO KUVRA_FIN.BANCO"),
            QStringLiteral("  (") + cols.join(QStringLiteral(", ")) + u')', QStringLiteral("VALUES"),
            QStringLiteral("  (") + valores.join(QStringLiteral(", ")) + u')'};
}

}   // namespace

const QStringList &ColunasBanco()
{
    // Built on the first call and then shared, so callers receive a reference that stays valid for
    // the whole run.
    static const QStringList cols = [] {
        QStringList l;
        for (const Coluna &c : kColunas)
            l << QString::fromLatin1(c.nome);
        return l;
    }();
    return cols;
}

const QStringList &ColunasGravadasBanco()
{
    static const QStringList cols = [] {
        QStringList l;
        // Leaves out the columns that are only read, among them the two from CONTA_CORRENTE, which
        // an UPDATE of BANCO could not set.
        for (const Coluna &c : kColunas)
            if (c.gravada)
                l << QString::fromLatin1(c.nome);
        return l;
    }();
    return cols;
}

TF_Banco::TF_Banco(QWidget *parent) : TF_EntryGrid2(parent)
{
    setObjectName(QStringLiteral("F_Banco"));
    setCaption(QStringLiteral("Banco"));

    Q_Banco = new kdata::Query(this);
    registerComponent(Q_Banco, QStringLiteral("TQuery"), QStringLiteral("Q_Banco"));
    Q_Banco->setDatabaseName(QStringLiteral("Data_Base"));
    Q_Banco->setSql(selectBanco());
    // The SELECT joins two tables, so changes are written through the statements of UpdateSQL1,
    // which touch BANCO alone.
    Q_Banco->cachedUpdates = true;

    UpdateSQL1 = new kdata::UpdateSql(this);
    registerComponent(UpdateSQL1, QStringLiteral("TUpdateSQL"), QStringLiteral("UpdateSQL1"));
    UpdateSQL1->modifySql = modifyBanco();
    UpdateSQL1->insertSql = insertBanco();
    UpdateSQL1->deleteSql = {QStringLiteral("DELETE ") + QLatin1String(kTag) + QStringLiteral(" FROM KUVRA_FIN.BANCO"),
                             QStringLiteral(" WHERE CODIGO_BANCO = :OLD_CODIGO_BANCO")};
    Q_Banco->updateObject = UpdateSQL1;
    // The handlers get the query as an argument and work on its current record.
    Q_Banco->afterInsert = [this](kdata::Query &q) { Q_BancoAfterInsert(q); };
    Q_Banco->beforePost = [this](kdata::Query &q) { Q_BancoBeforePost(q); };

    DS_Banco = new kdata::DataSource(this);
    registerComponent(DS_Banco, QStringLiteral("TDataSource"), QStringLiteral("DS_Banco"));
    DS_Banco->setDataSet(Q_Banco);

    DBGrid1 = new kui::DBGrid(ClientArea);
    registerComponent(DBGrid1, QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
    struct Col {
        const char *field, *title;
        int width;
    };
    static const Col cols[] = {{"CODIGO_BANCO", "Código", 71}, {"NOME", "Nome", 295}, {"HOME_PAGE", "Home Page", 222}};
    for (const Col &c : cols) {
        kui::GridColumn gc;
        gc.fieldName = QString::fromLatin1(c.field);
        gc.title = QString::fromUtf8(c.title);
        gc.width = c.width;
        gc.titleAlignment = Qt::AlignCenter;
        DBGrid1->addColumn(gc);
    }
    // Rows are edited in the detail form, not in the grid's cells.
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DS_Banco);
    auto *lay = new QVBoxLayout(ClientArea);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(DBGrid1);
    DBGrid1->onTitleClick = [this](int column) { OnCliqueTitulo(DBGrid1, column); };
    DBGrid1->onDblClick = [this] { DBGrid1DblClick(); };

    B_Print->setEnabled(true);
    // Unlike the change and delete handlers, B_NovoClick does not call a base handler first.
    B_Novo->onClick = [this] { B_NovoClick(); };

    // Comes last because FormCreate uses Q_Banco and DS_Banco.
    TF_Banco::FormCreate();
}

TF_Banco::~TF_Banco() { TF_Banco::FormDestroy(); }

void TF_Banco::FormCreate()
{
    TF_EntryGrid2::FormCreate();
    MainTable = Q_Banco;
    // The detail form receives the list's data source, so both show the same current record. The
    // button handlers reach it through this global pointer and therefore need FormCreate to have
    // run.
    F_Banco_Detalhe = new TF_Banco_Detalhe(DS_Banco, this);
}

void TF_Banco::FormDestroy()
{
    TF_EntryGrid2::FormDestroy();
    // The pointer is global and outlives this form, so it is cleared after the delete. A repeated
    // call would then delete a null pointer, which does nothing.
    delete F_Banco_Detalhe;
    F_Banco_Detalhe = nullptr;
}

void TF_Banco::B_NovoClick() { F_Banco_Detalhe->NovoRegistro(Q_Banco); }

void TF_Banco::B_AlteraClick()
{
    TF_EntryGrid2::B_AlteraClick();
    // Works on the record the grid has selected, since grid and detail share Q_Banco.
    F_Banco_Detalhe->AlteraRegistro(Q_Banco);
}

namespace {
QString TrBanco(const char *text) { return QCoreApplication::translate("TF_Banco", text); }

// What still refers to a bank, with counts ("2 agências, 5 contas correntes").
QString UsosDoBanco(qlonglong codigo)
{
    struct Uso {
        const char *umNome, *variosNomes, *sql;
    };
    // Each statement returns a single count and takes the bank's code as :CODIGO. Current accounts
    // are counted through their agency, which is where that statement finds the bank's code. A
    // further table that refers to banks needs an entry here to appear in the message.
    static const Uso usos[] = {
        {"agência", "agências", "SELECT COUNT(*) FROM KUVRA_FIN.AGENCIA WHERE CODIGO_BANCO = :CODIGO"},
        {"conta corrente", "contas correntes",
         "SELECT COUNT(*) FROM KUVRA_FIN.CONTA_CORRENTE CC, KUVRA_FIN.AGENCIA AG "
         "WHERE CC.SEQUENCIAL_AGENCIA = AG.SEQUENCIAL_AGENCIA AND AG.CODIGO_BANCO = :CODIGO"},
        {"tipo de código de barras de boleto", "tipos de código de barras de boleto",
         "SELECT COUNT(*) FROM KUVRA_FIN.TIPO_CODBAR WHERE CODIGO_BANCO = :CODIGO"},
        {"campo de boleto", "campos de boleto",
         "SELECT COUNT(*) FROM KUVRA_FIN.CONFIG_BOLETO WHERE CODIGO_BANCO = :CODIGO"},
        {"mapeamento de extrato", "mapeamentos de extrato",
         "SELECT COUNT(*) FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO WHERE CODIGO_BANCO = :CODIGO"},
        {"produto financeiro", "produtos financeiros",
         "SELECT COUNT(*) FROM KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO WHERE CODIGO_BANCO = :CODIGO"},
    };
    QStringList partes;
    for (const Uso &u : usos) {
        // A separate query for each count leaves Q_Banco and its current row alone, and it is
        // destroyed before the next one starts.
        auto q = std::make_unique<kdata::Query>();
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->setSql(QString::fromLatin1(u.sql));
        q->paramByName(QStringLiteral("CODIGO")).setAsInteger(codigo);
        q->open();
        const qlonglong n = q->field(0).asInteger();
        // Tables with no matching records are left out, and a count of 1 takes the singular name.
        // If nothing is found the result is empty, which the caller tests for.
        if (n > 0)
            partes << QStringLiteral("%1 %2").arg(n).arg(TrBanco(n == 1 ? u.umNome : u.variosNomes));
    }
    return partes.join(QStringLiteral(", "));
}
}   // namespace

void TF_Banco::B_ExcluiClick()
{
    TF_EntryGrid2::B_ExcluiClick();
    // Read before the delete is tried, because the message needs the code and the current record
    // may not be the same afterwards. It is 0 when the query is closed.
    const qlonglong codigo = Q_Banco->active() ? Q_Banco->fieldByName(QStringLiteral("CODIGO_BANCO")).asInteger() : 0;
    // ORA-02292 is Oracle's error for a row that child records still refer to. Other errors pass
    // through unchanged.
    try {
        F_Banco_Detalhe->ExcluiRegistro(Q_Banco);
    } catch (const std::exception &e) {
        // Refused because other records use the bank: say which, and how many.
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("ORA-02292")))
            throw;
        const QString usos = UsosDoBanco(codigo);
        // The reference comes from a table that UsosDoBanco does not count, so the database's own
        // error is passed on instead of a message with an empty list.
        if (usos.isEmpty())
            throw;
        // The error window shows an application error's text as it is; the
        // database's own text stays beside it for the technical details.
        const QString texto = QStringLiteral("ORA-20001: ")
            + TrBanco("O banco %1 não pode ser excluído porque ainda é usado por: %2.").arg(codigo).arg(usos)
            + QLatin1Char('\n') + QString::fromUtf8(e.what());
        // toStdString writes UTF-8, the same encoding in which the caught text was read, so
        // accents survive.
        throw std::runtime_error(texto.toStdString());
    }
}

void TF_Banco::B_PrintClick()
{
    // Set before the base handler runs, so that Grid already points to this form's grid.
    Grid = DBGrid1;
    TF_EntryGrid2::B_PrintClick();
}

// Goes through the button so that a double click follows the same path as pressing it.
void TF_Banco::DBGrid1DblClick() { B_Altera->click(); }

void TF_Banco::Q_BancoAfterInsert(kdata::Query &q)
{
    // Every line and column of the check layout starts at 0, except the due
    // date's, which stay empty.
    for (const QString &c : ColunasBanco())
        if ((c.startsWith(QLatin1String("LINHA_")) || c.startsWith(QLatin1String("COLUNA_")))
            && c != QLatin1String("LINHA_VENCIMENTO") && c != QLatin1String("COLUNA_VENCIMENTO"))
            q.fieldByName(c).setValue(0);
    // These names do not begin with LINHA_ or COLUNA_, so the loop above passes them by;
    // QUANTIDADE_LINHAS, for one, only ends in a similar word.
    for (const char *c :
         {"QUANTIDADE_CHEQUES", "QUANTIDADE_LINHAS", "LARGURA", "IMPRESSAO_OITAVOS", "BANCO_CORRESPONDENTE"})
        q.fieldByName(QString::fromLatin1(c)).setValue(0);
    q.fieldByName(QStringLiteral("TIPO_NUMERACAO_BOLETO")).setValue(QStringLiteral("B"));
    q.fieldByName(QStringLiteral("NUMERO_DOCUMENTO_BOLETO")).setValue(QStringLiteral("T"));
    // MontaLayoutCheque shortens the year when this is 2 and prints four digits otherwise.
    q.fieldByName(QStringLiteral("ANO_QUANTIDADE_CASAS")).setValue(4);
    // The trailing space matters: the check layout appends the date directly, giving "BOM PARA "
    // followed by the day.
    q.fieldByName(QStringLiteral("DESCRICAO_VENCIMENTO")).setValue(QStringLiteral("BOM PARA "));
    q.fieldByName(QStringLiteral("LEIAUTE_PAGFOR")).setValue(QStringLiteral("CNAB 240"));
    q.fieldByName(QStringLiteral("NUMERO_INICIAL_REMESSA_PAGFOR")).setValue(1);
}

void TF_Banco::Q_BancoBeforePost(kdata::Query &q)
{
    kdata::Field &f = q.fieldByName(QStringLiteral("NUMERO_INICIAL_REMESSA_PAGFOR"));
    // Raises 0 or a negative number to 1, while larger values are kept. This happens before
    // posting, so the record itself holds the corrected number and not just the database.
    if (f.asFloat() < 1)
        f.setValue(1);
}

}   // namespace kuvra
