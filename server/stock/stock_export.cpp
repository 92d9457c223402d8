#include "stock/stock_export.h"

#include "db/database.h"
#include "db/sql_name.h"

#include <limits>
#include <unordered_map>

namespace zelvan {
namespace {

constexpr char kSeparator = ';';
constexpr long kPageRows = 2000;

// The rows of each kind, as the search views tell them apart.
const char* kindCondition(StockKind kind) {
    switch (kind) {
    case StockKind::Used:
        return "TypeVO = 1";
    case StockKind::New:
        return "TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '')";
    case StockKind::Management:
        return "(TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> ''))";
    case StockKind::Customer:
        break;
    }
    return "1 = 1";
}

} // namespace

std::string csvField(const std::string& value, char separator) {
    const bool quote =
        value.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote)
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

ExportReport StockExport::run(DbConnection& db, const SessionUser& exporter, StockKind kind,
                              std::ostream& out) {
    return write(db, exporter, kind, nullptr, out);
}

ExportReport StockExport::run(DbConnection& db, const SessionUser& exporter, StockKind kind,
                              const std::vector<long long>& numbers, std::ostream& out) {
    return write(db, exporter, kind, &numbers, out);
}

ExportReport StockExport::write(DbConnection& db, const SessionUser& exporter, StockKind kind,
                                const std::vector<long long>* numbers, std::ostream& out) {
    ExportReport report;
    if (!exporter.inGroup("SUPERADMINS") && !(isVehicle(kind) && exporter.inGroup("GERANTS"))) {
        report.failure = isVehicle(kind) ? "Droits insuffisants : l'export du stock est réservé aux"
                                           " groupes SUPERADMINS et GERANTS."
                                         : "Droits insuffisants : l'export des clients est réservé"
                                           " au groupe SUPERADMINS.";
        return report;
    }
    db.beginScope(exporter.concession);
    std::string error;
    if (!db.beginRead(error)) {
        db.endScope();
        report.failure = "Base indisponible : " + error;
        return report;
    }
    const StockFields fields = loadStockFields(db, exporter.concession, kind);
    std::string select, header;
    for (const StockField& f : fields.fields) {
        select += (select.empty() ? "" : ", ") + quoteSqlName(f.column);
        header += (header.empty() ? "" : std::string(1, kSeparator)) +
                  csvField(fields.headerOf(f), kSeparator);
    }
    if (fields.fields.empty()) {
        db.rollback();
        db.endScope();
        report.failure = "La description de l'écran n'a aucun champ pour ce genre de fiche.";
        return report;
    }
    // Lines of a selection wait here until every row is read, then go out in its order.
    std::unordered_map<long long, std::string> selected;
    if (numbers)
        for (long long n : *numbers)
            selected.emplace(n, std::string());
    // Read in pages of the record number: PostgreSQL hands a statement's rows over all at
    // once, so a single SELECT would hold the whole stock.
    const std::string key = isVehicle(kind) ? "idTVO" : "idClient";
    Statement st(db, "SELECT " + key + ", " + select + " FROM " + quoteSqlName(recordTable(kind)) +
                         " WHERE Concession = ? AND " + kindCondition(kind) + " AND " + key +
                         " > ? ORDER BY " + key + " LIMIT " + std::to_string(kPageRows));
    out << "\xEF\xBB\xBF" << header << "\r\n";
    std::string line;
    long long after = std::numeric_limits<long long>::min();
    for (long page = kPageRows; page == kPageRows && !st.failed();) {
        st.reset();
        st.bind(1, exporter.concession);
        st.bind(2, after);
        for (page = 0; st.step(); ++page) {
            after = st.integer(0);
            const auto wanted = numbers ? selected.find(after) : selected.end();
            if (numbers && wanted == selected.end())
                continue;
            line.clear();
            for (std::size_t i = 0; i < fields.fields.size(); ++i) {
                if (i)
                    line += kSeparator;
                const int c = static_cast<int>(i) + 1;
                if (!st.isNull(c))
                    line += csvField(writtenValue(fields.fields[i].type, st.text(c)), kSeparator);
            }
            if (numbers) {
                wanted->second = line + "\r\n";
                continue;
            }
            out << line << "\r\n";
            ++report.rows;
        }
    }
    if (numbers && !st.failed())
        for (long long n : *numbers) {
            const auto found = selected.find(n);
            // A record gone since the selection was made has no line.
            if (found == selected.end() || found->second.empty())
                continue;
            out << found->second;
            found->second.clear();
            ++report.rows;
        }
    if (st.failed())
        report.failure = "Lecture du stock impossible : " + db.errorMessage();
    else if (!out)
        report.failure = "Écriture du fichier impossible.";
    db.rollback();
    db.endScope();
    return report;
}

} // namespace zelvan
