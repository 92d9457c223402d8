#pragma once
// The control's state as JSON, for support tickets and automated checks:
//   widgets  one object per widget of the control (run-time ones included), in tree order:
//            name, class, tab (object name of the tab sheet it stands on, empty when none),
//            text (edits, memos, labels, buttons, choice lists; absent for other widgets),
//            items and currentIndex (choice lists, list boxes, page controls), enabled
//            (effective), visible (the widget's own flag: false only when hidden itself, so a
//            field of an inactive sheet still reads true), geometry [x, y, w, h] in its parent.
//   tabs     the sheets of the page control "Tabs": name, caption, visible, active.
//   outcome  the text of LbDebugInfo0.
//   pending  the control widget's dynamic property "pendingSql" (a map of page or cost line
//            to statement) as an object; {} when the control does not publish it.
// Qt's own helper widgets (object names "qt_...": tab bars, scroll bars, spin-box editors)
// and pop-up windows are left out; the sheets and scroll contents they hold are kept.

#include <QJsonObject>
#include <QString>

class QWidget;

namespace zelvan {

QJsonObject DumpControlState(QWidget* control);

// false, with *error in French, when the file cannot be written.
bool WriteJsonFile(const QString& path, const QJsonObject& object, QString* error);

} // namespace zelvan
