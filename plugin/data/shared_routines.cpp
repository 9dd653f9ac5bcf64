/*
 * Answers the small questions that windows and custody files put to the database, such as names,
 * single values, sequence numbers and the server's time, and tells whether a dataset's current row
 * holds unsaved input. Apart from the query handed to the caller, each one comes from a helper
 * that sets the alias, and results are copied out before it is freed. Database errors propagate,
 * except that the logo falls back to null and a sequence failure is reworded unless it stems from
 * the session.
 */
#include "data/shared_routines.h"

#include "iface/erro_sessao.h"

namespace kuvra {

namespace {
std::unique_ptr<kdata::Query> tempQuery(const QString &alias = QStringLiteral("Data_Base"))
{
    auto q = std::make_unique<kdata::Query>();
    q->setDatabaseName(alias);
    return q;
}

// Null and the empty text are the same value here.
QString textForm(const QVariant &v)
{
    // Dates and doubles follow the global format settings rather than Qt's own text form; the same
    // form serves for binding a key and for comparing old with new values.
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return kdata::FormatSettings::global().dateTimeToText(v.toDateTime());
    if (v.typeId() == QMetaType::Double)
        return kdata::FormatSettings::global().numberToText(v.toDouble());
    return v.toString();
}
}   // namespace

QString UpperAZ(const QString &s)
{
    QString r = s;
    // Subtracting 32 maps a (97) to A (65), so "ação" becomes "AçãO".
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

QString NomeDaEmpresa(double empresa)
{
    // Zero or a negative number stands for all companies, so no query is run.
    if (empresa <= 0)
        return QStringLiteral("<Todas>");
    auto q = tempQuery();
    q->setSql(QStringLiteral("select RAZAO_SOCIAL NOME from KUVRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q->paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q->open();
    return UpperAZ(q->fieldByName(QStringLiteral("NOME")).asString());
}

std::unique_ptr<QImage> LogotipoDaEmpresa()
{
    try {
        auto q = tempQuery();
        q->setSql(QStringList{QStringLiteral("SELECT LOGOTIPO FROM KUVRA_FIS.EMPRESA"),
                              QStringLiteral(" WHERE CODIGO_EMPRESA = KUVRA.PKG_KUVRA.GET_EMPRESA")});
        q->open();
        if (q->isEmpty())
            return nullptr;
        kdata::Field &f = q->fieldByName(QStringLiteral("LOGOTIPO"));
        if (f.isNull())
            return nullptr;
        auto img = std::make_unique<QImage>();
        // Bytes that cannot be read as a BMP count as no logo, like a missing row or a null
        // column.
        if (!img->loadFromData(f.asBytes(), "BMP"))
            return nullptr;
        return img;
    } catch (...) {
        // A missing or broken logo is not worth a message: the caller prints without it.
        return nullptr;
    }
}

QVariant BuscaValor(const QString &tabela, const QString &campo, const QString &campoChave, const QString &condicao,
                    const QVariant &valorChave)
{
    auto q = tempQuery(QStringLiteral("data_base"));
    QStringList sql{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
                    + campoChave + QStringLiteral(" = :1")};
    // The parentheses keep an OR inside the condition from escaping the key test: with "A = 1 OR B
    // = 2" the row must still match campoChave.
    if (!condicao.isEmpty())
        sql << QStringLiteral("AND (") + condicao + QStringLiteral(")");
    q->setSql(sql);
    q->paramByName(QStringLiteral("1")).setAsString(textForm(valorChave));
    q->open();
    // No row gives an invalid QVariant; of several rows only the first is read.
    if (q->isEmpty())
        return QVariant();
    return q->field(0).value();
}

QVariant EmpresaAtual()
{
    auto q = tempQuery();
    q->setSql(QStringLiteral("select KUVRA.PKG_KUVRA.Get_Empresa EMPRESA from dual"));
    q->open();
    return QVariant(static_cast<int>(q->fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

double ProximoSequencial(const QString &nomeSequencia)
{
    const QString nome = nomeSequencia.trimmed();
    try {
        auto q = tempQuery();
        // A sequence name cannot be a bind parameter, so it becomes part of the text. Each
        // successful call uses up a number, even if the transaction is rolled back later.
        q->setSql(QStringLiteral("SELECT ") + nome + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q->open();
        return q->fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception &e) {
        // A held record or a lost connection is no missing sequence.
        if (!mensagemSessao(QString::fromUtf8(e.what())).isEmpty())
            throw;
        throw kdata::DataError(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    } catch (...) {
        throw kdata::DataError(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

QDateTime DataServidor()
{
    auto q = tempQuery();
    q->setSql(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q->open();
    return q->fieldByName(QStringLiteral("Data")).asDateTime();
}

// Judges the current row by its state: in edit state each field is compared with its old value, in
// insert state a field that is not null is enough, and in other states only a modified blob
// counts.
bool RegistroAlterado(kdata::Query *query)
{
    if (!query || !query->active())
        return false;
    const kdata::DataSetState st = query->state();
    if (st != kdata::DataSetState::Insert && query->isEmpty())
        return false;
    for (int i = 0; i < query->fieldCount(); ++i) {
        kdata::Field &f = query->field(i);
        if (f.isBlob()) {
            if (f.modified())
                return true;
            continue;
        }
        if (st == kdata::DataSetState::Edit) {
            // Compared as text, so a value changed and then restored is no change.
            if (textForm(f.value()) != textForm(f.oldValue()))
                return true;
        } else if (st == kdata::DataSetState::Insert) {
            if (!f.isNull())
                return true;
        }
    }
    return false;
}

kdata::Query *AbreQuery(std::unique_ptr<kdata::Query> &query, const QString &sql)
{
    // Frees a query the caller still held here, so pointers returned for it earlier become
    // invalid.
    query = std::make_unique<kdata::Query>();
    query->setDatabaseName(QStringLiteral("data_base"));
    query->clearSql();
    query->addSql(sql);
    query->open();
    return query.get();
}

QString Espacos(int n) { return n > 0 ? QString(n, QLatin1Char(' ')) : QString(); }

}   // namespace kuvra
