#include "shell/photos/list_view_sort.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVariant>

namespace zelvan {

namespace {
const char* const kKindsProperty = "listColumnKinds";
const char* const kColumnProperty = "listSortColumn";

class SortableItem : public QTreeWidgetItem {
public:
    explicit SortableItem(const QStringList& texts) : QTreeWidgetItem(texts) {}

    bool operator<(const QTreeWidgetItem& other) const override {
        const QTreeWidget* list = treeWidget();
        const int column = list ? list->property(kColumnProperty).toInt() : 0;
        const QVariantList kinds = list ? list->property(kKindsProperty).toList() : QVariantList();
        const auto kind = column >= 0 && column < kinds.size()
                              ? static_cast<ListColumnKind>(kinds[column].toInt())
                              : ListColumnKind::Text;
        // A missing text counts as empty.
        return CompareListValues(kind, text(column), other.text(column)) < 0;
    }
};
} // namespace

QTreeWidgetItem* NewSortableItem(const QStringList& texts) {
    return new SortableItem(texts);
}

ListViewSort::ListViewSort(QTreeWidget* list, std::vector<ListColumnKind> kinds)
    : QObject(list), list_(list) {
    QVariantList stored;
    for (ListColumnKind kind : kinds)
        stored << static_cast<int>(kind);
    list->setProperty(kKindsProperty, stored);
    list->header()->setSectionsClickable(true);
    connect(list->header(), &QHeaderView::sectionClicked, this, &ListViewSort::columnClick);
}

void ListViewSort::columnClick(int column) {
    sortOn(column, column == column_ && order_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder);
}

void ListViewSort::sortOn(int column, Qt::SortOrder order) {
    column_ = column;
    order_ = order;
    list_->setProperty(kColumnProperty, column);
    sort();
}

void ListViewSort::sort() {
    if (column_ < 0)
        return;
    list_->sortItems(column_, order_);
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(column_, order_);
}

} // namespace zelvan
