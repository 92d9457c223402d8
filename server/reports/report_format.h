#pragma once
// Text conventions of the printed sheets: French amounts and dates, and text made safe for
// cairo's text API.

#include <optional>
#include <string>

namespace zelvan::reports {

// "1 234,56 €": a narrow no-break space groups thousands, a comma before two decimals,
// a leading "-" for negatives. Rounds half away from zero.
std::string formatAmount(double value);

// "45 000" (same grouping, no decimals), for mileages.
std::string formatInteger(long long value);

// The number a column's text holds: "12000", "12000.5", "12000,5"; nullopt for an empty text
// or one that is no number.
std::optional<double> parseNumber(const std::string& text);

// An ISO date 'yyyy-mm-dd[...]' as "dd/mm/yyyy"; other text unchanged, empty stays empty.
std::string formatDate(const std::string& iso);

// Valid UTF-8 without control characters other than '\n': cairo stops drawing for good at
// the first invalid string, and the database may hold Latin-1 bytes. Invalid bytes are read
// as Latin-1, tabs become blanks, other control characters are dropped.
std::string cleanText(const std::string& text);

} // namespace zelvan::reports
