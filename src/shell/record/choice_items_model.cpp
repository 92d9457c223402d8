#include "shell/record/choice_items_model.h"

void ChoiceItemsModel::setItems(const QStringList& items) {
    setStringList(items);
}
