#include "db/demo_data.h"

#include "db/database.h"
#include "db/demo_photos.h"
#include "db/structure_store.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace zelvan {
namespace {

const char* const kConcession = "ZELVAN";

// A small deterministic generator: the demo is the same on every machine.
struct Rng {
    unsigned long long s = 0x5eed1234ULL;
    unsigned next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(s >> 33);
    }
    int in(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<unsigned>(hi - lo + 1));
    }
    template <class T, size_t N> const T& pick(const T (&a)[N]) { return a[next() % N]; }
};

std::string q(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string isoDate(int y, int m, int d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

struct Model {
    const char* brand;
    const char* model;
    const char* versions[3];
};
const Model kModels[] = {
    {"RENAULT", "CLIO", {"1.5 DCI 90 ZEN", "TCE 100 INTENS", "1.2 16V LIFE"}},
    {"RENAULT", "MEGANE", {"1.5 BLUE DCI 115", "TCE 140 BUSINESS", "1.3 TCE LIMITED"}},
    {"RENAULT", "CAPTUR", {"TCE 90 ZEN", "E-TECH 145", "1.5 DCI 95"}},
    {"PEUGEOT", "208", {"1.2 PURETECH 75", "1.5 BLUEHDI 100", "E-208 136"}},
    {"PEUGEOT", "308", {"1.6 BLUEHDI 120", "1.2 PURETECH 130 GT", "HYBRID 180"}},
    {"PEUGEOT", "3008", {"1.5 BLUEHDI 130", "HYBRID 225", "1.2 PURETECH 130"}},
    {"CITROEN", "C3", {"1.2 PURETECH 83", "1.5 BLUEHDI 100", "1.2 FEEL"}},
    {"CITROEN", "C4", {"1.5 BLUEHDI 130", "E-C4 136", "1.2 PURETECH 130"}},
    {"VOLKSWAGEN", "GOLF", {"1.9 TDI 105", "2.0 TDI 150", "1.5 TSI 130"}},
    {"VOLKSWAGEN", "POLO", {"1.0 TSI 95", "1.6 TDI 80", "1.0 MPI 80"}},
    {"TOYOTA", "YARIS", {"HYBRIDE 116", "1.0 VVT-I 72", "1.5 VVT-I 125"}},
    {"DACIA", "SANDERO", {"TCE 90 STEPWAY", "SCE 65", "ECO-G 100"}},
};

const char* const kColours[] = {"BLANC", "NOIR", "GRIS ACIER", "BLEU", "ROUGE", "GRIS PLATINE"};
const char* const kEnergies[] = {"ESSENCE", "DIESEL", "HYBRIDE", "ELECTRIQUE", "GPL"};
const char* const kDestinations[] = {"PARTICULIERS", "MARCHANDS", "EXPORT", "PARTICULIERS"};
const char* const kSellers[] = {"DUPONT", "MARTIN", "LEFEVRE"};
const char* const kSites[] = {"LYON", "VILLEFRANCHE"};

// The demo dealership's own lists; the standard ones come with every new database.
const char* const kRubrics[][2] = {
    {"FOURNISSEUR", "ATELIER"},
    {"FOURNISSEUR", "CARROSSERIE DU RHONE"},
    {"FOURNISSEUR", "EUROMASTER"},
    {"FOURNISSEUR", "DEKRA"},
    {"FOURNISSEUR", "REPRISE CLIENT"},
    {"FOURNISSEUR", "ENCHERES VPAUTO"},
    {"VENDEUR", "DUPONT"},
    {"VENDEUR", "MARTIN"},
    {"VENDEUR", "LEFEVRE"},
};

const char* const kLastNames[] = {"BERNARD",  "THOMAS",  "PETIT",  "ROBERT", "RICHARD", "DURAND",
                                  "MOREAU",   "LAURENT", "SIMON",  "MICHEL", "GARCIA",  "ROUX",
                                  "FOURNIER", "GIRARD",  "BONNET", "O'NEILL"};
const char* const kFirstNames[] = {"Jean",    "Marie",   "Pierre", "Sophie",  "Luc",
                                   "Camille", "Nicolas", "Julie",  "Antoine", "Claire"};
const char* const kTowns[][2] = {{"69001", "LYON"},
                                 {"69400", "VILLEFRANCHE-SUR-SAONE"},
                                 {"69100", "VILLEURBANNE"},
                                 {"69500", "BRON"},
                                 {"01000", "BOURG-EN-BRESSE"}};

// A second dealership, so that scoping can be tried: one site, one salesman, a few vehicles
// and customers, and its own new-vehicle versions.
std::string otherDealership() {
    std::string sql =
        "INSERT INTO tConcessions (Concession, RaisonSociale, Adresse, CP, Ville, Telephone, Siret,"
        " LimiteDateDeb) VALUES ('ALPES', 'Garage des Alpes SARL', '3 quai du Lac', "
        "'74000', 'ANNECY', '04 50 00 45 67', '498 765 432 00015', '2023-01-01');\n"
        "INSERT INTO tSites VALUES ('ANNECY', 'ALPES', '3 quai du Lac', 'ANNECY', 180);\n"
        "INSERT INTO tUsers (idUser, Login, Nom, Prenom, Site, Concession) VALUES"
        " (4, 'autre', 'BLANC', 'Marc', 'ANNECY', 'ALPES');\n"
        "INSERT INTO tUserGroups VALUES (4, 1);\n"
        "INSERT INTO ListVersions (VMarque, VModele, VVersion, VConcession) VALUES"
        " ('SKODA', 'OCTAVIA', '2.0 TDI 150 STYLE', 'ALPES'),"
        " ('SKODA', 'KAROQ', '1.5 TSI 150', 'ALPES');\n";
    struct Vehicle {
        int id, type, nvo;
        const char *plate, *brand, *model, *version;
        int price;
    };
    const Vehicle vehicles[] = {
        {201, 1, 7101, "GA-101-AL", "SKODA", "OCTAVIA", "OCTAVIA 2.0 TDI 150", 18900},
        {202, 1, 7102, "GA-102-AL", "VOLKSWAGEN", "GOLF", "GOLF 1.5 TSI 130", 16400},
        {203, 1, 7103, "GA-103-AL", "RENAULT", "CLIO", "CLIO TCE 100 INTENS", 11200},
        {204, 2, 7201, "", "SKODA", "KAROQ", "KAROQ 1.5 TSI 150", 32900},
    };
    for (const auto& v : vehicles)
        sql += "INSERT INTO tVehicles (idVO, idTVO, TypeVO, Concession, Site, idOwner, NVO,"
               " Immatriculation, InfoMarque, InfoModele, InfoVersion, Destination, PrixAchat,"
               " PrixVente, ModeTVA, DateEntree) VALUES (" +
               std::to_string(v.id) + ", " + std::to_string(v.id) + ", " + std::to_string(v.type) +
               ", 'ALPES', 'ANNECY', 4, " + std::to_string(v.nvo) + ", " +
               (*v.plate ? q(v.plate) : "NULL") + ", " + q(v.brand) + ", " + q(v.model) + ", " +
               q(v.version) + ", 'PARTICULIERS', " + std::to_string(v.price * 80 / 100) + ", " +
               std::to_string(v.price) + ", 1, '2024-10-07');\n";
    sql += "INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, DateFrevo, LibelleFrevo, NomFournisseur,"
           " TypeFrevo, MontantHT) VALUES (5901, 201, '2024-10-09', 'Révision', 'ATELIER',"
           " 'INTERNE', 240);\n"
           "UPDATE tVehicles SET FrevoInterne = 240, Frevo = 240 WHERE idVO = 201;\n"
           // A cancelled order without a buyer: another dealership's sweep leaves it.
           "UPDATE tVehicles SET DateAnnulation = '2024-11-20' WHERE idVO = 204;\n";
    const char* const customers[][3] = {
        {"GIROD", "Lucie", "ANNECY"}, {"PERRET", "Hugo", "SEYNOD"}, {"MOLLARD", "Anne", "RUMILLY"}};
    int id = 40;
    for (const auto& c : customers) {
        ++id;
        sql += "INSERT INTO tClients (idClient, Concession, Site, idOwner, CliCivilite, CliNom,"
               " CliPrenom, CliVille, CliDateCreation, CliOrigine) VALUES (" +
               std::to_string(id) + ", 'ALPES', 'ANNECY', 4, 'M.', " + q(c[0]) + ", " + q(c[1]) +
               ", " + q(c[2]) + ", '2024-09-12', 'VITRINE');\n";
    }
    return sql;
}

} // namespace

bool fillDemo(DbConnection& db, PhotoStorage& photos, std::string& error) {
    Rng rng;
    std::string sql;
    sql +=
        "INSERT INTO tConcessions (Concession, RaisonSociale, Adresse, CP, Ville, Telephone, Siret,"
        " LimiteDateDeb) VALUES ('ZELVAN', 'Garage Zelvan SAS', "
        "'12 avenue Jean Jaurès', '69007', 'LYON', '04 78 00 12 34', '512 345 678 00021', "
        "'2023-01-01');\n";
    sql += "INSERT INTO tSites VALUES ('LYON', 'ZELVAN', '12 avenue Jean Jaurès', 'LYON', 150);\n";
    sql += "INSERT INTO tSites VALUES ('VILLEFRANCHE', 'ZELVAN', '45 route de Frans', "
           "'VILLEFRANCHE-SUR-SAONE', 120);\n";
    // A salesman; an accountant; an administrator. No password until one is set.
    sql += "INSERT INTO tUsers (idUser, Login, Nom, Prenom, Site, Concession) VALUES"
           " (1, 'vendeur', 'DUPONT', 'Paul', 'LYON', 'ZELVAN'),"
           " (2, 'compta', 'MARTIN', 'Claire', 'LYON', 'ZELVAN'),"
           " (3, 'admin', 'LEFEVRE', 'Alain', 'VILLEFRANCHE', 'ZELVAN');\n";
    sql += "INSERT INTO tUserGroups VALUES (1, 1), (2, 2), (3, 3), (3, 4);\n";

    int idx = 0;
    for (const auto& r : kRubrics)
        sql +=
            "INSERT INTO ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) VALUES (" +
            q(r[0]) + ", " + std::to_string(++idx) + ", '..', " + q(r[1]) + ");\n";
    // The brands and models are the standard lists'; the versions are the dealership's.
    for (const auto& m : kModels) {
        for (const char* v : m.versions)
            sql += "INSERT INTO ListVersions (VMarque, VModele, VVersion, VConcession) VALUES (" +
                   q(m.brand) + ", " + q(m.model) + ", " + q(v) + ", 'ZELVAN');\n";
    }

    // Vehicles: 36 used (TypeVO 1), 30 new (2), 24 management (3 or 2 with StatutVD).
    int id = 100;
    std::vector<std::pair<int, bool>> usedIds; // idVO, sold to a private customer
    for (int kind = 1; kind <= 3; ++kind) {
        const int count = kind == 1 ? 36 : kind == 2 ? 30 : 24;
        for (int i = 0; i < count; ++i) {
            ++id;
            const Model& m = rng.pick(kModels);
            const std::string site = kSites[i % 2];
            const int year = kind == 1 ? rng.in(2015, 2023) : 2024;
            const int km = kind == 1 ? rng.in(8000, 160000) : kind == 3 ? rng.in(500, 12000) : 0;
            const int price = kind == 1 ? rng.in(60, 260) * 100 : rng.in(180, 420) * 100;
            const std::string entree = isoDate(2024, rng.in(1, 11), rng.in(1, 28));
            const bool sold = kind == 1 && i % 3 == 0;
            const std::string dest = kind == 2 ? "PARTICULIERS" : rng.pick(kDestinations);
            const int typeVO = kind == 3 && i % 2 == 0 ? 2 : kind;
            const char* const vdStatus[] = {"DIRECTION", "DEMONSTRATION", "COURTOISIE"};
            char plate[16];
            std::snprintf(plate, sizeof plate, "%c%c-%03d-%c%c", 'A' + rng.in(0, 25),
                          'A' + rng.in(0, 25), rng.in(1, 999), 'A' + rng.in(0, 25),
                          'A' + rng.in(0, 25));
            sql +=
                "INSERT INTO tVehicles (idVO, idTVO, TypeVO, StatutVD, Concession, Site, idOwner,"
                " NVO, Immatriculation, NumeroSerie, InfoMarque, InfoModele, InfoVersion,"
                " InfoTypeVersion, InfoCouleur, InfoOptions, Energie, CV, KMS, MEC, DateEntree,"
                " Fournisseur, Destination, Vendeur, Acheteur, PrixAchat, PrixCatalogue,"
                " PrixVente, PrixReprise, TPVO, ModeTVA, DateLivraison, TypeGarantie,"
                " DureeGarantie, PrixGarantie, StatutVN, DateOrdre, DateCdeVW, PremiereMain,"
                " Commentaires) VALUES (";
            sql +=
                std::to_string(id) + ", " + std::to_string(id) + ", " + std::to_string(typeVO) +
                ", " + (kind == 3 ? q(vdStatus[i % 3]) : "NULL") + ", 'ZELVAN', " + q(site) +
                ", 1, " +
                std::to_string((kind == 1   ? 24000
                                : kind == 2 ? 54000
                                            : 34000) +
                               i * 7) +
                ", " + (kind == 2 && i % 4 != 0 ? "NULL" : q(plate)) + ", " +
                q("VF1" + std::to_string(100000000 + id * 7919)) + ", " + q(m.brand) + ", " +
                q(m.model) + ", " + q(std::string(m.model) + " " + m.versions[i % 3]) + ", " +
                (kind == 1 ? "NULL" : q(m.versions[i % 3])) + ", " + q(rng.pick(kColours)) + ", " +
                (kind == 1   ? "NULL"
                 : kind == 2 ? q(";CLIM;GPS;")
                             : q(";CLIM;RADAR;")) +
                ", " + q(rng.pick(kEnergies)) + ", " + std::to_string(rng.in(4, 9)) + ", " +
                std::to_string(km) + ", " + q(isoDate(year, rng.in(1, 12), rng.in(1, 28))) + ", " +
                q(entree) + ", " +
                (kind == 1 ? q(rng.in(0, 1) ? "REPRISE CLIENT" : "ENCHERES VPAUTO") : "NULL") +
                ", " + q(dest) + ", " + q(kSellers[i % 3]) + ", " +
                (sold ? q(std::string(kLastNames[i % 16]) + " " + kFirstNames[i % 10]) : "NULL") +
                ", " + std::to_string(price * 80 / 100) + ", " +
                (kind == 1 ? "NULL" : std::to_string(price + 1500)) + ", " + std::to_string(price) +
                ", " + (i % 4 == 0 ? "3000" : "0") + ", 0, " + std::to_string(kind == 1 ? 1 : 2) +
                ", " + (sold ? q(isoDate(2024, 12, rng.in(1, 20))) : "NULL") + ", " +
                (kind == 1 ? q(i % 2 ? "6 MOIS PIECES ET MO" : "3 MOIS PIECES") : "NULL") + ", " +
                (kind == 1 ? std::to_string(i % 2 ? 6 : 3) : "NULL") + ", " +
                (kind == 1 ? std::to_string(i % 2 ? 250 : 120) : "NULL") + ", " +
                (kind == 2 ? q(i % 5 == 4   ? "ANNULE"
                               : i % 3 == 0 ? "COMMANDE"
                                            : "EN STOCK")
                           : "NULL") +
                ", " + (kind == 2 ? q(entree) : "NULL") + ", " +
                (kind == 2 ? q(isoDate(2024, 11, rng.in(1, 28))) : "NULL") + ", " +
                (kind == 1 ? (i % 2 ? "TRUE" : "FALSE") : "NULL") + ", " +
                (i % 5 == 0 ? q("Véhicule contrôlé, carnet d'entretien à jour & 2 clés") : "NULL") +
                ");\n";
            if (kind == 2 && i % 5 == 4)
                sql += "UPDATE tVehicles SET DateAnnulation = '2024-12-02' WHERE idVO = " +
                       std::to_string(id) + ";\n";
            if (kind == 1)
                usedIds.emplace_back(id, dest == "PARTICULIERS");
        }
    }

    // Every other used vehicle still for sale is on the public stock page; gearboxes for all.
    sql += "UPDATE tVehicles SET Boite = CASE WHEN idVO % 3 = 0 THEN 'AUTOMATIQUE' ELSE 'MANUELLE'"
           " END WHERE TypeVO = 1;\n"
           "UPDATE tVehicles SET Publie = TRUE WHERE TypeVO = 1 AND Acheteur IS NULL AND"
           " idVO % 2 = 0;\n";

    // Cost lines of the used vehicles; the file fee only on part of those for private buyers.
    const char* const labels[][3] = {
        {"Contrôle technique", "DEKRA", "EXTERNE"},         {"Nettoyage", "ATELIER", "INTERNE"},
        {"Pneumatiques", "EUROMASTER", "EXTERNE"},          {"Révision", "ATELIER", "INTERNE"},
        {"Carrosserie", "CARROSSERIE DU RHONE", "EXTERNE"}, {"Freinage", "ATELIER", "PREVISION"}};
    int frevo = 0;
    for (size_t v = 0; v < usedIds.size(); ++v) {
        const int lines = static_cast<int>(v % 4);
        for (int k = 0; k < lines; ++k) {
            const auto& l = labels[(v + static_cast<size_t>(k)) % 6];
            const int line = 5000 + ++frevo;
            sql +=
                "INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, DateFrevo, LibelleFrevo, NComptable,"
                " NomFournisseur, NFacture, TypeFrevo, MontantHT) VALUES (" +
                std::to_string(line) + ", " + std::to_string(usedIds[v].first) + ", " +
                q(isoDate(2024, 11 + k % 2, rng.in(1, 28))) + ", " + q(l[0]) + ", " +
                (k == 0 && v % 2 ? q("F" + std::to_string(line + 35000)) : "NULL") + ", " +
                q(l[1]) + ", " + (k == 0 ? q("FA-" + std::to_string(line - 2600)) : "NULL") + ", " +
                q(l[2]) + ", " + std::to_string(rng.in(4, 90) * 10) + ");\n";
        }
        if (usedIds[v].second && v % 2 == 0)
            sql += "INSERT INTO \"tVO - Frevo\" (idFrevo, idVO, DateFrevo, LibelleFrevo, TypeFrevo,"
                   " MontantHT) VALUES (" +
                   std::to_string(5000 + ++frevo) + ", " + std::to_string(usedIds[v].first) +
                   ", '2024-11-15', 'Frais de dossier', 'FIXE', " + (v % 4 == 0 ? "150" : "120") +
                   ");\n";
    }
    // The vehicles keep stored copies of their cost totals, by kind, as the cost tab writes them.
    const auto kindSum = [](const std::string& condition) {
        return "(SELECT sum(MontantHT) FROM \"tVO - Frevo\" f WHERE f.idVO = tVehicles.idVO" +
               condition + ")";
    };
    sql += "UPDATE tVehicles SET FrevoFixe = " + kindSum(" AND upper(TypeFrevo) = 'FIXE'") +
           ", FrevoInterne = " + kindSum(" AND upper(TypeFrevo) = 'INTERNE'") +
           ", FrevoExterne = " + kindSum(" AND upper(TypeFrevo) = 'EXTERNE'") +
           ", FrevoPrevision = " +
           kindSum(" AND upper(coalesce(TypeFrevo, '')) NOT IN ('FIXE', 'INTERNE', 'EXTERNE')") +
           ", Frevo = " + kindSum("") + ";\n";

    // Photos: two for the first twelve used vehicles and the first six management vehicles.
    int image = 8000;
    std::vector<std::pair<int, int>> photoOwners;
    for (int v = 0; v < 12; ++v)
        photoOwners.emplace_back(usedIds[static_cast<size_t>(v)].first, 2);
    for (int v = 0; v < 6; ++v)
        photoOwners.emplace_back(101 + 36 + 30 + v, 1);
    for (const auto& [idVO, count] : photoOwners) {
        for (int n = 1; n <= count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "V%07d-%02d", idVO, n);
            const unsigned seed = static_cast<unsigned>(idVO * 3 + n);
            std::string failed = photos.put(name + std::string(".jpg"), demoJpeg(640, 480, seed));
            if (failed.empty())
                failed = photos.put(name + std::string("m.jpg"), demoJpeg(120, 90, seed));
            if (!failed.empty()) {
                error = "Impossible d'écrire les photos de démonstration : " + failed;
                return false;
            }
            sql += "INSERT INTO \"tVO - Liens Images\" VALUES (" + std::to_string(++image) + ", " +
                   std::to_string(idVO) + ", " + std::to_string(n) + ", " + q(name) + ", " +
                   q("2024-11-2" + std::to_string(n) + " 10:1" + std::to_string(n) + ":00") +
                   ");\n";
            if (n == 1)
                sql += "UPDATE tVehicles SET NomImage = " + q(name) +
                       " WHERE idVO = " + std::to_string(idVO) + ";\n";
        }
    }

    // Customers with their follow-up actions.
    const char* const subjects[] = {"Recherche SUV diesel", "Reprise de son véhicule",
                                    "Financement LOA", "Essai CLIO", "Devis entretien"};
    int action = 0;
    for (int c = 1; c <= 24; ++c) {
        const auto& town = kTowns[c % 5];
        sql += "INSERT INTO tClients (idClient, Concession, Site, idOwner, CliCivilite, CliNom,"
               " CliPrenom, CliAdresse, CliCP, CliVille, CliTelephone, CliPortable, CliEmail,"
               " CliDateNaissance, CliDateCreation, CliOrigine, CliCommentaires) VALUES (" +
               std::to_string(c) + ", 'ZELVAN', " + q(kSites[c % 2]) + ", " +
               std::to_string(1 + c % 3) + ", " + q(c % 3 == 0 ? "MME" : "M.") + ", " +
               q(kLastNames[c % 16]) + ", " + q(kFirstNames[c % 10]) + ", " +
               q(std::to_string(c * 3) + " rue de la République") + ", " + q(town[0]) + ", " +
               q(town[1]) + ", " +
               q("04 7" + std::to_string(c % 10) + " 12 34 " + std::to_string(10 + c)) + ", " +
               q("06 1" + std::to_string(c % 10) + " 22 33 " + std::to_string(10 + c)) + ", " +
               q(std::string(kFirstNames[c % 10]) + "." + std::to_string(c) + "@exemple.fr") +
               ", " + q(isoDate(1950 + c, 1 + c % 12, 1 + c)) + ", " +
               q(isoDate(2024, 1 + c % 11, 2 + c)) + ", " + q(c % 2 ? "VITRINE" : "INTERNET") +
               ", " + (c % 4 == 0 ? q("Client fidèle <VIP>") : "NULL") + ");\n";
        for (int a = 0; a < c % 4 + 1; ++a)
            sql += "INSERT INTO tActions (idAction, idClient, DateAction, idCom, TypeAction,"
                   " SujetAction, Comment, DateRelance, RidCom, RObjetAction) VALUES (" +
                   std::to_string(++action) + ", " + std::to_string(c) + ", " +
                   q(isoDate(2024, 9 + a, 1 + c)) + ", " + q(kSellers[c % 3]) + ", " +
                   q(a % 2 ? "APPEL" : "RENDEZ-VOUS") + ", " + q(subjects[(c + a) % 5]) + ", " +
                   q("Contact établi, à rappeler après le " + std::to_string(10 + a) + "/12") +
                   ", " + q(isoDate(2024, 12, 10 + a)) + ", " + q(kSellers[(c + 1) % 3]) + ", " +
                   q("Relance offre") + ");\n";
    }

    sql += otherDealership();

    // New identifiers start above everything the demo holds.
    sql += "INSERT INTO tCompteurs VALUES ('NewID', 10000);\n";
    return db.exec(sql, error);
}

namespace {

bool create(const std::string& file, PhotoStorage* photos, std::string& error) {
    if (schemaSql().empty()) {
        error = "Schéma introuvable (server/db/schema.sql).";
        return false;
    }
    bool ok = false;
    if (auto db = openConnection(file, true, error)) {
        ok = db->exec(schemaSql(), error) && db->exec("BEGIN", error) &&
             storeStandardStructure(*db, error) && db->commit(error);
        if (ok && photos) {
            ok = db->exec("BEGIN", error) && fillDemo(*db, *photos, error) && db->commit(error);
        } else if (ok)
            ok = db->exec("INSERT INTO tCompteurs VALUES ('NewID', 0);", error);
    }
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        std::filesystem::remove(file + "-wal", ec);
        std::filesystem::remove(file + "-shm", ec);
    }
    return ok;
}

} // namespace

bool createDemoDatabase(const std::string& file, PhotoStorage& photos, std::string& error) {
    return create(file, &photos, error);
}

bool createDemoDatabase(const std::string& file, const std::string& photoDir, std::string& error) {
    std::unique_ptr<PhotoStorage> photos = openPhotoStorage(photoDir, {}, error);
    return photos && create(file, photos.get(), error);
}

bool createEmptyDatabase(const std::string& file, std::string& error) {
    return create(file, nullptr, error);
}

} // namespace zelvan
