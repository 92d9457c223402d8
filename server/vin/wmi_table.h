#pragma once
// The table of world manufacturer identifiers (WMI, a VIN's first three characters) that the
// VIN decoder reads: the geographic zones of the first character, the countries of the first
// two, and the makers of the WMIs the table knows. Its text is server/data/wmi.txt, compiled in;
// its format is described at the head of that file. Pure: no database, no I/O.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// The characters a VIN may hold, in the order of the table's ranges: A to Z without I, O and Q,
// then 1 to 9, then 0.
inline constexpr std::string_view kVinAlphabet = "ABCDEFGHJKLMNPRSTUVWXYZ1234567890";

struct WmiMaker {
    std::string maker;
    std::string country; // empty: the country of its range
};

class WmiTable {
public:
    // Reads the table's text; a line it cannot read, or one that says again what an earlier
    // line said, is left out and named in problems().
    explicit WmiTable(std::string_view text);

    // The table shipped with the server, read once.
    static const WmiTable& standard();

    const std::vector<std::string>& problems() const { return problems_; }

    // The maker of `wmi` (its first three characters): its own entry, else that of its first
    // two; null when the table has neither.
    const WmiMaker* maker(std::string_view wmi) const;
    // The country of the first two characters, the zone of the first; empty when none.
    std::string_view country(char first, char second) const;
    std::string_view zone(char first) const;

private:
    void readLine(std::string_view line, int number);

    std::map<std::string, WmiMaker, std::less<>> makers_;
    std::array<std::string, kVinAlphabet.size()> zones_;
    std::array<std::string, kVinAlphabet.size() * kVinAlphabet.size()> countries_;
    std::vector<std::string> problems_;
};

} // namespace zelvan
