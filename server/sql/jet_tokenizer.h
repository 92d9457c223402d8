#pragma once
// Tokens of one statement in the Access/Jet dialect the control writes. The translator works on
// these, so text inside literals is never touched by a rule meant for the statement around it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

enum class JetTokenKind {
    Identifier, // letters, digits, "_", and any byte >= 0x80 (accented names), not starting with a
                // digit
    Number,     // 12, 1.5, .5, 1e3
    String,     // '...' with '' for a quote
    JetString,  // "..." with "" for a quote: a text literal in Jet, not a name
    Bracketed,  // [any name], no "]" inside
    Date,       // #...#, content not checked here
    Parameter,  // ":" followed by identifier characters
    Punct,      // ( ) , . ; * / % + - = == < > <= >= <> != || &
};

struct JetToken {
    JetTokenKind kind;
    std::string_view text;   // as written, delimiters included; views into the statement
    std::string_view blanks; // white space written before the token
    std::size_t offset;      // byte offset of text in the statement
};

struct JetTokens {
    bool ok = false;
    std::vector<JetToken> tokens;
    std::string error; // French, with the byte position, when !ok
};

// Refuses comments ("--", "/* */"), NUL and other control characters outside literals (tab, CR,
// LF and form feed are blanks), characters the dialect has no use for (backquote, "?", "$", "@",
// "!", "|", ...), and unterminated literals, names and dates. A NUL inside a literal is refused
// too: SQLite would end the statement there.
JetTokens tokenizeJet(std::string_view statement);

// Text of a String or JetString token with the delimiters removed and doubled quotes undone.
std::string literalText(const JetToken& token);

// Case-insensitive ASCII comparison, for keywords.
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace zelvan
