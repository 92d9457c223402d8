#include "protocol/endpoints.h"

#include "protocol/client_sql.h"
#include "protocol/xml_reply.h"

namespace zelvan {

HttpAnswer xmlAnswer(const XmlReply& reply) {
    HttpAnswer a;
    a.body = reply.finish();
    return a;
}

EndpointContext::EndpointContext(ConnectionPool& pool, std::string photoDir)
    : pool_(pool), photoDir_(std::move(photoDir)) {
    auto lease = pool_.acquire();
    tables_ = writableTables(lease.get());
    views_ = searchViews(lease.get());
}

} // namespace zelvan
