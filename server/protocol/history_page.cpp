#include "protocol/history_page.h"

#include "db/database.h"
#include "protocol/audit_text.h"
#include "protocol/page_style.h"
#include "session/sign_in_pages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <strings.h>

namespace zelvan {
namespace {

struct Pair {
    std::string column;
    std::string value;
};

constexpr long long kPageSize = 50;

HttpAnswer htmlAnswer(int status, std::string body) {
    return pageAnswer(status, std::move(body));
}

// The bar of the administration pages: who is signed in where, and the way back to them.
std::string frame(const SessionUser& user) {
    const std::string who =
        user.login + " (" +
        (user.firstName.empty() ? user.name : user.firstName + " " + user.name) + ")";
    return "<header><span class=\"app\">Zelvan — Historique</span><span>Concession " +
           htmlEscape(user.concession) + " · site " + htmlEscape(user.site) +
           "</span><span class=\"who\">" + htmlEscape(who) + "</span></header>\n<nav>" +
           (user.inGroup("SUPERADMINS") ? "<a href=\"admin/comptes\">Administration</a>" : "") +
           "<a href=\"stock\">Stock</a><a class=\"current\" href=\"#\">Historique</a></nav>\n";
}

std::string page(const SessionUser& user, const std::string& title, const std::string& body) {
    return htmlPage(title, body, frame(user));
}

HttpAnswer refusal(const SessionUser& user, int status, const std::string& text) {
    return htmlAnswer(status, page(user, "Historique des modifications",
                                   "<p class=\"message error\">" + htmlEscape(text) + "</p>\n"));
}

bool isColumnName(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '-')
            return false;
    return true;
}

// "column=value" lines; a line that does not start with a column name continues the value
// above it (a memo's line breaks).
std::vector<Pair> pairsOf(std::string_view text) {
    std::vector<Pair> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && isColumnName(line.substr(0, eq)))
            out.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
        else if (!out.empty())
            out.back().value += "\n" + std::string(line);
    }
    return out;
}

// The rows of OldValues are separated by an empty line; the one about the record is wanted.
std::vector<Pair> oldRowOf(const std::string& oldValues, const std::string& keyLine) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < oldValues.size()) {
        std::size_t end = oldValues.find("\n\n", start);
        if (end == std::string::npos)
            end = oldValues.size();
        rows.push_back(oldValues.substr(start, end - start + 1));
        start = end + 2;
    }
    for (const std::string& row : rows)
        if (("\n" + row).find("\n" + keyLine + "\n") != std::string::npos)
            return pairsOf(row);
    return rows.empty() ? std::vector<Pair>() : pairsOf(rows.front());
}

const std::string* valueOf(const std::vector<Pair>& pairs, const std::string& column) {
    for (const Pair& p : pairs)
        if (strcasecmp(p.column.c_str(), column.c_str()) == 0)
            return &p.value;
    return nullptr;
}

std::string rowText(const std::string& table, const std::string& rowKey) {
    std::string kind = table == "tVehicles"            ? "véhicule"
                       : table == "tVO - Frevo"        ? "ligne de frais"
                       : table == "tVO - Liens Images" ? "lien de photo"
                       : table == "tClients"           ? "client"
                                                       : table;
    return rowKey.empty() ? kind : kind + " (" + rowKey + ")";
}

std::optional<long long> positiveNumber(const std::string* text) {
    if (!text || text->empty() || text->size() > 18)
        return std::nullopt;
    for (char c : *text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    const long long n = std::atoll(text->c_str());
    return n > 0 ? std::optional<long long>(n) : std::nullopt;
}

std::string upperText(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

using Captions = std::map<std::string, std::string>; // by column name in capitals

// The screen's captions of the fields of `groups` (a record kind's pages, or a grid), the
// dealership's own entries over those of every dealership.
Captions captionsOf(DbConnection& db, const std::string& concession, const std::string& kind) {
    Statement st(db, "SELECT f.vInfo, f.txtInfo, CASE WHEN f.Concession IS NULL THEN 0 ELSE 1"
                     " END FROM tStructure f WHERE f.idNum IS NULL"
                     " AND (f.Concession IS NULL OR f.Concession = ?1)"
                     " AND (f.descInfo = ?2 OR f.descInfo IN (SELECT p.vInfo FROM tStructure p"
                     "   WHERE p.descInfo = ?2 AND (p.Concession IS NULL OR p.Concession = ?1)))"
                     " ORDER BY 3");
    st.bind(1, concession);
    st.bind(2, kind);
    Captions out;
    while (st.step())
        if (!st.text(1).empty() && !st.text(0).empty())
            out[upperText(st.text(0))] = st.text(1);
    return out;
}

// A column as the screen names it; its name where the screen has no caption for it.
std::string columnText(const Captions& captions, const std::string& column) {
    const auto it = captions.find(upperText(column));
    return it == captions.end() ? column : it->second;
}

// A photo link's values in one text: its number and picture.
std::string photoText(const std::vector<Pair>& pairs) {
    if (pairs.empty())
        return "NULL";
    const std::string* number = valueOf(pairs, "NumImage");
    const std::string* name = valueOf(pairs, "NomImage");
    std::string out = "photo";
    if (number)
        out += " n° " + *number;
    if (name)
        out += " (" + *name + ")";
    return out;
}

std::string pageLink(bool vehicle, long long id, long long number, const char* label) {
    return std::string("<a class=\"button secondary\" href=\"history?") +
           (vehicle ? "idVO=" : "idClient=") + std::to_string(id) +
           "&amp;page=" + std::to_string(number) + "\">" + label + "</a>";
}

} // namespace

HttpAnswer historyPage(DbConnection& db, const DecodedTarget& t, const SessionUser& user) {
    // The managers read their vehicles' history from the stock page; customers are the
    // administrators' alone.
    const bool manager = user.inGroup("GERANTS") && !user.inGroup("SUPERADMINS");
    if (!user.inGroup("SUPERADMINS") && !manager)
        return refusal(user, 403,
                       "L'historique des modifications est réservé aux groupes SUPERADMINS et "
                       "GERANTS.");
    const bool vehicle = t.count("idVO") == 1 && t.count("idClient") == 0;
    const bool customer = t.count("idClient") == 1 && t.count("idVO") == 0;
    if (manager && !vehicle)
        return refusal(user, 403,
                       "L'historique des clients est réservé au groupe SUPERADMINS ; le groupe "
                       "GERANTS lit celui des véhicules : history?idVO=N.");
    const auto id = positiveNumber(vehicle    ? t.find("idVO")
                                   : customer ? t.find("idClient")
                                              : nullptr);
    if (!id)
        return refusal(user, 400,
                       "Indiquez la fiche : history?idVO=N ou history?idClient=N (un nombre).");
    long long pageNumber = 1;
    if (t.count("page") > 0) {
        const auto n = t.count("page") == 1 ? positiveNumber(t.find("page")) : std::nullopt;
        if (!n)
            return refusal(user, 400, "Page de l'historique : un nombre à partir de 1.");
        pageNumber = *n;
    }
    const std::string what = (vehicle ? "véhicule " : "client ") + std::to_string(*id);
    bool present = false;
    // A vehicle's captions are its kind's; a deleted one's those of a used vehicle.
    std::string kind = vehicle ? "_TVO" : "_TCL";
    {
        Statement owner(db, vehicle ? "SELECT Concession, CASE WHEN TypeVO = 3 OR (TypeVO = 2"
                                      " AND coalesce(StatutVD, '') <> '') THEN '_TVD' WHEN"
                                      " TypeVO = 2 THEN '_TVN' ELSE '_TVO' END"
                                      " FROM tVehicles WHERE idVO = ?"
                                    : "SELECT Concession, '_TCL' FROM tClients WHERE idClient = ?");
        if (!owner)
            return refusal(user, 500, "Historique illisible : " + db.errorMessage());
        owner.bind(1, *id);
        // A record of another dealership is one that does not exist (where row-level security
        // hides it, it is not even seen); a deleted one of ours keeps its history.
        present = owner.step();
        if (present && owner.text(0) != user.concession)
            return refusal(user, 404, "Fiche introuvable : " + what + ".");
        if (present)
            kind = owner.text(1);
    }
    const Captions recordCaptions = captionsOf(db, user.concession, kind);
    const Captions costCaptions = captionsOf(db, user.concession, "gFrev");
    const std::string keyLine = (vehicle ? "idVO=" : "idClient=") + std::to_string(*id);
    // Writes are scoped to the writer's dealership, so its users' rows are its records' rows.
    // The record's key line among the lines of the old or the new values.
    const SqlDialect& sql = db.dialect();
    const std::string nl = sql.character(10), line = nl + " || ?2 || " + nl;
    const std::string inOld = sql.textPosition(nl + " || a.OldValues", line) + " > 0";
    const std::string inNew = sql.textPosition(nl + " || a.NewValues", line) + " > 0";
    Statement rows(
        db, "SELECT a.At, u.Login,"
            " trim(coalesce(u.Prenom, '') || ' ' || u.Nom), a.Action, a.TableName,"
            " coalesce(a.RowKey, ''), coalesce(a.OldValues, ''), coalesce(a.NewValues, '')"
            " FROM tAudit a JOIN tUsers u ON u.idUser = a.idUser"
            " WHERE u.Concession = ?1 AND a.TableName IN (?3, ?4, ?5)"
            "   AND (a.RowKey = ?2 OR " +
                inOld + "        OR " + inNew + ") ORDER BY a.idAudit DESC LIMIT ?6 OFFSET ?7");
    if (!rows)
        return refusal(user, 500, "Historique illisible : " + db.errorMessage());
    rows.bind(1, user.concession);
    rows.bind(2, keyLine);
    rows.bind(3, std::string(vehicle ? "tVehicles" : "tClients"));
    rows.bind(4, std::string(vehicle ? "tVO - Frevo" : "tClients"));
    rows.bind(5, std::string(vehicle ? "tVO - Liens Images" : "tClients"));
    // One more than a page: whether a next one exists.
    rows.bind(6, kPageSize + 1);
    rows.bind(7, (pageNumber - 1) * kPageSize);

    std::string body;
    int entries = 0;
    bool more = false;
    while (rows.step()) {
        if (entries == kPageSize) {
            more = true;
            break;
        }
        const std::string when = auditLocalTime(rows.text(0)), login = rows.text(1),
                          name = rows.text(2), action = rows.text(3), table = rows.text(4),
                          rowKey = rows.text(5), oldValues = rows.text(6), newValues = rows.text(7);
        struct Change {
            std::string column, before, after;
        };
        std::vector<Change> changes;
        const std::vector<Pair> before = oldRowOf(oldValues, keyLine);
        if (table == "tVO - Liens Images") {
            // A photo link is one thing to its reader, not five columns.
            changes.push_back({"Photo", action == "INSERT" ? "NULL" : photoText(before),
                               action == "DELETE" ? "NULL" : photoText(pairsOf(newValues))});
        } else if (action == "DELETE") {
            for (const Pair& p : before)
                changes.push_back({p.column, p.value, "NULL"});
        } else {
            for (const Pair& p : pairsOf(newValues)) {
                const std::string* old = valueOf(before, p.column);
                if (action == "UPDATE" && old && *old == p.value)
                    continue;
                changes.push_back({p.column, old ? *old : std::string("NULL"), p.value});
            }
        }
        const std::string span = std::to_string(std::max<std::size_t>(1, changes.size()));
        body += "<tr><td rowspan=\"" + span + "\">" + htmlEscape(when) + "</td><td rowspan=\"" +
                span + "\">" + htmlEscape(login) + " (" + htmlEscape(name) +
                ")</td><td rowspan=\"" + span + "\">" + htmlEscape(auditActionText(action)) +
                " : " + htmlEscape(rowText(table, rowKey)) + "</td>";
        if (changes.empty())
            body += "<td colspan=\"3\">aucune valeur changée</td></tr>\n";
        const Captions& captions = table == "tVO - Frevo" ? costCaptions : recordCaptions;
        for (std::size_t i = 0; i < changes.size(); ++i)
            body += std::string(i ? "<tr>" : "") + "<td>" +
                    htmlEscape(columnText(captions, changes[i].column)) + "</td><td>" +
                    auditCellText(changes[i].before) + "</td><td>" +
                    auditCellText(changes[i].after) + "</td></tr>\n";
        ++entries;
    }
    const std::string title = "Historique des modifications : " + what;
    if (entries == 0 && !present && pageNumber == 1)
        return refusal(user, 404, "Fiche introuvable : " + what + ".");
    std::string links;
    if (pageNumber > 1)
        links += pageLink(vehicle, *id, pageNumber - 1, "Précédent");
    if (more)
        links += (links.empty() ? "" : " ") + pageLink(vehicle, *id, pageNumber + 1, "Suivant");
    if (!links.empty())
        links = "<p class=\"pages\">Page " + std::to_string(pageNumber) + " · " + links + "</p>\n";
    if (entries == 0)
        return htmlAnswer(
            200,
            page(user, title,
                 std::string(pageNumber == 1 ? "<p>Aucune modification enregistrée.</p>\n"
                                             : "<p>Aucune modification sur cette page.</p>\n") +
                     links));
    return htmlAnswer(200, page(user, title,
                                "<table>\n<tr><th>Quand</th><th>Qui</th>"
                                "<th>Fiche</th><th>Colonne</th><th>Ancienne valeur</th>"
                                "<th>Nouvelle valeur</th></tr>\n" +
                                    body + "</table>\n" + links));
}

} // namespace zelvan
