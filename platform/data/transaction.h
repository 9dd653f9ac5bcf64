#pragma once
// The transaction a piece of work runs in. A database has one transaction at a
// time: a guard starts one only when none is active, and otherwise the work joins
// the active one. What the guard ends is its choice:
//   Ends::Active  the database's active transaction, whoever started it (the
//                 editors' rule: a save commits the active transaction);
//   Ends::Own     only the one this guard started (a caller's stays the caller's).
// A guard that goes out of scope without commit() rolls back, and never throws.

#include "platform/data/dataset.h"
#include "platform/db/session.h"

namespace kdata {

class Transaction {
public:
    enum class Ends { Active, Own };
    enum class Work { Writes, Reads };   // Reads: one snapshot, no write lock

    explicit Transaction(Database &db, Ends ends = Ends::Active, Work work = Work::Writes) : db_(db), ends_(ends)
    {
        if (db_.inTransaction())
            return;
        if (work == Work::Reads)
            db_.session()->beginRead();
        else
            db_.startTransaction();
        started_ = true;
    }
    ~Transaction() { rollback(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Commits what this guard ends; a failing commit throws, and what it did not
    // confirm is rolled back when the guard goes.
    void commit()
    {
        if (done_)
            return;
        if (ends() && db_.inTransaction())
            db_.commit();
        done_ = true;
    }
    // Rolls back what this guard ends. A failure here (a lost connection) is not
    // passed on: the server undoes the transaction itself.
    void rollback() noexcept
    {
        if (done_)
            return;
        done_ = true;
        try {
            if (ends() && db_.connected() && db_.inTransaction())
                db_.rollback();
        } catch (...) {
        }
    }
    bool started() const { return started_; }

private:
    bool ends() const { return ends_ == Ends::Active || started_; }

    Database &db_;
    Ends ends_;
    bool started_ = false;
    bool done_ = false;
};

}   // namespace kdata
