#pragma once
// A replacement for one of the program's questions (a message box, a dialog), installed for
// the life of the object through that question's setter; the previous one comes back after.

#include <utility>

namespace zelvan {

template <typename Handler, Handler (*Set)(Handler)> class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler) : previous_(Set(std::move(handler))) {}
    ~ScopedHandler() { Set(std::move(previous_)); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler previous_;
};

} // namespace zelvan
