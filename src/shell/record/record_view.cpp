#include "shell/record/record_view.h"

#include "shell/page_context.h"
#include "ui_axzelvan.h"

#include <QLineEdit>

RecordView::RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs, Ui::TAxZelvan& ui,
                       std::function<void(bool)> maintenanceArmed)
    : page_(page), commands_(commands), tabs_(tabs), maintenanceArmed_(std::move(maintenanceArmed)), ui_(ui),
      handlers_(new ControlHandlers(&page.formWidget())) {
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
