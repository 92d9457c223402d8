#include "db/value_types.h"

#include "db/ascii_case.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>

namespace zelvan {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    // A no-break space (U+00A0) or a narrow one (U+202F) at either end is a blank too.
    for (std::string_view nbsp : {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF")}) {
        while (s.starts_with(nbsp))
            s.remove_prefix(nbsp.size());
        while (s.ends_with(nbsp))
            s.remove_suffix(nbsp.size());
    }
    return s;
}

// The number without its thousands separators (blanks, no-break spaces) and without a trailing
// euro sign; nullopt when a separator stands anywhere but between digits.
std::optional<std::string> withoutSeparators(std::string_view s) {
    if (s.ends_with("\xE2\x82\xAC")) // €
        s = trimmed(s.substr(0, s.size() - 3));
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t width = 0;
        if (s[i] == ' ')
            width = 1;
        else if (s.substr(i).starts_with("\xC2\xA0"))
            width = 2;
        else if (s.substr(i).starts_with("\xE2\x80\xAF"))
            width = 3;
        if (width == 0) {
            out += s[i++];
            continue;
        }
        const bool betweenDigits =
            !out.empty() && std::isdigit(static_cast<unsigned char>(out.back())) &&
            i + width < s.size() && std::isdigit(static_cast<unsigned char>(s[i + width]));
        if (!betweenDigits)
            return std::nullopt;
        i += width;
    }
    return out;
}

// Digits only, with an optional sign; nullopt when it is not or does not fit.
std::optional<std::int64_t> wholeNumber(std::string_view s, bool& tooLarge) {
    tooLarge = false;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = c - '0';
        if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            tooLarge = true;
            return std::nullopt;
        }
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

ValueReading failed(std::string reason) {
    ValueReading r;
    r.reason = std::move(reason);
    return r;
}

ValueReading accepted(TypedValue v) {
    ValueReading r;
    r.ok = true;
    r.value = std::move(v);
    return r;
}

ValueReading integerValue(std::string_view s) {
    const auto digits = withoutSeparators(s);
    bool tooLarge = false;
    const auto n = digits ? wholeNumber(*digits, tooLarge) : std::nullopt;
    if (!n)
        return failed(tooLarge ? "nombre trop grand" : "nombre entier attendu");
    // Kept within what every engine's INTEGER holds, and what a double carries exactly.
    if (*n > (std::int64_t(1) << 53) || *n < -(std::int64_t(1) << 53))
        return failed("nombre trop grand");
    TypedValue v;
    v.kind = TypedValue::Kind::Integer;
    v.integer = *n;
    return accepted(v);
}

ValueReading decimalValue(std::string_view s) {
    const char* const kExpected = "montant attendu (par exemple 12 500,50)";
    const auto digits = withoutSeparators(s);
    if (!digits)
        return failed(kExpected);
    // One decimal mark, a comma the French way or a point; both at once is a thousands
    // separator of some other habit, which would be read wrong either way.
    const std::size_t comma = digits->find(','), point = digits->find('.');
    if (comma != std::string::npos && point != std::string::npos)
        return failed(kExpected);
    const std::size_t mark = comma != std::string::npos ? comma : point;
    std::string whole = digits->substr(0, mark);
    std::string fraction = mark == std::string::npos ? std::string() : digits->substr(mark + 1);
    if (mark != std::string::npos &&
        (fraction.empty() || fraction.find_first_of(",.") != std::string::npos))
        return failed(kExpected);
    for (char c : fraction)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return failed(kExpected);
    // Amounts are kept to the cent: a third decimal would be lost without a word.
    while (fraction.size() > 2 && fraction.back() == '0')
        fraction.pop_back();
    if (fraction.size() > 2)
        return failed("montant à plus de deux décimales");
    fraction.resize(2, '0');
    const bool negative = !whole.empty() && whole.front() == '-';
    if (whole.empty() || whole == "-" || whole == "+") {
        if (mark == std::string::npos)
            return failed(kExpected);
        whole += "0"; // ",50"
    }
    bool tooLarge = false;
    const auto units = wholeNumber(whole, tooLarge);
    if (!units)
        return failed(tooLarge ? "montant trop grand" : kExpected);
    if (*units > 1'000'000'000'000LL || *units < -1'000'000'000'000LL)
        return failed("montant trop grand");
    const std::int64_t cents = (fraction[0] - '0') * 10 + (fraction[1] - '0');
    TypedValue v;
    v.kind = TypedValue::Kind::Cents;
    v.integer = *units * 100 + (negative ? -cents : cents);
    return accepted(v);
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int year, int month) {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// 1 to `maxDigits` digits from s at i; -1 when there are none.
int digitsAt(std::string_view s, std::size_t& i, std::size_t maxDigits) {
    int n = 0;
    std::size_t count = 0;
    while (i < s.size() && count < maxDigits && std::isdigit(static_cast<unsigned char>(s[i]))) {
        n = n * 10 + (s[i++] - '0');
        ++count;
    }
    return count == 0 ? -1 : n;
}

ValueReading dateValue(std::string_view s) {
    const char* const kExpected = "date attendue (jj/mm/aaaa)";
    // A time after the date, as some exports write every date ("31/12/2024 00:00:00"), says
    // nothing a date column keeps.
    if (const std::size_t blank = s.find(' '); blank != std::string_view::npos) {
        const std::string_view time = trimmed(s.substr(blank));
        std::size_t i = 0;
        const bool clock = digitsAt(time, i, 2) >= 0 && i < time.size() && time[i] == ':';
        if (!clock || time.find_first_not_of("0123456789:.") != std::string_view::npos)
            return failed(kExpected);
        s = s.substr(0, blank);
    }
    int day = 0, month = 0, year = 0;
    std::size_t i = 0;
    const int first = digitsAt(s, i, 4);
    if (first < 0 || i >= s.size())
        return failed(kExpected);
    const char separator = s[i];
    if (separator != '/' && separator != '-' && separator != '.')
        return failed(kExpected);
    const bool iso = i == 4 && separator == '-';
    if (!iso && i > 2)
        return failed(kExpected);
    ++i;
    const int second = digitsAt(s, i, 2);
    if (second < 0 || i >= s.size() || s[i] != separator)
        return failed(kExpected);
    ++i;
    const std::size_t yearStart = i;
    const int third = digitsAt(s, i, 4);
    if (third < 0 || i != s.size())
        return failed(kExpected);
    if (iso) {
        year = first, month = second, day = third;
    } else {
        if (i - yearStart != 4)
            return failed("année sur quatre chiffres attendue (jj/mm/aaaa)");
        day = first, month = second, year = third;
    }
    if (year < 1900 || year > 2199)
        return failed("année hors de 1900 à 2199");
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month))
        return failed("date inexistante");
    char iso10[16];
    std::snprintf(iso10, sizeof iso10, "%04d-%02d-%02d", year, month, day);
    TypedValue v;
    v.kind = TypedValue::Kind::Text;
    v.text = iso10;
    return accepted(v);
}

ValueReading yesNoValue(std::string_view s) {
    const std::string word = upperAscii(s);
    static const std::array<std::string_view, 8> kYes{"OUI", "O", "VRAI", "TRUE",
                                                      "YES", "Y", "1",    "-1"};
    static const std::array<std::string_view, 6> kNo{"NON", "N", "FAUX", "FALSE", "NO", "0"};
    TypedValue v;
    v.kind = TypedValue::Kind::Integer;
    for (std::string_view yes : kYes)
        if (word == yes) {
            v.integer = 1;
            return accepted(v);
        }
    for (std::string_view no : kNo)
        if (word == no)
            return accepted(v);
    return failed("oui ou non attendu");
}

// The number of code points of valid UTF-8 without control characters; nullopt otherwise, with
// `reason` set.
std::optional<std::size_t> textLength(std::string_view s, std::string& reason) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t width = c < 0x80           ? 1
                            : (c >> 5) == 0x6  ? 2
                            : (c >> 4) == 0xE  ? 3
                            : (c >> 3) == 0x1E ? 4
                                               : 0;
        if (width == 0 || i + width > s.size()) {
            reason = "texte illisible (UTF-8 invalide)";
            return std::nullopt;
        }
        for (std::size_t k = 1; k < width; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                reason = "texte illisible (UTF-8 invalide)";
                return std::nullopt;
            }
        if (width == 1 && (c < 0x20 || c == 0x7F) && c != '\t' && c != '\n' && c != '\r') {
            reason = "caractère de contrôle dans le texte";
            return std::nullopt;
        }
        i += width;
        ++count;
    }
    return count;
}

ValueReading textValue(std::string_view s, std::size_t maxLength) {
    std::string reason;
    const auto length = textLength(s, reason);
    if (!length)
        return failed(reason);
    if (maxLength != 0 && *length > maxLength)
        return failed("texte trop long (" + std::to_string(*length) + " caractères pour " +
                      std::to_string(maxLength) + " au plus)");
    TypedValue v;
    v.kind = TypedValue::Kind::Text;
    v.text = std::string(s);
    return accepted(v);
}

// The next token of a column definition: a quoted name whole, else a run up to a blank.
std::string_view nextToken(std::string_view& s) {
    s = trimmed(s);
    if (s.empty())
        return {};
    std::size_t end = 0;
    if (s.front() == '"') {
        end = s.find('"', 1);
        end = end == std::string_view::npos ? s.size() : end + 1;
    } else {
        while (end < s.size() && !isBlank(s[end]) && s[end] != '(')
            ++end;
    }
    const std::string_view token = s.substr(0, end);
    s.remove_prefix(end);
    return token;
}

std::string unquoted(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return std::string(name.substr(1, name.size() - 2));
    return std::string(name);
}

// The schema without its "--" comments.
std::string withoutComments(std::string_view schema) {
    std::string out;
    out.reserve(schema.size());
    bool quoted = false;
    for (std::size_t i = 0; i < schema.size(); ++i) {
        const char c = schema[i];
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == '-' && i + 1 < schema.size() && schema[i + 1] == '-') {
            while (i < schema.size() && schema[i] != '\n')
                ++i;
            out += '\n';
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

ValueType valueTypeOfDeclared(std::string_view declared) {
    const std::string word = upperAscii(trimmed(declared));
    if (word == "INTEGER")
        return ValueType::Integer;
    if (word == "DECIMAL")
        return ValueType::Decimal;
    if (word == "DATE")
        return ValueType::Date;
    if (word == "BOOLEAN")
        return ValueType::YesNo;
    return ValueType::Text;
}

std::vector<std::pair<std::string, ValueType>> schemaColumns(std::string_view schemaText,
                                                             std::string_view table) {
    const std::string schema = withoutComments(schemaText);
    const std::string upperSchema = upperAscii(schema);
    std::vector<std::pair<std::string, ValueType>> out;
    for (std::size_t at = upperSchema.find("CREATE TABLE"); at != std::string::npos;
         at = upperSchema.find("CREATE TABLE", at + 1)) {
        std::string_view rest = std::string_view(schema).substr(at + 12);
        if (unquoted(nextToken(rest)) != table)
            continue;
        rest = trimmed(rest);
        if (rest.empty() || rest.front() != '(')
            return out;
        rest.remove_prefix(1);
        // Definitions split at the commas outside parentheses, up to the closing one.
        int depth = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '(')
                ++depth;
            if ((c == ',' && depth == 0) || (c == ')' && depth == 0)) {
                std::string_view definition = rest.substr(start, i - start);
                const std::string name(nextToken(definition));
                const std::string kind = upperAscii(name);
                if (!name.empty() && kind != "PRIMARY" && kind != "UNIQUE" && kind != "FOREIGN" &&
                    kind != "CHECK" && kind != "CONSTRAINT")
                    out.emplace_back(unquoted(name), valueTypeOfDeclared(nextToken(definition)));
                start = i + 1;
                if (c == ')')
                    return out;
            }
            if (c == ')')
                --depth;
        }
        return out;
    }
    return out;
}

ValueReading readValue(ValueType type, std::string_view written, std::size_t maxLength) {
    const std::string_view s = trimmed(written);
    if (s.empty())
        return accepted({});
    switch (type) {
    case ValueType::Integer:
        return integerValue(s);
    case ValueType::Decimal:
        return decimalValue(s);
    case ValueType::Date:
        return dateValue(s);
    case ValueType::YesNo:
        return yesNoValue(s);
    case ValueType::Text:
        break;
    }
    return textValue(s, maxLength);
}

std::string writtenValue(ValueType type, std::string_view stored) {
    if (stored.empty())
        return {};
    switch (type) {
    case ValueType::Decimal: {
        std::string out(stored);
        for (char& c : out)
            if (c == '.')
                c = ',';
        return out;
    }
    case ValueType::Date:
        // 'yyyy-mm-dd', maybe with a time after it.
        if (stored.size() >= 10 && stored[4] == '-' && stored[7] == '-')
            return std::string(stored.substr(8, 2)) + "/" + std::string(stored.substr(5, 2)) + "/" +
                   std::string(stored.substr(0, 4));
        return std::string(stored);
    case ValueType::YesNo: {
        const std::string word = upperAscii(stored);
        return word == "1" || word == "TRUE" || word == "-1" ? "Oui" : "Non";
    }
    case ValueType::Integer:
    case ValueType::Text:
        break;
    }
    return std::string(stored);
}

} // namespace zelvan
