#include "shell/costs/action_grid.h"

#include "formats/txml.h"
#include "net/write_log.h"
#include "shell/costs/action_sheet.h"
#include "shell/costs/cost_grid.h"
#include "shell/interfaces/record_state.h"
#include "ui_action_sheet.h"

#include <QHeaderView>
#include <QTableWidget>

namespace zelvan {

namespace {
constexpr int kColumns = 11; // the image column, cells 1 to 8, and two never filled
constexpr int kRowHeight = 36;
// Cells 1 to 8 by position, then the two the description never fills.
const char* const kColumnNames[kColumns] = {"NxImage",        "NxDateAction",    "NxCBidCom",
                                            "NxCBTypeAction", "NxCBSujetAction", "NxTextComment",
                                            "NxDateRelance",  "NxCBRidCom",      "NxCBRObjetAction",
                                            "NxTextRelance",  "NxCBRPriorite"};
} // namespace

ActionGrid::ActionGrid(ActionSheet& form, RecordState& record)
    : record_(record), grid_(form.ui().ngAction) {
    grid_->setColumnCount(kColumns);
    QStringList captions;
    for (const char* name : kColumnNames)
        captions << QString::fromLatin1(name);
    captions[1] = QStringLiteral("Date Action:");
    captions[10] = QStringLiteral("Priorité:");
    captions[0].clear();
    grid_->setHorizontalHeaderLabels(captions);
    // The actions have no command behind an icon or a trailing row: neither is shown.
    grid_->setColumnHidden(0, true);
    grid_->setColumnHidden(9, true);
    grid_->setColumnHidden(10, true);
    grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(true);
}

void ActionGrid::configureColumns() {
    AddRightsToken.clear();
    ActionLines.resize(1);
    const CostColumns columns = ConfigureCostColumns(record_.StructDoc(), QStringLiteral("gAct"));
    ActionLines[0] = columns.line0;
    AddRightsToken = columns.addRightsToken;
    ApplyGridColumns(grid_, columns);
}

void ActionGrid::LoadInfoAction() {
    if (!grid_->isColumnHidden(1))
        configureColumns();
    TXml cursor;
    cursor.Source = record_.RecordDoc();
    XmlPosition(cursor, u"TActS");
    WriteLog(QStringLiteral("TActS : ") + cursor.Rest.toString());

    record_.setFlagLoading(true);
    grid_->setRowCount(0);
    ActionLines.resize(1);
    CostLinesInput in;
    in.recordDoc = record_.RecordDoc();
    in.container = QStringLiteral("TActS");
    in.item = QStringLiteral("TAct");
    in.line0 = &ActionLines[0];
    in.lockable = false;
    // Nothing can be added here: no placeholder line.
    in.hasRight = [this](const QString& token) { return record_.GetDataRights(token); };
    in.today = QDate::currentDate();
    for (TsLine& line : ReadCostLines(in).lines)
        ActionLines.push_back(std::move(line));
    grid_->setRowCount(static_cast<int>(ActionLines.size()) - 1);
    for (int row = 0; row + 1 < static_cast<int>(ActionLines.size()); ++row) {
        const TsLine& line = ActionLines[static_cast<size_t>(row + 1)];
        for (int k = 1; k < kCostCells; ++k) {
            auto* item = new QTableWidgetItem(line.cell(k).CurrentValue);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            const bool grey = line.Grey[static_cast<size_t>(k)];
            item->setBackground(grey     ? InactiveBorderColour()
                                : k == 1 ? QColor(Qt::cyan)
                                         : QColor(Qt::white));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid_->setItem(row, k, item);
        }
    }
    record_.setFlagLoading(false);
}

} // namespace zelvan
