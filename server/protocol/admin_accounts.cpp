#include "protocol/admin_accounts.h"

#include "db/ascii_case.h"
#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "session/password_hash.h"
#include "session/sign_in_pages.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace zelvan {
namespace {

constexpr const char* kAdminGroup = "SUPERADMINS";

struct Account {
    long long id = 0;
    std::string login, name, firstName, site;
    std::vector<std::string> groups;
    bool enabled = true;
    long long sessions = 0;
};

bool hasGroup(const std::vector<std::string>& groups, const std::string& group) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const std::string& g) { return upperAscii(g) == upperAscii(group); });
}

std::string joined(const std::vector<std::string>& items, const std::string& by) {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : by) + s;
    return out;
}

// The dealership's accounts (one when `only` is given), with their groups and sessions.
std::vector<Account> accountsOf(DbConnection& db, const std::string& concession,
                                std::optional<long long> only = std::nullopt) {
    std::vector<Account> out;
    const std::string one = only ? " AND u.idUser = ?2" : "";
    {
        Statement st(db, "SELECT u.idUser, u.Login, u.Nom, coalesce(u.Prenom, ''),"
                         " coalesce(u.Site, ''), CASE WHEN " +
                             enabledAccountSql("u.PasswordHash") +
                             " THEN 1 ELSE 0 END, (SELECT count(*) FROM tSessions s"
                             " WHERE s.idUser = u.idUser) FROM tUsers u WHERE u.Concession = ?1" +
                             one + " ORDER BY u.Login");
        st.bind(1, concession);
        if (only)
            st.bind(2, *only);
        while (st.step())
            out.push_back({st.integer(0),
                           st.text(1),
                           st.text(2),
                           st.text(3),
                           st.text(4),
                           {},
                           st.integer(5) == 1,
                           st.integer(6)});
    }
    Statement groups(db, "SELECT ug.idUser, g.GroupName FROM tUserGroups ug"
                         " JOIN tGroups g ON g.idGroup = ug.idGroup"
                         " JOIN tUsers u ON u.idUser = ug.idUser"
                         " WHERE u.Concession = ?1" +
                             one + " ORDER BY g.GroupName");
    groups.bind(1, concession);
    if (only)
        groups.bind(2, *only);
    std::map<long long, std::vector<std::string>> byAccount;
    while (groups.step())
        byAccount[groups.integer(0)].push_back(groups.text(1));
    for (Account& a : out)
        a.groups = byAccount[a.id];
    return out;
}

std::optional<Account> accountOf(DbConnection& db, const std::string& concession, long long id) {
    std::vector<Account> found = accountsOf(db, concession, id);
    return found.empty() ? std::nullopt : std::optional<Account>(found.front());
}

std::vector<std::string> column(DbConnection& db, const std::string& sql,
                                const std::string& value = {}) {
    std::vector<std::string> out;
    Statement st(db, sql);
    if (!value.empty())
        st.bind(1, value);
    while (st.step())
        out.push_back(st.text(0));
    return out;
}

std::vector<std::string> sitesOf(DbConnection& db, const std::string& concession) {
    return column(db, "SELECT Site FROM tSites WHERE Concession = ? ORDER BY Site", concession);
}

std::vector<std::string> allGroups(DbConnection& db) {
    return column(db, "SELECT GroupName FROM tGroups ORDER BY GroupName");
}

// Enabled SUPERADMINS accounts of the dealership other than `except`.
long long otherAdmins(DbConnection& db, const std::string& concession, long long except) {
    Statement st(db, "SELECT count(DISTINCT u.idUser) FROM tUsers u"
                     " JOIN tUserGroups ug ON ug.idUser = u.idUser"
                     " JOIN tGroups g ON g.idGroup = ug.idGroup"
                     " WHERE u.Concession = ? AND upper(g.GroupName) = ? AND u.idUser <> ? AND " +
                         enabledAccountSql("u.PasswordHash"));
    st.bind(1, concession);
    st.bind(2, std::string(kAdminGroup));
    st.bind(3, except);
    return st.step() ? st.integer(0) : 0;
}

const char* const kLastAdmin =
    "C'est le dernier compte SUPERADMINS actif de la concession : il ne peut être ni désactivé "
    "ni retiré de ce groupe. Donnez d'abord ce groupe à un autre compte.";

std::string accountLines(const Account& a) {
    return "Login=" + a.login + "\nNom=" + a.name + "\nPrenom=" + a.firstName + "\nSite=" + a.site +
           "\nGroupes=" + joined(a.groups, ";") + "\n";
}

std::string accountKey(long long id) {
    return "idUser=" + std::to_string(id);
}

std::string option(const std::string& value, bool selected) {
    return "<option value=\"" + htmlEscape(value) + "\"" + (selected ? " selected" : "") + ">" +
           htmlEscape(value) + "</option>";
}

std::string siteSelect(const std::vector<std::string>& sites, const std::string& current) {
    std::string out = "<select name=\"site\" id=\"site\" required>";
    for (const std::string& s : sites)
        out += option(s, s == current);
    return out + "</select>";
}

std::string groupBoxes(const std::vector<std::string>& groups,
                       const std::vector<std::string>& checked) {
    std::string out = "<fieldset>";
    for (const std::string& g : groups)
        out += "<label><input type=\"checkbox\" name=\"groupe\" value=\"" + htmlEscape(g) + "\"" +
               (hasGroup(checked, g) ? " checked" : "") + "> " + htmlEscape(g) + "</label>";
    return out + "</fieldset>";
}

std::string passwordRows() {
    return formRow("Mot de passe", "motdepasse",
                   "<input type=\"password\" id=\"motdepasse\" name=\"motdepasse\""
                   " autocomplete=\"new-password\" required>") +
           formRow("Mot de passe (confirmation)", "confirmation",
                   "<input type=\"password\" id=\"confirmation\" name=\"confirmation\""
                   " autocomplete=\"new-password\" required>");
}

HttpAnswer listPage(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const std::vector<Account> accounts = accountsOf(db, user.concession);
    std::string body = doneNotice(request) +
                       "<p><a class=\"button\" href=\"nouveau-compte\">Nouveau compte</a></p>\n"
                       "<table>\n<tr><th>Identifiant</th><th>Nom</th><th>Site</th>"
                       "<th>Groupes</th><th>État</th><th>Sessions ouvertes</th><th></th></tr>\n";
    for (const Account& a : accounts) {
        std::string tags;
        for (const std::string& g : a.groups)
            tags += "<span class=\"tag\">" + htmlEscape(g) + "</span>";
        const std::string name = a.firstName.empty() ? a.name : a.firstName + " " + a.name;
        body += std::string("<tr") + (a.enabled ? "" : " class=\"disabled\"") + "><td>" +
                htmlEscape(a.login) + "</td><td>" + htmlEscape(name) + "</td><td>" +
                htmlEscape(a.site) + "</td><td>" + tags + "</td><td>" +
                (a.enabled ? "actif" : "désactivé") + "</td><td class=\"number\">" +
                std::to_string(a.sessions) +
                "</td><td><a href=\"compte?id=" + std::to_string(a.id) +
                "\">Modifier</a></td></tr>\n";
    }
    body += "</table>\n";
    return adminPage(user, "comptes", "Comptes de la concession " + user.concession, body);
}

HttpAnswer newAccountForm(DbConnection& db, const SessionUser& user) {
    const std::string body =
        "<form class=\"panel\" method=\"post\" action=\"creer-compte\">\n" + tokenField(user) +
        formRow("Identifiant", "login", textInput("login", "", true)) +
        formRow("Nom", "nom", textInput("nom", "", true)) +
        formRow("Prénom", "prenom", textInput("prenom", "", false)) +
        formRow("Site", "site", siteSelect(sitesOf(db, user.concession), user.site)) +
        formRow("Groupes", "groupes", groupBoxes(allGroups(db), {"VENDEURS"})) + passwordRows() +
        "<button type=\"submit\">Créer le compte</button> "
        "<a class=\"button secondary\" href=\"comptes\">Annuler</a>\n</form>\n";
    return adminPage(user, "comptes", "Nouveau compte", body);
}

HttpAnswer accountForm(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const auto id = positiveId(queryField(request, "id"));
    const auto account = id ? accountOf(db, user.concession, *id) : std::nullopt;
    if (!account)
        return adminRefusal(user, "comptes", 404, "Compte introuvable.", "comptes");
    const std::string idField = "<input type=\"hidden\" name=\"id\" value=\"" +
                                std::to_string(account->id) + "\">" + tokenField(user);
    std::string body =
        doneNotice(request) +
        "<h2>Identité et droits</h2>\n"
        "<form class=\"panel\" method=\"post\" action=\"modifier-compte\">\n" +
        idField +
        formRow("Identifiant", "login", "<span>" + htmlEscape(account->login) + "</span>") +
        formRow("Nom", "nom", textInput("nom", account->name, true)) +
        formRow("Prénom", "prenom", textInput("prenom", account->firstName, false)) +
        formRow("Site", "site", siteSelect(sitesOf(db, user.concession), account->site)) +
        formRow("Groupes", "groupes", groupBoxes(allGroups(db), account->groups)) +
        "<button type=\"submit\">Enregistrer</button> "
        "<a class=\"button secondary\" href=\"comptes\">Retour à la liste</a>\n</form>\n"
        "<h2>Mot de passe</h2>\n"
        "<form class=\"panel\" method=\"post\" action=\"mot-de-passe\">\n" +
        idField + passwordRows() +
        "<button type=\"submit\">Changer le mot de passe</button>\n</form>\n"
        "<h2>Accès</h2>\n<form class=\"inline\" method=\"post\" action=\"etat-compte\">" +
        idField + "<span>Compte " + (account->enabled ? "actif" : "désactivé") + ".</span>" +
        (account->enabled ? "<input type=\"hidden\" name=\"etat\" value=\"desactiver\">"
                            "<button class=\"danger\" type=\"submit\">Désactiver le compte</button>"
                          : "<input type=\"hidden\" name=\"etat\" value=\"activer\">"
                            "<button type=\"submit\">Réactiver le compte</button>") +
        "</form>\n<form class=\"inline\" method=\"post\" action=\"fermer-sessions\">" + idField +
        "<span>" + std::to_string(account->sessions) +
        " session(s) ouverte(s).</span><button class=\"secondary\" type=\"submit\">"
        "Fermer ses sessions</button></form>\n";
    return adminPage(user, "comptes", "Compte " + account->login, body);
}

// The name, site and groups of a form, checked against the dealership; `error` says why not.
struct AccountFields {
    std::string name, firstName, site;
    std::vector<std::string> groups;
};
std::optional<AccountFields> accountFields(DbConnection& db, const EndpointRequest& request,
                                           const SessionUser& user, std::string& error) {
    AccountFields f;
    f.name = formField(request, "nom").value_or("");
    f.firstName = formField(request, "prenom").value_or("");
    f.site = formField(request, "site").value_or("");
    if (error = lineProblem(f.name, "Nom", 100); !error.empty())
        return std::nullopt;
    if (!f.firstName.empty())
        if (error = lineProblem(f.firstName, "Prénom", 100); !error.empty())
            return std::nullopt;
    const std::vector<std::string> sites = sitesOf(db, user.concession);
    if (std::find(sites.begin(), sites.end(), f.site) == sites.end()) {
        error = "Site inconnu de la concession : choisissez-en un de la liste.";
        return std::nullopt;
    }
    const std::vector<std::string> known = allGroups(db);
    for (const std::string& g : formFields(request, "groupe")) {
        if (std::find(known.begin(), known.end(), g) == known.end()) {
            error = "Groupe inconnu : " + g + ".";
            return std::nullopt;
        }
        if (!hasGroup(f.groups, g))
            f.groups.push_back(g);
    }
    std::sort(f.groups.begin(), f.groups.end());
    if (f.groups.empty()) {
        error = "Choisissez au moins un groupe.";
        return std::nullopt;
    }
    return f;
}

// The two typed passwords; `error` when they differ or the password rules refuse them.
std::optional<std::string> typedPassword(const EndpointRequest& request, std::string& error) {
    const std::string password = formField(request, "motdepasse").value_or("");
    if (password != formField(request, "confirmation").value_or("")) {
        error = "Les deux mots de passe tapés diffèrent.";
        return std::nullopt;
    }
    if (error = passwordProblem(password); !error.empty())
        return std::nullopt;
    return password;
}

bool setGroups(DbConnection& db, long long id, const std::vector<std::string>& groups) {
    Statement clear(db, "DELETE FROM tUserGroups WHERE idUser = ?");
    clear.bind(1, id);
    if (!clear.run())
        return false;
    for (const std::string& g : groups) {
        Statement add(db, "INSERT INTO tUserGroups (idUser, idGroup)"
                          " SELECT ?, idGroup FROM tGroups WHERE GroupName = ?");
        add.bind(1, id);
        add.bind(2, g);
        if (!add.run())
            return false;
    }
    return true;
}

void bindOptional(Statement& st, int i, const std::string& value) {
    if (value.empty())
        st.bindNull(i);
    else
        st.bind(i, value);
}

const char* const kStorageFailed = "Enregistrement impossible, rien n'a été changé : ";

HttpAnswer createAccount(DbConnection& db, const EndpointRequest& request,
                         const SessionUser& user) {
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "comptes", 400, message, "nouveau-compte");
    };
    const std::string login = formField(request, "login").value_or("");
    std::string error = lineProblem(login, "Identifiant", 200);
    if (!error.empty())
        return refuse(error);
    const auto fields = accountFields(db, request, user, error);
    if (!fields)
        return refuse(error);
    const auto password = typedPassword(request, error);
    if (!password)
        return refuse(error);
    // Slow on purpose: computed before the write's turn, which it would hold meanwhile.
    const auto hash = hashPassword(*password);
    if (!hash)
        return refuse("Mémoire insuffisante pour calculer l'empreinte du mot de passe.");

    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    {
        // Logins are the whole server's: the sign-in knows no dealership.
        Statement taken(db, db.dialect().loginTakenQuery());
        taken.bind(1, login);
        if (taken.step())
            return refuse("L'identifiant « " + login + " » est déjà pris.");
    }
    Statement insert(db, "INSERT INTO tUsers (Login, Nom, Prenom, Site, Concession, PasswordHash)"
                         " VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, login);
    insert.bind(2, fields->name);
    bindOptional(insert, 3, fields->firstName);
    insert.bind(4, fields->site);
    insert.bind(5, user.concession);
    insert.bind(6, *hash);
    if (!insert.run())
        return refuse(kStorageFailed + db.errorMessage());
    long long id = 0;
    {
        Statement created(db, "SELECT idUser FROM tUsers WHERE Login = ?");
        created.bind(1, login);
        if (created.step())
            id = created.integer(0);
    }
    Account a{id, login, fields->name, fields->firstName, fields->site, fields->groups, true, 0};
    if (id == 0 || !setGroups(db, id, fields->groups) ||
        !auditAdminChange(db, user, "INSERT", "tUsers", accountKey(id), "",
                          accountLines(a) + "Concession=" + user.concession +
                              "\nMotDePasse=défini\n") ||
        !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    return seeOther("comptes?fait=cree");
}

// The account a post names, of the session's dealership; nullopt and the refusal otherwise.
std::optional<Account> postedAccount(DbConnection& db, const EndpointRequest& request,
                                     const SessionUser& user) {
    const auto id = positiveId(formField(request, "id"));
    return id ? accountOf(db, user.concession, *id) : std::nullopt;
}

HttpAnswer changeAccount(DbConnection& db, std::string_view action, const EndpointRequest& request,
                         const SessionUser& user) {
    std::string error;
    std::optional<Account> account = postedAccount(db, request, user);
    if (!account)
        return adminRefusal(user, "comptes", 404, "Compte introuvable.", "comptes");
    const std::string back = "compte?id=" + std::to_string(account->id);
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "comptes", 400, message, back);
    };

    std::optional<AccountFields> fields;
    std::optional<std::string> hash;
    std::string state;
    if (action == "modifier-compte") {
        fields = accountFields(db, request, user, error);
        if (!fields)
            return refuse(error);
    } else if (action == "mot-de-passe") {
        const auto password = typedPassword(request, error);
        if (!password)
            return refuse(error);
        hash = hashPassword(*password);
        if (!hash)
            return refuse("Mémoire insuffisante pour calculer l'empreinte du mot de passe.");
    } else if (action == "etat-compte") {
        state = formField(request, "etat").value_or("");
        if (state != "activer" && state != "desactiver")
            return refuse("Action inconnue.");
    }

    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    // Read again on the turn: another administrator may have changed it meanwhile.
    account = accountOf(db, user.concession, account->id);
    if (!account)
        return adminRefusal(user, "comptes", 404, "Compte introuvable.", "comptes");
    const long long id = account->id;
    const bool lastAdmin = account->enabled && hasGroup(account->groups, kAdminGroup) &&
                           otherAdmins(db, user.concession, id) == 0;
    std::string done;
    bool ok = true;
    if (fields) {
        if (lastAdmin && !hasGroup(fields->groups, kAdminGroup))
            return refuse(kLastAdmin);
        Statement update(db, "UPDATE tUsers SET Nom = ?, Prenom = ?, Site = ?"
                             " WHERE idUser = ? AND Concession = ?");
        update.bind(1, fields->name);
        bindOptional(update, 2, fields->firstName);
        update.bind(3, fields->site);
        update.bind(4, id);
        update.bind(5, user.concession);
        Account after = *account;
        after.name = fields->name;
        after.firstName = fields->firstName;
        after.site = fields->site;
        after.groups = fields->groups;
        ok = update.run() && setGroups(db, id, fields->groups) &&
             auditAdminChange(db, user, "UPDATE", "tUsers", accountKey(id), accountLines(*account),
                              accountLines(after));
        done = "modifie";
    } else if (hash) {
        Statement update(db, "UPDATE tUsers SET PasswordHash = ? WHERE idUser = ?");
        // A disabled account gets its new password when it is enabled again.
        update.bind(1, account->enabled ? *hash : kDisabledMark + *hash);
        update.bind(2, id);
        ok = update.run() && endSessionsOf(db, id) &&
             auditAdminChange(db, user, "UPDATE", "tUsers", accountKey(id), "MotDePasse=ancien\n",
                              "MotDePasse=nouveau\n");
        done = "motdepasse";
    } else if (state == "desactiver") {
        if (lastAdmin)
            return refuse(kLastAdmin);
        Statement update(db, std::string("UPDATE tUsers SET PasswordHash = '") + kDisabledMark +
                                 "' || coalesce(PasswordHash, '') WHERE idUser = ? AND " +
                                 enabledAccountSql("PasswordHash"));
        update.bind(1, id);
        ok = update.run() && endSessionsOf(db, id) &&
             auditAdminChange(db, user, "UPDATE", "tUsers", accountKey(id), "Etat=actif\n",
                              "Etat=désactivé\n");
        done = "desactive";
    } else if (state == "activer") {
        Statement update(db, "UPDATE tUsers SET PasswordHash = nullif(substr(PasswordHash, 2), '')"
                             " WHERE idUser = ? AND NOT (" +
                                 enabledAccountSql("PasswordHash") + ")");
        update.bind(1, id);
        ok = update.run() && auditAdminChange(db, user, "UPDATE", "tUsers", accountKey(id),
                                              "Etat=désactivé\n", "Etat=actif\n");
        done = "active";
    } else {
        ok = endSessionsOf(db, id) &&
             auditAdminChange(db, user, "DELETE", "tSessions", accountKey(id),
                              "Sessions=" + std::to_string(account->sessions) + "\n", "");
        done = "sessions";
    }
    if (!ok || !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    return seeOther(back + "&fait=" + done);
}

} // namespace

std::optional<HttpAnswer> accountsPageReply(DbConnection& db, std::string_view name,
                                            const EndpointRequest& request,
                                            const SessionUser& user) {
    if (name == "comptes")
        return listPage(db, request, user);
    if (name == "compte")
        return accountForm(db, request, user);
    if (name == "nouveau-compte")
        return newAccountForm(db, user);
    return std::nullopt;
}

std::optional<HttpAnswer> accountsFormReply(DbConnection& db, std::string_view name,
                                            const EndpointRequest& request,
                                            const SessionUser& user) {
    if (name == "creer-compte")
        return createAccount(db, request, user);
    if (name == "modifier-compte" || name == "mot-de-passe" || name == "etat-compte" ||
        name == "fermer-sessions")
        return changeAccount(db, name, request, user);
    return std::nullopt;
}

} // namespace zelvan
