#pragma once
// A relay between libpq clients and a PostgreSQL server reached by a Unix socket:
// what a network between the workstation and the server does to the session.
// It can add a delay to every message a client sends (a round trip's latency),
// and lose the connection at a COMMIT: before the server gets it, or after the
// server ran it and before its answer reaches the client.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace kdbtest {

class PgRelay {
public:
    enum class AtCommit { Pass, LoseRequest, LoseAnswer };

    // uri: a libpq URI whose host is a socket folder ("postgresql:///db?host=/tmp/pg&user=u").
    explicit PgRelay(const QString &uri, std::chrono::microseconds delay = {});
    ~PgRelay();
    PgRelay(const PgRelay &) = delete;
    PgRelay &operator=(const PgRelay &) = delete;

    // The same URI through the relay.
    QString uri() const { return uri_; }
    // What happens at the next COMMIT a client sends (then back to Pass).
    void atNextCommit(AtCommit what) { commit_ = what; }
    // Connections lost at a COMMIT so far.
    int lost() const { return lost_; }

    struct Impl;

private:
    QString uri_;
    std::atomic<AtCommit> commit_{AtCommit::Pass};
    std::atomic<int> lost_{0};
    std::unique_ptr<Impl> d;
};

}   // namespace kdbtest
