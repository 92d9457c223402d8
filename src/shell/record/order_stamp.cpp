// A new vehicle's order follows its status and dates: any change to them stamps the date of
// the last order change, and the manufacturing date shows its week.
#include "shell/record/order_stamp.h"
#include "edit/field_validation.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "ui_vo_sheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zelvan {

OrderStamp::OrderStamp(RecordSheets& sheets, RecordView& view) : sheets_(sheets), view_(view) {}

void OrderStamp::cVNControlChange(QWidget* sender) {
    TsDesc* desc = view_.descFor(sender);
    if (!desc)
        return;
    if (desc->tControl == 109)
        view_.EditChange(sender);
    else
        view_.CBoxChange(sender);
    if (desc->SavedValue != desc->CurrentValue) {
        sheets_.vn().cVNDateUpdateCde->setText(
            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        // A program's setText runs no change handler here: the stamp is tracked by hand.
        view_.EditChange(sheets_.vn().cVNDateUpdateCde);
    }
}

void OrderStamp::install() {
    ControlHandlers& handlers = view_.handlers();
    const auto change = ControlEvent::Change;
    for (QWidget* field : {static_cast<QWidget*>(sheets_.vn().cVNStatutVN),
                           static_cast<QWidget*>(sheets_.vn().cVNDateCdeVW),
                           static_cast<QWidget*>(sheets_.vn().cVNDateFacture),
                           static_cast<QWidget*>(sheets_.vn().cVNDateDeclareLivre),
                           static_cast<QWidget*>(sheets_.vn().cVNDateDebutGarantie)}) {
        handlers.set(field, change, [this](QWidget* w) { cVNControlChange(w); });
    }
    handlers.set(sheets_.vn().cVNDateFabrication, change, [this](QWidget* w) {
        cVNControlChange(w);
        sheets_.vn().LbDateFabrication->setText(WeekLabel(ControlText(w)));
    });
    // The destination keeps its whole displayed text, not the code before " : ".
    handlers.set(sheets_.vo().cDestination, change, [this](QWidget* w) { view_.EditChange(w); });
}

} // namespace zelvan
