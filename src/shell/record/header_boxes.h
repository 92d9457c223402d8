#pragma once
// The header boxes above the tabs (title, number, colour, power and mileage, days in stock),
// the record buttons' hints and states, and the warranty rights.

#include <QString>

class QWidget;

namespace zelvan {

class ChangeTracking;
class ChoiceLists;
class ControlFrame;
class RecordSheets;
struct RecordModel;

class HeaderBoxes {
public:
    HeaderBoxes(RecordModel& model, ControlFrame& frame, RecordSheets& sheets,
                ChangeTracking& tracking, ChoiceLists& lists)
        : model_(model), frame_(frame), sheets_(sheets), tracking_(tracking), lists_(lists) {}

    void UpdateHints(bool customerShown);
    void UpdateKindButtons();
    // The power and mileage box, and the days in stock, from the fields named with `prefix`.
    void updatePkms(const QString& prefix);
    void updateDaysInStock(const QString& prefix);
    // All boxes from the bound controls, at the end of a load.
    void RefreshHeaderBoxes();
    void ApplyWarrantyRights();

private:
    QWidget* control(const QString& name) const;

    RecordModel& model_;
    ControlFrame& frame_;
    RecordSheets& sheets_;
    ChangeTracking& tracking_;
    ChoiceLists& lists_;
};

} // namespace zelvan
