#pragma once
// The entries of a long choice list as one shared list of texts. A combo box's own model
// makes an item object per entry, and a large screen's lists (thousands of entries) spent
// more on those than on anything else of their load; Qt's string list model takes the list
// read from the equipment reply as it is, without a copy, and answers what the combo box, its
// popup and its completer ask of the standard model. Its own type tells a combo box that
// already has one.

#include <QStringList>
#include <QStringListModel>

namespace zelvan {

class ChoiceItemsModel : public QStringListModel {
    Q_OBJECT
public:
    using QStringListModel::QStringListModel;
};

} // namespace zelvan
