/*
 * Builds the WHERE and ORDER BY text of the lookup dialogs by plain string work. For a statement
 * held as lines, SearchLine composes a condition through QuotedName and Predicado, and
 * ReplaceSearchLine and ReplaceOrdering put their text at the two marker lines, which stay in the
 * list so that the next search finds them again. For a statement held as one text,
 * OrderedStatementText cuts it at where and order by and joins it anew. Nothing is kept between
 * calls: the last direction is read back from the text itself.
 */
#include "screens/C_PesquisaGlobalCompose.h"

#include "data/shared_routines.h"
#include "platform/data/dataset.h"

namespace kuvra {

// Letter by letter, as the session's UPPER and LOWER map them.
QString UpperSearchWord(const QString &s)
{
    QString r = s;
    // QString::toUpper would turn "ß" into "SS"; going by QChar keeps the length of the word.
    for (QChar &c : r)
        c = c.toUpper();
    return r;
}

QString LowerSearchWord(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = c.toLower();
    return r;
}

QString QuotedName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString Predicado(const QString &operador, const QString &valor)
{
    QString v = valor.trimmed();
    // The word d'água with "Contendo" becomes LIKE '%d''água%', still one literal.
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (operador == QStringLiteral("Contendo"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("%' ");
    if (operador == QStringLiteral("Iniciado"))
        return QStringLiteral("LIKE '") + v + QStringLiteral("%' ");
    if (operador == QStringLiteral("Finalizado"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("' ");
    return operador + QStringLiteral(" '") + v + QStringLiteral("' ");
}

QString SearchLine(const QString &field, const QString &operador, const QString &word, CaseMode mode)
{
    QString column = QuotedName(field);
    QString value = word;
    // Column and word must be folded the same way: field NOME with "ana" under Maiusculas gives
    // WHERE Upper("NOME") and a comparison with ANA.
    switch (mode) {
    case CaseMode::Maiusculas:
        column = QStringLiteral("Upper(") + column + QLatin1Char(')');
        value = UpperSearchWord(word);
        break;
    case CaseMode::Minusculas:
        column = QStringLiteral("Lower(") + column + QLatin1Char(')');
        value = LowerSearchWord(word);
        break;
    case CaseMode::Identico: break;
    }
    return QStringLiteral("WHERE ") + column + QLatin1Char(' ') + Predicado(operador, value);
}

namespace {
int lastLineWith(const QStringList &sql, const QString &marker)
{
    for (int i = int(sql.size()) - 1; i >= 0; --i)
        if (sql.at(i).contains(marker))
            return i;
    return -1;
}
}   // namespace

void ReplaceSearchLine(QStringList &sql, const QString &line)
{
    const QString where = QString::fromUtf8(kMarkerWhere);
    const int w = lastLineWith(sql, where);
    const int o = lastLineWith(sql, QString::fromUtf8(kMarkerOrderBy));
    // With w at 0 or more, o < w also catches a missing ORDER BY marker, whose index is -1.
    if (w < 0 || o < w)
        throw kdata::DataError(QStringLiteral("A consulta da pesquisa não tem as marcas de WHERE e ORDER BY."));
    sql.erase(sql.begin() + w, sql.begin() + o);
    sql.insert(w, where);
    sql.insert(w + 1, line);
}

void ReplaceOrdering(QStringList &sql, const QString &field)
{
    const QString marker = QString::fromUtf8(kMarkerOrderBy);
    const int o = lastLineWith(sql, marker);
    if (o >= 0)
        sql.erase(sql.begin() + o, sql.end());
    sql << marker << QStringLiteral("ORDER BY ") + QuotedName(field);
}

QString OrderedStatementText(const QString &text, const QString &field)
{
    const QString lower = text.toLower();
    const int w = int(lower.indexOf(QStringLiteral("where")));   // -1 = absent
    const int o = int(lower.indexOf(QStringLiteral("order by")));
    const int end = std::max(0, int(text.size()) - 2);   // less the final line break

    QString head;
    if (w >= 0)
        head = text.left(w);
    else if (o >= 0)
        head = text.left(o);
    else
        head = text;

    QString condition;
    if (w >= 0) {
        // Skips the five letters of where and the one character after them; a text that ends there
        // leaves no condition.
        const int from = w + 6;
        const int to = o >= 0 ? o : end;
        if (to > from)
            condition = text.mid(from, to - from);
    }
    QString oldOrdering;
    if (o >= 0 && end > o + 9)
        oldOrdering = text.mid(o + 9, end - (o + 9));

    QString result = head;
    // A blank condition would leave a bare WHERE behind.
    if (!condition.trimmed().isEmpty())
        result += QStringLiteral(" where ") + condition.trimmed();

    const QString quoted = QuotedName(field);
    const QString asc = QStringLiteral(" ASC /* ORDER ASC */");
    const QString desc = QStringLiteral(" DESC /* ORDER DESC */");
    // A second click on the same title finds its ASC mark and yields DESC; a third finds only DESC
    // and goes back to ASC.
    const QString suffix = text.contains(QStringLiteral(" order by ") + quoted + asc) ? desc : asc;
    if (oldOrdering != quoted)
        result += QStringLiteral(" order by ") + quoted + suffix;
    return result;
}

}   // namespace kuvra
