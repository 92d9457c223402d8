#include "protocol/endpoints.h"

#include "protocol/client_sql.h"
#include "protocol/xml_reply.h"

namespace zelvan {

HttpAnswer xmlAnswer(const XmlReply& reply) {
    HttpAnswer a;
    a.body = reply.finish();
    return a;
}

EndpointContext::EndpointContext(ConnectionPool& pool, PhotoStorage& photos)
    : pool_(pool), photos_(photos) {
    auto lease = pool_.acquire();
    tables_ = writableTables(lease.get());
    views_ = searchViews(lease.get());
}

} // namespace zelvan
