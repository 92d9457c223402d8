#include "shell/record/record_view.h"

#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/date_checks.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/order_stamp.h"

#include <QLineEdit>

RecordView::RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs,
                       ControlFrame& frame, RecordSheets& sheets,
                       std::function<void(bool)> maintenanceArmed)
    : page_(page), commands_(commands), tabs_(tabs), frame_(frame), sheets_(sheets),
      handlers_(new ControlHandlers(&page.formWidget())),
      maintenance_(std::make_unique<ListMaintenanceView>(page, commands, frame, *this,
                                                         std::move(maintenanceArmed))),
      dateChecks_(std::make_unique<DateChecks>(page, sheets, *this)),
      orderStamp_(std::make_unique<OrderStamp>(sheets, *this)) {
    // The number, power/mileage and days boxes of the header are centred.
    for (QLineEdit* box : {frame_.xcInfoNVO(), frame_.xcInfoPKMS(), frame_.xcInfoNbJours()})
        box->setAlignment(Qt::AlignCenter);
    installFormHandlers();
}

RecordView::~RecordView() {
    // The form's widgets outlive the record view by a moment (the focus leaves them as they
    // go): their handlers must not run on what is gone.
    delete handlers_;
}
