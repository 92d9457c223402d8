#pragma once

class QWidget;

namespace zelvan {

// The printed sheets: the print button (the vehicle's commercial sheet, or the customer
// sheet) and the margin sheet of a used vehicle. The server makes the PDF; the control saves
// what is pending, then opens the sheet's URL in the desktop's browser.
//
// Failures: a save the server refuses cancels the sheet (the banner says why); a record not
// stored yet gets the "Action Annulée" box; no browser on the desktop: nothing happens.

class RecordState;
class PageContext;
class RecordCommands;
struct ReportChoice;
class ControlFrame;

class ReportCommands {
public:
    // `marginSheet` is the record's button for the margin sheet.
    ReportCommands(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                   QWidget& marginSheet, RecordState& record);

    void JvXPBtnPrintClick();
    void czFeuilleMargeClick();

private:
    void open(const ReportChoice& report);

    PageContext& page_;
    RecordCommands& commands_;
    ControlFrame& frame_;
    RecordState& record_;
};

} // namespace zelvan
