#pragma once
// Request targets as the control writes them: "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=...".
// The control escapes "&" inside values as %26 and never means "+" as a blank, so the form
// decoding of HTML forms (and of cpp-httplib's params) would corrupt its statements.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

struct QueryPair {
    std::string key;
    std::string value;
};

struct DecodedTarget {
    std::string path;             // decoded, without the query
    std::vector<QueryPair> pairs; // in the order of the target, repeated keys kept

    // First value of key (exact case), or nullptr. Callers that must not guess between two
    // values (SQLExecute, SQL) check count() first.
    const std::string* find(std::string_view key) const;
    std::size_t count(std::string_view key) const;
};

// %XX (hex digits in either case) becomes the byte; a "%" not followed by two hex digits stays
// as it is; "+" stays "+". The result is bytes, not checked for any encoding.
std::string percentDecode(std::string_view text);

// Splits at the first "?", then the query on every "&" and each pair on its first "="; a piece
// without "=" is a key with an empty value, empty pieces ("&&") are dropped. Path, keys and values
// are percent-decoded after splitting, so an escaped "&" or "=" stays inside its value.
DecodedTarget decodeRequestTarget(std::string_view target);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

struct TextFromQuery {
    std::string text;    // UTF-8
    bool legacy = false; // true when the bytes were read as Windows-1252
};

// The control sends UTF-8. A value that is not valid UTF-8 comes from an older client that
// escaped the Windows code page byte by byte (%E9 for "é"); it is read as Windows-1252, the
// superset of Latin-1 those clients used (0x80 is "€"), so the database only ever holds UTF-8.
TextFromQuery textFromQueryValue(std::string_view bytes);

} // namespace zelvan
