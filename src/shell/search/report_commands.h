#pragma once
// The printed sheets: the print button (the vehicle's commercial sheet, or the customer
// sheet) and the margin sheet of a used vehicle. The server makes the PDF; the control saves
// what is pending, then opens the sheet's URL in the desktop's browser.
//
// Failures: a save the server refuses cancels the sheet (the banner says why); a record not
// stored yet gets the "Action Annulée" box; no browser on the desktop: nothing happens.

class RecordView;
class TAxZelvan;
struct ReportChoice;
namespace Ui {
class TAxZelvan;
}

class ReportCommands {
public:
    ReportCommands(TAxZelvan& control, Ui::TAxZelvan& ui, RecordView& view);

    void JvXPBtnPrintClick();
    void czFeuilleMargeClick();

private:
    void open(const ReportChoice& report);

    TAxZelvan& control_;
    Ui::TAxZelvan& ui_;
    RecordView& view_;
};
