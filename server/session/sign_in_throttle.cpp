#include "session/sign_in_throttle.h"

#include <algorithm>
#include <cctype>

namespace zelvan {
namespace {

// Logins are matched as the database matches them; a different case is the same account for
// the count, so that case does not multiply the tries.
std::string accountKey(const std::string& login) {
    std::string key = login.substr(0, 200);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Beyond this many keys the quiet ones are swept every second rather than every minute, so
// that a flood of invented logins stays bounded in memory.
constexpr std::size_t kSweepAbove = 100000;

} // namespace

ThrottleRule SignInThrottle::accountRule() {
    return {5, std::chrono::seconds(30), std::chrono::minutes(15)};
}

ThrottleRule SignInThrottle::addressRule() {
    return {20, std::chrono::seconds(30), std::chrono::minutes(15)};
}

SignInThrottle::SignInThrottle(ThrottleRule account, ThrottleRule address)
    : account_(account), address_(address) {}

SignInThrottle::Clock::duration SignInThrottle::waitAfter(const ThrottleRule& rule, int count) {
    if (count < rule.freeFailures)
        return Clock::duration::zero();
    const int doublings = std::min(count - rule.freeFailures, 30);
    const auto wait = rule.firstWait * (1LL << doublings);
    return std::min<Clock::duration>(wait, rule.longestWait);
}

long long SignInThrottle::secondsLeft(const Table& table, const ThrottleRule& rule,
                                      const std::string& key, Clock::time_point now) {
    const auto it = table.find(key);
    if (it == table.end())
        return 0;
    const auto until = it->second.last + waitAfter(rule, it->second.count);
    if (until <= now)
        return 0;
    // Rounded up: "0 s" would read as "now" while it is not.
    const auto left = std::chrono::ceil<std::chrono::seconds>(until - now);
    return std::max<long long>(1, left.count());
}

long long SignInThrottle::waitSeconds(const std::string& login, const std::string& address,
                                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return std::max(secondsLeft(accounts_, account_, accountKey(login), now),
                    secondsLeft(addresses_, address_, address, now));
}

void SignInThrottle::failed(const std::string& login, const std::string& address,
                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forgetQuiet(now);
    for (Failures* f : {&accounts_[accountKey(login)], &addresses_[address]}) {
        ++f->count;
        f->last = now;
    }
}

void SignInThrottle::succeeded(const std::string& login) {
    std::lock_guard lock(mutex_);
    accounts_.erase(accountKey(login));
}

void SignInThrottle::forgetQuiet(Clock::time_point now) {
    const bool crowded = accounts_.size() + addresses_.size() >= kSweepAbove;
    if (now - lastSweep_ < (crowded ? std::chrono::seconds(1) : std::chrono::seconds(60)))
        return;
    lastSweep_ = now;
    // Quiet for longer than the longest wait: its failures no longer count.
    const auto sweep = [now](Table& table, const ThrottleRule& rule) {
        std::erase_if(
            table, [&](const auto& entry) { return now - entry.second.last > rule.longestWait; });
    };
    sweep(accounts_, account_);
    sweep(addresses_, address_);
}

std::string throttleMessage(long long seconds) {
    return "Trop d'essais : réessayez dans " + std::to_string(seconds) + " s.";
}

} // namespace zelvan
