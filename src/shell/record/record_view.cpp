#include "shell/record/record_view.h"

#include "shell/axzelvan.h"
#include "ui_axzelvan.h"

#include <QLineEdit>

RecordView::RecordView(TAxZelvan& control, Ui::TAxZelvan& ui)
    : control_(control), ui_(ui), handlers_(new ControlHandlers(&control)) {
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
