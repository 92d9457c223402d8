#include "session/sign_in_pages.h"

#include "host_page_html.h"

#include <algorithm>

namespace zelvan {

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string signInPage(const std::string& message, bool firstAdminHint) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Zelvan - Connexion</title>\n"
        "<style>body { font-family: sans-serif; background: #eef1f4; }"
        " form { margin: 80px auto; width: 320px; padding: 24px; background: #fff; }"
        " label, input { display: block; width: 100%; margin-bottom: 12px; }"
        " .erreur { color: #a00000; }"
        " .premier { margin: 40px auto 0; width: 560px; padding: 16px 24px;"
        " background: #fff8e0; border: 1px solid #d8b84a; }"
        " .premier code { display: block; margin: 8px 0; white-space: pre-wrap; }</style>\n"
        "</head>\n<body>\n";
    if (firstAdminHint)
        page += "<div class=\"premier\">\n<h2>Aucun administrateur</h2>\n"
                "<p>Cette base n'a pas encore d'administrateur. Créez le premier sur le serveur"
                " (le mot de passe est demandé ensuite) :</p>\n"
                "<code>sudo -u zelvan zelvan-server --config /etc/zelvan/server.conf create-admin"
                " --concession NOM --site SITE --login IDENTIFIANT</code>\n"
                "<p>ou, pour un serveur lancé à la main :</p>\n"
                "<code>zelvan-server --db FICHIER create-admin --concession NOM --site SITE"
                " --login IDENTIFIANT</code>\n"
                "<p>puis connectez-vous ici avec cet identifiant.</p>\n</div>\n";
    page += "<form method=\"post\" action=\"/signin\">\n<h1>Connexion</h1>\n";
    if (!message.empty())
        page += "<p class=\"erreur\">" + htmlEscape(message) + "</p>\n";
    page += "<label for=\"login\">Identifiant</label>\n"
            "<input id=\"login\" name=\"login\" type=\"text\" autocomplete=\"username\" required>\n"
            "<label for=\"password\">Mot de passe</label>\n"
            "<input id=\"password\" name=\"password\" type=\"password\""
            " autocomplete=\"current-password\" required>\n"
            "<input type=\"submit\" value=\"Se connecter\">\n</form>\n</body>\n</html>\n";
    return page;
}

std::string hostPage(const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string page = kHostPageHtml;
    std::string out;
    out.reserve(page.size() + 256);
    std::size_t i = 0;
    while (i < page.size()) {
        const std::size_t open = page.find("@@", i);
        const std::size_t close = open == std::string::npos ? open : page.find("@@", open + 2);
        if (close == std::string::npos) {
            out.append(page, i, std::string::npos);
            break;
        }
        out.append(page, i, open - i);
        const std::string name = page.substr(open + 2, close - open - 2);
        for (const auto& [key, value] : values)
            if (key == name)
                out += htmlEscape(value);
        i = close + 2;
    }
    return out;
}

} // namespace zelvan
