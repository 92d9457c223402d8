#include "vin/wmi_table.h"

#include "wmi_txt.h"

namespace zelvan {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t rank(char c) {
    return kVinAlphabet.find(c);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The first word of `s`, taken off it.
std::string_view takeWord(std::string_view& s) {
    s = trimmed(s);
    const std::size_t end = s.find_first_of(" \t");
    const std::string_view word = s.substr(0, end);
    s = end == kNone ? std::string_view() : trimmed(s.substr(end));
    return word;
}

bool ofAlphabet(std::string_view code) {
    for (char c : code)
        if (rank(c) == kNone)
            return false;
    return !code.empty();
}

} // namespace

WmiTable::WmiTable(std::string_view text) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        ++number;
        readLine(text.substr(0, end), number);
        text = end == kNone ? std::string_view() : text.substr(end + 1);
    }
}

const WmiTable& WmiTable::standard() {
    static const WmiTable table(kWmiTxt);
    return table;
}

void WmiTable::readLine(std::string_view line, int number) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#')
        return;
    const auto problem = [&](const std::string& why) {
        problems_.push_back("ligne " + std::to_string(number) + " : " + why);
    };
    const std::string_view keyword = takeWord(line);
    const std::string_view code = takeWord(line);
    const std::string_view name = line;
    if (name.empty()) {
        problem("entrée sans nom");
        return;
    }
    if (keyword == "wmi") {
        if ((code.size() != 2 && code.size() != 3) || !ofAlphabet(code)) {
            problem("WMI « " + std::string(code) + " » : deux ou trois caractères du VIN");
            return;
        }
        const std::size_t bar = name.find('|');
        WmiMaker maker{std::string(trimmed(name.substr(0, bar))),
                       bar == kNone ? std::string() : std::string(trimmed(name.substr(bar + 1)))};
        if (maker.maker.empty() || (bar != kNone && maker.country.empty())) {
            problem("WMI " + std::string(code) + " sans constructeur ou sans pays");
            return;
        }
        if (!makers_.emplace(std::string(code), std::move(maker)).second)
            problem("WMI " + std::string(code) + " déjà nommé");
        return;
    }
    // "A-C" (zone) or "VF-VR" (country): each side one or two characters of the alphabet.
    const std::size_t width = keyword == "zone" ? 1 : keyword == "pays" ? 2 : 0;
    if (width == 0) {
        problem("mot « " + std::string(keyword) + " » inconnu");
        return;
    }
    const std::string_view from = code.substr(0, width);
    const bool shaped = code.size() == 2 * width + 1 && code[width] == '-' && ofAlphabet(from) &&
                        ofAlphabet(code.substr(width + 1)) &&
                        (width == 1 || code[0] == code[width + 1]);
    const std::size_t first = shaped ? rank(code[width - 1]) : kNone;
    const std::size_t last = shaped ? rank(code.back()) : kNone;
    if (!shaped || first > last) {
        problem("plage « " + std::string(code) + " » illisible");
        return;
    }
    const std::size_t row = width == 2 ? rank(code[0]) * kVinAlphabet.size() : 0;
    const auto slot = [&](std::size_t i) -> std::string& {
        return width == 1 ? zones_[i] : countries_[row + i];
    };
    for (std::size_t i = first; i <= last; ++i) {
        if (!slot(i).empty()) {
            problem("plage " + std::string(code) + " : déjà attribuée à " + slot(i));
            return;
        }
    }
    for (std::size_t i = first; i <= last; ++i)
        slot(i) = name;
}

const WmiMaker* WmiTable::maker(std::string_view wmi) const {
    for (std::size_t size : {3, 2}) {
        if (wmi.size() < size)
            continue;
        const auto it = makers_.find(wmi.substr(0, size));
        if (it != makers_.end())
            return &it->second;
    }
    return nullptr;
}

std::string_view WmiTable::country(char first, char second) const {
    const std::size_t a = rank(first), b = rank(second);
    if (a == kNone || b == kNone)
        return {};
    return countries_[a * kVinAlphabet.size() + b];
}

std::string_view WmiTable::zone(char first) const {
    const std::size_t a = rank(first);
    return a == kNone ? std::string_view() : std::string_view(zones_[a]);
}

} // namespace zelvan
