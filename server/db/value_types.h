#pragma once
// What a column of the schema holds, and whether a value a person wrote (a cell of an imported
// file, a field of a form) is one: an integer, a decimal amount, a date, yes or no, or text.
// French writing is read as such: "12 500,50" (blanks, no-break spaces as thousands
// separators), "31/12/2024", "oui". Pure: no database, no locale, no state.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan {

enum class ValueType { Text, Integer, Decimal, Date, YesNo };

// The type of a column declared so in the schema: INTEGER, DECIMAL, DATE, BOOLEAN (any case);
// every other declaration holds text.
ValueType valueTypeOfDeclared(std::string_view declared);

// The columns of `table` as the schema text declares them (CREATE TABLE, its name bare or
// quoted), in their order, with their types; empty when the text declares no such table.
std::vector<std::pair<std::string, ValueType>> schemaColumns(std::string_view schema,
                                                             std::string_view table);

// A value ready to bind: Null, an integer (YesNo: 1 or 0), an amount in hundredths, or text
// (a date as 'yyyy-mm-dd').
struct TypedValue {
    enum class Kind { Null, Integer, Cents, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0; // Integer: the value; Cents: the amount times 100
    std::string text;         // Text, Date

    bool isNull() const { return kind == Kind::Null; }
};

struct ValueReading {
    bool ok = false;
    TypedValue value;
    std::string reason; // French, when !ok: "date attendue (jj/mm/aaaa)"
};

// Reads `written` as a value of `type`. Blanks around it are dropped; what is left empty is
// Null, whatever the type. maxLength, when not 0, bounds a text in characters (UTF-8 code
// points). Text must be valid UTF-8 without control characters (tab and line breaks aside).
ValueReading readValue(ValueType type, std::string_view written, std::size_t maxLength = 0);

// How an export writes a stored value back, readable by readValue: integers as digits, amounts
// "12500,50", dates "31/12/2024" (from 'yyyy-mm-dd'), yes/no "Oui" / "Non" (from 1 / 0 or
// True / False), text as it is.
std::string writtenValue(ValueType type, std::string_view stored);

} // namespace zelvan
