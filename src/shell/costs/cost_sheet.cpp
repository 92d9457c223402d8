/*
 * Builds the cost tab's widgets on a borrowed sheet, then styles them in code.
 */
#include "shell/costs/cost_sheet.h"

#include "ui_cost_sheet.h"

#include <QHeaderView>

namespace zelvan {

CostSheet::CostSheet(QWidget& sheet) : ui_(std::make_unique<Ui::CostSheet>()), sheet_(sheet) {
    ui_->setupUi(&sheet);
    // Only after setupUi does ngFrevo exist.
    ApplyGridLook(*ui_->ngFrevo);
    ui_->LbFrevoTotaux->setStyleSheet(QStringLiteral("font-weight: 600;"));
}

// Defaulted here because unique_ptr's deleter needs the complete Ui::CostSheet, which the header
// only forward-declares.
CostSheet::~CostSheet() = default;

void ApplyGridLook(QTableWidget& grid) {
    grid.verticalHeader()->setVisible(false);
    grid.setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: #87ceeb;"
                                      " selection-color: black; }"));
}

} // namespace zelvan
