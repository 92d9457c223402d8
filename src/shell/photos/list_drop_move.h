#pragma once
// Moving a list's own rows by drag and drop (QTreeWidget, top-level items): a drop that carries
// rows of the list, as its model encodes a drag, is handed to `move` with the row they go
// before once the drag is over (from the event loop, and only if the list has not changed
// meanwhile), and the list itself changes nothing: its owner decides the new order (and may be
// refused it). The list draws where the rows would go; a drop of anything else, or while the
// moves are off, is refused. Items must not be drop targets themselves (Qt::ItemIsDropEnabled
// off), or the list would offer to drop a row into another.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

class QDropEvent;
class QMimeData;
class QTreeWidget;

namespace zelvan {

class ListDropMove : public QObject {
public:
    using Move = std::function<void(const QList<int>& rows, int target)>;
    // Installed on the list's viewport; owned by the list.
    ListDropMove(QTreeWidget* list, Move move);

    // Off, the list neither starts a drag nor takes a drop.
    void setEnabled(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rows `data` carries when they are rows of this list as it is now, else none.
    QList<int> draggedRows(const QMimeData* data) const;
    // The row a drop at `pos` (the viewport's coordinates) goes before: the row under it, or
    // the next one from the item's middle down; the end below the last item.
    int targetRow(QPoint pos) const;
    QStringList names() const;
    bool ours(const QDropEvent* event) const;

    QTreeWidget* list_;
    Move move_;
    bool enabled_ = true;
};

} // namespace zelvan
