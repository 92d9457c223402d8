#include "protocol/history_page.h"

#include "db/database.h"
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

constexpr int kMaxEntries = 1000;

struct Pair {
    std::string column;
    std::string value;
};

HttpAnswer htmlAnswer(int status, std::string body) {
    return pageAnswer(status, std::move(body));
}

std::string page(const std::string& title, const std::string& body) {
    return htmlPage(title, body);
}

HttpAnswer refusal(int status, const std::string& text) {
    return htmlAnswer(status,
                      page("Historique des modifications", "<p>" + htmlEscape(text) + "</p>\n"));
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

std::string actionText(const std::string& action) {
    if (action == "INSERT")
        return "création";
    if (action == "UPDATE")
        return "modification";
    if (action == "DELETE")
        return "suppression";
    return action;
}

std::string rowText(const std::string& table, const std::string& rowKey) {
    std::string kind = table == "tVehicles"            ? "véhicule"
                       : table == "tVO - Frevo"        ? "ligne de frais"
                       : table == "tVO - Liens Images" ? "lien de photo"
                       : table == "tClients"           ? "client"
                                                       : table;
    return rowKey.empty() ? kind : kind + " (" + rowKey + ")";
}

std::string cellText(const std::string& value) {
    return value == "NULL" ? std::string("<i>vide</i>") : htmlEscape(value);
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

// The audit's UTC 'yyyy-mm-dd hh:mm:ss' as the server's local 'dd/mm/yyyy hh:mm:ss'.
std::string localTime(const std::string& utc) {
    std::tm tm{};
    if (!strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        return utc;
    const std::time_t t = timegm(&tm);
    std::tm local{};
    localtime_r(&t, &local);
    char b[32];
    std::strftime(b, sizeof b, "%d/%m/%Y %H:%M:%S", &local);
    return b;
}

} // namespace

HttpAnswer historyPage(DbConnection& db, const DecodedTarget& t, const SessionUser& user) {
    if (!user.inGroup("SUPERADMINS"))
        return refusal(403, "L'historique des modifications est réservé au groupe SUPERADMINS.");
    const bool vehicle = t.count("idVO") == 1 && t.count("idClient") == 0;
    const bool customer = t.count("idClient") == 1 && t.count("idVO") == 0;
    const auto id = positiveNumber(vehicle    ? t.find("idVO")
                                   : customer ? t.find("idClient")
                                              : nullptr);
    if (!id)
        return refusal(400,
                       "Indiquez la fiche : history?idVO=N ou history?idClient=N (un nombre).");
    const std::string what = (vehicle ? "véhicule " : "client ") + std::to_string(*id);
    bool present = false;
    {
        Statement owner(db, vehicle ? "SELECT Concession FROM tVehicles WHERE idVO = ?"
                                    : "SELECT Concession FROM tClients WHERE idClient = ?");
        if (!owner)
            return refusal(500, "Historique illisible : " + db.errorMessage());
        owner.bind(1, *id);
        // A record of another dealership is one that does not exist (where row-level security
        // hides it, it is not even seen); a deleted one of ours keeps its history.
        present = owner.step();
        if (present && owner.text(0) != user.concession)
            return refusal(404, "Fiche introuvable : " + what + ".");
    }
    const std::string keyLine = (vehicle ? "idVO=" : "idClient=") + std::to_string(*id);
    // Writes are scoped to the writer's dealership, so its users' rows are its records' rows.
    // The record's key line among the lines of the old or the new values.
    const SqlDialect& sql = db.dialect();
    const std::string nl = sql.character(10), line = nl + " || ?2 || " + nl;
    const std::string inOld = sql.textPosition(nl + " || a.OldValues", line) + " > 0";
    const std::string inNew = sql.textPosition(nl + " || a.NewValues", line) + " > 0";
    Statement rows(db,
                   "SELECT a.At, u.Login,"
                   " trim(coalesce(u.Prenom, '') || ' ' || u.Nom), a.Action, a.TableName,"
                   " coalesce(a.RowKey, ''), coalesce(a.OldValues, ''), coalesce(a.NewValues, '')"
                   " FROM tAudit a JOIN tUsers u ON u.idUser = a.idUser"
                   " WHERE u.Concession = ?1 AND a.TableName IN (?3, ?4, ?5)"
                   "   AND (a.RowKey = ?2 OR " +
                       inOld + "        OR " + inNew + ") ORDER BY a.idAudit DESC LIMIT ?6");
    if (!rows)
        return refusal(500, "Historique illisible : " + db.errorMessage());
    rows.bind(1, user.concession);
    rows.bind(2, keyLine);
    rows.bind(3, std::string(vehicle ? "tVehicles" : "tClients"));
    rows.bind(4, std::string(vehicle ? "tVO - Frevo" : "tClients"));
    rows.bind(5, std::string(vehicle ? "tVO - Liens Images" : "tClients"));
    rows.bind(6, static_cast<long long>(kMaxEntries));

    std::string body;
    int entries = 0;
    while (rows.step()) {
        const std::string when = localTime(rows.text(0)), login = rows.text(1), name = rows.text(2),
                          action = rows.text(3), table = rows.text(4), rowKey = rows.text(5),
                          oldValues = rows.text(6), newValues = rows.text(7);
        struct Change {
            std::string column, before, after;
        };
        std::vector<Change> changes;
        const std::vector<Pair> before = oldRowOf(oldValues, keyLine);
        if (action == "DELETE") {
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
                ")</td><td rowspan=\"" + span + "\">" + htmlEscape(actionText(action)) + " : " +
                htmlEscape(rowText(table, rowKey)) + "</td>";
        if (changes.empty())
            body += "<td colspan=\"3\">aucune valeur changée</td></tr>\n";
        for (std::size_t i = 0; i < changes.size(); ++i)
            body += std::string(i ? "<tr>" : "") + "<td>" + htmlEscape(changes[i].column) +
                    "</td><td>" + cellText(changes[i].before) + "</td><td>" +
                    cellText(changes[i].after) + "</td></tr>\n";
        ++entries;
    }
    const std::string title = "Historique des modifications : " + what;
    if (entries == 0 && !present)
        return refusal(404, "Fiche introuvable : " + what + ".");
    if (entries == 0)
        return htmlAnswer(200, page(title, "<p>Aucune modification enregistrée.</p>\n"));
    return htmlAnswer(200, page(title, "<table>\n<tr><th>Quand</th><th>Qui</th>"
                                       "<th>Fiche</th><th>Colonne</th><th>Ancienne valeur</th>"
                                       "<th>Nouvelle valeur</th></tr>\n" +
                                           body + "</table>\n"));
}

} // namespace zelvan
