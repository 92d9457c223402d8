#include "protocol/metrics.h"

#include "db/write_queue.h"
#include "protocol/endpoint_table.h"

#include <cstdio>

namespace zelvan {

std::string endpointLabel(std::string_view path) {
    if (path.rfind("/s/", 0) == 0) {
        const std::size_t slash = path.find('/', 3);
        if (slash == std::string_view::npos)
            return "autre";
        const std::string_view rest = path.substr(slash);
        if (rest == "/signout")
            return "signout";
        const Endpoint* endpoint = endpointOfPath(rest);
        return endpoint ? std::string(endpoint->name) : "autre";
    }
    // The public pages and feeds, one label each whatever the dealership.
    if (path.rfind("/stock/", 0) == 0)
        return "stock";
    if (path.rfind("/feeds/", 0) == 0)
        return "feeds";
    for (std::string_view known : {"/", "/signin", "/health", "/ready", "/metrics"})
        if (path == known)
            return known == "/" ? std::string("racine") : std::string(known.substr(1));
    // The control's addresses before sessions answer their refusal.
    const Endpoint* endpoint = endpointOfPath(path);
    return endpoint && endpoint->beforeSessions ? std::string(endpoint->name) : "autre";
}

MetricGauges readGauges(ConnectionPool& pool, SessionStore& sessions) {
    MetricGauges g;
    g.poolInUse = pool.inUse();
    g.poolSize = pool.size();
    g.sessionsOpen = sessions.openCount();
    const WriteTurnCounts turns = writeTurnCounts();
    g.writeTurnWaits = turns.waited;
    g.writeTurnTimeouts = turns.gaveUp;
    return g;
}

void Metrics::countRequest(const std::string& endpoint, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{endpoint, status}];
    Latency& l = latency_[endpoint];
    std::size_t i = 0;
    while (i < kBuckets.size() && seconds > kBuckets[i])
        ++i;
    if (i < kBuckets.size())
        ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

void Metrics::countSignInRefused(std::string_view reason) {
    std::lock_guard lock(mutex_);
    ++signInsRefused_[std::string(reason)];
}

namespace {

void header(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

std::string number(double value) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", value);
    return b;
}

} // namespace

std::string Metrics::text(const MetricGauges& gauges) {
    std::string out;
    std::lock_guard lock(mutex_);
    header(out, "zelvan_requests_total", "counter", "Requêtes répondues, par adresse et statut.");
    for (const auto& [key, count] : requests_)
        out += "zelvan_requests_total{endpoint=\"" + key.first + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + '\n';
    header(out, "zelvan_request_duration_seconds", "histogram",
           "Durée des requêtes, de la lecture de l'en-tête à la réponse, par adresse.");
    for (const auto& [endpoint, l] : latency_) {
        const std::string label = "zelvan_request_duration_seconds_bucket{endpoint=\"" + endpoint;
        std::uint64_t below = 0;
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            below += l.buckets[i];
            out += label + "\",le=\"" + number(kBuckets[i]) + "\"} " + std::to_string(below) + '\n';
        }
        out += label + "\",le=\"+Inf\"} " + std::to_string(l.count) + '\n';
        out += "zelvan_request_duration_seconds_sum{endpoint=\"" + endpoint + "\"} " +
               number(l.sum) + '\n';
        out += "zelvan_request_duration_seconds_count{endpoint=\"" + endpoint + "\"} " +
               std::to_string(l.count) + '\n';
    }
    header(out, "zelvan_sign_ins_refused_total", "counter", "Connexions refusées, par raison.");
    for (const auto& [reason, count] : signInsRefused_)
        out += "zelvan_sign_ins_refused_total{reason=\"" + reason + "\"} " + std::to_string(count) +
               '\n';
    if (gauges.sessionsOpen >= 0) {
        header(out, "zelvan_sessions_open", "gauge",
               "Sessions non expirées dans la base (de tous les serveurs qui la partagent).");
        out += "zelvan_sessions_open " + std::to_string(gauges.sessionsOpen) + '\n';
    }
    header(out, "zelvan_db_connections_in_use", "gauge",
           "Connexions à la base prises par une requête.");
    out += "zelvan_db_connections_in_use " + std::to_string(gauges.poolInUse) + '\n';
    header(out, "zelvan_write_turn_waits_total", "counter",
           "Écritures qui ont attendu leur tour du fichier SQLite dans ce serveur.");
    out += "zelvan_write_turn_waits_total " + std::to_string(gauges.writeTurnWaits) + '\n';
    header(out, "zelvan_write_turn_timeouts_total", "counter",
           "Écritures refusées faute de tour du fichier SQLite en 4 s.");
    out += "zelvan_write_turn_timeouts_total " + std::to_string(gauges.writeTurnTimeouts) + '\n';
    header(out, "zelvan_db_connections", "gauge", "Connexions à la base du serveur.");
    out += "zelvan_db_connections " + std::to_string(gauges.poolSize) + '\n';
    return out;
}

bool metricsPeerAllowed(const std::string& peer, bool peerIsTrustedProxy) {
    if (peerIsTrustedProxy)
        return false;
    return peer.rfind("127.", 0) == 0 || peer == "::1" || peer.rfind("::ffff:127.", 0) == 0;
}

} // namespace zelvan
