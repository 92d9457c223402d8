#include "session/session_token.h"

#include <sodium.h>

#include <algorithm>

namespace zelvan {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

} // namespace

std::string newSessionToken() {
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    std::string token = hex(random, sizeof random);
    sodium_memzero(random, sizeof random);
    return token;
}

bool isSessionTokenShape(std::string_view token) {
    if (token.size() != 64)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string sessionTokenDigest(std::string_view token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(digest, sizeof digest);
}

std::string targetForLog(std::string_view target) {
    constexpr std::string_view prefix = "/s/";
    if (target.substr(0, prefix.size()) != prefix) {
        // No page outside a session takes a query but the feeds' token: one sent there (a
        // sign-in by GET, a password in it, a feed's jeton) is left out, its presence kept.
        const std::size_t query = target.find('?');
        const std::string_view path = target.substr(0, query);
        // A token put in the path (a feed's address written wrong) is masked as a session's.
        std::string out;
        for (std::size_t at = 0; at < path.size();) {
            const std::size_t end = std::min(path.find('/', at + 1), path.size());
            const std::string_view part = path.substr(at, end - at);
            const std::string_view name = part.substr(part.front() == '/' ? 1 : 0);
            const std::size_t dot = name.find('.');
            if (isSessionTokenShape(name.substr(0, dot)))
                out += std::string(part.front() == '/' ? "/" : "") + "~" +
                       sessionTokenDigest(name.substr(0, dot)).substr(0, 8) +
                       std::string(dot == std::string_view::npos ? "" : name.substr(dot));
            else
                out += part;
            at = end;
        }
        return query == std::string_view::npos ? out : out + "?~";
    }
    const std::size_t end = target.find_first_of("/?", prefix.size());
    const std::string_view token =
        target.substr(prefix.size(), end == std::string_view::npos ? end : end - prefix.size());
    std::string out(prefix);
    out += '~';
    out += sessionTokenDigest(token).substr(0, 8);
    if (end != std::string_view::npos)
        out += target.substr(end);
    return out;
}

} // namespace zelvan
