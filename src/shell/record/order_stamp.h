#pragma once

class QWidget;

namespace zelvan {

// A new vehicle's order follows its status and dates: any change to them stamps the date of
// the last order change, and the manufacturing date shows its week. The record view owns one.

class RecordView;
class RecordSheets;

class OrderStamp {
public:
    OrderStamp(RecordSheets& sheets, RecordView& view);
    // Binds the order fields' change events.
    void install();

private:
    void cVNControlChange(QWidget* sender);

    RecordSheets& sheets_;
    RecordView& view_;
};

} // namespace zelvan
