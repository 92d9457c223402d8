#pragma once
// A sorter bound to one list (QTreeWidget) and its column kinds: a click on the sorted
// column reverses the order, a click on another column sorts it ascending. Column 0 compares
// the items' first texts, column k their k-th texts; values that do not read as the
// column's kind compare as text. Items must be made with NewSortableItem.

#include "photos/list_order.h"

#include <QObject>
#include <QStringList>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace zelvan {

class ListViewSort : public QObject {
public:
    ListViewSort(QTreeWidget* list, std::vector<ListColumnKind> kinds);

    // Sorts again on the current column and order; nothing before a column was chosen.
    void sort();
    void sortOn(int column, Qt::SortOrder order);

private:
    void columnClick(int column);

    QTreeWidget* list_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

// An item that sorts by its list's column kinds.
QTreeWidgetItem* NewSortableItem(const QStringList& texts);

} // namespace zelvan
