// Entering a choice field (its completion, list maintenance armed) and its keys.
#include "shell/page_context.h"
#include "shell/record/record_values.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

#include <QComboBox>
#include <QCompleter>
#include <QStringListModel>

void RecordView::CBoxEnter(QWidget* sender) {
    auto* combo = qobject_cast<QComboBox*>(sender);
    if (!combo || !combo->isEditable())
        return;
    if (!completer_) {
        completer_ = new QCompleter(&page_.formWidget());
        completer_->setModel(new QStringListModel(completer_));
        completer_->setCaseSensitivity(Qt::CaseInsensitive);
        completer_->setCompletionMode(QCompleter::PopupCompletion);
    }
    if (sender->objectName() == lastCompleted_) {
        maintenance_->arm(combo);
        return;
    }
    if (auto* previous = control(lastCompleted_); auto* old = qobject_cast<QComboBox*>(previous))
        old->setCompleter(nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    auto* model = static_cast<QStringListModel*>(completer_->model());
    model->setStringList(items);
    combo->setCompleter(completer_);
    lastCompleted_ = sender->objectName();
    maintenance_->arm(combo);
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
