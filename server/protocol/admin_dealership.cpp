#include "protocol/admin_dealership.h"

#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "session/sign_in_pages.h"

namespace zelvan {
namespace {

HttpAnswer sitesPage(DbConnection& db, const SessionUser& user) {
    Statement st(db, "SELECT s.Site, coalesce(s.Adresse, ''), coalesce(s.Ville, ''),"
                     " s.MontantFraisDossier,"
                     " (SELECT count(*) FROM tUsers u WHERE u.Site = s.Site"
                     "   AND u.Concession = s.Concession),"
                     " (SELECT count(*) FROM tVehicles v WHERE v.Site = s.Site"
                     "   AND v.Concession = s.Concession)"
                     " FROM tSites s WHERE s.Concession = ? ORDER BY s.Site");
    st.bind(1, user.concession);
    std::string body = "<table>\n<tr><th>Site</th><th>Adresse</th><th>Ville</th>"
                       "<th>Frais de dossier</th><th>Comptes</th><th>Véhicules</th></tr>\n";
    while (st.step())
        body += "<tr><td>" + htmlEscape(st.text(0)) + "</td><td>" + htmlEscape(st.text(1)) +
                "</td><td>" + htmlEscape(st.text(2)) + "</td><td class=\"number\">" +
                htmlEscape(st.text(3)) + " €</td><td class=\"number\">" + htmlEscape(st.text(4)) +
                "</td><td class=\"number\">" + htmlEscape(st.text(5)) + "</td></tr>\n";
    return adminPage(user, "sites", "Sites de la concession " + user.concession,
                     body + "</table>\n");
}

HttpAnswer dealershipsPage(DbConnection& db, const SessionUser& user) {
    Statement st(db, "SELECT Concession, RaisonSociale, coalesce(Ville, '') FROM tConcessions"
                     " ORDER BY Concession");
    std::string body = "<table>\n<tr><th>Concession</th><th>Raison sociale</th><th>Ville</th>"
                       "<th></th></tr>\n";
    while (st.step()) {
        const bool own = st.text(0) == user.concession;
        body += "<tr><td>" + htmlEscape(st.text(0)) + "</td><td>" + htmlEscape(st.text(1)) +
                "</td><td>" + htmlEscape(st.text(2)) + "</td><td>" +
                (own ? "la vôtre"
                     : "<span class=\"muted\">gérée par ses propres "
                       "administrateurs</span>") +
                "</td></tr>\n";
    }
    return adminPage(user, "concessions", "Concessions du serveur", body + "</table>\n");
}

} // namespace

std::optional<HttpAnswer> dealershipPageReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest&, const SessionUser& user) {
    if (name == "sites")
        return sitesPage(db, user);
    if (name == "concessions")
        return dealershipsPage(db, user);
    return std::nullopt;
}

} // namespace zelvan
