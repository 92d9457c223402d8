#pragma once

class QDate;
class QWidget;

namespace zelvan {

// The dates checked when the user leaves a date field: first registrations up to today, the
// stock and sale dates inside the allowed window, availability from today on. The record
// view owns one; its bounds come from the record reply.

class PageContext;
class RecordView;
class RecordSheets;

class DateChecks {
public:
    DateChecks(PageContext& page, RecordSheets& sheets, RecordView& view);

    // Binds the checks to the date fields' exit events.
    void install();
    // Tests the control's date against the bounds (invalid dates: no bound); true when it
    // was refused: the warning box, the saved value back, the focus kept.
    bool TestDateChange(QWidget* control, const QDate& lowest, const QDate& highest);

private:
    PageContext& page_;
    RecordSheets& sheets_;
    RecordView& view_;
    bool running_ = false; // the warning box takes the focus: no second check then
};

} // namespace zelvan
