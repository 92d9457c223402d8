// Choice lists and list boxes filled from the equipment reply, and the options summary.
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

void RecordView::fillChoice(TsDesc& desc, QComboBox* combo) {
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

void RecordView::fillListBox(TsDesc& desc, QListWidget* list) {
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

void RecordView::showOptionsSummary(QListWidget* list, const QString& summary) {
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

QStringList RecordView::LoadInfoNxComboBox(const QString& listKey) const {
    return ParsItems(model_.EquipDoc, listKey);
}
