/*
 * Prepares one NEXTVAL query per reader and reruns it for each value, reporting failures under the
 * sequence's name.
 */
#include "custody/custody_seq.h"

namespace kuvra {

SequenceReader::SequenceReader(const QString &name) : name_(name.trimmed())
{
    q_.setDatabaseName(QStringLiteral("Data_Base"));
    q_.setSql(QStringLiteral("SELECT ") + name_ + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
}

double SequenceReader::next()
{
    try {
        q_.open();
        const double v = q_.fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
        // Closed so that the next call's open draws a fresh value.
        q_.close();
        return v;
    } catch (...) {
        try {
            q_.close();
        } catch (...) {
        }
        throw kdata::DataError(QStringLiteral("Sequence ") + name_ + QStringLiteral(" não existe!"));
    }
}

}  // namespace kuvra
