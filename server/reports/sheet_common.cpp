/*
 * Helpers shared by the sheets: the print time, text joining, optional amounts, vehicle kind names
 * and the page header. Missing data yields empty strings, which joined() and dealershipHeader()
 * drop so that no stray separator or blank line is printed.
 */
#include "reports/report_format.h"
#include "reports/sheets.h"

#include <ctime>

namespace zelvan::reports {

PrintTime currentPrintTime() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    PrintTime p;
    // tm counts years from 1900 and months from 0, hence the offsets. The last field is seconds
    // since midnight: 14:30:05 gives 50400 + 1800 + 5 = 52205.
    p.now = Instant{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y à %H:%M", &local);
    p.text = buffer;
    return p;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

// A stored 0 is printed as an amount, while an absent or non-numeric column prints nothing.
std::string amountOrEmpty(const Row& row, const std::string& column) {
    return row.hasNumber(column) ? formatAmount(row.number(column)) : std::string();
}

std::string kindName(const std::string& kind) {
    if (kind == "VD")
        return "Véhicule de direction";
    if (kind == "VN")
        return "Véhicule neuf";
    // Any other kind, an empty one included, is named as a used vehicle.
    return "Véhicule d'occasion";
}

PageHeader dealershipHeader(DbConnection& db, const Row& record) {
    const Dealership d = readDealership(db, record.text("Concession"), record.text("Site"));
    PageHeader h;
    h.company = d.company.text("RaisonSociale");
    // Without a dealership row or company name, the record's own Concession text heads the page.
    if (h.company.empty())
        h.company = record.text("Concession");
    h.lines = {d.company.text("Adresse"),
               joined({d.company.text("CP"), d.company.text("Ville")}, " "),
               joined({d.company.text("Telephone").empty() ? std::string()
                                                           : "Tél. " + d.company.text("Telephone"),
                       d.company.text("Siret").empty() ? std::string()
                                                       : "SIRET " + d.company.text("Siret")},
                      " · ")};
    std::erase(h.lines, std::string());
    // The site lookup ignores case, so the spelling in the site's row is preferred to the
    // record's.
    const std::string site =
        d.site.text("Site").empty() ? record.text("Site") : d.site.text("Site");
    if (!site.empty())
        h.siteTitle = "Site de " + site;
    h.siteLines = {d.site.text("Adresse"), d.site.text("Ville")};
    std::erase(h.siteLines, std::string());
    return h;
}

} // namespace zelvan::reports
