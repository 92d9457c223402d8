#include "protocol/stock_price_history.h"

#include "db/ascii_case.h"
#include "db/database.h"
#include "reports/report_format.h"

#include <cmath>
#include <ctime>
#include <string_view>

namespace zelvan {
namespace {

constexpr std::string_view kColumn = "PRIXVENTE";

// The value of the column in "column=value" lines: nullopt when no line names it, an empty
// optional inside when it is NULL or no number.
std::optional<std::optional<double>> priceIn(std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq != kColumn.size() || upperAscii(line.substr(0, eq)) != kColumn)
            continue;
        return reports::parseNumber(std::string(line.substr(eq + 1)));
    }
    return std::nullopt;
}

bool samePrice(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b)
        return !a && !b;
    return std::llround(*a * 100) == std::llround(*b * 100);
}

} // namespace

std::string localDayOf(const std::string& utc) {
    std::tm tm{};
    if (!strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        return {};
    const std::time_t t = timegm(&tm);
    std::tm local{};
    localtime_r(&t, &local);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &local);
    return b;
}

PriceHistory readPriceHistory(DbConnection& db, const std::string& concession, long long idVO) {
    PriceHistory out;
    // A creation names the row by its new number, an update as idVO=N.
    Statement st(db, "SELECT a.At, a.Action, coalesce(a.OldValues, ''), coalesce(a.NewValues, ''),"
                     " u.Login, trim(coalesce(u.Prenom, '') || ' ' || u.Nom)"
                     " FROM tAudit a JOIN tUsers u ON u.idUser = a.idUser"
                     " WHERE a.TableName = 'tVehicles' AND a.RowKey IN (?1, ?2)"
                     " AND u.Concession = ?3 ORDER BY a.idAudit");
    st.bind(1, "idVO=" + std::to_string(idVO));
    st.bind(2, std::to_string(idVO));
    st.bind(3, concession);
    while (st.step()) {
        const std::string action = st.text(1);
        const auto after = priceIn(st.text(3));
        if (!after || (action != "INSERT" && action != "UPDATE"))
            continue;
        PriceChange c;
        c.at = st.text(0);
        c.who = st.text(4) + " (" + st.text(5) + ")";
        c.after = *after;
        if (action == "UPDATE")
            c.before = priceIn(st.text(2)).value_or(std::nullopt);
        else if (!c.after)
            continue; // created without a price: nothing to draw
        if (action == "UPDATE" && samePrice(c.before, c.after))
            continue;
        out.changes.push_back(std::move(c));
    }
    if (st.failed()) {
        out.failure = "Historique des prix illisible : " + db.errorMessage();
        out.changes.clear();
    }
    return out;
}

std::vector<PriceStep> priceSteps(const std::vector<PriceChange>& changes,
                                  const std::string& entryDate, std::optional<double> current) {
    std::vector<PriceStep> steps;
    const auto add = [&](const std::string& day, double price) {
        if (day.empty())
            return;
        if (!steps.empty() && steps.back().date >= day) {
            // The same day (or an entry date set after the change): the later price holds.
            steps.back().price = price;
            return;
        }
        steps.push_back({day, price});
    };
    if (changes.empty()) {
        if (current)
            add(entryDate, *current);
        return steps;
    }
    const std::string firstDay = localDayOf(changes.front().at);
    if (changes.front().before)
        add(!entryDate.empty() && entryDate < firstDay ? entryDate : firstDay,
            *changes.front().before);
    for (const PriceChange& c : changes)
        if (c.after)
            add(localDayOf(c.at), *c.after);
    return steps;
}

} // namespace zelvan
