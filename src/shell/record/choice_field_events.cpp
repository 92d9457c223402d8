// Entering a choice field (its completion, list maintenance armed) and its keys.
#include "shell/interfaces/page_context.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>

void RecordView::CBoxEnter(QWidget* sender) {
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
}

bool RecordView::CBoxKeyDown(QWidget* sender, QKeyEvent* key) {
    if (key->key() == Qt::Key_Delete) {
        const TsDesc* desc = descFor(sender);
        auto* combo = qobject_cast<QComboBox*>(sender);
        if (desc && combo && desc->tControl == 111 && desc->tInfo == 2) {
            combo->setCurrentIndex(-1);
            combo->clearEditText();
            CBoxChange(sender); // the emptied field is a change like any other
            return true;
        }
    }
    return maintenance_->CBoxKeyDown(sender, key);
}
