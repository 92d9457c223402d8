#include "protocol/refusals.h"

#include "protocol/page_style.h"
#include "protocol/xml_reply.h"

#include <string>

namespace zelvan {
namespace {

HttpAnswer refusedAs(RefusalForm form, std::string_view root, int textStatus, const char* text) {
    if (form == RefusalForm::Text)
        return textAnswer(textStatus, std::string(text) + ".\n");
    if (form == RefusalForm::Page)
        return pageAnswer(textStatus, refusalPage("Zelvan", std::string(text) + ".", "/"));
    XmlReply r{std::string(root)};
    r.addError(text);
    return xmlAnswer(r);
}

} // namespace

const char* const kSessionExpired = "Session expirée, veuillez vous reconnecter";
const char* const kServerBusy =
    "Serveur occupé : trop de requêtes en cours pour ce poste ou cette session, réessayez";

const char* const kDatabaseUnavailable = "Base indisponible, réessayez";

HttpAnswer databaseRefused(const Endpoint& endpoint) {
    return refusedAs(endpoint.refusal, endpoint.name, 503, kDatabaseUnavailable);
}

HttpAnswer sessionRefused(const Endpoint& endpoint) {
    return refusedAs(endpoint.refusal, endpoint.name, 403, kSessionExpired);
}

HttpAnswer controlRefused(const Endpoint& endpoint, const std::string& text) {
    return refusedAs(endpoint.refusal, endpoint.name, 403, text.c_str());
}

HttpAnswer busyRefused(std::string_view path) {
    const Endpoint* e = endpointOfPath(path);
    const bool signIn = path == "/" || path.starts_with("/signin");
    const RefusalForm form = e ? e->refusal : signIn ? RefusalForm::Text : RefusalForm::Reply;
    HttpAnswer a = refusedAs(form, e ? e->name : "AxError", 503, kServerBusy);
    a.status = 503;
    return a;
}

} // namespace zelvan
