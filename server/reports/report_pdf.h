#pragma once
// The printable sheets of the ReportPDF endpoint, drawn with cairo.
//
// Reports, by name: "VO - Fiche Commerciale", "VD - Fiche Commerciale" and
// "VN - Fiche Commerciale" (sales sheet of a vehicle), "VO - Feuille de Marge" (margin sheet
// of a vehicle), both selected by "idVO"; "Fiche Profid" (customer sheet) selected by
// "idClient". Amounts are printed "1 234,56 €", dates "dd/mm/yyyy".

#include "db/db_connection.h"

#include <optional>
#include <string>

namespace zelvan {

// Returns the PDF bytes of report `reportName` for the record whose `selectColumn` is `id`.
// Returns nullopt and sets `error` to a French text when the report or column is unknown,
// the column does not suit the report, `id` is not a number, the record does not exist, or
// the database or cairo fails. Only reads `db`.
std::optional<std::string> RenderReport(DbConnection& db, const std::string& selectColumn,
                                        const std::string& id, const std::string& reportName,
                                        std::string& error);

} // namespace zelvan
