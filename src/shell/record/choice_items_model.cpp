#include "shell/record/choice_items_model.h"

void ChoiceItemsModel::setItems(const QStringList& items) {
    beginResetModel();
    items_ = items;
    endResetModel();
}

int ChoiceItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ChoiceItemsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return items_.at(index.row());
    return {};
}

bool ChoiceItemsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    if (items_.at(index.row()) != text) {
        items_[index.row()] = text;
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

Qt::ItemFlags ChoiceItemsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // As the standard model's items have them.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

bool ChoiceItemsModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || row > items_.size() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    items_.insert(row, count, QString());
    endInsertRows();
    return true;
}

bool ChoiceItemsModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > items_.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    items_.remove(row, count);
    endRemoveRows();
    return true;
}
