#pragma once
// The entries of a long choice list as one shared list of texts. A combo box's own model
// makes an item object per entry, and a large screen's lists (thousands of entries) spent
// more on those than on anything else of their load; this model takes the list read from the
// equipment reply as it is, without a copy. It answers what the combo box, its popup and its
// completer ask of the standard model: the text under the display and edit roles, the same
// flags, and rows inserted, removed and renamed through the combo box's own calls.

#include <QAbstractListModel>
#include <QStringList>

class ChoiceItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    const QStringList& items() const { return items_; }
    // Replaces every entry at once (one reset, not a signal per entry).
    void setItems(const QStringList& items);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    QStringList items_;
};
