#pragma once
// Next values of a sequence for the return reader.

#include "platform/data/dataset.h"

#include <QString>

namespace kuvra {

// Reads "name.NEXTVAL"; every failure becomes "Sequence <name> não existe!".
class SequenceReader {
public:
    explicit SequenceReader(const QString &name);
    double next();

private:
    QString name_;
    kdata::Query q_;
};

}  // namespace kuvra
