#include "shell/record/record_sheets.h"

#include "ui_customer_sheet.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "ui_vo_sheet.h"

namespace zelvan {

RecordSheets::RecordSheets(QWidget& vo, QWidget& vd, QWidget& vn)
    : vo_(std::make_unique<Ui::VoSheet>()), vd_(std::make_unique<Ui::VdSheet>()),
      vn_(std::make_unique<Ui::VnSheet>()), customer_(std::make_unique<Ui::CustomerSheet>()) {
    vo_->setupUi(&vo);
    vd_->setupUi(&vd);
    vn_->setupUi(&vn);
}

RecordSheets::~RecordSheets() = default;

void RecordSheets::setupCustomer(QWidget& customer) {
    customer_->setupUi(&customer);
}

QWidget& RecordSheets::marginSheetButton() const {
    return *vo_->czFeuilleMarge;
}

} // namespace zelvan
