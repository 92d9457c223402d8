#include "protocol/admin_journal.h"

#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "protocol/audit_text.h"
#include "session/sign_in_pages.h"

namespace zelvan {
namespace {

constexpr long long kPageSize = 50;

// What an audited table is, to an office manager.
std::string subjectOf(const std::string& table, const std::string& rowKey) {
    const std::string kind = table == "tUsers"         ? "compte"
                             : table == "tUserGroups"  ? "groupes d'un compte"
                             : table == "tSites"       ? "site"
                             : table == "tConcessions" ? "concession"
                             : table == "ListRubrics"  ? "liste de choix"
                             : table == "ListModels"   ? "marques et modèles"
                             : table == "ListVersions" ? "versions"
                             : table == "ListOptions"  ? "options"
                             : table == "tStructure"   ? "description de l'écran"
                                                       : table;
    return rowKey.empty() ? kind : kind + " (" + rowKey + ")";
}

// The audit's "column=value" lines, one a line in the cell.
std::string valuesCell(const std::string& values) {
    if (values.empty())
        return "<i>vide</i>";
    std::string out = htmlEscape(values);
    for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; at += 4)
        out.replace(at, 1, "<br>");
    return out;
}

} // namespace

std::optional<HttpAnswer> journalPageReply(DbConnection& db, std::string_view name,
                                           const EndpointRequest& request,
                                           const SessionUser& user) {
    if (name != "journal")
        return std::nullopt;
    long long pageNumber = 1;
    if (const auto asked = queryField(request, "page"); asked) {
        const auto n = positiveId(asked);
        if (!n)
            return adminRefusal(user, "journal", 400, "Numéro de page invalide.", "journal");
        pageNumber = *n;
    }
    // Writes are scoped to the writer's dealership: its users' rows are its own changes.
    Statement rows(db,
                   "SELECT a.At, u.Login, trim(coalesce(u.Prenom, '') || ' ' || u.Nom), a.Action,"
                   " a.TableName, coalesce(a.RowKey, ''), coalesce(a.OldValues, ''),"
                   " coalesce(a.NewValues, '') FROM tAudit a JOIN tUsers u ON u.idUser = a.idUser"
                   " WHERE u.Concession = ?1 AND a.TableName NOT IN ('tVehicles', 'tClients',"
                   " 'tVO - Frevo', 'tVO - Liens Images', 'tActions')"
                   " ORDER BY a.idAudit DESC LIMIT ?2 OFFSET ?3");
    if (!rows)
        return adminRefusal(user, "journal", 500,
                            "Journal illisible : la base n'a pas répondu, réessayez.", "journal");
    rows.bind(1, user.concession);
    rows.bind(2, kPageSize + 1); // one more than a page: whether a next one exists
    rows.bind(3, (pageNumber - 1) * kPageSize);
    std::string table;
    int entries = 0;
    bool more = false;
    while (rows.step()) {
        if (entries == kPageSize) {
            more = true;
            break;
        }
        table += "<tr><td>" + htmlEscape(auditLocalTime(rows.text(0))) + "</td><td>" +
                 htmlEscape(rows.text(1)) + " (" + htmlEscape(rows.text(2)) + ")</td><td>" +
                 htmlEscape(auditActionText(rows.text(3))) + " : " +
                 htmlEscape(subjectOf(rows.text(4), rows.text(5))) + "</td><td>" +
                 valuesCell(rows.text(6)) + "</td><td>" + valuesCell(rows.text(7)) + "</td></tr>\n";
        ++entries;
    }
    std::string links;
    if (pageNumber > 1)
        links += "<a href=\"journal?page=" + std::to_string(pageNumber - 1) + "\">Précédent</a>";
    if (more)
        links += std::string(links.empty() ? "" : " ") +
                 "<a href=\"journal?page=" + std::to_string(pageNumber + 1) + "\">Suivant</a>";
    if (!links.empty())
        links = "<p class=\"pages\">Page " + std::to_string(pageNumber) + " · " + links + "</p>\n";
    std::string body = "<p>Les changements faits par les pages d'administration et les commandes "
                       "du serveur ; ceux des fiches sont dans leur historique.</p>\n";
    if (entries == 0)
        body += pageNumber == 1 ? "<p>Aucun changement enregistré.</p>\n"
                                : "<p>Aucun changement sur cette page.</p>\n";
    else
        body += "<table>\n<tr><th>Quand</th><th>Qui</th><th>Quoi</th><th>Avant</th>"
                "<th>Après</th></tr>\n" +
                table + "</table>\n";
    return adminPage(user, "journal", "Journal de l'administration", body + links);
}

} // namespace zelvan
