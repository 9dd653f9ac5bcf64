#pragma once
// Prepared lookups of the return reader: kept for the whole file rather than
// opened and closed as a dataset per line.

#include "platform/data/dataset.h"
#include "platform/db/session.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace kuvra {

// The session behind a connection alias (DataError when absent or closed).
kdb::Session &sessionOf(const QString &alias);

// One statement prepared once, run with new values as often as needed.
class Lookup {
public:
    Lookup(kdb::Session &s, const char *sql);
    ~Lookup();
    // Runs with the value bound to the only parameter and keeps the first row's
    // values (none when no row came back); the statement is done at return.
    bool run(const QString &value);
    QVariant value(int column) const { return column < int(row_.size()) ? row_[size_t(column)] : QVariant(); }
    bool isNull(int column) const { return value(column).isNull(); }

private:
    std::unique_ptr<kdb::Statement> st_;
    std::vector<QVariant> row_;
};

// Reads "name.NEXTVAL"; every failure becomes "Sequence <name> não existe!".
class SequenceReader {
public:
    SequenceReader(kdb::Session &s, const QString &name);
    ~SequenceReader();
    double next();

private:
    QString name_;
    std::unique_ptr<kdb::Statement> st_;
};

}   // namespace kuvra
