#include "vin/vin_decoder.h"

#include <cstddef>

namespace zelvan {
namespace {

constexpr std::size_t kVinLength = 17;
// The longest text a message quotes of what was typed.
constexpr std::size_t kQuotedMax = 40;

// The 10th character's year codes from 1980, one a year for 30 years.
constexpr std::string_view kYearCodes = "ABCDEFGHJKLMNPRSTVWXY123456789";
constexpr int kFirstModelYear = 1980;
constexpr int kYearCycle = 30;

constexpr int kWeights[kVinLength] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};

int transliterated(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // A-H 1-8, J-N 1-5, P 7, R 9, S-Z 2-9: I, O and Q have none.
    constexpr std::string_view letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
    constexpr int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::size_t at = letters.find(c);
    return at == std::string_view::npos ? 0 : values[at];
}

bool northAmerican(char first) {
    return first >= '1' && first <= '5';
}

bool asciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// "a", "a ou b", "a, b ou c".
std::string orList(const std::vector<int>& years) {
    std::string out;
    for (std::size_t i = 0; i < years.size(); ++i) {
        if (i > 0)
            out += i + 1 == years.size() ? " ou " : ", ";
        out += std::to_string(years[i]);
    }
    return out;
}

std::string quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

// Why what was typed is no VIN, each reason once; empty for a VIN.
std::string problems(const std::string& vin, std::size_t length, const std::string& strange) {
    std::vector<std::string> reasons;
    if (length != kVinLength) {
        std::string r = "il compte " + std::to_string(length) + " caractère" +
                        (length > 1 ? "s" : "") + " au lieu de 17";
        if (length < kVinLength)
            r += " (un véhicule d'avant 1981 peut en avoir moins)";
        reasons.push_back(std::move(r));
    }
    const struct {
        char letter;
        const char* instead;
    } refused[] = {{'I', "un 1"}, {'O', "un zéro"}, {'Q', "un zéro"}};
    for (const auto& [letter, instead] : refused)
        if (vin.find(letter) != std::string::npos)
            reasons.push_back(std::string("la lettre ") + letter + " n'y est jamais admise (" +
                              instead + " ?)");
    if (!strange.empty())
        reasons.push_back("le caractère " + quoted(strange) + " n'y est pas admis");
    std::string out;
    for (const std::string& r : reasons)
        out += (out.empty() ? "" : " ; ") + r;
    return out;
}

std::string makerText(const VinDecoding& d) {
    const std::string where = d.country.empty() ? d.zone : d.country;
    if (!d.maker.empty())
        return d.maker + (where.empty() ? "" : " (" + where + ")");
    if (!where.empty())
        return "constructeur inconnu (WMI " + d.wmi + ", " + where + ")";
    return "constructeur et pays inconnus (WMI " + d.wmi + ")";
}

std::string yearText(const VinDecoding& d) {
    if (d.modelYears.empty())
        return "pas d'année modèle codée (" + quoted(d.vin.substr(9, 1)) + ")";
    // Europe does not require the year code: elsewhere it is only what the code would mean.
    const bool known = northAmerican(d.vin[0]) && d.modelYears.size() == 1;
    return (known ? "année modèle " : "année modèle possible ") + orList(d.modelYears);
}

std::string checkText(const VinDecoding& d) {
    if (d.check == VinCheckDigit::Matches)
        return "chiffre de contrôle juste";
    // North America and China require it: there a mismatch is a typing error.
    if (northAmerican(d.vin[0]) || d.vin[0] == 'L')
        return "chiffre de contrôle faux (" + quoted(d.vin.substr(8, 1)) + " au lieu de " +
               quoted(std::string(1, d.computedCheck)) + ") : vérifiez la saisie";
    return "chiffre de contrôle absent ou faux (courant hors d'Amérique du Nord)";
}

} // namespace

char vinCheckDigit(std::string_view vin) {
    int sum = 0;
    for (std::size_t i = 0; i < kVinLength && i < vin.size(); ++i)
        sum += transliterated(vin[i]) * kWeights[i];
    const int rest = sum % 11;
    return rest == 10 ? 'X' : static_cast<char>('0' + rest);
}

std::vector<int> vinModelYears(std::string_view vin, int currentYear, bool* fromPosition7) {
    if (fromPosition7)
        *fromPosition7 = false;
    if (vin.size() < 10)
        return {};
    const std::size_t code = kYearCodes.find(vin[9]);
    if (code == std::string_view::npos)
        return {};
    const int latest = currentYear + 1;
    std::vector<int> years;
    for (int year = kFirstModelYear + static_cast<int>(code); year <= latest; year += kYearCycle)
        years.push_back(year);
    // North America since 2010: a letter in 7th place for the cycle from 2010, a digit before.
    if (northAmerican(vin[0]) && years.size() > 1) {
        const bool letter = vin[6] >= 'A' && vin[6] <= 'Z';
        const std::size_t cycle = letter ? 1 : 0;
        if (cycle < years.size()) {
            if (fromPosition7)
                *fromPosition7 = true;
            return {years[cycle]};
        }
    }
    return years;
}

VinDecoding decodeVin(std::string_view typed, int currentYear, const WmiTable& table) {
    VinDecoding d;
    std::string all;        // upper case, blanks and dashes left out
    std::size_t length = 0; // its characters: a character of several bytes counts once
    std::string strange;    // the first that is neither a letter nor a digit
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        if (c == ' ' || c == '\t' || c == '-')
            continue;
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : typed[i];
        // A control character would make the reply no XML.
        all += c < 0x20 || c == 0x7F ? '?' : upper;
        length += (c & 0xC0) != 0x80;
        if (strange.empty() && !asciiLetterOrDigit(static_cast<unsigned char>(upper))) {
            std::size_t end = i + 1;
            while (c >= 0x80 && end < typed.size() &&
                   (static_cast<unsigned char>(typed[end]) & 0xC0) == 0x80)
                ++end;
            strange = c < 0x20 || c == 0x7F ? "?" : std::string(typed.substr(i, end - i));
        }
    }
    d.vin = all;
    if (d.vin.size() > kQuotedMax) {
        std::size_t cut = kQuotedMax;
        while (cut > 0 && (static_cast<unsigned char>(d.vin[cut]) & 0xC0) == 0x80)
            --cut;
        d.vin = d.vin.substr(0, cut) + "…";
    }
    if (all.empty()) {
        d.message = "Aucun VIN saisi.";
        return d;
    }
    if (const std::string why = problems(all, length, strange); !why.empty()) {
        d.message = "VIN non valable : " + why + ".";
        return d;
    }

    d.valid = true;
    d.wmi = d.vin.substr(0, 3);
    if (const WmiMaker* maker = table.maker(d.wmi)) {
        d.maker = maker->maker;
        d.country = maker->country;
    }
    if (d.country.empty())
        d.country = table.country(d.vin[0], d.vin[1]);
    d.zone = table.zone(d.vin[0]);
    d.computedCheck = vinCheckDigit(d.vin);
    d.check = d.computedCheck == d.vin[8] ? VinCheckDigit::Matches : VinCheckDigit::Differs;
    d.modelYears = vinModelYears(d.vin, currentYear, &d.yearFromPosition7);
    d.message = "VIN : " + makerText(d) + ", " + yearText(d) + " ; " + checkText(d) + ".";
    return d;
}

} // namespace zelvan
