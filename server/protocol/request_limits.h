#pragma once
// How many requests one client address and one session may have under way at once. A request
// over either cap is answered at once (503) instead of waiting for a worker, so one caller's
// heavy searches cannot take every thread. The slot a request holds lives on the thread that
// answers it: enter() takes it, leave() gives it back (a second enter() gives the first back).

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zelvan {

class RequestLimits {
public:
    RequestLimits(int perAddress, int perSession)
        : perAddress_(perAddress), perSession_(perSession) {}

    // False, holding nothing, when the address or the session (empty: none) is at its cap.
    bool enter(const std::string& address, const std::string& session);
    void leave();
    // Gives back the slot this thread holds, of whichever limits: at the end of a connection's
    // task, for a request whose answer could not be written (httplib then skips its logger,
    // where leave() is called).
    static void leaveHeld();

private:
    void release(const std::string& address, const std::string& session);

    const int perAddress_;
    const int perSession_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> addresses_;
    std::unordered_map<std::string, int> sessions_;
};

} // namespace zelvan
