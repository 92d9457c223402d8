#pragma once
// The reconditioning cost lines of a used vehicle: the grid's column descriptors from the
// structure description, the lines of the record reply, and the one statement that brings a
// stored line to its shown values. Pure: the grid widget (shell/cost_grid) shows what these
// answer and keeps the lines.

#include "view/ts_desc.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace zelvan {

inline constexpr int kCostCells = 9;    // cells 1 to 9; cell 9 is never configured
inline constexpr int kMaxCostRows = 99; // rows read from one reply

// Cell numbers of the form's fixed columns (cell k is grid column k).
namespace CostCell {
inline constexpr int idFrevo = 1, DateFrevo = 2, LibelleFrevo = 3, NComptable = 4,
                     NomFournisseur = 5, NFacture = 6, TypeFrevo = 7, MontantHT = 8;
}

// Icon column values: delete, add (the placeholder row), no action.
enum class CostIcon { Delete = 0, Add = 1, None = 2 };

struct TsLine {
    std::array<TsDesc, kCostCells + 1> Cells; // index 0 unused: cells 1 to 9
    bool Locked = false;
    QString PendingSql;
    // A delete was asked and the server has not acknowledged it: the line's statement stays
    // the delete (rebuilt as an update it would only zero the amount).
    bool Deleting = false;
    // Shown state kept beside the line: its icon and the cells the user may not change.
    CostIcon Icon = CostIcon::None;
    std::array<bool, kCostCells + 1> Grey{};

    TsDesc& cell(int k) { return Cells[static_cast<size_t>(k)]; }
    const TsDesc& cell(int k) const { return Cells[static_cast<size_t>(k)]; }
};

// One configured column: its caption and width (0 hides it).
struct CostColumn {
    QString caption;
    int width = 20;
};

struct CostColumns {
    TsLine line0;                                   // the column descriptors
    std::array<CostColumn, kCostCells + 1> columns; // by cell; unconfigured cells keep the default
    std::array<bool, kCostCells + 1> configured{};
    QString addRightsToken; // the first non-empty token
};

// The "axStruct" entries of `structDoc` whose descInfo is `descInfo` ("gFrev", "gAct"), at
// most eight, configure cells 1 to 8 in order.
CostColumns ConfigureCostColumns(const QString& structDoc, const QString& descInfo);

// The cell's value as a line holds it: integers and decimals lose their blanks, decimals are
// written "0.00" ("0.00" for text that is no number).
QString CostCellValue(int tInfo, const QString& text);

using RightsTest = std::function<bool(const QString& token)>;

struct CostLinesInput {
    QString recordDoc; // the record reply; its `container` holds the `item` children
    QString container = QStringLiteral("FrevoS");
    QString item = QStringLiteral("Frevo");
    const TsLine* line0 = nullptr;
    QString addRightsToken;
    bool rightCompta = false;
    bool lockable = true; // cost lines lock with an accounting number; actions never do
    RightsTest hasRight;  // GetDataRights
    QDate today;
};

struct CostLinesRead {
    std::vector<TsLine> lines; // grid rows in order; the placeholder, when present, last
    bool placeholder = false;
};

// The stored lines (at most 99), then the placeholder line when the user holds the add
// right: today's date in cell 2 and "interne" in cell 7 as current values only. A stored
// line offers its delete icon when it has no invoice number or the user is in COMPTA, and
// only to a user who may add lines: deleting changes every column of the line.
CostLinesRead ReadCostLines(const CostLinesInput& in);

// The statement that brings the line to its shown values: an insert for the placeholder,
// a delete when asked, else an update of the changed cells on the key (the first cell whose
// two values agree). Empty when nothing changed, when idVO is no stored vehicle number, and
// when no cell can serve as key (an update or delete would then reach every line).
QString CostLineStatement(const TsLine& line, const QString& table, const QString& idVO,
                          bool placeholder, bool remove);

// The date typed in the date column against the date window (invalid dates: no bound).
// Empty when accepted; else the text of the warning box.
QString CostDateRefusal(const QString& typed, const QString& saved, const QDate& start,
                        const QDate& end, const QDate& today);
inline constexpr const char* kCostDateTitle = "Contrôle de la date Frevo";

} // namespace zelvan
