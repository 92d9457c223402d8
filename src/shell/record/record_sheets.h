#pragma once
// The record's declared fields, one form per tab: the used vehicle (vo_sheet.ui on Sheet01),
// the demonstration vehicle (vd_sheet.ui, Sheet02), the new vehicle (vn_sheet.ui, Sheet03) and
// the customer (customer_sheet.ui, Sheet07). Each form is set up on the frame's own sheet, so
// the fields keep the names, geometry, stacking and focus order the frame gave them; the
// structure loader finds them there by name, as it finds the fields it creates.

#include <memory>

class QWidget;
namespace Ui {
class VoSheet;
class VdSheet;
class VnSheet;
class CustomerSheet;
} // namespace Ui

namespace zelvan {

class RecordSheets {
public:
    // The vehicle sheets are set up at once; the customer's with setupCustomer, so that the
    // frame can place the forms of the tabs in between first.
    RecordSheets(QWidget& vo, QWidget& vd, QWidget& vn);
    ~RecordSheets();
    RecordSheets(const RecordSheets&) = delete;
    RecordSheets& operator=(const RecordSheets&) = delete;
    void setupCustomer(QWidget& customer);

    Ui::VoSheet& vo() const { return *vo_; }
    Ui::VdSheet& vd() const { return *vd_; }
    Ui::VnSheet& vn() const { return *vn_; }
    Ui::CustomerSheet& customer() const { return *customer_; }
    // The used vehicle's button for its margin sheet (czFeuilleMarge), which the printed
    // sheets answer.
    QWidget& marginSheetButton() const;

private:
    std::unique_ptr<Ui::VoSheet> vo_;
    std::unique_ptr<Ui::VdSheet> vd_;
    std::unique_ptr<Ui::VnSheet> vn_;
    std::unique_ptr<Ui::CustomerSheet> customer_;
};

} // namespace zelvan
