/*
 * Listens on a Unix socket in a temporary folder and opens one connection to the real server for
 * each client it accepts. Three threads serve each pair: one cuts the client's bytes into protocol
 * messages and queues them with a due time, one sends them on when due, and one carries the
 * answers back. The first thread spots a COMMIT and takes the pending choice, which either ends
 * the pair there or flags the answering thread to end it. Destruction stops the accepting thread
 * first, then the pairs.
 */
#include "tests/support/pg_relay.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kdbtest {

namespace {

using Clock = std::chrono::steady_clock;

// The path must fit with its terminating zero: where sun_path has 108 bytes, as on Linux, 107
// characters pass and 108 throw.
sockaddr_un socketAddress(const std::string &path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// A send may take only part of the bytes, so this loops until all are gone. MSG_NOSIGNAL turns a
// closed peer into a false result instead of a SIGPIPE that would end the test program. Zero bytes
// succeed at once.
bool writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

quint32 be32(const char *p)
{
    quint32 v;
    // Copied because a length field inside a buffer may not be aligned for a direct read.
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// A COMMIT in a simple query ('Q') or a statement to prepare ('P').
bool isCommit(const std::string &m)
{
    std::string text;
    if (m[0] == 'Q')
        text = m.substr(5);
    else if (m[0] == 'P') {
        // A 'P' message carries the statement's name, ended by a zero, before the SQL text.
        const size_t name = m.find('\0', 5);
        if (name == std::string::npos)
            return false;
        text = m.substr(name + 1);
    } else
        return false;
    text = text.substr(0, text.find('\0'));
    const QString t = QString::fromStdString(text).trimmed().toUpper();
    // The word boundary lets "COMMIT;" match but not "COMMITTED". Only a text that begins with the
    // word counts, so "SELECT 1; COMMIT" passes as ordinary.
    static const QRegularExpression commit(QStringLiteral("^(COMMIT|END)\\b"));
    return commit.match(t).hasMatch();
}

}   // namespace

struct PgRelay::Impl {
    PgRelay *owner = nullptr;
    std::string target;
    std::chrono::microseconds delay{};
    QTemporaryDir dir{QStringLiteral("/tmp/kdb-relay-XXXXXX")};
    int listener = -1;
    // Stays -1 until the pipe exists, which tells the destructor whether there can be an acceptor
    // to stop.
    int stopPipe[2] = {-1, -1};
    std::thread acceptor;

    struct Conn {
        int client = -1, server = -1;
        std::thread up, down, deliver;
        std::mutex m;
        std::condition_variable cv;
        // The delay is the same for every message, so arrival order is also due order and the
        // front is the next one due.
        std::deque<std::pair<Clock::time_point, std::string>> queue;   // client -> server, due times
        bool closed = false;
        std::atomic<bool> answerToLose{false};
        // Any of the three threads may call this, more than once. The flag changes under the mutex
        // so a waiting deliverLoop cannot miss it, and the shutdowns wake threads blocked in recv.
        // The descriptors stay open until the threads are joined, so their numbers cannot be
        // reused under a running thread.
        void close()
        {
            {
                std::lock_guard<std::mutex> l(m);
                closed = true;
            }
            cv.notify_all();
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
        }
    };
    std::mutex connsMutex;
    std::list<std::unique_ptr<Conn>> conns;

    void acceptLoop()
    {
        for (;;) {
            pollfd p[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            // Checked before the listener, so a stop wins over a client that is still waiting.
            if (p[1].revents)
                return;
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0)
                continue;
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un a = socketAddress(target);
            if (::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            auto conn = std::make_unique<Conn>();
            conn->client = c;
            conn->server = s;
            // The threads keep this plain pointer; it stays valid when the unique_ptr moves into
            // the list, as the object itself does not move.
            Conn *k = conn.get();
            k->up = std::thread([this, k] { upLoop(k); });
            k->deliver = std::thread([this, k] { deliverLoop(k); });
            k->down = std::thread([this, k] { downLoop(k); });
            std::lock_guard<std::mutex> l(connsMutex);
            conns.push_back(std::move(conn));
        }
    }

    // Client to server: whole messages, each due delay after it arrived.
    void upLoop(Conn *k)
    {
        std::string buf;
        bool started = false;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(k->client, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // Taken once per read: a message that comes in pieces is due delay after its last
            // piece.
            const Clock::time_point due = Clock::now() + delay;
            buf.append(chunk, size_t(n));
            for (;;) {
                // The opening message has no type byte, only a length that counts itself. Later
                // ones have a type byte the length leaves out: a 'Q' with "COMMIT" has length 4 +
                // 7 = 11 and takes 12 bytes.
                const size_t head = started ? 5 : 4;
                if (buf.size() < head)
                    break;
                const size_t len = started ? 1 + be32(buf.data() + 1) : be32(buf.data());
                if (buf.size() < len)
                    break;
                std::string msg = buf.substr(0, len);
                buf.erase(0, len);
                if (!started) {
                    const quint32 code = be32(msg.data() + 4);
                    if (code == 80877103 || code == 80877104) {   // no TLS, no GSS on this socket
                        // The server never sees this request. After the refusal the client sends
                        // another message without a type byte, so started stays false.
                        writeAll(k->client, "N", 1);
                        continue;
                    }
                    started = true;
                } else if (isCommit(msg)) {
                    // The exchange takes the choice and resets it in one step, so of two
                    // connections committing together only one is hit.
                    const AtCommit what = owner->commit_.exchange(AtCommit::Pass);
                    if (what == AtCommit::LoseRequest) {
                        // Counted before the close, so a client that notices the loss finds it in
                        // lost() already.
                        ++owner->lost_;
                        k->close();
                        return;
                    }
                    // Set before the message is queued, so downLoop knows of it before the server
                    // can answer.
                    if (what == AtCommit::LoseAnswer)
                        k->answerToLose = true;
                }
                {
                    std::lock_guard<std::mutex> l(k->m);
                    k->queue.emplace_back(due, std::move(msg));
                }
                k->cv.notify_all();
            }
        }
        k->close();
    }

    void deliverLoop(Conn *k)
    {
        std::unique_lock<std::mutex> l(k->m);
        for (;;) {
            k->cv.wait(l, [&] { return k->closed || !k->queue.empty(); });
            if (k->closed)
                return;
            const Clock::time_point due = k->queue.front().first;
            if (Clock::now() < due) {
                // Wakes early only for a close; the loop then starts over and checks closed and
                // the due time again.
                k->cv.wait_until(l, due, [&] { return k->closed; });
                continue;
            }
            std::string msg = std::move(k->queue.front().second);
            k->queue.pop_front();
            // Released during the write so upLoop can go on queuing and close() is not held up by
            // a slow server.
            l.unlock();
            const bool ok = writeAll(k->server, msg.data(), msg.size());
            l.lock();
            if (!ok)
                break;
        }
        l.unlock();
        k->close();
    }

    // Server to client as it comes; the answer of a COMMIT to lose ends the connection.
    void downLoop(Conn *k)
    {
        std::string buf;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(k->server, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // Without an answer to lose, bytes pass through unparsed.
            if (!k->answerToLose) {
                if (!writeAll(k->client, chunk, size_t(n)))
                    break;
                continue;
            }
            buf.append(chunk, size_t(n));
            size_t at = 0;
            bool lose = false;
            // Steps over whole messages; at ends at the COMMIT's answer or at an incomplete tail,
            // which waits in buf for the next read.
            while (buf.size() - at >= 5) {
                const size_t len = 1 + be32(buf.data() + at + 1);
                if (buf.size() - at < len)
                    break;
                // The command tag follows the type byte and the four length bytes. A COMMIT the
                // server turns into a rollback answers "ROLLBACK" and is passed on.
                if (buf[at] == 'C' && buf.compare(at + 5, 6, "COMMIT") == 0) {
                    lose = true;
                    break;
                }
                at += len;
            }
            // Answers ahead of the lost one still reach the client.
            if (!writeAll(k->client, buf.data(), at))
                break;
            buf.erase(0, at);
            if (lose) {
                ++owner->lost_;
                break;
            }
        }
        k->close();
    }

    ~Impl()
    {
        // Joining the acceptor first means no connection can be added while the list is torn down.
        if (stopPipe[1] >= 0) {
            (void)!::write(stopPipe[1], "x", 1);
            if (acceptor.joinable())
                acceptor.join();
        }
        std::lock_guard<std::mutex> l(connsMutex);
        for (auto &k : conns) {
            // Ends all three loops, without which the joins would block.
            k->close();
            k->up.join();
            k->down.join();
            k->deliver.join();
            ::close(k->client);
            ::close(k->server);
        }
        if (listener >= 0)
            ::close(listener);
        for (int fd : stopPipe)
            if (fd >= 0)
                ::close(fd);
    }
};

PgRelay::PgRelay(const QString &uri, std::chrono::microseconds delay) : d(std::make_unique<Impl>())
{
    static const QRegularExpression hostRe(QStringLiteral("([?&]host=)([^&]+)"));
    static const QRegularExpression portRe(QStringLiteral("[?&]port=(\\d+)"));
    const auto h = hostRe.match(uri);
    if (!h.hasMatch() || !h.captured(2).startsWith(u'/'))
        throw std::runtime_error("the relay needs a URI with host=<socket folder>: " + uri.toStdString());
    const auto p = portRe.match(uri);
    const QString port = p.hasMatch() ? p.captured(1) : QStringLiteral("5432");
    d->owner = this;
    d->delay = delay;
    d->target = (h.captured(2) + QStringLiteral("/.s.PGSQL.") + port).toStdString();
    if (!d->dir.isValid())
        throw std::runtime_error("no folder for the relay's socket");
    // The relay's socket keeps the port of the original, so only the host in the URI has to
    // change: with host=/tmp/pg and no port, the target is /tmp/pg/.s.PGSQL.5432.
    const sockaddr_un a = socketAddress((d->dir.path() + QStringLiteral("/.s.PGSQL.") + port).toStdString());
    d->listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(d->listener, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || ::listen(d->listener, 64) != 0
        || ::pipe(d->stopPipe) != 0)
        throw std::runtime_error("the relay cannot listen in " + d->dir.path().toStdString());
    uri_ = QString(uri).replace(h.capturedStart(2), h.capturedLength(2), d->dir.path());
    // Started last, once the socket listens: a client can connect as soon as the constructor
    // returns.
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

// The Impl is declared last and so destroyed first, joining its threads while the counters they
// reach through owner still exist.
PgRelay::~PgRelay() = default;

}   // namespace kdbtest
