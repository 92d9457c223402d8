#include "sql/jet_date.h"

namespace zelvan {

namespace {

bool readNumber(std::string_view s, std::size_t& i, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
    std::size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < maxDigits) {
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    return i - start >= minDigits;
}

} // namespace

std::optional<std::string> isoDateFromJet(std::string_view s) {
    std::size_t i = 0;
    int month = 0;
    int day = 0;
    int year = 0;
    if (!readNumber(s, i, 1, 2, month) || i >= s.size() || s[i++] != '/')
        return std::nullopt;
    if (!readNumber(s, i, 1, 2, day) || i >= s.size() || s[i++] != '/')
        return std::nullopt;
    if (!readNumber(s, i, 4, 4, year) || i != s.size())
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last)
        return std::nullopt;
    char buffer[11];
    buffer[0] = static_cast<char>('0' + year / 1000);
    buffer[1] = static_cast<char>('0' + year / 100 % 10);
    buffer[2] = static_cast<char>('0' + year / 10 % 10);
    buffer[3] = static_cast<char>('0' + year % 10);
    buffer[4] = '-';
    buffer[5] = static_cast<char>('0' + month / 10);
    buffer[6] = static_cast<char>('0' + month % 10);
    buffer[7] = '-';
    buffer[8] = static_cast<char>('0' + day / 10);
    buffer[9] = static_cast<char>('0' + day % 10);
    buffer[10] = '\0';
    return std::string(buffer, 10);
}

} // namespace zelvan
