/*
 * Produces the PDF of one named report for one record. RenderReport() checks the report name, the
 * column and the id before it touches the database, then reads the record, has the matching sheet
 * function build a SheetPlan, and passes that plan to renderPdf(). Each failing step returns
 * nullopt with `error` set.
 */
#include "reports/report_pdf.h"

#include "reports/report_format.h"
#include "reports/sheets.h"

#include <array>

namespace zelvan {
namespace {

using namespace reports;

enum class Sheet { Sales, Margin, Customer };

// `column` is the one selectColumn the report accepts; `vehicleKind` is read for sales sheets
// only.
struct ReportKind {
    const char* name;
    Sheet sheet;
    const char* column;
    const char* vehicleKind;
};

constexpr std::array<ReportKind, 5> kReports = {{
    {"VO - Fiche Commerciale", Sheet::Sales, "idVO", "VO"},
    {"VD - Fiche Commerciale", Sheet::Sales, "idVO", "VD"},
    {"VN - Fiche Commerciale", Sheet::Sales, "idVO", "VN"},
    {"VO - Feuille de Marge", Sheet::Margin, "idVO", "VO"},
    {"Fiche Profid", Sheet::Customer, "idClient", ""},
}};

// Digits only, small enough for a 64-bit key: anything else never reaches SQLite.
std::optional<long long> parseId(const std::string& id) {
    // The largest 18-digit value, 999999999999999999, is below the 64-bit limit of about 9.22e18,
    // so the loop can't overflow. The result is never negative, which matters because readRows()
    // binds only ids from 0 up.
    if (id.empty() || id.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (char c : id) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Request text is cleaned before it goes into an error message, so that stays valid UTF-8.
std::string quoted(const std::string& text) {
    return "« " + cleanText(text) + " »";
}

} // namespace

std::optional<std::string> RenderReport(DbConnection& db, const std::string& selectColumn,
                                        const std::string& id, const std::string& reportName,
                                        std::string& error) {
    const ReportKind* report = nullptr;
    for (const ReportKind& r : kReports)
        if (reportName == r.name)
            report = &r;
    if (!report) {
        error = "Rapport inconnu : " + quoted(reportName) + ".";
        return std::nullopt;
    }
    // Past this check selectColumn is one of two known words, so the next message can include it
    // without quoted().
    if (selectColumn != "idVO" && selectColumn != "idClient") {
        error = "Sélection inconnue : " + quoted(selectColumn) + " (idVO ou idClient attendu).";
        return std::nullopt;
    }
    if (selectColumn != report->column) {
        error = "Le rapport " + quoted(reportName) + " se sélectionne par " + report->column +
                ", pas par " + selectColumn + ".";
        return std::nullopt;
    }
    const std::optional<long long> key = parseId(id);
    if (!key) {
        error = "Identifiant non numérique : " + quoted(id) + ".";
        return std::nullopt;
    }

    const bool customer = report->sheet == Sheet::Customer;
    std::vector<Row> rows;
    if (!readRows(db,
                  customer ? "SELECT * FROM tClients WHERE idClient = ?1"
                           : "SELECT * FROM tVehicles WHERE idVO = ?1",
                  *key, rows, error))
        return std::nullopt;
    if (rows.empty()) {
        // parseId() has accepted `id`, so it holds digits only and needs no cleaning here.
        error = customer ? "Client introuvable (idClient " + id + ")."
                         : "Véhicule introuvable (idVO " + id + ").";
        return std::nullopt;
    }

    const PrintTime printed = currentPrintTime();
    SheetPlan plan;
    // salesSheet() returns its plan directly, while the other two can refuse and fill `error`
    // themselves.
    switch (report->sheet) {
    case Sheet::Sales:
        plan = salesSheet(db, rows.front(), report->vehicleKind, printed);
        break;
    case Sheet::Margin:
        if (!marginSheet(db, rows.front(), printed, plan, error))
            return std::nullopt;
        break;
    case Sheet::Customer:
        if (!customerSheet(db, rows.front(), printed, plan, error))
            return std::nullopt;
        break;
    }
    std::string pdf;
    // renderPdf() runs plan.draw twice, first to count pages, so it must lay out the same both
    // times or "Page n / N" goes wrong.
    if (!renderPdf(plan.header, plan.title, plan.draw, pdf, error))
        return std::nullopt;
    return pdf;
}

} // namespace zelvan
