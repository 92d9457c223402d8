#include "protocol/request_checks.h"

#include "protocol/xml_reply.h"

#include <cctype>

namespace zelvan {

std::string param(const DecodedTarget& t, std::string_view key) {
    const std::string* v = t.find(key);
    return v ? *v : std::string();
}

bool parseId(const std::string& text, long long& out) {
    if (text.empty() || text.size() > 18)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return false;
    out = std::stoll(text);
    return true;
}

bool sameUser(XmlReply& r, const DecodedTarget& t, const SessionUser& user) {
    const std::string id = param(t, "UserID");
    if (t.count("UserID") == 1 && id == std::to_string(user.idUser))
        return true;
    r.addError("Requête refusée : l'utilisateur " + id + " n'est pas celui de la session.");
    return false;
}

bool sameDealership(XmlReply& r, const DecodedTarget& t, const SessionUser& user) {
    if (t.count("UserConcession") == 0 || param(t, "UserConcession") == user.concession)
        return true;
    r.addError("Requête refusée : la concession " + param(t, "UserConcession") +
               " n'est pas celle de la session.");
    return false;
}

} // namespace zelvan
