#pragma once
// Failed sign-ins counted per account and per client address, so that guessing passwords is
// slow without holding a worker: past a few free failures each further one makes the next try
// of that account (or from that address) wait, twice as long each time, up to a cap. A try
// inside its wait is refused at once, before any password is checked. A success clears its
// account; an address is cleared once it has been quiet for the longest wait. Kept in this
// server's memory: each server of a group throttles on its own.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zelvan {

struct ThrottleRule {
    int freeFailures = 0;             // failures before any wait
    std::chrono::seconds firstWait{}; // the wait after the first failure past them
    std::chrono::seconds longestWait{};
};

class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // An account may fail 5 times, then waits 30 s, 60 s ... up to 15 min; an address (a site's
    // shared one included) 20 times, the same waits after.
    static ThrottleRule accountRule();
    static ThrottleRule addressRule();

    SignInThrottle(ThrottleRule account = accountRule(), ThrottleRule address = addressRule());

    // Whole seconds left before `login` may try again from `address`, the longer of both
    // waits; 0 when it may now.
    long long waitSeconds(const std::string& login, const std::string& address,
                          Clock::time_point now = Clock::now());
    void failed(const std::string& login, const std::string& address,
                Clock::time_point now = Clock::now());
    void succeeded(const std::string& login);

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    using Table = std::unordered_map<std::string, Failures>;

    static Clock::duration waitAfter(const ThrottleRule& rule, int count);
    static long long secondsLeft(const Table& table, const ThrottleRule& rule,
                                 const std::string& key, Clock::time_point now);
    void forgetQuiet(Clock::time_point now);

    ThrottleRule account_, address_;
    std::mutex mutex_;
    Table accounts_, addresses_;
    Clock::time_point lastSweep_{};
};

// The French refusal for a wait of `seconds`.
std::string throttleMessage(long long seconds);

} // namespace zelvan
