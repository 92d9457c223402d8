#include "public/public_routes.h"

#include "protocol/page_style.h"
#include "protocol/photo_store.h"
#include "public/listing_feeds.h"
#include "public/public_stock.h"
#include "public/stock_pages.h"
#include "session/session_token.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace zelvan {
namespace {

// Moved when what the pages or feeds show of the same rows changes, so that a client's ETag
// of the former text is not taken for the new.
constexpr char kPublicFormat[] = "public-1";

constexpr char kPageCache[] = "public, max-age=60";
constexpr char kPhotoCache[] = "public, max-age=3600";
// The feeds hold what only the token's holder may read: no shared cache keeps them.
constexpr char kFeedCache[] = "private, no-cache";

HttpAnswer notFound(const std::string& message, const std::string& backHref = {}) {
    return pageAnswer(404, publicRefusalPage("Page introuvable", message, backHref));
}

HttpAnswer unavailable() {
    HttpAnswer a = pageAnswer(503, publicRefusalPage("Service indisponible",
                                                     "La base ne répond pas : réessayez dans "
                                                     "quelques instants."));
    a.headers.emplace_back("Retry-After", "5");
    return a;
}

std::string etagOf(const std::string& stamp, const PublicRequest& request, const char* kind) {
    return "\"" +
           sessionTokenDigest(std::string(kPublicFormat) + "\n" + kind + "\n" + request.concession +
                              "\n" + request.rest + "\n" + request.root + "\n" + stamp)
               .substr(0, 32) +
           "\"";
}

// Only a page or file found is tagged and kept by caches.
HttpAnswer withCache(HttpAnswer a, const std::string& etag, const char* cache) {
    if (a.status != 200)
        return a;
    a.headers.emplace_back("ETag", etag);
    a.headers.emplace_back("Cache-Control", cache);
    return a;
}

HttpAnswer notModified(const std::string& etag, const char* cache) {
    HttpAnswer a;
    a.status = 304;
    a.contentType.clear();
    a.headers.emplace_back("ETag", etag);
    a.headers.emplace_back("Cache-Control", cache);
    return a;
}

// A stock number without sign or blank.
std::optional<long long> vehicleNumber(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

HttpAnswer photoAnswer(EndpointContext& context, DbConnection& db, const PublicRequest& request,
                       const std::string& fileName) {
    if (!isPhotoFileName(fileName))
        return notFound("Photo introuvable.");
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    bool failed = false;
    bool found = isPublicPhoto(db, request.concession, stem, failed);
    // A thumbnail is its photo's name with "m".
    if (!found && !failed && stem.size() > 1 && stem.back() == 'm')
        found = isPublicPhoto(db, request.concession, stem.substr(0, stem.size() - 1), failed);
    if (failed)
        return unavailable();
    if (!found)
        return notFound("Photo introuvable.");
    std::string why;
    std::optional<std::string> bytes = context.photos().get(fileName, why);
    if (!bytes && !why.empty())
        return unavailable();
    if (!bytes)
        return notFound("Photo introuvable.");
    HttpAnswer a;
    a.contentType = "image/jpeg";
    a.body = std::move(*bytes);
    return a;
}

} // namespace

std::string newFeedToken() {
    return newSessionToken();
}

std::string feedTokenDigest(const std::string& token) {
    return sessionTokenDigest(token);
}

bool etagMatches(const std::string& ifNoneMatch, const std::string& etag) {
    std::size_t at = 0;
    while (at < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', at);
        if (end == std::string::npos)
            end = ifNoneMatch.size();
        std::string one = ifNoneMatch.substr(at, end - at);
        const std::size_t first = one.find_first_not_of(" \t");
        const std::size_t last = one.find_last_not_of(" \t");
        one = first == std::string::npos ? std::string() : one.substr(first, last - first + 1);
        // A weak comparison, as If-None-Match takes.
        if (one.rfind("W/", 0) == 0)
            one = one.substr(2);
        if (one == "*" || one == etag)
            return true;
        at = end + 1;
    }
    return false;
}

HttpAnswer stockReply(EndpointContext& context, const PublicRequest& request) {
    if (!isConcessionCode(request.concession))
        return notFound("Concession introuvable.");
    const std::string& rest = request.rest;
    const bool photo = rest.rfind("photos/", 0) == 0;
    const std::optional<long long> id = vehicleNumber(rest);
    // A later page of the list: "page-N", N from 2 (the first is the folder itself).
    std::size_t listPage = 1;
    if (rest.rfind("page-", 0) == 0) {
        const std::optional<long long> n = vehicleNumber(rest.substr(5));
        if (!n || *n < 2 || *n > 100000)
            return notFound("Page introuvable.");
        listPage = static_cast<std::size_t>(*n);
    } else if (!rest.empty() && !photo && !id) {
        return notFound("Page introuvable.");
    }
    auto lease = context.pool().acquire(request.concession);
    DbConnection& db = lease.get();
    bool failed = false;
    const std::optional<std::string> stamp = stockStamp(db, request.concession, failed);
    if (failed)
        return unavailable();
    if (!stamp)
        return notFound("Concession introuvable.");
    // Only a 200 is tagged: what a client holds of the same address and the same state of the
    // stock is still true.
    const std::string etag = etagOf(*stamp, request, "stock");
    const char* const cache = photo ? kPhotoCache : kPageCache;
    if (etagMatches(request.ifNoneMatch, etag))
        return notModified(etag, cache);
    if (photo)
        return withCache(photoAnswer(context, db, request, rest.substr(7)), etag, cache);
    const std::optional<PublicDealership> dealership =
        publicDealership(db, request.concession, failed);
    if (failed)
        return unavailable();
    if (!dealership)
        return notFound("Concession introuvable.");
    const std::vector<PublicVehicle> vehicles = publicVehicles(db, *dealership, id, failed);
    if (failed)
        return unavailable();
    if (id && vehicles.empty())
        return notFound("Ce véhicule n'est pas ou plus en vente.", "./");
    if (!id && (listPage - 1) * kVehiclesPerPage >= vehicles.size() && listPage > 1)
        return notFound("Cette page de la liste n'existe pas ou plus.", "./");
    return withCache(pageAnswer(200, id ? vehiclePage(*dealership, vehicles.front(), request.root)
                                        : stockListPage(*dealership, vehicles, listPage)),
                     etag, cache);
}

HttpAnswer feedReply(EndpointContext& context, const PublicRequest& request) {
    const std::string& name = request.rest;
    const bool xml = name.size() > 4 && name.ends_with(".xml");
    const bool csv = name.size() > 4 && name.ends_with(".csv");
    bool plainName = name.size() <= 68;
    for (char c : name.substr(0, name.size() > 4 ? name.size() - 4 : 0))
        plainName = plainName && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_');
    if (!isConcessionCode(request.concession) || !(xml || csv) || !plainName)
        return notFound("Flux introuvable.");
    auto lease = context.pool().acquire(request.concession);
    DbConnection& db = lease.get();
    bool failed = false;
    const std::optional<PublicDealership> dealership =
        publicDealership(db, request.concession, failed);
    if (failed)
        return unavailable();
    if (!dealership)
        return notFound("Concession introuvable.");
    const auto refused = [](const char* why) {
        HttpAnswer a = textAnswer(403, std::string("Flux refusé : ") + why + "\n");
        a.headers.emplace_back("Cache-Control", "no-store");
        return a;
    };
    if (dealership->feedTokenHash.empty())
        return refused("la concession n'a pas de jeton de flux (page Concession de "
                       "l'administration).");
    if (!request.feedToken || !isSessionTokenShape(*request.feedToken))
        return refused("il faut le jeton de flux de la concession (paramètre jeton ou en-tête "
                       "Authorization: Bearer).");
    // Both digests are 64 hex digits: compared in constant time.
    const std::string given = feedTokenDigest(*request.feedToken);
    if (given.size() != dealership->feedTokenHash.size() ||
        sodium_memcmp(given.data(), dealership->feedTokenHash.data(), given.size()) != 0)
        return refused("jeton de flux incorrect.");
    const std::optional<std::string> stamp = stockStamp(db, request.concession, failed);
    if (failed || !stamp)
        return failed ? unavailable() : notFound("Concession introuvable.");
    const std::string etag = etagOf(*stamp + "\n" + dealership->feedTokenHash, request, "feed");
    if (etagMatches(request.ifNoneMatch, etag))
        return notModified(etag, kFeedCache);
    const std::vector<PublicVehicle> vehicles =
        publicVehicles(db, *dealership, std::nullopt, failed);
    if (failed)
        return unavailable();
    HttpAnswer a;
    if (xml) {
        a.contentType = "application/xml; charset=UTF-8";
        a.body = vehicleListingsXml(*dealership, vehicles, request.root);
    } else {
        a.contentType = "text/csv; charset=UTF-8";
        a.body = vehicleCatalogueCsv(*dealership, vehicles, request.root);
    }
    return withCache(std::move(a), etag, kFeedCache);
}

} // namespace zelvan
