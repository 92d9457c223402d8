#include "platform/qt/wait_cursor.h"

#include <QApplication>
#include <QCursor>

namespace zelvan {

SaveCursor::SaveCursor() : defaultAtStart_(CursorIsDefault()) {}

SaveCursor::~SaveCursor() {
    if (!finished_)
        finish(false);
}

void SaveCursor::busy() {
    if (defaultAtStart_ && !shown_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        shown_ = true;
    }
}

void SaveCursor::finish(bool succeeded) {
    finished_ = true;
    if (shown_) {
        QApplication::restoreOverrideCursor();
        shown_ = false;
    } else if (!succeeded && !defaultAtStart_) {
        // The caller pushed the wait cursor and pops it itself; keep its stack balanced.
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

bool CursorIsDefault() {
    const QCursor* cursor = QApplication::overrideCursor();
    return !cursor || cursor->shape() == Qt::ArrowCursor;
}

} // namespace zelvan
