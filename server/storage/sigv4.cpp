#include "storage/sigv4.h"

#include "storage/digest.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace zelvan {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Blanks around the value dropped, runs of blanks inside made one.
std::string trimmedValue(std::string_view v) {
    std::string out;
    bool blank = false;
    for (char c : v) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> sortedHeaders(const SigV4Request& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : r.headers)
        out.emplace_back(lower(name), trimmedValue(value));
    std::sort(out.begin(), out.end());
    return out;
}

std::string scopeOf(const std::string& date, const SigV4Credentials& key) {
    return date + "/" + key.region + "/" + key.service + "/aws4_request";
}

} // namespace

std::string uriEncode(std::string_view text, bool keepSlash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (c == '/' && keepSlash)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string signedHeaderNames(const SigV4Request& request) {
    std::string out;
    for (const auto& [name, value] : sortedHeaders(request))
        out += (out.empty() ? "" : ";") + name;
    return out;
}

std::string canonicalRequest(const SigV4Request& request) {
    std::vector<std::pair<std::string, std::string>> query;
    for (const auto& [name, value] : request.query)
        query.emplace_back(uriEncode(name, false), uriEncode(value, false));
    std::sort(query.begin(), query.end());
    std::string queryText;
    for (const auto& [name, value] : query)
        queryText += (queryText.empty() ? "" : "&") + name + "=" + value;
    std::string headerText;
    for (const auto& [name, value] : sortedHeaders(request))
        headerText += name + ":" + value + "\n";
    return request.method + "\n" + (request.path.empty() ? "/" : request.path) + "\n" + queryText +
           "\n" + headerText + "\n" + signedHeaderNames(request) + "\n" + request.payloadHash;
}

std::string stringToSign(const std::string& canonical, const std::string& amzDate,
                         const SigV4Credentials& key) {
    return "AWS4-HMAC-SHA256\n" + amzDate + "\n" + scopeOf(amzDate.substr(0, 8), key) + "\n" +
           hexOf(sha256(canonical));
}

std::string signingKey(const SigV4Credentials& key, const std::string& date) {
    const std::string dateKey = hmacSha256("AWS4" + key.secretAccessKey, date);
    const std::string regionKey = hmacSha256(dateKey, key.region);
    const std::string serviceKey = hmacSha256(regionKey, key.service);
    return hmacSha256(serviceKey, "aws4_request");
}

std::string signature(const SigV4Request& request, const SigV4Credentials& key,
                      const std::string& amzDate) {
    const std::string toSign = stringToSign(canonicalRequest(request), amzDate, key);
    return hexOf(hmacSha256(signingKey(key, amzDate.substr(0, 8)), toSign));
}

std::string authorizationHeader(const SigV4Request& request, const SigV4Credentials& key,
                                const std::string& amzDate) {
    return "AWS4-HMAC-SHA256 Credential=" + key.accessKeyId + "/" +
           scopeOf(amzDate.substr(0, 8), key) + ",SignedHeaders=" + signedHeaderNames(request) +
           ",Signature=" + signature(request, key, amzDate);
}

std::string amzDateNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[20];
    std::strftime(b, sizeof b, "%Y%m%dT%H%M%SZ", &tm);
    return b;
}

} // namespace zelvan
