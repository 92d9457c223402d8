#pragma once
// What every endpoint is given and answers. An endpoint takes its request (the path without the
// session prefix, the query, and a form post's parts) and the session's user, and answers a
// status, a content type and a body. The user, groups and dealership come from the session; a
// UserID or UserConcession in the request must agree with it. Records of another dealership
// answer as records that do not exist. Nothing here throws; every failure is an answer.
// The endpoints themselves, and how each is reached, are listed in protocol/endpoint_table.h.

#include "db/database.h"
#include "session/session_store.h"
#include "sql/query_decoding.h"
#include "sql/table_catalog.h"
#include "storage/photo_storage.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvan {

class XmlReply;

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/xml; charset=UTF-8";
    std::string body;
    // Sent as the Location header when not empty (a page's 303 after a form post).
    std::string location;
    // Sent as the Content-Disposition header when not empty (a download's file name).
    std::string disposition;
    // Further headers, sent as they are (the public pages' ETag and Cache-Control).
    std::vector<std::pair<std::string, std::string>> headers;
};

// The control's reply (status 200), errors included.
HttpAnswer xmlAnswer(const XmlReply& reply);
// A plain UTF-8 text.
inline HttpAnswer textAnswer(int status, std::string body) {
    return {status, "text/plain; charset=UTF-8", std::move(body)};
}

struct UploadedFile {
    std::string field; // name of the form field
    std::string content;
    std::string fileName; // as the browser names it, for a page's upload; may be empty
};

struct EndpointRequest {
    DecodedTarget target;            // the path after /s/TOKEN, and the query
    std::string fileName;            // the NAME of photos/NAME or admin/NAME
    std::vector<QueryPair> fields;   // a form post's text fields in order, as sent
    std::vector<UploadedFile> files; // its file parts in order
    // "scheme://host[:port]" of the addresses the server's pages name for this request.
    std::string pageRoot;
    // An upload whose body was over kMaxUploadBytes, or of no stated length: left unread, so
    // fields and files are empty.
    bool bodyTooLarge = false;
};

// What the endpoints share: the database, the photo store, and what was read of the database
// once at start (the tables a write may name, the views a search may read).
class EndpointContext {
public:
    EndpointContext(ConnectionPool& pool, PhotoStorage& photos);

    ConnectionPool& pool() { return pool_; }
    PhotoStorage& photos() { return photos_; }
    const TableCatalog& tables() const { return tables_; }
    const TableCatalog& views() const { return views_; }

private:
    ConnectionPool& pool_;
    PhotoStorage& photos_;
    TableCatalog tables_;
    TableCatalog views_;
};

using EndpointHandler = HttpAnswer (*)(EndpointContext& context, const EndpointRequest& request,
                                       const SessionUser& user);

} // namespace zelvan
