#pragma once
// Choice-list maintenance from the record screen: a SUPERADMINS user enters a choice field
// with Ctrl held; Ctrl+S (or keypad +) adds the typed text to the field's list, Ctrl+D (or
// keypad -) deletes the entry shown; the lists and the screen are then reloaded. The record
// view owns one and hands it the choice fields' enter, exit and key events.

#include <QString>
#include <functional>

class QComboBox;
class QKeyEvent;
class QWidget;

namespace zelvan {

class PageContext;
class RecordCommands;
class RecordView;
class ControlFrame;

class ListMaintenanceView {
public:
    // `armed` is told when maintenance is armed and ended (the control blinks its mark).
    ListMaintenanceView(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                        RecordView& view, std::function<void(bool)> armed);

    // Arms maintenance on `combo` when the user has the right and holds Ctrl: the list takes
    // typing until the user leaves it.
    void arm(QComboBox* combo);
    // The list is the one under maintenance.
    bool maintains(const QComboBox* combo) const;
    void CBoxExit(QWidget* sender);
    // Key handlers. The key-down handler eats the maintenance keys (Ctrl+D, Ctrl+S and the
    // keypad's Ctrl+- and Ctrl++) in any choice list, so that they never edit it.
    bool CBoxKeyDown(QWidget* sender, QKeyEvent* key);
    bool cBoxKeyUp(QWidget* sender, QKeyEvent* key);
    // action -1 deletes the control's text from its list, 0 adds it.
    void ActionInfoRubrique(QWidget* control, int action);

private:
    PageContext& page_;
    RecordCommands& commands_;
    ControlFrame& frame_;
    RecordView& view_;
    std::function<void(bool)> armed_;
    QWidget* maintained_ = nullptr;
};

} // namespace zelvan
