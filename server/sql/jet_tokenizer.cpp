#include "sql/jet_tokenizer.h"

#include <array>
#include <cstdint>

namespace zelvan {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isIdentStart(char c) {
    auto b = static_cast<std::uint8_t>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || b >= 0x80;
}

bool isIdentChar(char c) {
    return isIdentStart(c) || isDigit(c);
}

std::string at(std::size_t offset) {
    return " (position " + std::to_string(offset + 1) + ")";
}

std::string shown(char c) {
    auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
        static const char* hex = "0123456789ABCDEF";
        return std::string("0x") + hex[b >> 4] + hex[b & 0xF];
    }
    return std::string("« ") + c + " »";
}

// Longest first, so "<=" is not read as "<" then "=".
constexpr std::array<std::string_view, 20> kPunct = {"<=", ">=", "<>", "!=", "==", "||", "(",
                                                     ")",  ",",  ".",  ";",  "*",  "/",  "%",
                                                     "+",  "-",  "=",  "<",  ">",  "&"};

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string literalText(const JetToken& token) {
    std::string out;
    if (token.text.size() < 2)
        return out;
    char quote = token.text.front();
    std::string_view inner = token.text.substr(1, token.text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote)
            ++i;
    }
    return out;
}

JetTokens tokenizeJet(std::string_view s) {
    JetTokens result;
    auto fail = [&result](std::string message) {
        result.tokens.clear();
        result.error = std::move(message);
        return result;
    };

    std::size_t i = 0;
    while (true) {
        std::size_t blanksStart = i;
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i == s.size())
            break;
        std::string_view blanks = s.substr(blanksStart, i - blanksStart);
        std::size_t start = i;
        char c = s[i];
        JetTokenKind kind;

        if (c == '\'' || c == '"') {
            kind = c == '\'' ? JetTokenKind::String : JetTokenKind::JetString;
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == '\0')
                    return fail("caractère NUL refusé dans un texte" + at(i));
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed)
                return fail("texte non terminé : guillemet fermant manquant" + at(start));
        } else if (c == '[') {
            kind = JetTokenKind::Bracketed;
            std::size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                return fail("nom entre crochets non terminé : « ] » manquant" + at(start));
            if (close == i + 1)
                return fail("nom entre crochets vide" + at(start));
            for (std::size_t k = i + 1; k < close; ++k) {
                auto b = static_cast<std::uint8_t>(s[k]);
                if (b < 0x20 || b == 0x7F || s[k] == '[')
                    return fail("caractère " + shown(s[k]) + " refusé dans un nom" + at(k));
            }
            i = close + 1;
        } else if (c == '#') {
            kind = JetTokenKind::Date;
            std::size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                return fail("date non terminée : « # » fermant manquant" + at(start));
            i = close + 1;
        } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            kind = JetTokenKind::Number;
            while (i < s.size() && isDigit(s[i]))
                ++i;
            if (i < s.size() && s[i] == '.') {
                ++i;
                while (i < s.size() && isDigit(s[i]))
                    ++i;
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t e = i + 1;
                if (e < s.size() && (s[e] == '+' || s[e] == '-'))
                    ++e;
                if (e < s.size() && isDigit(s[e])) {
                    i = e;
                    while (i < s.size() && isDigit(s[i]))
                        ++i;
                }
            }
        } else if (isIdentStart(c)) {
            kind = JetTokenKind::Identifier;
            while (i < s.size() && isIdentChar(s[i]))
                ++i;
        } else if (c == ':') {
            kind = JetTokenKind::Parameter;
            ++i;
            if (i == s.size() || !isIdentStart(s[i]))
                return fail("« : » doit précéder un nom de paramètre" + at(start));
            while (i < s.size() && isIdentChar(s[i]))
                ++i;
        } else {
            if (s.substr(i, 2) == "--" || s.substr(i, 2) == "/*")
                return fail("commentaire SQL refusé" + at(start));
            kind = JetTokenKind::Punct;
            std::size_t length = 0;
            for (std::string_view p : kPunct) {
                if (s.substr(i, p.size()) == p) {
                    length = p.size();
                    break;
                }
            }
            if (length == 0)
                return fail("caractère " + shown(c) + " refusé" + at(start));
            i += length;
        }
        result.tokens.push_back({kind, s.substr(start, i - start), blanks, start});
    }
    result.ok = true;
    return result;
}

} // namespace zelvan
