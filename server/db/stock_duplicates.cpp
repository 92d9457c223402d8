#include "db/stock_duplicates.h"

#include "db/database.h"

#include <cctype>

namespace zelvan {

const char* const kInStockSql =
    "coalesce(Acheteur, '') = '' AND DateLivraison IS NULL AND DateAnnulation IS NULL";

std::string vehicleKey(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '.')
            out += static_cast<char>(
                c >= 'a' && c <= 'z' ? std::toupper(static_cast<unsigned char>(c)) : c);
    return out;
}

std::string vehicleKeySql(std::string_view column) {
    return "upper(replace(replace(replace(" + std::string(column) +
           ", ' ', ''), '-', ''), '.', ''))";
}

std::string stockKeyIndexesSql() {
    return "CREATE INDEX IF NOT EXISTS tVehicles_NumeroSerie_key ON tVehicles(" +
           vehicleKeySql("NumeroSerie") +
           ");\n"
           "CREATE INDEX IF NOT EXISTS tVehicles_Immatriculation_key ON tVehicles(" +
           vehicleKeySql("Immatriculation") + ");\n";
}

std::optional<std::vector<StockDuplicate>> stockDuplicates(DbConnection& db, DuplicateKey kind,
                                                           const std::string& key, long long idVO,
                                                           std::string& error) {
    std::vector<StockDuplicate> found;
    if (key.empty())
        return found;
    Statement st(db, db.dialect().stockDuplicates(kind == DuplicateKey::Vin));
    st.bind(1, key);
    st.bind(2, idVO);
    while (st.step())
        found.push_back({st.isNull(0) ? std::string() : st.text(0), st.text(1),
                         st.isNull(2) ? std::string() : st.text(2)});
    if (st.failed()) {
        error = db.errorMessage();
        return std::nullopt;
    }
    return found;
}

DuplicatePolicy duplicatePolicyOf(DbConnection& db, const std::string& concession) {
    Statement st(db, "SELECT Doublons FROM tConcessions WHERE Concession = ?");
    st.bind(1, concession);
    return st.step() && !st.isNull(0) && st.text(0) == "refuser" ? DuplicatePolicy::Refuse
                                                                 : DuplicatePolicy::Warn;
}

std::string duplicateText(DuplicateKey kind, const std::string& value,
                          const std::vector<StockDuplicate>& found) {
    std::string out =
        kind == DuplicateKey::Vin
            ? "le VIN « " + value + " » est déjà celui du véhicule en stock "
            : "l'immatriculation « " + value + " » est déjà celle du véhicule en stock ";
    for (std::size_t i = 0; i < found.size(); ++i) {
        const StockDuplicate& d = found[i];
        if (i > 0)
            out += i + 1 == found.size() ? " et " : ", ";
        out += (d.number.empty() ? std::string("sans numéro") : "n° " + d.number) +
               " de la concession " + d.concession +
               (d.site.empty() ? std::string() : " (site " + d.site + ")");
    }
    return out;
}

} // namespace zelvan
