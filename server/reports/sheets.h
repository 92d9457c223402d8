#pragma once
// The printed sheets. Each builds its page header and a drawing step from the record's rows;
// renderPdf() turns them into the document.

#include "reports/margin_computation.h"
#include "reports/pdf_document.h"
#include "reports/report_data.h"

#include <functional>
#include <string>

namespace zelvan::reports {

struct SheetPlan {
    PageHeader header;
    std::string title; // document title in the PDF's metadata
    std::function<void(PdfDocument&)> draw;
};

// The local date and time the sheet is printed at.
struct PrintTime {
    Instant now;
    std::string text; // "22/12/2026 à 15:04"
};
PrintTime currentPrintTime();

// The header band of a dealership's site, from the record's Concession and Site.
PageHeader dealershipHeader(DbConnection& db, const Row& record);

// `kind` is "VO", "VD" or "VN": the record kind the sheet was asked for.
SheetPlan salesSheet(DbConnection& db, const Row& vehicle, const std::string& kind,
                     const PrintTime& printed);

// False and `error` when the cost lines cannot be read.
bool marginSheet(DbConnection& db, const Row& vehicle, const PrintTime& printed, SheetPlan& plan,
                 std::string& error);

// False and `error` when the actions cannot be read.
bool customerSheet(DbConnection& db, const Row& customer, const PrintTime& printed, SheetPlan& plan,
                   std::string& error);

// Shared helpers of the sheets.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);
std::string amountOrEmpty(const Row& row, const std::string& column);
std::string kindName(const std::string& kind);

} // namespace zelvan::reports
