#pragma once
// The record view behind TAxZelvan: it owns the record model (the page entries with their
// descriptors, the reply documents, the kind and rights), the binding table of descriptors
// to controls, and the classes over them, one concern each: the structure loader, field
// binding, choice lists and cascades, header boxes, change tracking and the form's own
// handlers. It publishes their steps under the system's names for TAxZelvan, answers the
// other parts as RecordState, and handles the tab change.
//
// Failures: a reply file that cannot be read throws IoError, which UpdateView absorbs.

#include "platform/qt/control_binding.h"
#include "shell/interfaces/record_state.h"
#include "shell/record/change_tracking.h"
#include "shell/record/choice_lists.h"
#include "shell/record/field_binding.h"
#include "shell/record/field_bindings.h"
#include "shell/record/form_handlers.h"
#include "shell/record/header_boxes.h"
#include "shell/record/structure_loader.h"
#include "view/record_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zelvan {

class ControlFrame;
class DateChecks;
class ListMaintenanceView;
class OrderStamp;
class PageContext;
class PendingEdits;
class RecordCommands;
class RecordSheets;
class TabPages;
class VinCheck;

class RecordView : public RecordState {
public:
    // `maintenanceArmed` is told when list maintenance is armed and disarmed (the
    // control blinks its mark meanwhile).
    RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs, ControlFrame& frame,
               RecordSheets& sheets, std::function<void(bool)> maintenanceArmed);
    ~RecordView();
    RecordView(const RecordView&) = delete;
    RecordView& operator=(const RecordView&) = delete;

    // The screen built from the structure and the record.
    void UpdateTabDesc(bool reloadStructure);

    // Change tracking.
    bool TestPageUpdate(int page) { return tracking_.TestPageUpdate(page); }
    void EditChange(QWidget* sender) { tracking_.EditChange(sender); }
    void showComputed(QLineEdit* field, const QString& text) override {
        tracking_.showComputed(field, text);
    }
    // Puts the field's current value into its control as a load shows it, without change
    // notifications.
    void ShowCurrentValue(TsDesc& desc) { binding_.ShowCurrentValue(desc); }

    // Choices and cascades.
    void CBoxChange(QWidget* sender) { lists_.CBoxChange(sender); }
    void LBoxChange(QWidget* sender) { lists_.LBoxChange(sender); }
    void UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
                    const QString& filterChild, const QString& section) {
        lists_.UpdateCBox(list, key, textChild, filterChild, section);
    }
    void UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList) {
        lists_.UpdateVersion(memo, modelList, typeVersionList);
    }
    void CBoxEnter(QWidget* sender) { lists_.CBoxEnter(sender); }
    bool CBoxKeyDown(QWidget* sender, QKeyEvent* key) { return lists_.CBoxKeyDown(sender, key); }
    QStringList LoadInfoNxComboBox(const QString& listKey) const override {
        return lists_.LoadInfoNxComboBox(listKey);
    }

    // Header and buttons.
    void UpdateHints(bool customerShown) { header_.UpdateHints(customerShown); }
    void RefreshHeaderBoxes() { header_.RefreshHeaderBoxes(); }
    // The VAT and margins again from the prices shown.
    void UpdateTVAetMarges();
    void ApplyWarrantyRights() { header_.ApplyWarrantyRights(); }
    void UpdateKindButtons() { header_.UpdateKindButtons(); }

    // Tabs: leaving a tab with a pending statement saves it first (false refuses the change);
    // a tab shown loads its data once after each structure pass.
    bool TabsChanging();
    void TabsChange();

    // The record as data, and which controls show its descriptors.
    RecordModel& model() { return model_; }
    const RecordModel& model() const { return model_; }
    FieldBindings& bindings() { return bindings_; }
    PendingEdits* journal() const override { return tracking_.journal(); }
    void setJournal(PendingEdits* journal) { tracking_.setJournal(journal); }

    // What the other parts ask of the record (RecordState).
    const QString& RecordDoc() const override { return model_.RecordDoc; }
    const QString& StructDoc() const override { return model_.StructDoc; }
    const QString& RecordElement() const override { return model_.RecordElement; }
    const QString& RecordKind() const override { return model_.RecordKind; }
    const QString& LastSite() const override { return model_.LastSite; }
    QDate OptDateStart() const override { return model_.OptDateStart; }
    QDate OptDateEnd() const override { return model_.OptDateEnd; }
    QString pageTable(int n) const override { return model_.Pages[static_cast<size_t>(n)].tag; }
    int pendingPageCount() const override;
    int ShownTab() const override { return model_.ShownTab; }
    bool FlagLoading() const override { return model_.FlagLoading; }
    void setFlagLoading(bool on) override { model_.FlagLoading = on; }
    bool RightCompta() const override { return model_.RightCompta; }
    void setRightCompta(bool on) override { model_.RightCompta = on; }
    QString FrevoTotal() const override { return model_.FrevoTotal; }
    void setFrevoTotal(const QString& total) override { model_.FrevoTotal = total; }
    bool GetDataRights(const QString& token) const override {
        return binding_.GetDataRights(token);
    }
    TsDesc* descFor(const QWidget* control) override { return tracking_.descFor(control); }
    ControlHandlers& handlers() override { return *handlers_; }
    std::optional<QString> fieldText(const QString& name) const override;
    // A declared or created control of the tabs by name; nullptr for none.
    QWidget* control(const QString& name) const;
    // The parts of the screen with a state of their own.
    ListMaintenanceView& maintenance() { return *maintenance_; }
    DateChecks& dateChecks() { return *dateChecks_; }

private:
    RecordModel model_;
    FieldBindings bindings_{model_};
    PageContext& page_;
    RecordCommands& commands_;
    TabPages& tabs_;
    ControlFrame& frame_;
    ControlHandlers* handlers_;
    std::unique_ptr<ListMaintenanceView> maintenance_;
    std::unique_ptr<DateChecks> dateChecks_;
    std::unique_ptr<OrderStamp> orderStamp_;
    ChangeTracking tracking_;
    ChoiceLists lists_;
    FieldBinding binding_;
    HeaderBoxes header_;
    StructureLoader loader_;
    FormHandlers formHandlers_;
    std::unique_ptr<VinCheck> vinCheck_;
};

} // namespace zelvan
