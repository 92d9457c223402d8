#include "public/public_text.h"

#include "session/sign_in_pages.h"

#include <cctype>
#include <cstdio>

namespace zelvan {
namespace {

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Digits grouped by three with a narrow no-break space, as French writes numbers.
std::string grouped(long long n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += "\u202F";
        out += digits[i];
    }
    return out;
}

} // namespace

std::string vehicleTitle(const PublicVehicle& v) {
    std::string version = v.version;
    const std::string model = upper(v.model);
    if (!model.empty() && upper(version).rfind(model + " ", 0) == 0)
        version = version.substr(model.size() + 1);
    else if (upper(version) == model)
        version.clear();
    std::string out = v.brand;
    for (const std::string* part : {&v.model, static_cast<const std::string*>(&version)})
        if (!part->empty())
            out += (out.empty() ? "" : " ") + *part;
    return out.empty() ? std::string("Véhicule d'occasion") : out;
}

std::string vehicleDescription(const PublicVehicle& v, const PublicDealership& d) {
    std::string out = vehicleTitle(v) + " d'occasion";
    if (v.year)
        out += ", mis en circulation en " + std::to_string(*v.year);
    if (v.mileage)
        out += ", " + std::to_string(*v.mileage) + " km";
    if (!v.energy.empty())
        out += ", énergie " + v.energy;
    if (!v.gearbox.empty())
        out += ", boîte " + v.gearbox;
    if (!v.colour.empty())
        out += ", couleur " + v.colour;
    out += ". Proposé par " + d.name + (d.town.empty() ? "" : " à " + d.town) + ".";
    return out;
}

std::string frenchPrice(double euros) {
    const long long cents = static_cast<long long>(euros * 100 + (euros < 0 ? -0.5 : 0.5));
    std::string out = grouped(cents / 100);
    if (cents % 100 != 0) {
        char b[8];
        std::snprintf(b, sizeof b, ",%02lld", (cents < 0 ? -cents : cents) % 100);
        out += b;
    }
    return out + "\u00A0€";
}

std::string frenchMileage(long long km) {
    return grouped(km) + "\u00A0km";
}

std::string plainPrice(double euros) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", euros);
    return b;
}

std::string addressLine(const PublicDealership& d) {
    std::string town = d.postcode;
    if (!d.town.empty())
        town += (town.empty() ? "" : " ") + d.town;
    if (d.address.empty())
        return town;
    return town.empty() ? d.address : d.address + ", " + town;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char b[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line inside a script.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string xmlText(std::string_view text) {
    // XML 1.0 admits no control character but these three, not even escaped.
    std::string kept;
    kept.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            kept += ch;
    }
    return htmlEscape(kept);
}

std::string csvField(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\r' || c == '\n')
            out += ' ';
        else
            out += c;
    }
    return out + "\"";
}

} // namespace zelvan
