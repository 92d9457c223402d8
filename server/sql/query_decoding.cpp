#include "sql/query_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zelvan {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code point, as browsers do.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

const std::string* DecodedTarget::find(std::string_view key) const {
    auto it = std::find_if(pairs.begin(), pairs.end(),
                           [key](const QueryPair& p) { return p.key == key; });
    return it == pairs.end() ? nullptr : &it->value;
}

std::size_t DecodedTarget::count(std::string_view key) const {
    return static_cast<std::size_t>(std::count_if(
        pairs.begin(), pairs.end(), [key](const QueryPair& p) { return p.key == key; }));
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

DecodedTarget decodeRequestTarget(std::string_view target) {
    DecodedTarget result;
    std::size_t q = target.find('?');
    result.path = percentDecode(target.substr(0, q));
    if (q == std::string_view::npos)
        return result;

    std::string_view query = target.substr(q + 1);
    while (true) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            QueryPair pair;
            pair.key = percentDecode(piece.substr(0, eq));
            if (eq != std::string_view::npos)
                pair.value = percentDecode(piece.substr(eq + 1));
            result.pairs.push_back(std::move(pair));
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return result;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b0 = static_cast<std::uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int length;
        char32_t cp;
        char32_t minimum;
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            cp = b0 & 0x1F;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            cp = b0 & 0x0F;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            cp = b0 & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < static_cast<std::size_t>(length))
            return false;
        for (int k = 1; k < length; ++k) {
            auto b = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

TextFromQuery textFromQueryValue(std::string_view bytes) {
    TextFromQuery result;
    if (isValidUtf8(bytes)) {
        result.text = std::string(bytes);
        return result;
    }
    result.legacy = true;
    result.text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x80 && b <= 0x9F)
            appendUtf8(result.text, kCp1252High[b - 0x80]);
        else
            appendUtf8(result.text, b);
    }
    return result;
}

} // namespace zelvan
