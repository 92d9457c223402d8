#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace zelvan {

// Change tracking: which descriptor a control shows, a field's change as the user made it,
// and each page's pending statement (journalled as it becomes pending, and published as the
// control's property "pendingSql", a map of page number to statement).

class ControlFrame;
class PageContext;
class PendingEdits;
class FieldBindings;
struct RecordModel;
struct TsDesc;

class ChangeTracking {
public:
    ChangeTracking(RecordModel& model, FieldBindings& bindings, PageContext& page,
                   ControlFrame& frame)
        : model_(model), bindings_(bindings), page_(page), frame_(frame) {}

    // The descriptor `control` shows (by its tag); nullptr for none.
    TsDesc* descFor(const QWidget* control);
    // The user changed a bound field: its current value, then its page's statement.
    void EditChange(QWidget* sender);
    // Rebuilds the page's pending statement; true when one is pending. The Save and New
    // buttons and LbDebugInfo2 follow.
    bool TestPageUpdate(int page);
    // A computed text put into `field` (nothing when it shows it already), tracked like a
    // typed change when the field is bound.
    void showComputed(QLineEdit* field, const QString& text);

    // Where statements that become pending are journalled; none in a view made alone.
    PendingEdits* journal() const { return journal_; }
    void setJournal(PendingEdits* journal) { journal_ = journal; }

private:
    void publishPendingSql();

    RecordModel& model_;
    FieldBindings& bindings_;
    PageContext& page_;
    ControlFrame& frame_;
    PendingEdits* journal_ = nullptr;
};

} // namespace zelvan
