#pragma once
// The statement texts a source tree holds: read from the C++ sources themselves,
// so a statement added to the library or the host is compared without anyone
// copying it into a test.

#include <QString>
#include <QStringList>

#include <vector>

namespace difftest {

struct HarvestedStatement {
    QString text;   // as the code writes it (adjacent literals joined, list lines joined by "\n")
    QString origin;   // "custody/U_RetornoCustodia.cpp:227"
};

// Every string literal (or run of adjacent literals, or list of literals) in one C++
// source text that reads as a statement: it starts with SELECT, WITH, INSERT, UPDATE,
// DELETE, BEGIN or DECLARE. Literals joined by '+' with code in between are taken
// piece by piece (the pieces that start a statement are kept: they fail alike).
std::vector<HarvestedStatement> harvestSource(const QString &source, const QString &origin);

// harvestSource over every .cpp and .h file under the given folders of root.
std::vector<HarvestedStatement> harvestTree(const QString &root, const QStringList &folders);

// The first literal of each row of a table of cases ({"EXPR", ...}) in a source
// text: the dialect tests' expressions, turned into a statement on DUAL unless
// they are one already.
std::vector<HarvestedStatement> harvestCaseTables(const QString &source, const QString &origin);

}   // namespace difftest
