#include "protocol/health.h"

#include <chrono>

namespace zelvan {

std::string readinessProblem(ConnectionPool& pool) {
    // Waiting as a request would, for as long as a balancer's probe may: a pool taken for a
    // second is as unready as a database gone.
    std::optional<ConnectionPool::Lease> lease = pool.tryAcquire(std::chrono::seconds(1));
    if (!lease)
        return "Base indisponible : aucune connexion libre en 1 s.";
    // The engine's message may name the server's role or host: it is not repeated.
    Statement probe(lease->get(), "SELECT 1");
    if (!probe.step())
        return "Base indisponible : elle ne répond pas.";
    return {};
}

} // namespace zelvan
