#pragma once

namespace zelvan {

// Requests block their caller, yet the window must keep painting and the timer ticking: these
// run the Qt event loop while they wait (a no-op without a QCoreApplication).

// Processes the pending events once.
void PumpEvents();

// Waits `ms` milliseconds while processing events.
void WaitPumping(int ms);

} // namespace zelvan
