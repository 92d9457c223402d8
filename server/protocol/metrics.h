#pragma once
// The server's counters for GET /metrics, in the Prometheus text format: requests by endpoint
// and status with their latency, refused sign-ins by reason, and the gauges read when asked
// (sessions open, database connections in use). Labels come from fixed sets only: never a
// token, a login, a query or a statement.

#include "db/database.h"
#include "session/session_store.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace zelvan {

// The label of a request's path: its endpoint's name under /s/TOKEN/, one of the addresses
// outside sessions, or "autre".
std::string endpointLabel(std::string_view path);

// What the counters cannot know, read at the time of the scrape.
struct MetricGauges {
    long long sessionsOpen = -1; // -1: the database did not answer
    int poolInUse = 0;
    int poolSize = 0;
    std::uint64_t writeTurnWaits = 0, writeTurnTimeouts = 0; // this process's SQLite turns
};

// The gauges now; waits a moment at most for a connection to count the sessions.
MetricGauges readGauges(ConnectionPool& pool, SessionStore& sessions);

class Metrics {
public:
    void countRequest(const std::string& endpoint, int status, double seconds);
    // reason: a word of a fixed set ("password", "throttle", "busy", "database", "origin").
    void countSignInRefused(std::string_view reason);
    std::string text(const MetricGauges& gauges);

private:
    static constexpr std::array<double, 11> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                     0.5,   1,    2.5,   5,    10};
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> buckets{}; // not cumulated
        std::uint64_t count = 0;
        double sum = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Latency> latency_;
    std::map<std::string, std::uint64_t> signInsRefused_;
};

// Whether GET /metrics may be answered on the server's main listener to this peer: the
// loopback only, and never from a trusted proxy, whose requests may be anyone's it relays.
bool metricsPeerAllowed(const std::string& peer, bool peerIsTrustedProxy);

} // namespace zelvan
