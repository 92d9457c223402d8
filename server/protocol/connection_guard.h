#pragma once
// Limits on connections that cpp-httplib cannot set itself: its read time-out is per receive
// and each connection holds a pool thread, so a client trickling its headers a line at a time
// kept a worker for as long as it liked. The guard sees every accepted connection (through the
// server's accept, see accept_hook.cpp) before httplib does:
//   - at most `perAddress` connections per client address. One more closes the oldest of that
//     address's connections still waiting for a request head, so a program that floods its
//     address's share does not shut out its neighbours behind the same address; only when
//     all of them are in a request is the new one answered 503 and closed, on the acceptor
//     thread, without taking a worker. A trusted proxy (`trusted`) carries every workstation
//     behind it: its connections are capped at `perProxy` (the worker count) instead, and the
//     cap per workstation falls on each request (RequestLimits, with the address the proxy
//     forwards);
//   - at most half the workers wait for a head at once (a trusted proxy's connections aside):
//     past that, a new connection closes the oldest waiting one of the address that has the
//     most waiting, so the other half stays free for requests that come whole;
//   - the request head (and a TLS handshake) must be complete within `headDeadline` of the
//     accept, and each later head within `keepAliveIdle + headDeadline` of the last answer;
//     past it a watchdog shuts the socket down, which ends httplib's wait on it. A connection
//     kept alive between requests waits for its next head as a new one does.
// The guard keeps a duplicate of each socket until httplib's task for it has returned, so the
// watchdog can never reach a socket number that was closed and handed to someone else.

#include "protocol/forwarded_for.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace zelvan {

class ConnectionGuard {
public:
    struct Settings {
        int perAddress = 16;
        std::chrono::milliseconds headDeadline{5000};
        std::chrono::milliseconds keepAliveIdle{2000};
        bool tls = false; // a refusal is then a plain close: the client expects a handshake
        const TrustedProxies* trusted = nullptr; // not owned; null: none
        int perProxy = 128;
    };

    explicit ConnectionGuard(Settings settings);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // The guard the accept hook consults; null (the default) lets every connection through.
    static ConnectionGuard* active();
    static void setActive(ConnectionGuard* guard);

    // On the acceptor thread, for a socket just accepted: false when it was refused (and
    // closed). An admitted socket waits for the task that httplib enqueues next.
    bool admit(int socket);

    // httplib's task queue, wrapping its thread pool: each task is bound to the connection
    // admitted just before it was enqueued.
    httplib::TaskQueue* newTaskQueue(std::size_t threads);

    // On the worker thread: the request head was read (no deadline until the answer); false
    // when the connection was closed for a newer one meanwhile (a request already received
    // is still read after the shutdown): the request must not run ...
    bool headRead();
    // ... and the answer was written (the next head has its deadline).
    void answered();

    struct Connection;

private:
    class Queue;
    void finish(const std::shared_ptr<Connection>& c);
    void watch();
    // With mutex_ held: the connection no longer counts against its address, nor as waiting.
    void release(Connection& c);
    // With mutex_ held: shuts the connection down (its task then ends) and releases it.
    void evict(Connection& c);
    // With mutex_ held: the oldest waiting connection of `address` (empty: of the address with
    // the most waiting, a trusted proxy aside); null when none.
    Connection* oldestWaiting(const std::string& address);

    const Settings settings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unordered_map<std::string, int> perAddress_;
    int waiting_ = 0;    // connections waiting for a head, a trusted proxy's aside
    int waitingCap_ = 0; // half the workers (newTaskQueue); 0: no cap

    std::unordered_map<Connection*, std::shared_ptr<Connection>> open_;
    bool stopping_ = false;
    std::thread watchdog_;
};

} // namespace zelvan
