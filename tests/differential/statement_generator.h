#pragma once
// Statements of the dialect made from a seed: columns of every declared type of the
// customers, checks and banks (NUMBER(p), NUMBER(p,s), VARCHAR2, CHAR, DATE), literals
// (NULL, '', accents, numbers and dates written as text), the dialect's operators and
// functions, conditions, outer joins in both spellings, ROWNUM over an ordered query,
// groups, DISTINCT and set operators. Every statement orders its rows completely, so
// two backends that agree give the same rows in the same order.

#include <QString>

#include <random>

namespace difftest {

class StatementGenerator {
public:
    explicit StatementGenerator(quint32 seed) : rng_(seed) {}
    QString next();

private:
    enum class Type { Number, Text, Date };
    struct Source;

    int pick(int n) { return int(rng_() % quint32(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    Type anyType() { return Type(pick(3)); }

    QString expr(Type t, int depth);
    QString number(int depth);
    QString text(int depth);
    QString date(int depth);
    QString column(Type t);
    QString condition(int depth);
    QString orderTail(int columns);

    QString plainSelect();
    QString groupSelect();
    QString rownumSelect();
    QString setSelect();

    std::mt19937 rng_;
    const Source *from_ = nullptr;
};

}   // namespace difftest
