/*
 * Works out which client a request comes from when it arrives through proxies, and filters the
 * scheme, host and root URL strings that pages may carry. Addresses are turned into 16 bytes by
 * parseAddress, so network tests in contains and printing in addressText share one form for IPv4
 * and IPv6. clientAddress asks contains about the peer first, then walks the forwarded entries
 * from the last to the first. The networks given to add decide how far that walk goes; with none
 * added, the peer is returned as it came.
 */
#include "protocol/forwarded_for.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace zelvan {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// An address as 16 bytes, IPv4 in its IPv6-mapped form so that both spellings compare equal.
std::optional<Bytes> parseAddress(std::string_view text) {
    // INET6_ADDRSTRLEN counts the terminating zero, so a text below that size leaves the zeroed
    // buffer terminated, as inet_pton requires; a string_view by itself gives no such guarantee.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
        return std::nullopt;
    char buffer[INET6_ADDRSTRLEN] = {};
    std::memcpy(buffer, text.data(), text.size());
    Bytes bytes{};
    in_addr v4{};
    if (::inet_pton(AF_INET, buffer, &v4) == 1) {
        bytes[10] = bytes[11] = 0xFF;
        std::memcpy(bytes.data() + 12, &v4, 4);
        return bytes;
    }
    if (::inet_pton(AF_INET6, buffer, bytes.data()) == 1)
        return bytes;
    return std::nullopt;
}

bool isMappedV4(const Bytes& b) {
    return std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
           b[10] == 0xFF && b[11] == 0xFF;
}

std::string addressText(const Bytes& b) {
    char text[INET6_ADDRSTRLEN] = {};
    if (isMappedV4(b))
        ::inet_ntop(AF_INET, b.data() + 12, text, sizeof text);
    else
        ::inet_ntop(AF_INET6, b.data(), text, sizeof text);
    return text;
}

bool digitsOnly(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool validPort(std::string_view s) {
    // The length is checked before std::stoi: five digits give at most 99999, which fits an int,
    // so the conversion cannot throw.
    if (!digitsOnly(s) || s.size() > 5)
        return false;
    const int n = std::stoi(std::string(s));
    return n >= 1 && n <= 65535;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// One X-Forwarded-For entry: an address, perhaps with a port ("1.2.3.4:5", "[::1]:5").
std::optional<Bytes> forwardedEntry(std::string_view entry) {
    entry = trimmed(entry);
    if (!entry.empty() && entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = entry.substr(close + 1);
        // After the bracket, either nothing or a valid port may follow: "[::1]:5" gives "::1",
        // while "[::1]x" is refused.
        if (!rest.empty() && !(rest.front() == ':' && validPort(rest.substr(1))))
            return std::nullopt;
        return parseAddress(entry.substr(1, close - 1));
    }
    const std::size_t colon = entry.find(':');
    // Exactly one colon means an IPv4 address with a port. Two or more mean a bare IPv6 address,
    // which must stay whole.
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        if (!validPort(entry.substr(colon + 1)))
            return std::nullopt;
        entry = entry.substr(0, colon);
    }
    return parseAddress(entry);
}

} // namespace

bool TrustedProxies::add(const std::string& text, std::string& error) {
    const std::size_t slash = text.find('/');
    // Without a slash, substr(0, npos) takes the whole text and n.bits keeps its default of 128,
    // an exact match of one address.
    const auto address = parseAddress(std::string_view(text).substr(0, slash));
    Network n;
    bool ok = address.has_value();
    if (ok) {
        n.bytes = *address;
        const bool v4 = isMappedV4(n.bytes);
        if (slash != std::string::npos) {
            const std::string_view bits = std::string_view(text).substr(slash + 1);
            const int most = v4 ? 32 : 128;
            ok = digitsOnly(bits) && bits.size() <= 3 && std::stoi(std::string(bits)) <= most;
            if (ok)
                n.bits = std::stoi(std::string(bits)) + (v4 ? 96 : 0);
        }
    }
    if (!ok) {
        error = "Relais de confiance invalide : « " + text +
                " » (attendu : une adresse IP ou un réseau, comme 127.0.0.1, 10.0.0.0/24 ou ::1)";
        return false;
    }
    networks_.push_back(n);
    return true;
}

bool TrustedProxies::contains(std::string_view address) const {
    if (networks_.empty())
        return false;
    const auto a = parseAddress(address);
    if (!a)
        return false;
    return std::any_of(networks_.begin(), networks_.end(), [&](const Network& n) {
        const int whole = n.bits / 8, rest = n.bits % 8;
        if (!std::equal(n.bytes.begin(), n.bytes.begin() + whole, a->begin()))
            return false;
        // Besides ending the test on a byte boundary, this return keeps a 128-bit entry from
        // reading index 16, one past the last byte.
        if (rest == 0)
            return true;
        const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
        return (n.bytes[static_cast<std::size_t>(whole)] & mask) ==
               ((*a)[static_cast<std::size_t>(whole)] & mask);
    });
}

std::string ClientAddress::describe() const {
    return proxy.empty() || proxy == client ? client : client + " (relais " + proxy + ")";
}

ClientAddress clientAddress(const TrustedProxies& trusted, const std::string& peer,
                            const std::vector<std::string>& forwardedFor) {
    if (!trusted.contains(peer))
        return {peer, {}};
    const std::string proxy = addressText(*parseAddress(peer));
    std::vector<std::string_view> entries;
    for (const std::string& value : forwardedFor)
        for (std::size_t from = 0;;) {
            const std::size_t comma = value.find(',', from);
            // For the last entry comma is npos, and substr cuts the oversized length to the end of
            // the value. An empty value yields one empty entry, which stops the walk below.
            entries.push_back(std::string_view(value).substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    // The hop that handed us the request, then each proxy before it.
    std::string hop = proxy;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto entry = forwardedEntry(*it);
        if (!entry)
            break;
        hop = addressText(*entry);
        if (!trusted.contains(hop))
            break;
    }
    return {hop, proxy};
}

std::string forwardedScheme(std::string_view value) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "http" || lower == "https" ? lower : std::string();
}

std::string plainHost(std::string_view value) {
    if (value.empty() || value.size() > 255)
        return {};
    std::string_view name = value, port;
    if (value.front() == '[') {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos)
            return {};
        const std::string_view inside = value.substr(1, close - 1);
        const auto parsed = parseAddress(inside);
        if (!parsed || inside.find(':') == std::string_view::npos)
            return {};
        name = {};
        port = value.substr(close + 1);
    } else {
        const std::size_t colon = value.find(':');
        if (colon != std::string_view::npos) {
            name = value.substr(0, colon);
            // port keeps its leading colon, so "host:" is told apart from "host" and refused
            // below. An unbracketed "fe80::1" also fails there, as ":1" is not a port.
            port = value.substr(colon);
        }
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '.' || c == '-';
            }))
            return {};
    }
    if (!port.empty() && !(port.front() == ':' && validPort(port.substr(1))))
        return {};
    return std::string(value);
}

std::string publicRoot(std::string_view url) {
    std::string scheme;
    for (std::string_view s : {"https://", "http://"})
        if (url.substr(0, s.size()) == s) {
            // Dropping three characters removes "://" from the prefix. The prefix match is
            // case-sensitive.
            scheme = std::string(s.substr(0, s.size() - 3));
            url.remove_prefix(s.size());
            break;
        }
    if (scheme.empty())
        return {};
    // One trailing slash is dropped; a path still holds a slash, which plainHost refuses.
    if (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    const std::string host = plainHost(url);
    return host.empty() ? std::string() : scheme + "://" + host;
}

} // namespace zelvan
