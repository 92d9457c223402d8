#pragma once
// The answers of the public addresses, read only and without a session:
//   GET /stock/CODE/                 the dealership's published vehicles for sale
//   GET /stock/CODE/ID               one of them, with its schema.org Car as JSON-LD
//   GET /stock/CODE/photos/NAME.jpg  a photo (or its thumbnail NAMEm.jpg) of one of them
//   GET /feeds/CODE/NAME.xml|.csv    the listing sites' feeds, behind the dealership's feed token
// Anything else of a dealership, an unknown one, or a vehicle not published, sold or of another
// dealership answers 404. Each answer carries an ETag made of the dealership's last change
// (stockStamp) and the address, so a request whose If-None-Match names it is answered 304 after
// one small query, without reading the stock.

#include "protocol/endpoints.h"

#include <optional>
#include <string>

namespace zelvan {

struct PublicRequest {
    std::string concession; // CODE of the address
    std::string rest;       // what follows /stock/CODE/ or /feeds/CODE/
    std::string ifNoneMatch;
    // The feed token, from the query (jeton=) or an Authorization: Bearer header; nullopt when
    // none was given or it was given more than once.
    std::optional<std::string> feedToken;
    std::string root; // "scheme://host[:port]" of the links
};

HttpAnswer stockReply(EndpointContext& context, const PublicRequest& request);
HttpAnswer feedReply(EndpointContext& context, const PublicRequest& request);

// The feed token of a dealership: 64 hex digits from the system's random source, of which only
// the digest is stored (as a session's).
std::string newFeedToken();
std::string feedTokenDigest(const std::string& token);

// True when `ifNoneMatch` (a list of entity tags, or "*") names `etag`.
bool etagMatches(const std::string& ifNoneMatch, const std::string& etag);

} // namespace zelvan
