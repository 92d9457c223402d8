#include "public/public_stock.h"

#include "db/database.h"

#include <map>

namespace zelvan {
namespace {

// The vehicles a public page may show, `v` their table.
constexpr char kForSale[] = " v.Concession = ?1 AND v.TypeVO = 1 AND v.Publie = TRUE"
                            " AND v.DateLivraison IS NULL AND coalesce(v.Acheteur, '') = ''";

std::string textOf(Statement& st, int c) {
    return st.isNull(c) ? std::string() : st.text(c);
}

} // namespace

bool isConcessionCode(const std::string& code) {
    if (code.empty() || code.size() > 50)
        return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == ' ' || c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<std::string> stockStamp(DbConnection& db, const std::string& concession,
                                      bool& failed) {
    // The newest row of each of its users, each one probe of tAudit_User: a quiet dealership
    // among busy ones costs no scan.
    Statement st(db, "SELECT (SELECT max((SELECT max(b.idAudit) FROM tAudit b"
                     " WHERE b.idUser = u.idUser)) FROM tUsers u WHERE u.Concession = c.Concession)"
                     " FROM tConcessions c WHERE c.Concession = ?1");
    st.bind(1, concession);
    if (!st.step()) {
        failed = st.failed();
        return std::nullopt;
    }
    if (st.isNull(0))
        return std::string("0");
    const long long newest = st.integer(0);
    // Its time too: ids may be given again once the newest rows were purged.
    Statement at(db, "SELECT At FROM tAudit WHERE idAudit = ?1");
    at.bind(1, newest);
    const std::string when = at.step() ? textOf(at, 0) : std::string();
    if (at.failed()) {
        failed = true;
        return std::nullopt;
    }
    return std::to_string(newest) + " " + when;
}

std::optional<PublicDealership> publicDealership(DbConnection& db, const std::string& concession,
                                                 bool& failed) {
    Statement st(db, "SELECT Concession, RaisonSociale, Adresse, CP, Ville, Telephone,"
                     " CASE WHEN PublierVIN = TRUE THEN 1 ELSE 0 END, FeedTokenHash FROM "
                     "tConcessions WHERE Concession = ?1");
    st.bind(1, concession);
    if (!st.step()) {
        failed = st.failed();
        return std::nullopt;
    }
    PublicDealership d;
    d.code = textOf(st, 0);
    d.name = textOf(st, 1);
    d.address = textOf(st, 2);
    d.postcode = textOf(st, 3);
    d.town = textOf(st, 4);
    d.phone = textOf(st, 5);
    d.vinAllowed = st.integer(6) == 1;
    d.feedTokenHash = textOf(st, 7);
    return d;
}

std::vector<PublicVehicle> publicVehicles(DbConnection& db, const PublicDealership& dealership,
                                          std::optional<long long> only, bool& failed) {
    const std::string one = only ? " AND v.idTVO = ?2" : "";
    // The VIN is not even read unless the dealership publishes it.
    Statement st(db, std::string("SELECT v.idVO, v.idTVO, v.InfoMarque, v.InfoModele,"
                                 " v.InfoVersion, v.Energie, v.Boite, v.InfoCouleur, ") +
                         (dealership.vinAllowed ? "v.NumeroSerie" : "NULL") +
                         ", v.MEC, v.KMS, v.PrixVente FROM tVehicles v WHERE" + kForSale + one +
                         " ORDER BY v.NVO, v.idTVO");
    st.bind(1, dealership.code);
    if (only)
        st.bind(2, *only);
    std::vector<PublicVehicle> out;
    std::map<long long, std::size_t> byKey;
    while (st.step()) {
        PublicVehicle v;
        byKey[st.integer(0)] = out.size();
        v.id = st.integer(1);
        v.brand = textOf(st, 2);
        v.model = textOf(st, 3);
        v.version = textOf(st, 4);
        v.energy = textOf(st, 5);
        v.gearbox = textOf(st, 6);
        v.colour = textOf(st, 7);
        v.vin = textOf(st, 8);
        // The first registration's year: "yyyy-mm-dd" as stored, or "dd/mm/yyyy" as read.
        const std::string mec = textOf(st, 9);
        const std::string year = mec.size() >= 10 && mec[4] == '-'   ? mec.substr(0, 4)
                                 : mec.size() == 10 && mec[2] == '/' ? mec.substr(6, 4)
                                                                     : std::string();
        if (year.size() == 4 && year.find_first_not_of("0123456789") == std::string::npos)
            v.year = std::stoi(year);
        if (!st.isNull(10))
            v.mileage = st.integer(10);
        if (!st.isNull(11))
            v.price = st.real(11);
        out.push_back(std::move(v));
    }
    if (st.failed()) {
        failed = true;
        return {};
    }
    if (out.empty())
        return out;
    Statement photos(db, std::string("SELECT l.idVO, l.NomImage FROM \"tVO - Liens Images\" l"
                                     " JOIN tVehicles v ON v.idVO = l.idVO WHERE") +
                             kForSale + one + " ORDER BY l.idVO, l.NumImage, l.idImage");
    photos.bind(1, dealership.code);
    if (only)
        photos.bind(2, *only);
    while (photos.step())
        if (const auto it = byKey.find(photos.integer(0)); it != byKey.end())
            out[it->second].photos.push_back(textOf(photos, 1));
    if (photos.failed()) {
        failed = true;
        return {};
    }
    return out;
}

bool isPublicPhoto(DbConnection& db, const std::string& concession, const std::string& stem,
                   bool& failed) {
    Statement st(db, std::string("SELECT 1 FROM \"tVO - Liens Images\" l JOIN tVehicles v"
                                 " ON v.idVO = l.idVO WHERE l.NomImage = ?2 AND") +
                         kForSale);
    st.bind(1, concession);
    st.bind(2, stem);
    const bool found = st.step();
    failed = st.failed();
    return found;
}

} // namespace zelvan
