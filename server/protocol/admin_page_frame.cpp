#include "protocol/admin_page_frame.h"

#include "db/database.h"
#include "protocol/page_style.h"
#include "session/sign_in_pages.h"

#include <sodium.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace zelvan {
namespace {

struct NavEntry {
    const char* href;
    const char* label;
};
constexpr std::array kNavigation{
    NavEntry{"comptes", "Comptes"},
    NavEntry{"sites", "Sites"},
    NavEntry{"concessions", "Concessions"},
    NavEntry{"listes", "Listes de choix"},
    NavEntry{"modeles", "Marques et modèles"},
    NavEntry{"versions", "Versions"},
    NavEntry{"stock", "Stock"},
    NavEntry{"journal", "Journal"},
};

struct Notice {
    const char* code;
    const char* text;
};
constexpr std::array kNotices{
    Notice{"cree", "Compte créé."},
    Notice{"modifie", "Compte enregistré."},
    Notice{"desactive", "Compte désactivé : ses sessions sont fermées."},
    Notice{"active", "Compte réactivé."},
    Notice{"motdepasse", "Mot de passe changé : les sessions du compte sont fermées."},
    Notice{"sessions", "Sessions du compte fermées."},
    Notice{"ajoute", "Entrée ajoutée."},
    Notice{"renomme", "Entrée renommée."},
    Notice{"supprime", "Entrée supprimée."},
    Notice{"site-cree", "Site créé."},
    Notice{"site-modifie", "Site enregistré."},
    Notice{"site-supprime", "Site supprimé."},
    Notice{"concession", "Concession enregistrée."},
    Notice{"jeton-retire", "Jeton de flux retiré : les flux sont fermés."},
};

std::string header(const SessionUser& user, std::string_view current) {
    const std::string who =
        user.login + " (" +
        (user.firstName.empty() ? user.name : user.firstName + " " + user.name) + ")";
    std::string out = "<header><span class=\"app\">Zelvan — Administration</span><span>"
                      "Concession " +
                      htmlEscape(user.concession) + " · site " + htmlEscape(user.site) +
                      "</span><span class=\"who\">" + htmlEscape(who) +
                      "</span><form method=\"post\" action=\"../signout\">"
                      "<button class=\"secondary\" type=\"submit\">Se déconnecter</button>"
                      "</form></header>\n<nav>";
    for (const NavEntry& e : kNavigation)
        out += std::string("<a href=\"") + e.href + "\"" +
               (current == e.href ? " class=\"current\"" : "") + ">" + e.label + "</a>";
    return out + "</nav>\n";
}

} // namespace

std::string adminFormToken(const SessionUser& user) {
    // A fixed key: the token must be the same on every server sharing the sessions.
    static const unsigned char key[] = "zelvan: formulaires d'administration";
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(user.tokenDigest.data()),
                       user.tokenDigest.size(), key, sizeof key - 1);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string tokenField(const SessionUser& user) {
    return "<input type=\"hidden\" name=\"jeton\" value=\"" + adminFormToken(user) + "\">";
}

bool formTokenMatches(const SessionUser& user, const EndpointRequest& request) {
    const std::optional<std::string> given = formField(request, "jeton");
    const std::string expected = adminFormToken(user);
    return given && given->size() == expected.size() && !user.tokenDigest.empty() &&
           sodium_memcmp(given->data(), expected.data(), expected.size()) == 0;
}

std::optional<std::string> formField(const EndpointRequest& request, std::string_view name) {
    std::optional<std::string> out;
    for (const QueryPair& p : request.fields) {
        if (p.key != name)
            continue;
        if (out)
            return std::nullopt;
        out = p.value;
    }
    return out;
}

std::vector<std::string> formFields(const EndpointRequest& request, std::string_view name) {
    std::vector<std::string> out;
    for (const QueryPair& p : request.fields)
        if (p.key == name)
            out.push_back(p.value);
    return out;
}

std::optional<std::string> queryField(const EndpointRequest& request, std::string_view name) {
    if (request.target.count(name) != 1)
        return std::nullopt;
    return *request.target.find(name);
}

std::string urlComponent(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::optional<long long> positiveId(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 18)
        return std::nullopt;
    for (char c : *text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    const long long n = std::atoll(text->c_str());
    return n > 0 ? std::optional<long long>(n) : std::nullopt;
}

std::string formRow(const std::string& label, const std::string& forId, const std::string& input) {
    return "<div class=\"row\"><label for=\"" + forId + "\"><span>" + label + "</span></label>" +
           input + "</div>\n";
}

std::string textInput(const std::string& name, const std::string& value, bool required,
                      const std::string& autocomplete) {
    return "<input type=\"text\" id=\"" + name + "\" name=\"" + name + "\" value=\"" +
           htmlEscape(value) + "\" autocomplete=\"" + autocomplete + "\"" +
           (required ? " required" : "") + ">";
}

std::string lineProblem(std::string_view text, std::string_view label, std::size_t maxBytes) {
    const std::string name(label);
    if (text.empty())
        return name + " : à remplir.";
    if (text.size() > maxBytes)
        return name + " : " + std::to_string(maxBytes) + " caractères au plus.";
    if (!isValidUtf8(text))
        return name + " : texte illisible (UTF-8 attendu).";
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return name + " : caractère de contrôle refusé.";
    if (text.front() == ' ' || text.back() == ' ')
        return name + " : pas d'espace au début ni à la fin.";
    return {};
}

HttpAnswer adminPage(const SessionUser& user, std::string_view current, const std::string& title,
                     const std::string& body, int status) {
    return pageAnswer(status, htmlPage(title, body, header(user, current)));
}

HttpAnswer adminRefusal(const SessionUser& user, std::string_view current, int status,
                        const std::string& message, const std::string& back) {
    return pageAnswer(status, refusalPage("Action refusée", message, back, header(user, current)));
}

HttpAnswer seeOther(const std::string& target) {
    HttpAnswer a = pageAnswer(303, "<!DOCTYPE html>\n<html lang=\"fr\"><body><a href=\"" +
                                       htmlEscape(target) + "\">Suite</a></body></html>\n");
    a.location = target;
    return a;
}

std::string doneNotice(const EndpointRequest& request) {
    const std::optional<std::string> code = queryField(request, "fait");
    if (!code)
        return {};
    for (const Notice& n : kNotices)
        if (*code == n.code)
            return std::string("<p class=\"message done\">") + n.text + "</p>\n";
    return {};
}

bool auditAdminChange(DbConnection& db, const SessionUser& user, const std::string& action,
                      const std::string& table, const std::string& rowKey,
                      const std::string& oldValues, const std::string& newValues) {
    Statement audit(db, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                    " OldValues, NewValues) VALUES (") +
                            nowText(db) + ", ?, ?, ?, ?, ?, ?)");
    audit.bind(1, user.idUser);
    audit.bind(2, action);
    audit.bind(3, table);
    audit.bind(4, rowKey);
    audit.bind(5, oldValues);
    audit.bind(6, newValues);
    return audit.run();
}

} // namespace zelvan
