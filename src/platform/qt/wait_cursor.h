#pragma once

namespace zelvan {

// The application's wait cursor, which is also the control's busy mark: a command starts only
// while no other one shows it.

// The wait cursor of one save: shown at most once, and only when the cursor was the default
// one when the save began. The cost-line and fixed-fee steps show it through busy() too.
class SaveCursor {
public:
    SaveCursor();
    ~SaveCursor();
    SaveCursor(const SaveCursor&) = delete;
    SaveCursor& operator=(const SaveCursor&) = delete;

    void busy();
    // Back to the default cursor when it was the default at the start, or when the save
    // failed (a caller's wait cursor then shows the arrow until the caller restores it).
    void finish(bool succeeded);

private:
    bool defaultAtStart_;
    bool shown_ = false;
    bool finished_ = false;
};

// The wait cursor for the life of the object; the cursor found is restored on every path.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// True while no command shows the wait cursor (the browsing commands start only then).
bool CursorIsDefault();

} // namespace zelvan
