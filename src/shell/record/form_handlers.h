#pragma once

namespace zelvan {

// The declared fields' own handlers: what they do on change beyond tracking it (the brand and
// model cascades, the titles, the header boxes, the dates' checks and the order stamp).

class ChangeTracking;
class ChoiceLists;
class ControlFrame;
class ControlHandlers;
class DateChecks;
class HeaderBoxes;
class OrderStamp;
class RecordSheets;
class TabPages;
struct RecordModel;

class FormHandlers {
public:
    FormHandlers(RecordModel& model, ControlFrame& frame, RecordSheets& sheets, TabPages& tabs,
                 ControlHandlers& handlers, DateChecks& dateChecks, OrderStamp& orderStamp,
                 ChangeTracking& tracking, ChoiceLists& lists, HeaderBoxes& header)
        : model_(model), frame_(frame), sheets_(sheets), tabs_(tabs), handlers_(&handlers),
          dateChecks_(&dateChecks), orderStamp_(&orderStamp), tracking_(tracking), lists_(lists),
          header_(header) {}

    void install();

private:
    RecordModel& model_;
    ControlFrame& frame_;
    RecordSheets& sheets_;
    TabPages& tabs_;
    ControlHandlers* handlers_;
    DateChecks* dateChecks_;
    OrderStamp* orderStamp_;
    ChangeTracking& tracking_;
    ChoiceLists& lists_;
    HeaderBoxes& header_;
};

} // namespace zelvan
