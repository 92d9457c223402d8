#include "protocol/admin_dealership.h"

#include "db/database.h"
#include "protocol/admin_page_frame.h"
#include "public/public_routes.h"
#include "session/sign_in_pages.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace zelvan {
namespace {

const char* const kStorageFailed = "Enregistrement impossible, rien n'a été changé : ";

struct Site {
    std::string code, address, town;
    double fee = 0;
    long long accounts = 0, vehicles = 0, customers = 0;
};

// An amount as the pages show it: "1500,00".
std::string amountText(double value) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", value);
    std::string out = b;
    out[out.find('.')] = ',';
    return out;
}

// An amount as the database takes it: "1500.00".
std::string amountSql(double value) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", value);
    return b;
}

// A typed amount in euros ("150", "1 500,50", "150.5"), as the database takes it ("1500.50");
// nullopt when it is not one.
std::optional<std::string> typedAmount(std::string text) {
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Blanks group the thousands: the plain one and the no-break ones browsers may keep.
        if (text[i] == ' ')
            continue;
        if (text.compare(i, 2, "\xC2\xA0") == 0 || text.compare(i, 3, "\xE2\x80\xAF") == 0) {
            i += text[i + 1] == '\xA0' ? 1 : 2;
            continue;
        }
        digits += text[i] == ',' ? '.' : text[i];
    }
    const std::size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot);
    const std::string cents = dot == std::string::npos ? "" : digits.substr(dot + 1);
    const auto allDigits = [](const std::string& s) {
        for (char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        return true;
    };
    if (whole.empty() || whole.size() > 7 || cents.size() > 2 || !allDigits(whole) ||
        !allDigits(cents) || (dot != std::string::npos && cents.empty()))
        return std::nullopt;
    return whole + "." + (cents + "00").substr(0, 2);
}

// A site's code as the requests carry it (UserSite): upper case, plain letters, digits, blank,
// "-" and "_". Empty when it is one; else why not.
std::string codeProblem(std::string& code) {
    for (char& c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string e = lineProblem(code, "Code du site", 50); !e.empty())
        return e;
    for (char c : code)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_')
            return "Code du site : lettres sans accent, chiffres, espace, « - » et « _ » "
                   "seulement.";
    return {};
}

std::string siteLines(const Site& s) {
    return "Site=" + s.code + "\nAdresse=" + s.address + "\nVille=" + s.town +
           "\nMontantFraisDossier=" + amountText(s.fee) + "\n";
}

std::string siteKey(const std::string& code) {
    return "Site=" + code;
}

// The dealership's sites (one when `only` is given), with what is attached to each.
std::vector<Site> sitesOf(DbConnection& db, const std::string& concession,
                          const std::optional<std::string>& only = std::nullopt) {
    Statement st(db, "SELECT s.Site, coalesce(s.Adresse, ''), coalesce(s.Ville, ''),"
                     " s.MontantFraisDossier,"
                     " (SELECT count(*) FROM tUsers u WHERE upper(u.Site) = upper(s.Site)),"
                     " (SELECT count(*) FROM tVehicles v WHERE upper(v.Site) = upper(s.Site)),"
                     " (SELECT count(*) FROM tClients c WHERE upper(c.Site) = upper(s.Site))"
                     " FROM tSites s WHERE s.Concession = ?1" +
                         std::string(only ? " AND s.Site = ?2" : "") + " ORDER BY s.Site");
    st.bind(1, concession);
    if (only)
        st.bind(2, *only);
    std::vector<Site> out;
    while (st.step())
        out.push_back({st.text(0), st.text(1), st.text(2), st.real(3), st.integer(4), st.integer(5),
                       st.integer(6)});
    return out;
}

std::optional<Site> siteOf(DbConnection& db, const std::string& concession,
                           const std::optional<std::string>& code) {
    if (!code)
        return std::nullopt;
    std::vector<Site> found = sitesOf(db, concession, code);
    return found.empty() ? std::nullopt : std::optional<Site>(found.front());
}

std::string siteHref(const std::string& code) {
    return "site?code=" + urlComponent(code);
}

HttpAnswer sitesPage(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    std::string body = doneNotice(request) +
                       "<p><a class=\"button\" href=\"nouveau-site\">Nouveau site</a></p>\n"
                       "<table>\n<tr><th>Site</th><th>Adresse</th><th>Ville</th>"
                       "<th>Frais de dossier</th><th>Comptes</th><th>Véhicules</th>"
                       "<th>Clients</th><th></th></tr>\n";
    for (const Site& s : sitesOf(db, user.concession))
        body += "<tr><td>" + htmlEscape(s.code) + "</td><td>" + htmlEscape(s.address) +
                "</td><td>" + htmlEscape(s.town) + "</td><td class=\"number\">" +
                amountText(s.fee) + " €</td><td class=\"number\">" + std::to_string(s.accounts) +
                "</td><td class=\"number\">" + std::to_string(s.vehicles) +
                "</td><td class=\"number\">" + std::to_string(s.customers) + "</td><td><a href=\"" +
                htmlEscape(siteHref(s.code)) + "\">Modifier</a></td></tr>\n";
    return adminPage(user, "sites", "Sites de la concession " + user.concession,
                     body + "</table>\n");
}

std::string siteRows(const Site& s) {
    return formRow("Adresse", "adresse", textInput("adresse", s.address, false)) +
           formRow("Ville", "ville", textInput("ville", s.town, false)) +
           formRow("Frais de dossier (€)", "frais", textInput("frais", amountText(s.fee), true));
}

HttpAnswer newSiteForm(const SessionUser& user) {
    const std::string body =
        "<form class=\"panel\" method=\"post\" action=\"creer-site\">\n" + tokenField(user) +
        formRow("Code du site", "code", textInput("code", "", true)) + siteRows({}) +
        "<button type=\"submit\">Créer le site</button> "
        "<a class=\"button secondary\" href=\"sites\">Annuler</a>\n</form>\n";
    return adminPage(user, "sites", "Nouveau site", body);
}

HttpAnswer siteForm(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const auto site = siteOf(db, user.concession, queryField(request, "code"));
    if (!site)
        return adminRefusal(user, "sites", 404, "Site introuvable.", "sites");
    const std::string codeField = "<input type=\"hidden\" name=\"code\" value=\"" +
                                  htmlEscape(site->code) + "\">" + tokenField(user);
    const long long attached = site->accounts + site->vehicles + site->customers;
    std::string body =
        doneNotice(request) + "<form class=\"panel\" method=\"post\" action=\"modifier-site\">\n" +
        codeField + formRow("Code du site", "code", "<span>" + htmlEscape(site->code) + "</span>") +
        siteRows(*site) +
        "<button type=\"submit\">Enregistrer</button> "
        "<a class=\"button secondary\" href=\"sites\">Retour à la liste</a>\n</form>\n"
        "<h2>Suppression</h2>\n";
    if (attached > 0)
        body += "<p class=\"muted\">" + std::to_string(site->accounts) + " compte(s), " +
                std::to_string(site->vehicles) + " véhicule(s) et " +
                std::to_string(site->customers) +
                " client(s) sont rattachés à ce site : il ne peut pas être supprimé.</p>\n";
    else
        body += "<form class=\"inline\" method=\"post\" action=\"supprimer-site\">" + codeField +
                "<span>Aucun compte, véhicule ni client n'est rattaché à ce site.</span>"
                "<button class=\"danger\" type=\"submit\">Supprimer le site</button></form>\n";
    return adminPage(user, "sites", "Site " + site->code, body);
}

// The address, town and fee of a site's form; `error` says why not.
std::optional<Site> siteFields(const EndpointRequest& request, std::string& error) {
    Site s;
    s.address = formField(request, "adresse").value_or("");
    s.town = formField(request, "ville").value_or("");
    if (!s.address.empty())
        if (error = lineProblem(s.address, "Adresse", 200); !error.empty())
            return std::nullopt;
    if (!s.town.empty())
        if (error = lineProblem(s.town, "Ville", 100); !error.empty())
            return std::nullopt;
    const auto fee = typedAmount(formField(request, "frais").value_or(""));
    if (!fee) {
        error = "Frais de dossier : un montant en euros, par exemple 150 ou 150,50.";
        return std::nullopt;
    }
    s.fee = std::stod(*fee);
    return s;
}

void bindOptional(Statement& st, int i, const std::string& value) {
    if (value.empty())
        st.bindNull(i);
    else
        st.bind(i, value);
}

HttpAnswer createSite(DbConnection& db, const EndpointRequest& request, const SessionUser& user) {
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "sites", 400, message, "nouveau-site");
    };
    std::string code = formField(request, "code").value_or("");
    std::string error = codeProblem(code);
    if (!error.empty())
        return refuse(error);
    auto site = siteFields(request, error);
    if (!site)
        return refuse(error);
    site->code = code;
    const std::string taken = "Le code de site « " + code + " » est déjà pris.";

    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    {
        // Codes are the whole server's (another dealership's may not be seen here), and the
        // requests compare them without case.
        Statement same(db, "SELECT 1 FROM tSites WHERE upper(Site) = ?");
        same.bind(1, code);
        if (same.step())
            return refuse(taken);
    }
    Statement insert(db,
                     "INSERT INTO tSites (Site, Concession, Adresse, Ville, MontantFraisDossier)"
                     " VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
    insert.bind(1, code);
    insert.bind(2, user.concession);
    bindOptional(insert, 3, site->address);
    bindOptional(insert, 4, site->town);
    insert.bind(5, amountSql(site->fee));
    if (!insert.run())
        return refuse(kStorageFailed + db.errorMessage());
    if (db.changes() != 1)
        return refuse(taken);
    if (!auditAdminChange(db, user, "INSERT", "tSites", siteKey(code), "",
                          siteLines(*site) + "Concession=" + user.concession + "\n") ||
        !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    return seeOther("sites?fait=site-cree");
}

HttpAnswer changeSite(DbConnection& db, std::string_view action, const EndpointRequest& request,
                      const SessionUser& user) {
    std::string error;
    const std::optional<std::string> code = formField(request, "code");
    if (!siteOf(db, user.concession, code))
        return adminRefusal(user, "sites", 404, "Site introuvable.", "sites");
    const std::string back = siteHref(*code);
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "sites", 400, message, back);
    };
    std::optional<Site> fields;
    if (action == "modifier-site") {
        fields = siteFields(request, error);
        if (!fields)
            return refuse(error);
    }

    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    // Read again on the turn: an account or a vehicle may have come meanwhile.
    const std::optional<Site> site = siteOf(db, user.concession, code);
    if (!site)
        return adminRefusal(user, "sites", 404, "Site introuvable.", "sites");
    bool ok = false;
    std::string target;
    if (fields) {
        fields->code = site->code;
        Statement update(db, "UPDATE tSites SET Adresse = ?, Ville = ?, MontantFraisDossier = ?"
                             " WHERE Site = ? AND Concession = ?");
        bindOptional(update, 1, fields->address);
        bindOptional(update, 2, fields->town);
        update.bind(3, amountSql(fields->fee));
        update.bind(4, site->code);
        update.bind(5, user.concession);
        ok = update.run() && auditAdminChange(db, user, "UPDATE", "tSites", siteKey(site->code),
                                              siteLines(*site), siteLines(*fields));
        target = back + "&fait=site-modifie";
    } else {
        if (site->accounts + site->vehicles + site->customers > 0)
            return refuse("Le site « " + site->code +
                          " » ne peut pas être supprimé : " + std::to_string(site->accounts) +
                          " compte(s), " + std::to_string(site->vehicles) + " véhicule(s) et " +
                          std::to_string(site->customers) +
                          " client(s) y sont rattachés. Rattachez-les d'abord à un autre site.");
        Statement remove(db, "DELETE FROM tSites WHERE Site = ? AND Concession = ?");
        remove.bind(1, site->code);
        remove.bind(2, user.concession);
        ok = remove.run() && db.changes() == 1 &&
             auditAdminChange(db, user, "DELETE", "tSites", siteKey(site->code),
                              siteLines(*site) + "Concession=" + user.concession + "\n", "");
        target = "sites?fait=site-supprime";
    }
    if (!ok || !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    return seeOther(target);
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
                (own ? "la vôtre · <a href=\"concession\">Modifier</a>"
                     : "<span class=\"muted\">gérée par ses propres "
                       "administrateurs</span>") +
                "</td></tr>\n";
    }
    return adminPage(user, "concessions", "Concessions du serveur", body + "</table>\n");
}

// The columns of a dealership's details, in the order of its form.
struct DetailField {
    const char* column;
    const char* label;
    std::size_t maxBytes;
};
constexpr std::array kDetails{
    DetailField{"RaisonSociale", "Raison sociale", 200},
    DetailField{"Adresse", "Adresse", 200},
    DetailField{"CP", "Code postal", 10},
    DetailField{"Ville", "Ville", 100},
    DetailField{"Telephone", "Téléphone", 30},
    DetailField{"Siret", "SIRET", 30},
};
constexpr const char* kEarliestColumn = "LimiteDateDeb";

std::string lowerName(const char* column) {
    std::string out = column;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What the dealership does with a vehicle saved or imported with a VIN or registration in
// stock already, anywhere in the group (db/stock_duplicates.h); no value warns.
constexpr const char* kDuplicatesColumn = "Doublons";
struct DuplicateChoice {
    const char* value;
    const char* label;
};
constexpr std::array kDuplicateChoices{
    DuplicateChoice{"avertir", "Enregistrer et avertir"},
    DuplicateChoice{"refuser", "Refuser l'enregistrement"},
};

// The details of the dealership, in kDetails' order, then the earliest date (yyyy-mm-dd or
// empty) and its choice for duplicates; nullopt when it is not found.
std::optional<std::vector<std::string>> detailsOf(DbConnection& db, const std::string& concession) {
    std::string columns;
    for (const DetailField& f : kDetails)
        columns += std::string(f.column) + ", ";
    Statement st(db, "SELECT " + columns + kEarliestColumn + ", " + kDuplicatesColumn +
                         " FROM tConcessions WHERE Concession = ?");
    st.bind(1, concession);
    if (!st.step())
        return std::nullopt;
    std::vector<std::string> out;
    const int earliest = static_cast<int>(kDetails.size());
    for (int i = 0; i <= earliest + 1; ++i)
        out.push_back(st.isNull(i) ? std::string() : i == earliest ? st.raw(i) : st.text(i));
    // The date as stored reads "yyyy-mm-dd" on either engine (text() would give SQLite's in
    // the French form); anything longer is cut to it.
    out[kDetails.size()] = out[kDetails.size()].substr(0, 10);
    if (out.back() != kDuplicateChoices[1].value)
        out.back() = kDuplicateChoices[0].value;
    return out;
}

// What the public stock page and the feeds may show, and whether a feed token is set.
struct PublicSettings {
    bool vin = false;
    bool token = false;
};

std::optional<PublicSettings> publicSettingsOf(DbConnection& db, const std::string& concession) {
    Statement st(db, "SELECT CASE WHEN PublierVIN = TRUE THEN 1 ELSE 0 END,"
                     " CASE WHEN FeedTokenHash IS NULL THEN 0 ELSE 1 END FROM tConcessions"
                     " WHERE Concession = ?");
    st.bind(1, concession);
    if (!st.step())
        return std::nullopt;
    return PublicSettings{st.integer(0) == 1, st.integer(1) == 1};
}

std::string yesNo(bool yes) {
    return yes ? "Oui" : "Non";
}

// The addresses of the dealership's public page and feeds, relative to the server's root.
std::string stockPath(const std::string& concession) {
    return "/stock/" + urlComponent(concession) + "/";
}
std::string feedPath(const std::string& concession, const char* file) {
    return "/feeds/" + urlComponent(concession) + "/" + file;
}

std::string detailLines(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < kDetails.size(); ++i)
        out += std::string(kDetails[i].column) + "=" + values[i] + "\n";
    return out + kEarliestColumn + "=" + values[kDetails.size()] + "\n" + kDuplicatesColumn + "=" +
           values.back() + "\n";
}

std::string duplicatesSelect(const std::string& chosen) {
    std::string out = "<select name=\"doublons\" id=\"doublons\">";
    for (const DuplicateChoice& c : kDuplicateChoices)
        out += std::string("<option value=\"") + c.value + "\"" +
               (chosen == c.value ? " selected" : "") + ">" + c.label + "</option>";
    return out + "</select>";
}

// "yyyy-mm-dd" as "dd/mm/yyyy", and back; empty when it is not a date of the calendar.
std::string frenchDate(const std::string& iso) {
    return iso.size() == 10 ? iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4)
                            : iso;
}
std::string isoDate(const std::string& french) {
    std::tm tm{};
    const char* end = strptime(french.c_str(), "%d/%m/%Y", &tm);
    if (!end || *end != '\0' || french.size() != 10)
        return {};
    const int day = tm.tm_mday, month = tm.tm_mon;
    // timegm normalises 31/02 into March: a date that moves was none.
    const std::time_t t = timegm(&tm);
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != day || back.tm_mon != month || back.tm_year < 0)
        return {};
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &back);
    return b;
}

HttpAnswer dealershipForm(DbConnection& db, const EndpointRequest& request,
                          const SessionUser& user) {
    const auto values = detailsOf(db, user.concession);
    if (!values)
        return adminRefusal(user, "concessions", 404, "Concession introuvable.", "concessions");
    std::string body =
        doneNotice(request) +
        "<form class=\"panel\" method=\"post\" action=\"modifier-concession\">\n" +
        tokenField(user) +
        formRow("Concession", "concession", "<span>" + htmlEscape(user.concession) + "</span>");
    for (std::size_t i = 0; i < kDetails.size(); ++i)
        body += formRow(kDetails[i].label, lowerName(kDetails[i].column),
                        textInput(lowerName(kDetails[i].column), (*values)[i], i == 0));
    const PublicSettings settings =
        publicSettingsOf(db, user.concession).value_or(PublicSettings{});
    body += formRow("Dates acceptées à partir du (jj/mm/aaaa)", "limite",
                    textInput("limite", frenchDate((*values)[kDetails.size()]), false)) +
            formRow("Véhicules en double dans le groupe (même VIN ou immatriculation)", "doublons",
                    duplicatesSelect(values->back())) +
            formRow("VIN", "vin",
                    std::string("<label><input type=\"checkbox\" id=\"vin\" name=\"vin\" "
                                "value=\"oui\"") +
                        (settings.vin ? " checked" : "") +
                        "> Publier le VIN sur la page publique et dans les flux</label>") +
            "<button type=\"submit\">Enregistrer</button> "
            "<a class=\"button secondary\" href=\"concessions\">Retour</a>\n</form>\n";
    body += "<h2>Page publique et flux des sites d'annonces</h2>\n<p>Page publique du stock : "
            "<a href=\"" +
            htmlEscape(stockPath(user.concession)) + "\">" +
            htmlEscape(stockPath(user.concession)) +
            "</a> (les véhicules d'occasion marqués « Publié » et non vendus).</p>\n<p>Flux : " +
            htmlEscape(feedPath(user.concession, "annonces.xml")) + " et " +
            htmlEscape(feedPath(user.concession, "annonces.csv")) +
            ", lus avec le jeton de flux de la concession (paramètre jeton ou en-tête "
            "Authorization: Bearer).</p>\n";
    if (settings.token)
        body += "<p>Un jeton de flux est défini. Le renouveler ferme les flux à l'ancien jeton."
                "</p>\n<form class=\"inline\" method=\"post\" action=\"jeton-flux\">" +
                tokenField(user) +
                "<button type=\"submit\">Renouveler le jeton de flux</button></form>\n"
                "<form class=\"inline\" method=\"post\" action=\"retirer-jeton-flux\">" +
                tokenField(user) +
                "<button class=\"danger\" type=\"submit\">Retirer le jeton (fermer les "
                "flux)</button></form>\n";
    else
        body += "<p class=\"muted\">Aucun jeton de flux : les flux sont fermés.</p>\n"
                "<form class=\"inline\" method=\"post\" action=\"jeton-flux\">" +
                tokenField(user) +
                "<button type=\"submit\">Créer un jeton de flux</button></form>\n";
    return adminPage(user, "concessions", "Concession " + user.concession, body);
}

HttpAnswer changeDealership(DbConnection& db, const EndpointRequest& request,
                            const SessionUser& user) {
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "concessions", 400, message, "concession");
    };
    std::vector<std::string> after;
    std::string error;
    for (std::size_t i = 0; i < kDetails.size(); ++i) {
        after.push_back(formField(request, lowerName(kDetails[i].column)).value_or(""));
        if (i == 0 || !after.back().empty())
            if (error = lineProblem(after.back(), kDetails[i].label, kDetails[i].maxBytes);
                !error.empty())
                return refuse(error);
    }
    const std::string earliest = formField(request, "limite").value_or("");
    after.push_back(earliest.empty() ? "" : isoDate(earliest));
    if (!earliest.empty() && after.back().empty())
        return refuse("Dates acceptées à partir du : une date jj/mm/aaaa, par exemple 01/01/2023.");
    // A form without the choice (made before it) leaves it as it is.
    const std::optional<std::string> duplicates = formField(request, "doublons");
    if (duplicates && *duplicates != kDuplicateChoices[0].value &&
        *duplicates != kDuplicateChoices[1].value)
        return refuse("Véhicules en double : choisissez « Enregistrer et avertir » ou « Refuser "
                      "l'enregistrement ».");

    const std::vector<std::string> vinField = formFields(request, "vin");
    const bool vin = vinField.size() == 1 && vinField.front() == "oui";

    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    const auto before = detailsOf(db, user.concession);
    const auto settings = publicSettingsOf(db, user.concession);
    if (!before || !settings)
        return adminRefusal(user, "concessions", 404, "Concession introuvable.", "concessions");
    after.push_back(duplicates.value_or(before->back()));
    std::string set;
    for (const DetailField& f : kDetails)
        set += std::string(f.column) + " = ?, ";
    Statement update(db, "UPDATE tConcessions SET " + set + kEarliestColumn + " = ?, " +
                             kDuplicatesColumn + " = ?, PublierVIN = ? WHERE Concession = ?");
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i == 0)
            update.bind(1, after[0]);
        else
            bindOptional(update, static_cast<int>(i + 1), after[i]);
    update.bind(static_cast<int>(after.size() + 1), vin ? 1LL : 0LL);
    update.bind(static_cast<int>(after.size() + 2), user.concession);
    if (!update.run() || db.changes() != 1 ||
        !auditAdminChange(db, user, "UPDATE", "tConcessions", "Concession=" + user.concession,
                          detailLines(*before) + "PublierVIN=" + yesNo(settings->vin) + "\n",
                          detailLines(after) + "PublierVIN=" + yesNo(vin) + "\n") ||
        !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    return seeOther("concession?fait=concession");
}

// A new feed token, or none (`renew` false): only its digest is stored, and the token is shown
// once, on this answer, which no cache keeps.
HttpAnswer changeFeedToken(DbConnection& db, bool renew, const EndpointRequest& request,
                           const SessionUser& user) {
    const auto refuse = [&](const std::string& message) {
        return adminRefusal(user, "concessions", 400, message, "concession");
    };
    const std::string token = renew ? newFeedToken() : std::string();
    std::string error;
    AdminTransaction tx(db);
    if (!tx.begin(error))
        return refuse("Base occupée, réessayez : " + error);
    const auto settings = publicSettingsOf(db, user.concession);
    if (!settings)
        return adminRefusal(user, "concessions", 404, "Concession introuvable.", "concessions");
    Statement update(db, "UPDATE tConcessions SET FeedTokenHash = ? WHERE Concession = ?");
    if (renew)
        update.bind(1, feedTokenDigest(token));
    else
        update.bindNull(1);
    update.bind(2, user.concession);
    // The audit says that the token changed, never what it is.
    const auto state = [](bool set) {
        return std::string("JetonFlux=") + (set ? "défini" : "aucun");
    };
    if (!update.run() || db.changes() != 1 ||
        !auditAdminChange(db, user, "UPDATE", "tConcessions", "Concession=" + user.concession,
                          state(settings->token) + "\n",
                          (renew ? std::string("JetonFlux=renouvelé") : state(false)) + "\n") ||
        !tx.commit(error))
        return refuse(kStorageFailed + (error.empty() ? db.errorMessage() : error));
    if (!renew)
        return seeOther("concession?fait=jeton-retire");
    std::string feeds;
    for (const char* file : {"annonces.xml", "annonces.csv"}) {
        const std::string url =
            request.pageRoot + feedPath(user.concession, file) + "?jeton=" + token;
        feeds += "<li><code>" + htmlEscape(url) + "</code></li>\n";
    }
    HttpAnswer a = adminPage(
        user, "concessions", "Jeton de flux de la concession " + user.concession,
        "<p class=\"message done\">Nouveau jeton de flux enregistré : l'ancien ne lit plus les "
        "flux.</p>\n<p>Notez-le maintenant : il n'est montré qu'une fois (le serveur n'en garde "
        "qu'une empreinte).</p>\n<p><code id=\"jeton-flux\">" +
            token + "</code></p>\n<p>Adresses à donner aux sites d'annonces :</p>\n<ul>\n" + feeds +
            "</ul>\n<p><a href=\"concession\">Retour à la concession</a></p>\n");
    a.headers.emplace_back("Cache-Control", "no-store");
    return a;
}

} // namespace

std::optional<HttpAnswer> dealershipPageReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest& request,
                                              const SessionUser& user) {
    if (name == "sites")
        return sitesPage(db, request, user);
    if (name == "site")
        return siteForm(db, request, user);
    if (name == "nouveau-site")
        return newSiteForm(user);
    if (name == "concessions")
        return dealershipsPage(db, user);
    if (name == "concession")
        return dealershipForm(db, request, user);
    return std::nullopt;
}

std::optional<HttpAnswer> dealershipFormReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest& request,
                                              const SessionUser& user) {
    if (name == "creer-site")
        return createSite(db, request, user);
    if (name == "modifier-site" || name == "supprimer-site")
        return changeSite(db, name, request, user);
    if (name == "modifier-concession")
        return changeDealership(db, request, user);
    if (name == "jeton-flux" || name == "retirer-jeton-flux")
        return changeFeedToken(db, name == "jeton-flux", request, user);
    return std::nullopt;
}

} // namespace zelvan
