#include "shell/record/record_view.h"

#include "shell/page_context.h"
#include "shell/record/date_checks.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/order_stamp.h"
#include "ui_axzelvan.h"

#include <QLineEdit>

RecordView::RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs, Ui::TAxZelvan& ui,
                       std::function<void(bool)> maintenanceArmed)
    : page_(page), commands_(commands), tabs_(tabs), ui_(ui), handlers_(new ControlHandlers(&page.formWidget())),
      maintenance_(std::make_unique<ListMaintenanceView>(page, commands, ui, *this, std::move(maintenanceArmed))),
      dateChecks_(std::make_unique<DateChecks>(page, ui, *this)), orderStamp_(std::make_unique<OrderStamp>(ui, *this)) {
    // The number, power/mileage and days boxes of the header are centred.
    for (QLineEdit* box : {ui_.xcInfoNVO, ui_.xcInfoPKMS, ui_.xcInfoNbJours})
        box->setAlignment(Qt::AlignCenter);
    installFormHandlers();
}

RecordView::~RecordView() {
    // The form's widgets outlive the record view by a moment (the focus leaves them as they
    // go): their handlers must not run on what is gone.
    delete handlers_;
}
