#include "shell/photos/list_drop_move.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>

namespace zelvan {

namespace {
// How QAbstractItemModel encodes the items of a drag.
const QString kItemData = QStringLiteral("application/x-qabstractitemmodeldatalist");
} // namespace

ListDropMove::ListDropMove(QTreeWidget* list, Move move)
    : QObject(list), list_(list), move_(std::move(move)) {
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    // Moving is what a drag means here; the list still never removes a row itself (see Drop).
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDropIndicatorShown(true);
    list_->viewport()->installEventFilter(this);
    setEnabled(true);
}

void ListDropMove::setEnabled(bool on) {
    enabled_ = on;
    list_->setDragEnabled(on);
    list_->viewport()->setAcceptDrops(on);
}

QList<int> ListDropMove::draggedRows(const QMimeData* data) const {
    if (!data || !data->hasFormat(kItemData))
        return {};
    QByteArray encoded = data->data(kItemData);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QList<int> rows;
    while (!stream.atEnd()) {
        int row = -1, column = -1;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok || row < 0 || row >= list_->topLevelItemCount())
            return {};
        // The same names where the drag found them: not another list's, nor a list since rebuilt.
        if (column == 0 &&
            roles.value(Qt::DisplayRole).toString() != list_->topLevelItem(row)->text(0))
            return {};
        if (!rows.contains(row))
            rows << row;
    }
    return rows;
}

QStringList ListDropMove::names() const {
    QStringList out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        out << list_->topLevelItem(i)->text(0);
    return out;
}

int ListDropMove::targetRow(QPoint pos) const {
    QTreeWidgetItem* item = list_->itemAt(pos);
    if (!item)
        return list_->topLevelItemCount();
    const int row = list_->indexOfTopLevelItem(item);
    return pos.y() < list_->visualItemRect(item).center().y() ? row : row + 1;
}

bool ListDropMove::ours(const QDropEvent* event) const {
    // A drag of this application names the widget it started from.
    const QObject* source = event->source();
    return enabled_ && (!source || source == list_) && !draggedRows(event->mimeData()).isEmpty();
}

bool ListDropMove::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (ours(drag))
            return false; // the list shows where the rows would go
        drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<int> rows = ours(drop) ? draggedRows(drop->mimeData()) : QList<int>();
        if (rows.isEmpty()) {
            drop->ignore();
            return true;
        }
        // Taken as a copy, so the view that started the drag removes nothing: the rows move
        // only once the owner has them stored.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const int target = targetRow(drop->position().toPoint());
        // The list leaves its drag state (the line it drew) as after a drop of its own.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(watched, &leave);
        // The move runs once the drag is over (a real one runs its own event loop), on the list
        // as the drop saw it.
        QTimer::singleShot(0, this, [this, rows, target, seen = names()] {
            if (names() == seen)
                move_(rows, target);
        });
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelvan
