#pragma once
// The translator's insides, shared by its parts only: the token tree and its
// helpers (translator_tree.cpp), the passes over a statement (translator_select.cpp,
// translator_expr.cpp, translator_joins.cpp) and translate() (translator.cpp).

#include "platform/db/translator.h"
#include "platform/db/tokenizer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kdb::sql::detail {

struct Node {
    Token t;
    std::vector<Node> kids;   // for a "(" group: what lies between the parentheses
    bool group = false;
};
using Seq = std::vector<Node>;

[[noreturn]] void unsupported(const QString &what);

// ---- tree -------------------------------------------------------------------------

Node raw(const QString &text);
Node op(const QString &text);
Node group(Seq kids);

inline bool isWord(const Node &n, const char *w) { return !n.group && n.t.isWord(w); }
inline bool isOp(const Node &n, const char *o) { return !n.group && n.t.isOp(o); }
inline bool isOuterMark(const Node &n) { return n.group && n.kids.size() == 1 && isOp(n.kids[0], "+"); }
inline bool isName(const Node &n) { return !n.group && (n.t.kind == Tok::Word || n.t.kind == Tok::Quoted); }

const QSet<QString> &keywords();
inline bool isKeyword(const Node &n)
{
    return !n.group && n.t.kind == Tok::Word && keywords().contains(n.t.text.toUpper());
}

// Functions of the dialect that SQLite runs with the same meaning (some of them
// registered by the session with Oracle's behaviour).
const QSet<QString> &knownFunctions();

// Routines of the suite's packages, callable in expressions.
struct Routine {
    const char *name;   // full name
    const char *impl;   // SQLite function
    int args;
    bool procedure;   // only inside blocks
};
// A name written with or without its schema.
const Routine *findRoutine(const QString &name);
// The routine whose SQLite function is impl (any case), or null.
const Routine *routineByImpl(const QString &impl);

// Deeper nesting than any statement of the suite; the walks over the tree recurse.
constexpr int kMaxNesting = 200;

Seq buildTree(const std::vector<Token> &toks, size_t &i, bool inner, int depth = 0);
QString render(const Seq &seq);
QString renderNode(const Node &n);
QString heading(const Seq &seq, size_t a, size_t b);
size_t chainEnd(const Seq &seq, size_t i);
bool isOperatorNode(const Node &n);
size_t primaryStart(const Seq &seq, size_t j, const char *forWhat);
size_t primaryEnd(const Seq &seq, size_t j, const char *forWhat);

// ---- the translator -----------------------------------------------------------------

class Translator {
public:
    Translator(const Context &ctx, Translation &out) : ctx_(ctx), out_(out) {}

    Part statement(Seq seq);
    Part call(Seq seq);

private:
    void selectLists(Seq &seq);
    void scalarSubqueries(Seq &seq, bool top);
    void outerJoins(Seq &seq);
    void local(Seq &seq);
    void operators(Seq &seq);
    std::optional<ColumnKind> kindOf(const Seq &seq, size_t a, size_t b);
    void forEachLevel(Seq &seq, const std::function<void(Seq &)> &fn, bool post);
    QString bindSlot(const QString &name);
    void countSequences(const Seq &seq);
    void orderings(Seq &seq);
    void comparisons(Seq &seq);

    const Context &ctx_;
    Translation &out_;
    QStringList binds_;
    // per sequence with a NEXTVAL in the statement: how many references (NEXTVAL and CURRVAL) it has
    QHash<QString, int> sequenceRefs_;
};

}   // namespace kdb::sql::detail
