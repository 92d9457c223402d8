#include "sql/jet_translate.h"

#include "sql/jet_tokenizer.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view kNewId = ":NewID";
constexpr std::string_view kNewIdBis = ":NewIDbis";

std::string at(const JetToken& token) {
    return " (position " + std::to_string(token.offset + 1) + ")";
}

bool isKeyword(const JetToken& token, std::string_view word) {
    return token.kind == JetTokenKind::Identifier && equalsNoCase(token.text, word);
}

bool isPunct(const JetToken& token, std::string_view p) {
    return token.kind == JetTokenKind::Punct && token.text == p;
}

bool isName(const JetToken& token) {
    return token.kind == JetTokenKind::Identifier || token.kind == JetTokenKind::Bracketed;
}

// a, [a b], a.b, [t].[c]: a bare name needs no parentheses before IS NULL.
bool isPlainName(const std::vector<JetToken>& t, std::size_t first, std::size_t end) {
    if (first >= end)
        return false;
    for (std::size_t i = first; i < end; ++i) {
        bool even = (i - first) % 2 == 0;
        if (even ? !isName(t[i]) : !isPunct(t[i], "."))
            return false;
    }
    return (end - first) % 2 == 1;
}

bool joinsAsWord(char c) {
    auto b = static_cast<std::uint8_t>(c);
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_' || c == '\'' || c == '"' || b >= 0x80;
}

std::string quoteName(std::string_view inner) {
    std::string out = "\"";
    for (char c : inner) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::string quoteText(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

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

JetTranslation refused(std::string message) {
    JetTranslation r;
    r.error = std::move(message);
    return r;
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

JetTranslation translateJetStatement(std::string_view statement) {
    JetTokens lexed = tokenizeJet(statement);
    if (!lexed.ok)
        return refused("Instruction refusée : " + lexed.error);
    std::vector<JetToken>& t = lexed.tokens;

    auto semicolon = std::find_if(t.begin(), t.end(),
                                  [](const JetToken& k) { return isPunct(k, ";"); });
    if (semicolon != t.end()) {
        if (semicolon + 1 != t.end())
            return refused("Instruction refusée : une seule instruction par requête, rien ne peut "
                           "suivre « ; »" + at(*(semicolon + 1)));
        t.erase(semicolon);
    }
    if (t.empty())
        return refused("Instruction refusée : le texte SQL est vide");

    JetTranslation result;
    const JetToken& first = t.front();
    if (isKeyword(first, "select"))
        result.kind = StatementKind::Select;
    else if (isKeyword(first, "insert"))
        result.kind = StatementKind::Insert;
    else if (isKeyword(first, "update"))
        result.kind = StatementKind::Update;
    else if (isKeyword(first, "delete"))
        result.kind = StatementKind::Delete;
    else
        return refused("Instruction refusée : seules SELECT, INSERT, UPDATE et DELETE sont "
                       "acceptées" + at(first));

    std::vector<std::string> out(t.size());
    std::vector<std::string_view> blanks(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        out[i] = std::string(t[i].text);
        blanks[i] = t[i].blanks;
    }

    std::size_t second = 1;
    if (result.kind == StatementKind::Insert && (t.size() < 2 || !isKeyword(t[1], "into")))
        return refused("Instruction refusée : INSERT doit être suivi de INTO" + at(first));
    if (result.kind == StatementKind::Update && t.size() > 1 && isKeyword(t[1], "or"))
        return refused("Instruction refusée : UPDATE OR n'est pas accepté" + at(t[1]));
    if (result.kind == StatementKind::Delete) {
        if (t.size() > 2 && isPunct(t[1], "*") && isKeyword(t[2], "from")) {
            out[0] = "DELETE";
            out[1].clear();
            blanks[1] = {};
            out[2] = "FROM";
            second = 3;
        }
    }

    // Matching parentheses, found once so isNull can rewrite its closing one.
    std::vector<std::size_t> match(t.size(), t.size());
    std::vector<std::size_t> open;
    bool topLevelWhere = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (isPunct(t[i], "(")) {
            open.push_back(i);
        } else if (isPunct(t[i], ")")) {
            if (open.empty())
                return refused("Instruction refusée : parenthèse fermante sans ouvrante" + at(t[i]));
            match[open.back()] = i;
            match[i] = open.back();
            open.pop_back();
        } else if (open.empty() && isKeyword(t[i], "where")) {
            if (i + 1 == t.size())
                return refused("Instruction refusée : la clause WHERE est vide" + at(t[i]));
            topLevelWhere = true;
        }
    }
    if (!open.empty())
        return refused("Instruction refusée : parenthèse ouvrante sans fermante" + at(t[open.back()]));
    if ((result.kind == StatementKind::Update || result.kind == StatementKind::Delete) &&
        !topLevelWhere)
        return refused("Instruction refusée : UPDATE et DELETE exigent une condition WHERE");

    for (std::size_t i = second; i < t.size(); ++i) {
        const JetToken& k = t[i];
        switch (k.kind) {
        case JetTokenKind::Date: {
            auto iso = isoDateFromJet(k.text.substr(1, k.text.size() - 2));
            if (!iso)
                return refused("Instruction refusée : date invalide " + std::string(k.text) +
                               ", la forme attendue est #mm/jj/aaaa#" + at(k));
            out[i] = "'" + *iso + "'";
            break;
        }
        case JetTokenKind::Bracketed:
            out[i] = quoteName(k.text.substr(1, k.text.size() - 2));
            break;
        case JetTokenKind::JetString:
            out[i] = quoteText(literalText(k));
            break;
        case JetTokenKind::Parameter: {
            std::string_view name;
            if (equalsNoCase(k.text, kNewId))
                name = kNewId;
            else if (equalsNoCase(k.text, kNewIdBis))
                name = kNewIdBis;
            else
                return refused("Instruction refusée : paramètre inconnu " + std::string(k.text) +
                               " (seuls :NewID et :NewIDbis sont fournis)" + at(k));
            out[i] = std::string(name);
            if (std::find(result.placeholders.begin(), result.placeholders.end(), name) ==
                result.placeholders.end())
                result.placeholders.emplace_back(name);
            break;
        }
        case JetTokenKind::Punct:
            if (k.text == "&")
                out[i] = "||";
            break;
        case JetTokenKind::Identifier: {
            bool qualified = (i > 0 && isPunct(t[i - 1], ".")) ||
                             (i + 1 < t.size() && isPunct(t[i + 1], "."));
            bool call = i + 1 < t.size() && isPunct(t[i + 1], "(");
            if (equalsNoCase(k.text, "returning"))
                return refused("Instruction refusée : RETURNING n'est pas accepté" + at(k));
            if (!qualified && !call && equalsNoCase(k.text, "true")) {
                out[i] = "1";
            } else if (!qualified && !call && equalsNoCase(k.text, "false")) {
                out[i] = "0";
            } else if (!qualified && call && equalsNoCase(k.text, "isnull")) {
                std::size_t openAt = i + 1;
                std::size_t closeAt = match[openAt];
                int depth = 0;
                for (std::size_t a = openAt + 1; a < closeAt; ++a) {
                    if (isPunct(t[a], "("))
                        ++depth;
                    else if (isPunct(t[a], ")"))
                        --depth;
                    else if (depth == 0 && isPunct(t[a], ","))
                        return refused("Instruction refusée : isNull attend un seul argument" +
                                       at(k));
                }
                if (closeAt == openAt + 1)
                    return refused("Instruction refusée : isNull attend un argument" + at(k));
                if (isPlainName(t, openAt + 1, closeAt)) {
                    out[i] = "(";
                    out[openAt].clear();
                    out[closeAt] = " IS NULL)";
                } else {
                    out[i] = "(";
                    out[closeAt] = ") IS NULL)";
                }
            }
            break;
        }
        default:
            break;
        }
    }

    for (std::size_t i = 0; i < t.size(); ++i) {
        if (out[i].empty())
            continue;
        // Rewritten tokens must not fuse with their neighbour ('a''b', x'..' as a blob).
        if (blanks[i].empty() && !result.sql.empty() && joinsAsWord(result.sql.back()) &&
            joinsAsWord(out[i].front()))
            result.sql += ' ';
        result.sql += blanks[i];
        result.sql += out[i];
    }
    result.ok = true;
    return result;
}
