#pragma once
// The record view behind TAxZelvan: the page entries with their field descriptors, the
// reply documents, the record kind and rights, and the routines that build, fill and
// follow the screen. TAxZelvan owns one and publishes its steps under the system's names.
//
// The program fills fields under FlagLoading and with the widgets' user-only change
// signals (see control_binding.h), so a load never runs a change handler; the header
// boxes are refreshed from the bound controls at the end of each load instead.
//
// Failures: a reply file that cannot be read throws IoError, which UpdateView absorbs.

#include "formats/txml.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/record_state.h"
#include "shell/record/field_bindings.h"
#include "view/lookup_lists.h"
#include "view/record_model.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QCompleter;
class QKeyEvent;
class QLabel;
class QListWidget;
class QWidget;
class DateChecks;
class ListMaintenanceView;
class OrderStamp;
class PageContext;
class PendingEdits;
class RecordCommands;
class TabPages;
struct FieldEntry;
class ControlFrame;
class RecordSheets;

class RecordView : public RecordState {
public:
    // `maintenanceArmed` is told when list maintenance is armed and disarmed (the
    // control blinks its mark meanwhile).
    RecordView(PageContext& page, RecordCommands& commands, TabPages& tabs, ControlFrame& frame,
               RecordSheets& sheets, std::function<void(bool)> maintenanceArmed);
    ~RecordView();
    RecordView(const RecordView&) = delete;
    RecordView& operator=(const RecordView&) = delete;

    // The screen built from the structure and the record (structure_loader.cpp).
    void UpdateTabDesc(bool reloadStructure);

    // Change tracking (change_tracking.cpp).
    bool TestPageUpdate(int page);
    void EditChange(QWidget* sender) override;
    // Puts the field's current value into its control as a load shows it, without change
    // notifications (current_value_display.cpp).
    void ShowCurrentValue(TsDesc& desc);

    // Choices and cascades (list_cascade.cpp).
    void CBoxChange(QWidget* sender);
    void LBoxChange(QWidget* sender);
    void UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
                    const QString& filterChild, const QString& section);
    void UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList);
    // A choice field's focus and keys (choice_field_events.cpp). Entering arms list
    // maintenance (the only time a list takes typing). The key handler: Delete empties a
    // text choice, list maintenance eats its own keys; the rest goes on to the control's
    // general key handling.
    void CBoxEnter(QWidget* sender);
    bool CBoxKeyDown(QWidget* sender, QKeyEvent* key);
    // Filling the lists (list_filling.cpp).
    QStringList LoadInfoNxComboBox(const QString& listKey) const override;

    // Header and buttons (header_boxes.cpp).
    void UpdateHints(bool customerShown);
    void RefreshHeaderBoxes();
    void ApplyWarrantyRights();
    void UpdateKindButtons();

    // Tabs (tab_loading.cpp).
    bool TabsChanging();
    void TabsChange();

    // The record as data, and which controls show its descriptors.
    RecordModel& model() { return model_; }
    const RecordModel& model() const { return model_; }
    FieldBindings& bindings() { return bindings_; }
    // Where statements that become pending are journalled; none in a view made alone.
    PendingEdits* journal() const override { return journal_; }
    void setJournal(PendingEdits* journal) { journal_ = journal; }

    // What the other parts ask of the record (RecordState).
    const QString& RecordDoc() const override { return model_.RecordDoc; }
    const QString& StructDoc() const override { return model_.StructDoc; }
    const QString& RecordElement() const override { return model_.RecordElement; }
    const QString& RecordKind() const override { return model_.RecordKind; }
    const QString& LastSite() const override { return model_.LastSite; }
    QDate OptDateStart() const override { return model_.OptDateStart; }
    QDate OptDateEnd() const override { return model_.OptDateEnd; }
    QString pageTable(int n) const override { return model_.Pages[static_cast<size_t>(n)].tag; }
    bool FlagLoading() const override { return model_.FlagLoading; }
    void setFlagLoading(bool on) override { model_.FlagLoading = on; }
    bool RightCompta() const override { return model_.RightCompta; }
    void setRightCompta(bool on) override { model_.RightCompta = on; }
    QString FrevoTotal() const override { return model_.FrevoTotal; }
    void setFrevoTotal(const QString& total) override { model_.FrevoTotal = total; }
    bool GetDataRights(const QString& token) const override;
    TsDesc* descFor(const QWidget* control) override;
    ControlHandlers& handlers() override { return *handlers_; }
    // A declared or created control of the tabs by name; nullptr for none.
    QWidget* control(const QString& name) const;
    // The parts of the screen with a state of their own.
    ListMaintenanceView& maintenance() { return *maintenance_; }
    DateChecks& dateChecks() { return *dateChecks_; }

private:
    // structure_loader.cpp
    void readRecordHeader();
    void pagePass();
    void refreshPass();
    void buildPass();
    void buildField(int n, int index, const FieldEntry& entry);
    QString fieldValue(const TsDesc& desc) const;
    void storeValue(TsDesc& desc);
    // field_binding.cpp
    void SetupEditField(int n, int index, QWidget* found, bool build, const FieldEntry* entry);
    void CBoxEvents(int n, int index, QWidget* found, const FieldEntry* entry);
    void SetupListBoxField(int n, int index, QWidget* found, const FieldEntry* entry);
    void SetupButtonField(int n, int index, QWidget* found, const FieldEntry* entry);
    void AddCaptionLabel(int n, int index, int refLeft, int refTop, const FieldEntry& entry);
    void setMandatoryState(TsDesc& desc);
    void installKeyFilter(TsDesc& desc);
    void setupCommon(TsDesc& desc, QWidget* control, int n, int index, bool right);
    bool fieldRight(const TsDesc& desc) const;
    // list_filling.cpp
    void fillChoice(TsDesc& desc, QComboBox* combo);
    void fillListBox(TsDesc& desc, QListWidget* list);
    void showOptionsSummary(QListWidget* list, const QString& summary);
    // form_handlers.cpp
    void installFormHandlers();
    // list_cascade.cpp
    void brandChange(QComboBox* brand, QComboBox* model, bool usedVehicle, QWidget* memo);
    void modelChange(QComboBox* model, QComboBox* typeVersion, QWidget* memo);
    void setTitle(QComboBox* brand, QWidget* memo);
    // header_boxes.cpp
    void updatePkms(const QString& prefix);
    void updateDaysInStock(const QString& prefix);

    // change_tracking.cpp
    void publishPendingSql();

    RecordModel model_;
    FieldBindings bindings_{model_};
    PendingEdits* journal_ = nullptr;
    PageContext& page_;
    RecordCommands& commands_;
    TabPages& tabs_;
    ControlFrame& frame_;
    RecordSheets& sheets_;
    ControlHandlers* handlers_;
    QCompleter* completer_ = nullptr;
    QLabel* optionsSummary_ = nullptr;
    TXml record_;                // positioned on the record element: the field values
    XmlChildIndex recordValues_; // its children, found once per load
    QString vehicleText_, customerText_;
    std::unique_ptr<ListMaintenanceView> maintenance_;
    std::unique_ptr<DateChecks> dateChecks_;
    std::unique_ptr<OrderStamp> orderStamp_;
};
