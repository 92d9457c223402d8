#pragma once
// Field binding: a described field bound to its control, found on its sheet or created there,
// with its handlers, caption, mandatory mark and the user's right to change it; the binding
// table keeps which controls show it. Also puts a field's current value into its control as a
// load shows it, without change notifications.

#include <QString>

class QWidget;

namespace zelvan {

class ChangeTracking;
class ChoiceLists;
class ControlHandlers;
class DateChecks;
class FieldBindings;
class ListMaintenanceView;
class PageContext;
struct FieldEntry;
struct RecordModel;
struct TsDesc;

class FieldBinding {
public:
    FieldBinding(RecordModel& model, FieldBindings& bindings, PageContext& page,
                 ControlHandlers& handlers, ListMaintenanceView& maintenance,
                 DateChecks& dateChecks, ChangeTracking& tracking, ChoiceLists& lists)
        : model_(model), bindings_(bindings), page_(page), handlers_(&handlers),
          maintenance_(&maintenance), dateChecks_(&dateChecks), tracking_(tracking), lists_(lists) {
    }

    // Whether the user's groups hold `token` (";TAG;").
    bool GetDataRights(const QString& token) const;
    // Field `index` of page n on `found`, or on a control made from `entry` when none was found
    // (`entry` may be nullptr only with a control found).
    void SetupEditField(int n, int index, QWidget* found, bool build, const FieldEntry* entry);
    void CBoxEvents(int n, int index, QWidget* found, const FieldEntry* entry);
    void SetupListBoxField(int n, int index, QWidget* found, const FieldEntry* entry);
    void SetupButtonField(int n, int index, QWidget* found, const FieldEntry* entry);
    void AddCaptionLabel(int n, int index, int refLeft, int refTop, const FieldEntry& entry);
    void installKeyFilter(TsDesc& desc);
    void setMandatoryState(TsDesc& desc);
    void ShowCurrentValue(TsDesc& desc);

private:
    bool fieldRight(const TsDesc& desc) const;
    void setupCommon(TsDesc& desc, QWidget* control, int n, int index, bool right);

    RecordModel& model_;
    FieldBindings& bindings_;
    PageContext& page_;
    ControlHandlers* handlers_;
    ListMaintenanceView* maintenance_;
    DateChecks* dateChecks_;
    ChangeTracking& tracking_;
    ChoiceLists& lists_;
};

} // namespace zelvan
