#pragma once
// A VIN checked and read offline. A VIN is 17 characters of kVinAlphabet (no I, O or Q); its
// 9th is a check digit (ISO 3779 with the North American transliteration and weights), which
// North America and China require and European makers often leave out: a mismatch is a
// warning, never a reason to call the VIN unusable. The first three characters (WMI) give the
// maker, country and zone through the WMI table; the 10th the model year, which repeats every
// 30 years: a North American VIN tells the cycle by its 7th character (a digit up to 2009, a
// letter from 2010), any other gives each candidate. Pure: no database, no I/O.

#include "vin/wmi_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

enum class VinCheckDigit {
    NotChecked, // not a VIN: nothing to check
    Matches,
    Differs,
};

struct VinDecoding {
    std::string vin;    // as typed, upper case, blanks and dashes left out
    bool valid = false; // 17 characters of the VIN's alphabet
    VinCheckDigit check = VinCheckDigit::NotChecked;
    char computedCheck = 0; // the check digit the other 16 characters give, when valid
    std::string wmi, maker, country, zone;
    // Ascending; none when the 10th character is no year code. Never later than next year.
    std::vector<int> modelYears;
    bool yearFromPosition7 = false; // the North American rule chose the cycle
    std::string message;            // French, one sentence, for the user
};

// The check digit ('0' to '9' or 'X') of a 17-character VIN of the alphabet, position 9 aside.
char vinCheckDigit(std::string_view vin);

// The model years the 10th character can mean, by the rules above, up to currentYear + 1 (a
// model year runs at most one year ahead of the calendar).
std::vector<int> vinModelYears(std::string_view vin, int currentYear,
                               bool* fromPosition7 = nullptr);

// Checks and decodes what the user typed (UTF-8); case, blanks and dashes do not count.
VinDecoding decodeVin(std::string_view typed, int currentYear,
                      const WmiTable& table = WmiTable::standard());

} // namespace zelvan
