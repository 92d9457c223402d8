#pragma once
// Who a request comes from, and which address the pages name, when it reaches the server through
// a reverse proxy (nginx) that ends the users' connections. Behind one, every connection comes
// from the proxy's address; the proxy says whom it serves in X-Forwarded-For, X-Forwarded-Proto
// and X-Forwarded-Host. Anybody can send those headers, so they are read only on connections
// whose peer is a proxy the administrator named (--trusted-proxy); from any other peer they are
// ignored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// The proxies whose forwarding headers are believed: addresses or networks, IPv4 or IPv6
// ("127.0.0.1", "10.0.0.0/24", "::1", "fd00::/8"). An IPv4 peer on an IPv6 socket
// (::ffff:a.b.c.d) is its IPv4 address.
class TrustedProxies {
public:
    // False, and a French reason in `error`, when `text` is neither an address nor a network.
    bool add(const std::string& text, std::string& error);
    bool empty() const { return networks_.empty(); }
    // False for anything that is not an address.
    bool contains(std::string_view address) const;

private:
    struct Network {
        std::array<std::uint8_t, 16> bytes{};
        int bits = 128;
    };
    std::vector<Network> networks_;
};

struct ClientAddress {
    std::string client; // the workstation: what the caps per address count and the logs name
    std::string proxy;  // the trusted proxy the request came through; empty when it came direct
    // "10.1.2.3", or "10.1.2.3 (relais 127.0.0.1)" through a proxy, for the logs.
    std::string describe() const;
};

// The client of a connection from `peer`. From a trusted proxy, it is the rightmost address of
// X-Forwarded-For (`forwardedFor`: the header's values in order, each a comma-separated list)
// that is not itself a trusted proxy: each proxy appends the address it was reached from, so
// what stands left of the last untrusted hop was written by the client and may be forged. An
// entry that is not an address ends the walk at the trusted hop that passed it on. Without
// X-Forwarded-For, the client is the proxy itself.
ClientAddress clientAddress(const TrustedProxies& trusted, const std::string& peer,
                            const std::vector<std::string>& forwardedFor);

// "http" or "https" (any case) as such; anything else (a list, "javascript") gives "".
std::string forwardedScheme(std::string_view value);

// `value` when it is a plain host[:port] (a name of letters, digits, dots and dashes, an IPv4
// address, or an IPv6 address in brackets; a port of 1 to 65535); "" otherwise (a path, a
// user, blanks, control characters, several hosts).
std::string plainHost(std::string_view value);

// "scheme://host[:port]" of a --public-url ("https://zelvan.example/" or without the slash);
// "" when it is not an http(s) URL of a plain host, or has a path, query or user.
std::string publicRoot(std::string_view url);

} // namespace zelvan
