#include "protocol/admin_lists.h"

#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "protocol/client_sql.h"
#include "session/sign_in_pages.h"

#include <array>
#include <map>

namespace zelvan {
namespace {

// A Jet text literal, as the control writes one.
std::string jetText(const std::string& value) {
    std::string out = "'";
    for (char c : value)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// One kind of list: the fields of its entries in the forms and the columns they fill. The last
// field is the one a rename changes.
struct ListKind {
    std::string_view prefix; // of its forms: "liste", "modele", "version"
    std::string_view page;   // where its forms lead back to
    const char* table;
    std::array<const char*, 3> fields;  // form names, unused ones null
    std::array<const char*, 3> columns; // the table's columns for them
    std::array<const char*, 3> labels;
};

constexpr std::array kKinds{
    ListKind{"liste",
             "liste",
             "ListRubrics",
             {"type", "texte", nullptr},
             {"RubricType", "RubricText", nullptr},
             {"Liste", "Entrée", nullptr}},
    ListKind{"modele",
             "modeles",
             "ListModels",
             {"marque", "modele", nullptr},
             {"VMarque", "VModele", nullptr},
             {"Marque", "Modèle", nullptr}},
    ListKind{"version",
             "versions",
             "ListVersions",
             {"marque", "modele", "version"},
             {"VMarque", "VModele", "VVersion"},
             {"Marque", "Modèle", "Version"}},
};

std::size_t fieldCount(const ListKind& k) {
    return k.fields[2] ? 3 : 2;
}

std::string deleteStatement(const ListKind& k, const std::vector<std::string>& values,
                            const SessionUser& user) {
    std::string sql = std::string("Delete * From ") + k.table + " where ";
    for (std::size_t i = 0; i < fieldCount(k); ++i)
        sql += std::string(i ? " and " : "") + k.columns[i] + "=" + jetText(values[i]);
    if (std::string_view(k.table) == "ListVersions")
        sql += " and VConcession=" + jetText(user.concession);
    return sql;
}

std::string insertStatement(DbConnection& db, const ListKind& k,
                            const std::vector<std::string>& values, const SessionUser& user,
                            const std::vector<std::string>& renamedFrom = {}) {
    std::string columns, literals;
    for (std::size_t i = 0; i < fieldCount(k); ++i) {
        columns += std::string(i ? ", " : "") + k.columns[i];
        literals += (i ? ", " : "") + jetText(values[i]);
    }
    const std::string_view table = k.table;
    if (table == "ListRubrics") {
        // A renamed entry keeps its place in the list and its item.
        long long index = 0;
        std::string item = "..";
        if (!renamedFrom.empty()) {
            Statement st(db, "SELECT RubricIndex, coalesce(RubricItem, '..') FROM ListRubrics"
                             " WHERE RubricType = ? AND RubricText = ? ORDER BY idRubric");
            st.bind(1, renamedFrom[0]);
            st.bind(2, renamedFrom[1]);
            if (st.step()) {
                index = st.integer(0);
                item = st.text(1);
            }
        }
        columns += ", RubricIndex, RubricItem";
        literals += ", " + std::to_string(index) + ", " + jetText(item);
    } else if (table == "ListVersions") {
        columns += ", VConcession";
        literals += ", " + jetText(user.concession);
    }
    return std::string("Insert into ") + k.table + " (" + columns + ") Values (" + literals + ")";
}

bool entryExists(DbConnection& db, const ListKind& k, const std::vector<std::string>& values,
                 const SessionUser& user) {
    std::string sql = std::string("SELECT 1 FROM ") + k.table + " WHERE ";
    for (std::size_t i = 0; i < fieldCount(k); ++i)
        sql += std::string(i ? " AND " : "") + k.columns[i] + " = ?";
    const bool versions = std::string_view(k.table) == "ListVersions";
    if (versions)
        sql += " AND VConcession = ?";
    Statement st(db, sql);
    for (std::size_t i = 0; i < fieldCount(k); ++i)
        st.bind(static_cast<int>(i + 1), values[i]);
    if (versions)
        st.bind(static_cast<int>(fieldCount(k) + 1), user.concession);
    return st.step();
}

std::vector<std::vector<std::string>> rows(DbConnection& db, const std::string& sql,
                                           const std::vector<std::string>& values, int columns) {
    std::vector<std::vector<std::string>> out;
    Statement st(db, sql);
    for (std::size_t i = 0; i < values.size(); ++i)
        st.bind(static_cast<int>(i + 1), values[i]);
    while (st.step()) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(st.text(c));
        out.push_back(std::move(row));
    }
    return out;
}

std::string hidden(const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
           htmlEscape(value) + "\">";
}

std::string textInput(const char* name, const char* label, const std::string& value = {}) {
    return std::string("<input type=\"text\" name=\"") + name + "\" aria-label=\"" + label +
           "\" placeholder=\"" + label + "\" value=\"" + htmlEscape(value) + "\" required>";
}

// The table of a list's entries, each with its rename and remove forms, then the add form.
// `fixed` are the leading fields that the page itself fixes (a parameter list's type).
std::string entriesTable(const ListKind& k, const SessionUser& user,
                         const std::vector<std::vector<std::string>>& entries,
                         const std::vector<std::string>& fixed) {
    const std::size_t n = fieldCount(k);
    std::string out = "<table>\n<tr>";
    for (std::size_t i = fixed.size(); i < n; ++i)
        out += std::string("<th>") + k.labels[i] + "</th>";
    out += "<th>Renommer</th><th></th></tr>\n";
    const std::string prefix(k.prefix);
    for (const auto& e : entries) {
        std::string keys = tokenField(user);
        for (std::size_t i = 0; i < n; ++i)
            keys += hidden(k.fields[i], e[i]);
        out += "<tr>";
        for (std::size_t i = fixed.size(); i < n; ++i)
            out += "<td>" + htmlEscape(e[i]) + "</td>";
        out += "<td><form method=\"post\" action=\"" + prefix + "-renommer\">" + keys +
               textInput("nouveau", "Nouveau nom", e[n - 1]) +
               " <button class=\"secondary\" type=\"submit\">Renommer</button></form></td>"
               "<td><form method=\"post\" action=\"" +
               prefix + "-supprimer\">" + keys +
               "<button class=\"danger\" type=\"submit\">Supprimer</button></form></td></tr>\n";
    }
    out += "</table>\n<h2>Ajouter</h2>\n<form class=\"inline\" method=\"post\" action=\"" + prefix +
           "-ajouter\">" + tokenField(user);
    for (std::size_t i = 0; i < n; ++i)
        out +=
            i < fixed.size() ? hidden(k.fields[i], fixed[i]) : textInput(k.fields[i], k.labels[i]);
    return out + "<button type=\"submit\">Ajouter</button></form>\n";
}

const char* const kShared =
    "<p class=\"muted\">Ces listes sont celles du serveur : toutes les concessions qu'il "
    "accueille les partagent.</p>\n";

HttpAnswer rubricTypesPage(DbConnection& db, const EndpointRequest& request,
                           const SessionUser& user) {
    std::string body = doneNotice(request) + kShared +
                       "<table>\n<tr><th>Liste</th><th>Entrées</th><th></th></tr>\n";
    for (const auto& r : rows(db,
                              "SELECT RubricType, count(*) FROM ListRubrics GROUP BY RubricType"
                              " ORDER BY RubricType",
                              {}, 2))
        body += "<tr><td>" + htmlEscape(r[0]) + "</td><td class=\"number\">" + htmlEscape(r[1]) +
                "</td><td><a href=\"liste?type=" + htmlEscape(urlComponent(r[0])) +
                "\">Voir et modifier</a></td></tr>\n";
    return adminPage(user, "listes", "Listes de choix", body + "</table>\n");
}

HttpAnswer rubricsPage(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const std::optional<std::string> type = queryField(request, "type");
    if (!type || type->empty())
        return adminRefusal(user, "listes", 404, "Liste introuvable.", "listes");
    const auto entries = rows(db,
                              "SELECT RubricType, RubricText FROM ListRubrics"
                              " WHERE RubricType = ? ORDER BY RubricIndex, idRubric",
                              {*type}, 2);
    return adminPage(user, "listes", "Liste " + *type,
                     doneNotice(request) + kShared +
                         entriesTable(kKinds[0], user, entries, {*type}) +
                         "<p><a href=\"listes\">Toutes les listes</a></p>\n");
}

HttpAnswer modelsPage(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const auto entries =
        rows(db, "SELECT VMarque, VModele FROM ListModels ORDER BY VMarque, VModele", {}, 2);
    return adminPage(user, "modeles", "Marques et modèles des véhicules d'occasion",
                     doneNotice(request) + kShared + entriesTable(kKinds[1], user, entries, {}));
}

HttpAnswer versionsPage(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const auto entries = rows(db,
                              "SELECT VMarque, VModele, VVersion FROM ListVersions"
                              " WHERE VConcession = ? ORDER BY VMarque, VModele, VVersion",
                              {user.concession}, 3);
    return adminPage(user, "versions", "Versions des véhicules neufs de " + user.concession,
                     doneNotice(request) + entriesTable(kKinds[2], user, entries, {}));
}

} // namespace

std::optional<HttpAnswer> listsPageReply(DbConnection& db, std::string_view name,
                                         const EndpointRequest& request, const SessionUser& user) {
    if (name == "listes")
        return rubricTypesPage(db, request, user);
    if (name == "liste")
        return rubricsPage(db, request, user);
    if (name == "modeles")
        return modelsPage(db, request, user);
    if (name == "versions")
        return versionsPage(db, request, user);
    return std::nullopt;
}

std::optional<HttpAnswer> listsFormReply(EndpointContext& context, DbConnection& db,
                                         std::string_view name, const EndpointRequest& request,
                                         const SessionUser& user) {
    for (const ListKind& k : kKinds) {
        const std::string prefix = std::string(k.prefix) + "-";
        if (!name.starts_with(prefix))
            continue;
        const std::string_view verb = name.substr(prefix.size());
        if (verb != "ajouter" && verb != "renommer" && verb != "supprimer")
            return std::nullopt;
        std::vector<std::string> values;
        for (std::size_t i = 0; i < fieldCount(k); ++i)
            values.push_back(formField(request, k.fields[i]).value_or(""));
        std::string back(k.page);
        if (k.page == "liste")
            back += "?type=" + urlComponent(values[0]);
        const auto refuse = [&](const std::string& message) {
            return adminRefusal(user, k.page == "liste" ? "listes" : k.page, 400, message, back);
        };
        for (std::size_t i = 0; i < values.size(); ++i)
            if (std::string problem = lineProblem(values[i], k.labels[i], 100); !problem.empty())
                return refuse(problem);
        if (verb != "ajouter" && !entryExists(db, k, values, user))
            return refuse("Entrée introuvable : la liste a peut-être changé entre-temps.");
        std::vector<std::string> statements;
        const char* done = "ajoute";
        if (verb == "ajouter") {
            statements.push_back(insertStatement(db, k, values, user));
        } else if (verb == "supprimer") {
            statements.push_back(deleteStatement(k, values, user));
            done = "supprime";
        } else {
            std::vector<std::string> renamed = values;
            renamed.back() = formField(request, "nouveau").value_or("");
            if (std::string problem = lineProblem(renamed.back(), "Nouveau nom", 100);
                !problem.empty())
                return refuse(problem);
            statements.push_back(deleteStatement(k, values, user));
            statements.push_back(insertStatement(db, k, renamed, user, values));
            done = "renomme";
        }
        const std::string error = executeClientWrites(db, context.tables(), user, statements);
        if (!error.empty())
            return refuse(error);
        return seeOther(back + (back.find('?') == std::string::npos ? "?" : "&") + "fait=" + done);
    }
    return std::nullopt;
}

} // namespace zelvan
