#pragma once
// Statement composition shared by the composing lookup dialogs
// (TF_PesquisaGlobal2, TF_PesquisaGlobal5) and the multiple-choice dialog
// (TF_PesquisaGlobal5Report). The search word is written into the statement as a
// quoted literal with its quotes doubled, so it can never change what the
// statement does; column names come from the query itself.

#include <QString>
#include <QStringList>

namespace kuvra {

// pgStyle of the composing dialogs.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

// Case modes of the search: "&Maiúsculas", "Mi&núsculas", "&Idêntico".
enum class CaseMode { Maiusculas, Minusculas, Identico };

inline const char *const kMarkerWhere = "/* Clausula WHERE */";
inline const char *const kMarkerOrderBy = "/* Clausula ORDER BY */";

// A search word in the case the server gives a column with Upper() / Lower():
// accented letters too ("econômica" -> "ECONÔMICA"), or no word with an accent
// could ever be found.
QString UpperSearchWord(const QString &s);
QString LowerSearchWord(const QString &s);

// A column name between double quotes, inner double quotes doubled.
QString QuotedName(const QString &name);

// The comparison that follows the column expression: "LIKE '%v%' " and so on.
QString Predicado(const QString &operador, const QString &valor);

// "WHERE " + column expression (by case mode) + " " + Predicado(operador, value).
QString SearchLine(const QString &field, const QString &operador, const QString &word, CaseMode mode);

// Replaces what lies between the two markers by the WHERE marker and `line`.
// Throws kdata::DataError when the statement lacks the markers.
void ReplaceSearchLine(QStringList &sql, const QString &line);

// Drops the ORDER BY marker and everything after it, then adds the marker and
// an ascending ordering by `field`.
void ReplaceOrdering(QStringList &sql, const QString &field);

// The title ordering of the parameter dialog, on the statement as one text
// (lines each followed by "\r\n"): keeps the head and the condition, and orders
// by `field`, toggling the direction on repeated clicks.
QString OrderedStatementText(const QString &text, const QString &field);

}   // namespace kuvra
