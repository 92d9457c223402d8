#include "protocol/report_reply.h"

#include "protocol/request_checks.h"
#include "protocol/structure_rights.h"

#if __has_include("reports/report_pdf.h")
#include "reports/report_pdf.h"
#define ZELVAN_HAVE_REPORTS 1
#endif

#include <utility>

namespace zelvan {
namespace {

// True when the record of that key column exists in the user's dealership.
bool ownRecord(DbConnection& db, const std::string& table, const std::string& key, long long id,
               const SessionUser& user) {
    Statement st(db, "SELECT Concession FROM " + table + " WHERE " + key + " = ?");
    st.bind(1, id);
    return st.step() && st.text(0) == user.concession;
}

} // namespace

HttpAnswer reportReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user) {
    const DecodedTarget& t = request.target;
    const std::string select = param(t, "rptSelect");
    const std::string name = textFromQueryValue(param(t, "rptName")).text;
    const auto eq = select.find('=');
    if (eq == std::string::npos || name.empty())
        return textAnswer(400,
                          "Rapport demandé incomplet : il faut rptSelect=COLONNE=ID et rptName.\n");
    const std::string column = select.substr(0, eq);
    const std::string idText = select.substr(eq + 1);
    long long id = 0;
    auto lease = context.pool().acquire(user.concession);
    const bool customer = column == "idClient";
    if (!parseId(idText, id) || (column != "idVO" && !customer) ||
        !ownRecord(lease.get(), customer ? "tClients" : "tVehicles", column, id, user))
        return textAnswer(404, "Enregistrement introuvable pour " + select + ".\n");
    // The margin sheet shows purchase prices and margins: its button's right is the rule.
    if (name == "VO - Feuille de Marge" &&
        !StructureRights::load(lease.get(), user.concession).grants(user, "_TVO", "zFeuilleMarge"))
        return textAnswer(
            403, "Droits insuffisants : la feuille de marge n'est pas accessible à vos groupes.\n");
#ifdef ZELVAN_HAVE_REPORTS
    std::string error;
    auto pdf = RenderReport(lease.get(), column, idText, name, error);
    if (!pdf)
        return textAnswer(404, (error.empty() ? "Rapport impossible à produire." : error) + "\n");
    HttpAnswer a;
    a.contentType = "application/pdf";
    a.body = std::move(*pdf);
    return a;
#else
    return textAnswer(501, "Les rapports PDF ne sont pas disponibles sur ce serveur.\n");
#endif
}

} // namespace zelvan
