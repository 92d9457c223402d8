// A new vehicle's order follows its status and dates: any change to them stamps the date of
// the last order change, and the manufacturing date shows its week.
#include "edit/field_validation.h"
#include "shell/record/record_values.h"
#include "shell/record/order_stamp.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

OrderStamp::OrderStamp(Ui::TAxZelvan& ui, RecordView& view) : ui_(ui), view_(view) {}

void OrderStamp::cVNControlChange(QWidget* sender) {
    TsDesc* desc = view_.descFor(sender);
    if (!desc)
        return;
    if (desc->tControl == 109)
        view_.EditChange(sender);
    else
        view_.CBoxChange(sender);
    if (desc->SavedValue != desc->CurrentValue) {
        ui_.cVNDateUpdateCde->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        // A program's setText runs no change handler here: the stamp is tracked by hand.
        view_.EditChange(ui_.cVNDateUpdateCde);
    }
}

void OrderStamp::install() {
    ControlHandlers& handlers = view_.handlers();
    const auto change = ControlEvent::Change;
    for (QWidget* field : {static_cast<QWidget*>(ui_.cVNStatutVN), static_cast<QWidget*>(ui_.cVNDateCdeVW),
                           static_cast<QWidget*>(ui_.cVNDateFacture),
                           static_cast<QWidget*>(ui_.cVNDateDeclareLivre),
                           static_cast<QWidget*>(ui_.cVNDateDebutGarantie)}) {
        handlers.set(field, change, [this](QWidget* w) { cVNControlChange(w); });
    }
    handlers.set(ui_.cVNDateFabrication, change, [this](QWidget* w) {
        cVNControlChange(w);
        ui_.LbDateFabrication->setText(WeekLabel(ControlText(w)));
    });
    // The destination keeps its whole displayed text, not the code before " : ".
    handlers.set(ui_.cDestination, change, [this](QWidget* w) { view_.EditChange(w); });
}
