#include "shell/record/choice_lists.h"

#include "edit/field_validation.h"
#include "net/write_log.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/change_tracking.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "view/lookup_lists.h"
#include "view/record_model.h"
#include "view/value_normalisation.h"

#include <QComboBox>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringListModel>

namespace zelvan {

// The user's choices in lists: the change tracked, and the brand, model and version cascades
// with the title they make.

void ChoiceLists::CBoxChange(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    const int tag = ControlTag(sender);
    if (!combo || tag == 0 || combo->count() == 0)
        return;
    TsDesc* desc = tracking_.descFor(sender);
    if (!desc)
        return;
    const QString value =
        ChoiceValue(combo->currentIndex(), combo->currentText(), desc->IndexValued, desc->tInfo);
    desc->CurrentValue = value;
    WriteLog(QStringLiteral("CBoxChange Tag : %1 - %2 - %3 - %4")
                 .arg(tag)
                 .arg(combo->count())
                 .arg(combo->objectName(), value));
    tracking_.TestPageUpdate(tag / 10000 + 1);
}

void ChoiceLists::LBoxChange(QWidget* sender) {
    auto* list = qobject_cast<QListWidget*>(sender);
    const int tag = ControlTag(sender);
    TsDesc* desc = tracking_.descFor(sender);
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
    tracking_.TestPageUpdate(tag / 10000 + 1);
}

void ChoiceLists::UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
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

void ChoiceLists::UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList) {
    QString text = ControlText(memo);
    const TsDesc* model = tracking_.descFor(modelList);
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
    const TsDesc* typeVersion = typeVersionList ? tracking_.descFor(typeVersionList) : nullptr;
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

void ChoiceLists::setTitle(QComboBox* brand, QWidget* memo) {
    frame_.xcInfoTitre()->setText(brand->currentText().toUpper() + QStringLiteral(" - ") +
                                  ControlText(memo));
}

void ChoiceLists::brandChange(QComboBox* brand, QComboBox* model, bool usedVehicle, QWidget* memo) {
    CBoxChange(brand);
    if (usedVehicle)
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vModel"),
                   QStringLiteral("vMark"), QStringLiteral("Models"));
    else
        UpdateCBox(model, brand->currentText().toUpper(), QStringLiteral("vnModel"),
                   QStringLiteral("vnMark"), QStringLiteral("VNModels"));
    setTitle(brand, memo);
}

void ChoiceLists::modelChange(QComboBox* model, QComboBox* typeVersion, QWidget* memo) {
    CBoxChange(model);
    UpdateCBox(typeVersion, model->currentText().toUpper(), QStringLiteral("vnVers"),
               QStringLiteral("vnModel"), QStringLiteral("VNVersions"));
    UpdateVersion(memo, model, typeVersion);
}

// Choice lists and list boxes filled from the equipment reply, and the options summary.

void ChoiceLists::fillChoice(TsDesc& desc, QComboBox* combo) {
    const ListChoice choice = ChooseList(desc.ListKey, desc.vInfo, desc.tControl, desc.tInfo,
                                         desc.CurrentValue, model_.RecordKind, model_.Cascade);
    desc.IndexValued = choice.indexValued;
    const FilledList filled = FillChoiceList(model_.EquipDoc, choice, desc.tControl == 112);
    const QSignalBlocker blocker(combo);
    // The list is emptied and filled again only when its entries changed: a reload mostly
    // gives the same lists, and rebuilding a combo box's model is the costly part.
    SetChoiceItems(combo, filled.items);
    combo->setCurrentIndex(filled.selected);
    if (filled.selected < 0)
        combo->clearEditText();
    if (combo->lineEdit())
        combo->lineEdit()->setCursorPosition(0);
}

void ChoiceLists::fillListBox(TsDesc& desc, QListWidget* list) {
    const FilledListBox filled = FillListBox(model_.EquipDoc, desc.ListKey, desc.CurrentValue);
    desc.AbbrList = filled.abbrList;
    const QSignalBlocker blocker(list);
    bool same = list->count() == filled.items.size();
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == filled.items.at(i);
    if (same) {
        list->clearSelection();
    } else {
        list->clear();
        list->addItems(filled.items);
    }
    // One selection change for the whole list: each item's own set was a signal and a repaint
    // request apiece.
    QItemSelection selection;
    for (const int row : filled.selected) {
        const QModelIndex index = list->model()->index(row, 0);
        selection.select(index, index);
    }
    if (!selection.isEmpty()) {
        // Told to nobody: under the list's own blocker its signals are silent anyway, and the
        // view's answer to it was to lay out every entry. The list is repainted instead.
        {
            const QSignalBlocker quiet(list->selectionModel());
            list->selectionModel()->select(selection, QItemSelectionModel::Select);
        }
        list->viewport()->update();
    }
    if (list == sheets_.vd().cVDInfoOptions || list == sheets_.vn().cVNInfoOptions)
        showOptionsSummary(list, filled.summary);
}

void ChoiceLists::showOptionsSummary(QListWidget* list, const QString& summary) {
    // One label for both option lists: it follows the list last filled to its tab.
    if (!optionsSummary_) {
        optionsSummary_ = new QLabel(list->parentWidget());
        optionsSummary_->setObjectName(QStringLiteral("LbInfoOptions"));
        optionsSummary_->setWordWrap(true);
        optionsSummary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    const QWidget* button = list == sheets_.vd().cVDInfoOptions
                                ? static_cast<QWidget*>(sheets_.vd().czVDOptions)
                                : static_cast<QWidget*>(sheets_.vn().czVNOptions);
    optionsSummary_->setParent(list->parentWidget());
    optionsSummary_->setGeometry(button->x(), button->y() + button->height() + 4, 420, 60);
    optionsSummary_->setText(summary);
    optionsSummary_->show();
}

QStringList ChoiceLists::LoadInfoNxComboBox(const QString& listKey) const {
    return ParsItems(model_.EquipDoc, listKey);
}

// Entering a choice field (its completion, list maintenance armed) and its keys.

void ChoiceLists::CBoxEnter(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    if (!combo)
        return;
    // Only a list under maintenance takes typing, and so a completion.
    maintenance_->arm(combo);
    if (!combo->isEditable())
        return;
    if (!completer_) {
        completer_ = new QCompleter(&page_.formWidget());
        completer_->setModel(new QStringListModel(completer_));
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
    }
    // The list's entries now: a maintained list changes with each action.
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    static_cast<QStringListModel*>(completer_->model())->setStringList(items);
    combo->setCompleter(completer_);
    // While the completion is open it takes the keyboard: the list's keys still act.
    handlers_->forwardKeys(completer_->popup(), combo);
}

bool ChoiceLists::CBoxKeyDown(QWidget* sender, QKeyEvent* key) {
    if (key->key() == Qt::Key_Delete) {
        const TsDesc* desc = tracking_.descFor(sender);
        auto* combo = qobject_cast<QComboBox*>(sender);
        if (desc && combo && desc->tControl == 111 && desc->tInfo == 2) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
            CBoxChange(sender); // the emptied field is a change like any other
            return true;
        }
    }
    if (maintenance_->CBoxKeyDown(sender, key))
        return true;
    // A picking list searches its entries by the typed letters: a shortcut's control
    // character (Ctrl+A) is none, and would spoil the search of what follows.
    auto* combo = qobject_cast<QComboBox*>(sender);
    return combo && !combo->isEditable() && (key->modifiers() & Qt::ControlModifier) &&
           !key->text().isEmpty() && !key->text().at(0).isPrint();
}

} // namespace zelvan
