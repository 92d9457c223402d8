/*
 * Turns stored values into the text the sheets print, and reads numbers back from text. Amounts
 * and mileages share groupThousands(), which works on a bare digit string; the sign, decimals and
 * currency are added around it. No state is kept, so calls may come in any order. Input that does
 * not fit is not an error here: parseNumber() answers nullopt, formatDate() hands the text back
 * and cleanText() repairs it byte by byte.
 */
#include "reports/report_format.h"

#include <cmath>
#include <cstdlib>

namespace zelvan::reports {
namespace {

const char* const kGroupSeparator = "\u202F";

// Expects digits without a sign. A separator goes before digit i when a multiple of three digits
// remains: "1234567" is split at i = 1 and i = 4. The i > 0 test keeps "123" from starting with
// one.
std::string groupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += kGroupSeparator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::string formatAmount(double value) {
    // Rounding to whole cents before splitting lets a carry reach the units: 9.999 becomes 1000
    // cents, then "10,00".
    const long long cents = std::llround(std::fabs(value) * 100.0);
    std::string decimals = std::to_string(cents % 100);
    if (decimals.size() < 2)
        decimals.insert(0, "0");
    // An amount that rounds to zero loses its sign, so -0.004 prints as "0,00" and not "-0,00".
    std::string out = cents == 0 || value >= 0 ? "" : "-";
    out += groupThousands(std::to_string(cents / 100)) + "," + decimals + "\u00A0€";
    return out;
}

std::string formatInteger(long long value) {
    const std::string sign = value < 0 ? "-" : "";
    // Negating in unsigned arithmetic also covers the lowest long long, whose magnitude has no
    // signed counterpart.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    return sign + groupThousands(std::to_string(magnitude));
}

std::optional<double> parseNumber(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == ',')
            s += '.';
        else if (c != ' ')
            s += c;
    }
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text must be consumed, so "12km" is refused; isfinite() rejects "nan", "inf" and
    // overflows such as "1e999".
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string formatDate(const std::string& iso) {
    auto digits = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (iso[i] < '0' || iso[i] > '9')
                return false;
        return true;
    };
    // The length test must come first, as the indexing after it relies on ten characters being
    // there.
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
        !digits(8, 2))
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

std::string cleanText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == '\t')
                out += ' ';
            else if (c == '\n' || (c >= 0x20 && c != 0x7F))
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Length and lowest code point of a well-formed sequence starting with c.
        size_t len = 0;
        unsigned long cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), surrogates and
        // values beyond Unicode's last code point.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            if (cp >= 0xA0) // C1 controls are dropped
                out.append(text, i, len);
            i += len;
        } else {
            // Byte E9 becomes C3 A9, "é". Bytes 80 to 9F add nothing. Only one byte is consumed,
            // so those after a broken lead byte are examined afresh.
            if (c >= 0xA0) { // Latin-1
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            ++i;
        }
    }
    return out;
}

} // namespace zelvan::reports
