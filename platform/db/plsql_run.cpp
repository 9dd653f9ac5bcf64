// The block interpreter: runs a compiled program statement by statement through
// the session, with its variables as binds.

#include "platform/db/plsql.h"
#include "platform/db/plsql_program.h"

#include "platform/db/functions.h"
#include "platform/db/session.h"
#include "platform/db/tokenizer.h"
#include "platform/db/translator.h"

#include <QHash>
#include <QVariantMap>

#include <optional>

namespace kdb::plsql {

using sql::Tok;
using sql::Token;

namespace {

// ---- the interpreter --------------------------------------------------------------------

enum class Flow { Next, Exit, Continue, Return };

// The whole result is held in memory, so fetching only moves pos through rows, and pos doubles as
// the row count. An empty found means that no fetch has been tried since the cursor opened.
// Assigning a fresh OpenCursor is how the runner closes a cursor.
struct OpenCursor {
    bool open = false;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
    size_t pos = 0;
    std::optional<bool> found;
};

// An error raised by RAISE of a user-defined exception carries its id.
struct UserError : DbError {
    // Exceptions declared without a code are all raised as 6510, so the code cannot tell two of
    // them apart; the id in exc can. Copying this object into a plain DbError loses the id.
    UserError(int id, int code, const QString &text) : DbError(code, text), exc(id) {}
    int exc;
};

// Walks the statement tree by recursion: block runs its starting values and then list, list hands
// statements to one, and one goes back into list, loop or block for compound statements. Ordinary
// control transfer travels up as a Flow value, while errors travel as C++ exceptions that block
// matches against handlers. Expressions are not evaluated here but sent to the host as SQL, which
// reads variables through a callback. Slots index vals_ and recs_ in parallel. Nothing resets the
// state, so an instance serves one run.
class Runner {
public:
    // The three arguments are kept as references, so they must outlive the runner. The vectors get
    // their final size here, which keeps references to their elements valid throughout the run.
    Runner(const Program &p, Host &h, const std::function<QVariant(const QString &)> &outer)
        : p_(p), host_(h), outer_(outer), vals_(p.vars.size()), recs_(p.vars.size()), cursors_(p.cursors.size())
    {}

    // The result is the sum of affected rows over the DML statements that completed. An error that
    // no handler takes leaves as an exception, and then no count is returned.
    qint64 run()
    {
        block(p_.main);
        return affected_;
    }

private:
    // Supplies the current value behind one bind at the moment the host asks for it. Truth values
    // come back as the integers 1 and 0, and an unknown state as a null variant.
    QVariant read(const Ref &r) const
    {
        switch (r.kind) {
        case Ref::Value: return vals_[size_t(r.slot)];
        case Ref::Field: {
            const QVariantMap &m = recs_[size_t(r.slot)];
            auto it = m.find(r.field);
            if (it == m.end()) {
                if (m.isEmpty()) return QVariant();   // a record not filled yet reads as NULL fields
                throw DbError(6550, QStringLiteral("PLS-00302: component '%1' must be declared").arg(r.field));
            }
            return it.value();
        }
        case Ref::Found:
        case Ref::NotFound: {
            const OpenCursor &c = cursors_[size_t(r.slot)];
            if (!c.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            // Between opening and the first fetch both attributes are NULL, neither true nor
            // false.
            if (!c.found) return QVariant();
            // One comparison serves both attributes. After a fetch past the end found is false, so
            // Found gives false == true, which is 0, and NotFound gives false == false, which is
            // 1.
            return qlonglong(*c.found == (r.kind == Ref::Found));
        }
        case Ref::RowCount: {
            const OpenCursor &c = cursors_[size_t(r.slot)];
            if (!c.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            return qlonglong(c.pos);
        }
        case Ref::IsOpen: return qlonglong(cursors_[size_t(r.slot)].open);
        // sqlCount_ stays empty until a DML or SELECT INTO has set it, and until then the three
        // SQL attributes read as NULL.
        case Ref::SqlFound: return sqlCount_ ? QVariant(qlonglong(*sqlCount_ > 0)) : QVariant();
        case Ref::SqlNotFound: return sqlCount_ ? QVariant(qlonglong(*sqlCount_ == 0)) : QVariant();
        case Ref::SqlRowCount: return sqlCount_ ? QVariant(qlonglong(*sqlCount_)) : QVariant();
        case Ref::SqlCode: {
            if (errors_.empty()) return qlonglong(0);
            // The last entry belongs to the innermost handler that is running; once that handler
            // ends, the enclosing handler's error is visible again.
            const DbError &e = errors_.back();
            // Two codes have special values: no data found reads as 100 and a codeless user
            // exception as 1. The rest are the stored positive code negated, so 1422 reads as
            // -1422.
            if (e.code() == 1403) return qlonglong(100);
            if (e.code() == 6510) return qlonglong(1);
            return qlonglong(-e.code());
        }
        case Ref::SqlErrm:
            if (errors_.empty()) return QStringLiteral("ORA-0000: normal, successful completion");
            if (errors_.back().code() == 6510) return QStringLiteral("User-Defined Exception");
            return errors_.back().message();
        }
        return QVariant();
    }

    // Binds made for this statement are looked up first, and a name not among them goes to the
    // outer callback. The names in refs are upper case and the comparison is exact.
    Host::Result exec(const Piece &pc, int maxRows)
    {
        return host_.run(
            pc.sql,
            [&](const QString &name) {
                for (const auto &[n, r] : pc.refs)
                    if (n == name) return read(r);
                return outer_(name);
            },
            maxRows);
    }

    // Evaluates an expression by running its SQL and taking the first column of the first row. A
    // result without rows or columns counts as NULL.
    QVariant value(const Piece &pc)
    {
        const Host::Result r = exec(pc, 1);
        return r.rows.empty() || r.rows[0].empty() ? QVariant() : r.rows[0][0];
    }

    // A NULL condition converts to 0 and so counts as not true, which means an IF branch is
    // skipped and a WHILE loop ends when its condition is unknown.
    bool truth(const Piece &pc) { return value(pc).toLongLong() == 1; }

    // Brings a value to the declared type of the variable before it is stored, or raises 6502 if
    // it does not fit. NULL is settled first, so the cases below deal only with real values.
    static QVariant convert(const Var &v, const QVariant &x)
    {
        if (!x.isValid() || x.isNull()) {
            if (v.notNull) throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
            return QVariant();
        }
        const bool number =
            x.typeId() == QMetaType::LongLong || x.typeId() == QMetaType::Int || x.typeId() == QMetaType::Double;
        switch (v.type) {
        case Type::Number:
        case Type::Integer: {
            if (number) {
                // Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. A plain
                // Number variable keeps the fraction.
                if (v.type == Type::Integer && x.typeId() == QMetaType::Double)
                    return qlonglong(std::llround(x.toDouble()));
                return x;
            }
            if (x.typeId() == QMetaType::QString) {
                const QString t = x.toString().trimmed();
                bool ok = false;
                // Whole numbers are tried first so that they stay exact 64-bit integers instead of
                // passing through a double. Text such as " 12 " gives 12, while "2.5" fails here
                // and is parsed as a double below, giving 3 for an Integer variable.
                const qlonglong i = t.toLongLong(&ok);
                if (ok) return i;
                const double d = t.toDouble(&ok);
                if (ok) return v.type == Type::Integer ? QVariant(qlonglong(std::llround(d))) : QVariant(d);
            }
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error: character to number conversion error"));
        }
        case Type::Text: {
            QString t;
            // Doubles and dates use the dialect's own text functions, with a point as the decimal
            // separator, because QVariant's default text form need not match them.
            if (x.typeId() == QMetaType::Double)
                t = fn::numberText(x.toDouble(), u'.');
            else if (x.typeId() == QMetaType::QDateTime)
                t = fn::dateToText(x.toDateTime());
            else
                t = x.toString();
            // The limit applies to the text after conversion, so a number can be too long as well:
            // 12345 does not fit a length of 4. A length of 0 means no limit.
            if (v.length > 0 && t.size() > v.length)
                throw DbError(6502,
                              QStringLiteral("PL/SQL: numeric or value error: character string buffer too small"));
            // The dialect treats empty text as NULL, so it is stored as a null variant.
            if (t.isEmpty()) return QVariant();
            return t;
        }
        case Type::Date:
            if (x.typeId() == QMetaType::QDateTime) return x;
            if (x.typeId() == QMetaType::QString && fn::looksLikeDate(x.toString()))
                return fn::textToDate(x.toString());
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
        case Type::Bool:
            // Booleans are kept as the integers 1 and 0, the form that truth tests for; any
            // nonzero number becomes 1.
            if (number) return qlonglong(x.toDouble() != 0);
            throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
        case Type::Any:
        case Type::Record: return x;
        }
        return x;
    }

    // A record field has no declared type here, so its value is stored as it comes; a whole
    // variable goes through convert.
    void assign(const Target &t, const QVariant &x)
    {
        if (!t.field.isEmpty()) {
            recs_[size_t(t.slot)].insert(t.field, x);
            return;
        }
        vals_[size_t(t.slot)] = convert(p_.vars[size_t(t.slot)], x);
    }

    // One fetched row into the targets (a record takes the row by column names).
    void assignRow(const std::vector<Target> &into, const QStringList &cols, const std::vector<QVariant> &row)
    {
        if (into.size() == 1 && into[0].field.isEmpty() && p_.vars[size_t(into[0].slot)].type == Type::Record) {
            QVariantMap m;
            // The names are put in upper case because field references are stored that way. If two
            // columns share a name, the later one wins. The new map replaces the old record
            // entirely, so no field from an earlier row survives.
            for (int c = 0; c < cols.size(); ++c) m.insert(cols[c].toUpper(), row[size_t(c)]);
            recs_[size_t(into[0].slot)] = m;
            return;
        }
        if (into.size() != row.size())
            throw DbError(6550,
                          QStringLiteral("PLS-00394: wrong number of values in the INTO list of a FETCH statement"));
        for (size_t k = 0; k < into.size(); ++k) assign(into[k], row[k]);
    }

    // Used by OPEN and by cursor FOR loops. There must be no more arguments than the cursor has
    // parameters, since params is indexed by argument position.
    void open(int c, const std::vector<Piece> &args)
    {
        OpenCursor &oc = cursors_[size_t(c)];
        if (oc.open) throw DbError(6511, QStringLiteral("PL/SQL: cursor already open"));
        const Cursor &cur = p_.cursors[size_t(c)];
        for (size_t k = 0; k < args.size(); ++k) {
            const int slot = cur.params[k];
            // Parameters are ordinary variable slots, so they must be filled before the query
            // below runs and reads them as binds.
            vals_[size_t(slot)] = convert(p_.vars[size_t(slot)], value(args[k]));
        }
        // the rows as they stand when the cursor opens: what the loop changes is not seen
        Host::Result r = exec(cur.query, -1);
        // The cursor is changed only after the query has succeeded; if the query throws, it stays
        // closed and can be opened again.
        oc = OpenCursor();
        oc.open = true;
        oc.columns = r.columns;
        oc.rows = std::move(r.rows);
    }

    // Handlers are tried in order and the first match wins. An error raised inside a handler body
    // leaves this catch clause, so the block's other handlers do not see it and it goes to the
    // enclosing block. A Flow from a handler is passed up like one from the body, so EXIT in a
    // handler can end a surrounding loop.
    Flow block(const Block &b)
    {
        // a failing declaration is not for this block's handlers
        for (const auto &[slot, init] : b.inits) vals_[size_t(slot)] = convert(p_.vars[size_t(slot)], value(init));
        try {
            return list(b.body);
        } catch (const DbError &e) {
            if (b.handlers.empty()) throw;
            const UserError *ue = dynamic_cast<const UserError *>(&e);
            for (const Handler &h : b.handlers) {
                // An empty list stands for OTHERS and takes whatever gets this far.
                bool takes = h.excs.empty();
                for (int id : h.excs) {
                    const Exc &x = p_.excs[size_t(id)];
                    // A user exception matches by id, or by code if the handler's exception has
                    // one. Other errors match by code alone, so an exception declared with code
                    // 20001 also catches an application error raised as -20001. Code 0 must not be
                    // compared, because it only says that no code exists.
                    if (ue ? ue->exc == id || (x.code != 0 && x.code == e.code()) : x.code != 0 && x.code == e.code())
                        takes = true;
                }
                if (!takes) continue;
                // Pushed before the body runs so that SQLCODE and SQLERRM can read it, and popped
                // on both the normal and the throwing path to keep the stack level with the active
                // handlers.
                errors_.push_back(e);
                try {
                    // The original exception object is passed along as well, because the copy in
                    // errors_ has lost the id of a user exception.
                    const Flow f = list(h.body, &e);
                    errors_.pop_back();
                    return f;
                } catch (...) {
                    errors_.pop_back();
                    throw;
                }
            }
            throw;
        }
    }

    // Stops at the first statement that yields anything but Next and hands that Flow to the
    // caller, which decides whether it ends a loop or the whole block.
    Flow list(const Stmts &stmts, const DbError *handling = nullptr)
    {
        for (const Stmt &s : stmts) {
            const Flow f = one(s, handling);
            if (f != Flow::Next) return f;
        }
        return Flow::Next;
    }

    // Shared by all loop kinds; more both tests for another pass and sets up the loop variable.
    // Exit is used up here and becomes Next, so it ends one loop only. Continue needs no branch,
    // since falling through starts the next pass. Return goes on upwards.
    Flow loop(const Stmt &s, const std::function<bool()> &more)
    {
        while (more()) {
            // Called on each pass, even when the body is empty, so an error thrown by the host can
            // end a loop that would otherwise not stop.
            host_.check();
            const Flow f = list(s.body);
            if (f == Flow::Exit) break;
            if (f == Flow::Return) return f;
        }
        return Flow::Next;
    }

    Flow one(const Stmt &s, const DbError *handling)
    {
        switch (s.kind) {
        case Stmt::Null: return Flow::Next;
        case Stmt::Dml: {
            const Host::Result r = exec(s.sql, 0);
            sqlCount_ = r.affected;
            affected_ += r.affected;
            return Flow::Next;
        }
        // A call leaves both the SQL attributes and the affected total as they were.
        case Stmt::Call: exec(s.sql, 0); return Flow::Next;
        case Stmt::SelectInto: {
            // Two rows are enough to tell a single match from several without reading the rest.
            const Host::Result r = exec(s.sql, 2);
            if (r.rows.empty()) {
                sqlCount_ = 0;
                throw DbError(1403, QStringLiteral("no data found"));
            }
            if (r.rows.size() > 1) {
                sqlCount_ = 2;
                throw DbError(1422, QStringLiteral("exact fetch returns more than requested number of rows"));
            }
            // Set before the assignment, so the count is already 1 if a conversion then fails.
            sqlCount_ = 1;
            assignRow(s.into, r.columns, r.rows[0]);
            return Flow::Next;
        }
        case Stmt::Assign: assign(s.into[0], value(s.sql)); return Flow::Next;
        case Stmt::If:
            for (const auto &[cond, body] : s.branches)
                if (cond.empty() || truth(cond)) return list(body, handling);
            return Flow::Next;
        case Stmt::Loop: return loop(s, [] { return true; });
        case Stmt::While: return loop(s, [&] { return truth(s.cond); });
        case Stmt::ForNum: {
            // Both bounds are evaluated once, so changes the body makes to variables used in them
            // do not alter the number of passes.
            const QVariant lo = value(s.lo), hi = value(s.hi);
            if (lo.isNull() || hi.isNull()) throw DbError(6502, QStringLiteral("PL/SQL: numeric or value error"));
            // the bounds are PLS_INTEGER values
            const double dlo = std::round(lo.toDouble()), dhi = std::round(hi.toDouble());
            // Written as a negated test so that NaN, for which every comparison is false, is
            // rejected too. It must come before the casts to integer.
            if (!(std::fabs(dlo) < 2147483648.0 && std::fabs(dhi) < 2147483648.0))
                throw DbError(1426, QStringLiteral("numeric overflow"));
            const qlonglong a = qlonglong(dlo), b = qlonglong(dhi);
            qlonglong i = s.reverse ? b : a;
            // The counter i is separate from the variable the body sees, so assigning to that
            // variable does not disturb the loop. For 1 to 3 in reverse, i starts at 3, the body
            // sees 3, 2, 1, and the loop stops when i is 0. If the lower bound exceeds the upper,
            // the body does not run.
            return loop(s, [&] {
                if (s.reverse ? i < a : i > b) return false;
                vals_[size_t(s.slot)] = i;
                s.reverse ? --i : ++i;
                return true;
            });
        }
        case Stmt::ForCursor: {
            Host::Result r;
            if (s.cursor >= 0) {
                open(s.cursor, s.args);
                OpenCursor &oc = cursors_[size_t(s.cursor)];
                r.columns = oc.columns;
                // A copy, walked by its own index k, so the loop keeps its place even if the body
                // fetches from the cursor or closes it.
                r.rows = oc.rows;
            } else {
                r = exec(s.sql, -1);
            }
            size_t k = 0;
            Flow f;
            try {
                f = loop(s, [&] {
                    if (k >= r.rows.size()) return false;
                    QVariantMap m;
                    for (int c = 0; c < r.columns.size(); ++c) m.insert(r.columns[c].toUpper(), r.rows[k][size_t(c)]);
                    recs_[size_t(s.slot)] = m;
                    ++k;
                    if (s.cursor >= 0) {
                        // Keeps the cursor's attributes in step with the loop, so in the body of
                        // the second pass its row count reads 2.
                        cursors_[size_t(s.cursor)].pos = k;
                        cursors_[size_t(s.cursor)].found = true;
                    }
                    return true;
                });
            } catch (...) {
                // The cursor must be closed on the error path too, or a handler that runs the same
                // loop again would get 6511.
                if (s.cursor >= 0) cursors_[size_t(s.cursor)] = OpenCursor();
                throw;
            }
            if (s.cursor >= 0) cursors_[size_t(s.cursor)] = OpenCursor();
            return f;
        }
        case Stmt::Exit:
        case Stmt::Continue:
            // Without a WHEN condition the jump is unconditional; a NULL condition does not jump.
            if (!s.cond.empty() && !truth(s.cond)) return Flow::Next;
            return s.kind == Stmt::Exit ? Flow::Exit : Flow::Continue;
        case Stmt::Open: open(s.cursor, s.args); return Flow::Next;
        case Stmt::Fetch: {
            OpenCursor &oc = cursors_[size_t(s.cursor)];
            if (!oc.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            // Fetching past the end is not an error. It only turns found to false, and pos stays
            // at the number of rows already fetched.
            if (oc.pos >= oc.rows.size()) {
                oc.found = false;   // the targets keep their values, as on the server
                return Flow::Next;
            }
            assignRow(s.into, oc.columns, oc.rows[oc.pos]);
            ++oc.pos;
            oc.found = true;
            return Flow::Next;
        }
        case Stmt::Close: {
            OpenCursor &oc = cursors_[size_t(s.cursor)];
            if (!oc.open) throw DbError(1001, QStringLiteral("invalid cursor"));
            oc = OpenCursor();
            return Flow::Next;
        }
        case Stmt::Nested: return block(*s.block);
        case Stmt::Raise: {
            const Exc &x = p_.excs[size_t(s.slot)];
            // The slot is the exception's id, which lets block find the handler for this very
            // exception.
            if (x.code == 0) throw UserError(s.slot, 6510, QStringLiteral("PL/SQL: unhandled user-defined exception"));
            // Predefined exceptions are recognised by name and thrown as plain errors, just like
            // those the runner raises itself, so the same handlers take both.
            for (const auto &pd : kPredefined)
                if (x.name == QLatin1String(pd.name)) throw DbError(x.code, predefinedText(x.code));
            throw UserError(s.slot, x.code, QStringLiteral("user-defined exception %1").arg(x.name));
        }
        case Stmt::Reraise:
            if (!handling)
                throw DbError(
                    6550,
                    QStringLiteral(
                        "PLS-00367: a RAISE statement with no exception name must be inside an exception handler"));
            // Throwing through the base reference would copy only the DbError part and lose the
            // id, so a user exception is copied with its full type.
            if (const UserError *ue = dynamic_cast<const UserError *>(handling)) throw UserError(*ue);
            throw DbError(*handling);
        case Stmt::RaiseApp: {
            const QVariant code = value(s.sql);
            const QString msg = value(s.msg).toString();
            const qlonglong c = code.toLongLong();
            // Accepts -20999 to -20000, both included. A NULL code converts to 0 and is rejected.
            if (c < -20999 || c > -20000)
                throw DbError(
                    21000,
                    QStringLiteral("error number argument to raise_application_error of %1 is out of range").arg(c));
            // Codes are stored as positive numbers, so -20001 is kept as 20001 and SQLCODE negates
            // it again.
            throw DbError(int(-c), msg);
        }
        case Stmt::Return: return Flow::Return;
        }
        return Flow::Next;
    }

    // Has a text for each code in kPredefined; an entry added there needs one here, or RAISE would
    // give an empty message.
    static QString predefinedText(int code)
    {
        switch (code) {
        case 1403: return QStringLiteral("no data found");
        case 1422: return QStringLiteral("exact fetch returns more than requested number of rows");
        case 1: return QStringLiteral("unique constraint violated");
        case 1476: return QStringLiteral("divisor is equal to zero");
        case 1722: return QStringLiteral("invalid number");
        case 6502: return QStringLiteral("PL/SQL: numeric or value error");
        case 1001: return QStringLiteral("invalid cursor");
        case 6511: return QStringLiteral("PL/SQL: cursor already open");
        default: return QString();
        }
    }

    const Program &p_;
    Host &host_;
    const std::function<QVariant(const QString &)> &outer_;
    std::vector<QVariant> vals_;
    std::vector<QVariantMap> recs_;
    std::vector<OpenCursor> cursors_;
    // Row count of the latest DML or SELECT INTO, empty before the first one.
    std::optional<qint64> sqlCount_;
    std::vector<DbError> errors_;
    qint64 affected_ = 0;
};

}   // namespace

// Each call builds its own runner, so variables and cursors start afresh and the program itself is
// not changed.
qint64 run(const Program &p, Host &host, const std::function<QVariant(const QString &)> &outer)
{
    Runner r(p, host, outer);
    return r.run();
}

}   // namespace kdb::plsql
