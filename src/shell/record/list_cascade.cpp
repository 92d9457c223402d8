// The user's choices in lists: the change tracked, and the brand, model and version cascades
// with the title they make.
#include "net/write_log.h"
#include "shell/interfaces/control_frame.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

// Records what the user picks in lists and carries a brand or model choice on to what depends on
// it. CBoxChange and LBoxChange store the choice as CurrentValue in the control's TsDesc, then
// call TestPageUpdate for its page. brandChange and modelChange record first, then refill the
// dependent list through UpdateCBox. UpdateVersion brings the memo up to date, with PrevModel and
// TypeVersionText holding the texts it last used.
void RecordView::CBoxChange(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    const int tag = ControlTag(sender);
    if (!combo || tag == 0 || combo->count() == 0)
        return;
    TsDesc* desc = descFor(sender);
    if (!desc)
        return;
    const QString value =
        ChoiceValue(combo->currentIndex(), combo->currentText(), desc->IndexValued, desc->tInfo);
    desc->CurrentValue = value;
    WriteLog(QStringLiteral("CBoxChange Tag : %1 - %2 - %3 - %4")
                 .arg(tag)
                 .arg(combo->count())
                 .arg(combo->objectName(), value));
    TestPageUpdate(tag / 10000 + 1);
}

void RecordView::LBoxChange(QWidget* sender) {
    auto* list = qobject_cast<QListWidget*>(sender);
    const int tag = ControlTag(sender);
    TsDesc* desc = descFor(sender);
    if (!list || tag == 0 || !desc)
        return;
    std::vector<int> rows;
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected()) {
            rows.push_back(row);
            texts << list->item(row)->text();
        }
    }
    desc->CurrentValue = ListBoxValue(rows, desc->AbbrList);
    if (list == sheets_.vd().cVDInfoOptions || list == sheets_.vn().cVNInfoOptions)
        showOptionsSummary(list, texts.join(QStringLiteral(" - ")));
    TestPageUpdate(tag / 10000 + 1);
}

void RecordView::UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
                            const QString& filterChild, const QString& section) {
    if (ControlTag(list) == 0 || key.trimmed().isEmpty())
        return;
    const QStringList items = DependentItems(model_.EquipDoc, section, filterChild, textChild, key);
    if (items.isEmpty())
        return;
    const QSignalBlocker blocker(list);
    PutChoiceItems(list, items);
    NoteChoiceItems(list, items);
    list->setCurrentIndex(-1);
    list->clearEditText();
}

void RecordView::UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList) {
    QString text = ControlText(memo);
    const TsDesc* model = descFor(modelList);
    if (model && !modelList->currentText().isEmpty()) {
        const QString m = modelList->currentText();
        QString previous = model_.PrevModel;
        if (previous.isEmpty())
            previous = model->SavedValue;
        if (previous.isEmpty())
            previous = m;
        text = UpdatedVersionMemo(text, previous, m, true);
        model_.PrevModel = m;
    }
    const TsDesc* typeVersion = typeVersionList ? descFor(typeVersionList) : nullptr;
    if (typeVersion && !typeVersionList->currentText().isEmpty()) {
        const QString t = typeVersionList->currentText();
        QString previous = model_.TypeVersionText;
        if (previous.isEmpty())
            previous = typeVersion->SavedValue;
        if (previous.isEmpty())
            previous = t;
        text = UpdatedVersionMemo(text, previous, t, false);
        model_.TypeVersionText = t;
    }
    if (text == ControlText(memo))
        return;
    SetControlText(memo, text);
    // The memo's own handler records the new text, as a typed change would.
    handlers_->fire(memo, ControlEvent::Change);
}

void RecordView::setTitle(QComboBox* brand, QWidget* memo) {
    frame_.xcInfoTitre()->setText(brand->currentText().toUpper() + QStringLiteral(" - ") +
                                  ControlText(memo));
}

// usedVehicle selects the section and field names of the model lookup; the brand is upper-cased as
// its key. The title comes last, from the new brand and the current memo.
void RecordView::brandChange(QComboBox* brand, QComboBox* model, bool usedVehicle, QWidget* memo) {
    CBoxChange(brand);
    if (usedVehicle)
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vModel"),
                   QStringLiteral("vMark"), QStringLiteral("Models"));
    else
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vnModel"),
                   QStringLiteral("vnMark"), QStringLiteral("VNModels"));
    setTitle(brand, memo);
}

// The order matters: once UpdateCBox has refilled the version types, none is selected, so
// UpdateVersion handles the model alone.
void RecordView::modelChange(QComboBox* model, QComboBox* typeVersion, QWidget* memo) {
    CBoxChange(model);
    UpdateCBox(typeVersion, model->currentText().toUpper(), QStringLiteral("vnVers"),
               QStringLiteral("vnModel"), QStringLiteral("VNVersions"));
    UpdateVersion(memo, model, typeVersion);
}
