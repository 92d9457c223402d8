#pragma once
// AWS Signature Version 4 for object storage requests: the canonical request, the string to
// sign, the signing key and the Authorization header. Pure: the caller gives the request's
// headers (x-amz-date and x-amz-content-sha256 among them) and the time; nothing is sent.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan {

struct SigV4Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string region;
    std::string service = "s3";
};

struct SigV4Request {
    std::string method;
    std::string path; // absolute and already URI-encoded, as it goes on the request line
    std::vector<std::pair<std::string, std::string>> query;   // names and values not encoded
    std::vector<std::pair<std::string, std::string>> headers; // every header that is signed
    std::string payloadHash; // hex SHA-256 of the body (the x-amz-content-sha256 value)
};

// RFC 3986 unreserved characters kept, every other byte %XX (upper case); '/' kept when asked
// (a key's path), encoded otherwise (a query value).
std::string uriEncode(std::string_view text, bool keepSlash);

std::string canonicalRequest(const SigV4Request& request);
std::string signedHeaderNames(const SigV4Request& request);
// amzDate is "YYYYMMDDTHHMMSSZ" in UTC.
std::string stringToSign(const std::string& canonical, const std::string& amzDate,
                         const SigV4Credentials& key);
std::string signingKey(const SigV4Credentials& key, const std::string& date); // raw bytes
std::string signature(const SigV4Request& request, const SigV4Credentials& key,
                      const std::string& amzDate); // hex
std::string authorizationHeader(const SigV4Request& request, const SigV4Credentials& key,
                                const std::string& amzDate);

// The present time as x-amz-date wants it.
std::string amzDateNow();

} // namespace zelvan
