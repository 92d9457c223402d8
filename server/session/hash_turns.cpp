#include "session/hash_turns.h"

namespace zelvan {

HashTurns::Turn::~Turn() {
    if (turns_)
        turns_->release();
}

HashTurns::HashTurns(int running, int waiting) : maxRunning_(running), maxWaiting_(waiting) {}

std::optional<HashTurns::Turn> HashTurns::take() {
    std::unique_lock lock(mutex_);
    if (running_ >= maxRunning_) {
        if (waiting_ >= maxWaiting_)
            return std::nullopt;
        ++waiting_;
        freed_.wait(lock, [this] { return running_ < maxRunning_; });
        --waiting_;
    }
    ++running_;
    return Turn(*this);
}

HashTurns::Turn HashTurns::wait() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return running_ < maxRunning_; });
    ++running_;
    return Turn(*this);
}

int HashTurns::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int HashTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void HashTurns::release() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    freed_.notify_one();
}

} // namespace zelvan
