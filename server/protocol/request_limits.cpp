#include "protocol/request_limits.h"

namespace zelvan {
namespace {

struct HeldSlot {
    RequestLimits* owner = nullptr;
    std::string address, session;
};
thread_local HeldSlot held;

void decrement(std::unordered_map<std::string, int>& counts, const std::string& key) {
    auto it = counts.find(key);
    if (it != counts.end() && --it->second <= 0)
        counts.erase(it);
}

} // namespace

bool RequestLimits::enter(const std::string& address, const std::string& session) {
    leave();
    std::lock_guard lock(mutex_);
    int& a = addresses_[address];
    const bool addressFull = a >= perAddress_;
    const bool sessionFull = !session.empty() && sessions_[session] >= perSession_;
    if (addressFull || sessionFull) {
        if (a == 0)
            addresses_.erase(address);
        if (!session.empty() && sessions_[session] == 0)
            sessions_.erase(session);
        return false;
    }
    ++a;
    if (!session.empty())
        ++sessions_[session];
    held = {this, address, session};
    return true;
}

void RequestLimits::leave() {
    leaveHeld();
}

void RequestLimits::leaveHeld() {
    if (!held.owner)
        return;
    HeldSlot slot = std::move(held);
    held = {};
    slot.owner->release(slot.address, slot.session);
}

void RequestLimits::release(const std::string& address, const std::string& session) {
    std::lock_guard lock(mutex_);
    decrement(addresses_, address);
    if (!session.empty())
        decrement(sessions_, session);
}

} // namespace zelvan
