#include "stock/stock_aging.h"

#include "db/database.h"

#include <unordered_map>

namespace zelvan {
namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's days_from_civil).
long long civilDays(const reports::Instant& d) {
    const long long y = d.year - (d.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (d.month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + d.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

StockKind kindOf(long long typeVO, const std::string& statutVD) {
    if (typeVO == 3 || (typeVO == 2 && !statutVD.empty()))
        return StockKind::Management;
    return typeVO == 2 ? StockKind::New : StockKind::Used;
}

std::optional<double> amount(const Statement& st, int column) {
    return st.isNull(column) ? std::nullopt : std::optional<double>(st.real(column));
}

// Both statements name the stock the same way; the index tVehicles_Stock has this condition.
constexpr char kInStock[] = "v.Concession = ?1 AND v.DateLivraison IS NULL"
                            " AND v.DateAnnulation IS NULL";

} // namespace

const std::array<AgingBandName, kAgingBands>& agingBands() {
    static const std::array<AgingBandName, kAgingBands> bands{{
        {AgingBand::UpTo30, "0-30", "0 à 30 jours"},
        {AgingBand::UpTo60, "31-60", "31 à 60 jours"},
        {AgingBand::UpTo90, "61-90", "61 à 90 jours"},
        {AgingBand::Over90, "plus-de-90", "Plus de 90 jours"},
        {AgingBand::NoEntryDate, "sans-date", "Sans date d'entrée"},
    }};
    return bands;
}

const AgingBandName& agingBandName(AgingBand band) {
    return agingBands()[static_cast<std::size_t>(band)];
}

std::optional<long long> daysBetween(const std::string& from, const std::string& to) {
    reports::Instant a, b;
    if (!reports::parseIsoDate(from, a) || !reports::parseIsoDate(to, b))
        return std::nullopt;
    return civilDays(b) - civilDays(a);
}

AgingBand bandOf(std::optional<long long> days) {
    if (!days)
        return AgingBand::NoEntryDate;
    if (*days <= 30)
        return AgingBand::UpTo30;
    if (*days <= 60)
        return AgingBand::UpTo60;
    return *days <= 90 ? AgingBand::UpTo90 : AgingBand::Over90;
}

StockReading readStock(DbConnection& db, const std::string& concession, const std::string& today,
                       const reports::Instant& now) {
    StockReading out;
    Statement st(db, std::string("SELECT v.idVO, v.TypeVO, coalesce(v.StatutVD, ''), v.Site,"
                                 " v.NVO, v.InfoMarque, v.InfoModele, v.Immatriculation,"
                                 " v.DateEntree, v.DateOrdre, v.PrixAchat, v.PrixVente,"
                                 " v.PrixReprise, v.TPVO, v.PrixGarantie, v.ModeTVA,"
                                 " v.idTVO FROM tVehicles v WHERE ") +
                         kInStock + " ORDER BY v.idVO");
    st.bind(1, concession);
    struct Inputs {
        reports::MarginInputs margin;
        std::vector<reports::CostLine> lines;
    };
    std::vector<Inputs> inputs;
    std::unordered_map<long long, std::size_t> at;
    while (st.step()) {
        StockVehicle& v = out.vehicles.emplace_back();
        v.idVO = st.integer(0);
        v.idTVO = st.integer(16);
        v.kind = kindOf(st.integer(1), st.raw(2));
        v.site = st.raw(3);
        v.number = st.raw(4);
        v.brand = st.raw(5);
        v.model = st.raw(6);
        v.plate = st.raw(7);
        v.entryDate = st.raw(8).substr(0, 10);
        v.saleDate = st.raw(9).substr(0, 10);
        v.purchasePrice = amount(st, 10);
        v.salePrice = amount(st, 11);
        Inputs& in = inputs.emplace_back();
        in.margin.salePrice = v.salePrice.value_or(0);
        in.margin.tradeInPrice = amount(st, 12).value_or(0);
        in.margin.tpvo = amount(st, 13).value_or(0);
        in.margin.warrantyPrice = amount(st, 14).value_or(0);
        in.margin.vatModeIndex = reports::vatModeIndexOf(st.isNull(15) ? 0 : st.integer(15));
        at.emplace(v.idVO, out.vehicles.size() - 1);
    }
    if (st.failed()) {
        out.failure = "Lecture du stock impossible : " + db.errorMessage();
        out.vehicles.clear();
        return out;
    }
    Statement costs(db, std::string("SELECT f.idVO, f.DateFrevo, f.TypeFrevo, f.MontantHT"
                                    " FROM \"tVO - Frevo\" f JOIN tVehicles v ON v.idVO = f.idVO"
                                    " WHERE ") +
                            kInStock);
    costs.bind(1, concession);
    while (costs.step()) {
        const auto found = at.find(costs.integer(0));
        if (found == at.end())
            continue;
        inputs[found->second].lines.push_back(
            {costs.raw(1), costs.raw(2), {}, {}, {}, costs.isNull(3) ? 0.0 : costs.real(3)});
    }
    if (costs.failed()) {
        out.failure = "Lecture des frais impossible : " + db.errorMessage();
        out.vehicles.clear();
        return out;
    }
    for (std::size_t i = 0; i < out.vehicles.size(); ++i) {
        StockVehicle& v = out.vehicles[i];
        Inputs& in = inputs[i];
        // Still in stock, so not delivered: the totals' cut-off is this month's end.
        const reports::CostTotals totals = reports::computeCostTotals(in.lines, {}, now);
        in.margin.costTotal = totals.all.total;
        const reports::Margins m = reports::computeMargins(in.margin);
        v.costs = m.costTotal;
        v.grossMargin = m.gross;
        reports::Instant sale;
        v.sold = reports::parseIsoDate(v.saleDate, sale);
        auto days = daysBetween(v.entryDate, v.sold ? v.saleDate : today);
        if (days && *days < 0)
            days = 0;
        v.days = days;
        v.band = bandOf(days);
    }
    return out;
}

} // namespace zelvan
