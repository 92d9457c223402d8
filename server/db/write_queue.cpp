#include "db/write_queue.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace zelvan {
namespace {

// Under the control's 5 s read limit: a write that waited longer would run after the control
// had given up on it, and one resent without a request key would then be stored twice. Refused
// instead, it stays pending in the control.
constexpr std::chrono::milliseconds kPatience{4000};

} // namespace

WriteQueue& WriteQueue::of(sqlite3* db) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<WriteQueue>> queues;
    const char* file = sqlite3_db_filename(db, "main");
    // An in-memory database is its connection's own.
    const std::string key = file && *file
                                ? std::string(file)
                                : "memory:" + std::to_string(reinterpret_cast<std::uintptr_t>(db));
    std::lock_guard lock(mutex);
    auto& queue = queues[key];
    if (!queue)
        queue = std::make_unique<WriteQueue>();
    return *queue;
}

namespace {
std::atomic<std::uint64_t> gWaited{0}, gGaveUp{0};
} // namespace

WriteTurnCounts writeTurnCounts() {
    return {gWaited.load(), gGaveUp.load()};
}

bool WriteQueue::enter(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    if (!busy_ && waiters_.empty()) {
        busy_ = true;
        return true;
    }
    Waiter me;
    waiters_.push_back(&me);
    ++gWaited;
    if (me.wake.wait_for(lock, patience, [&] { return me.granted; }))
        return true;
    std::erase(waiters_, &me);
    ++gGaveUp;
    return false;
}

void WriteQueue::leave() {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
        busy_ = false;
        return;
    }
    // Handed over, never let go: a writer arriving now cannot pass the queue.
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    next->wake.notify_one();
}

std::size_t WriteQueue::waiting() {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

WriteTurn WriteTurn::take(sqlite3* db, std::string& error) {
    WriteQueue& queue = WriteQueue::of(db);
    if (!queue.enter(kPatience)) {
        error = "trop d'écritures en attente";
        return {};
    }
    return WriteTurn(&queue, true);
}

WriteTurn WriteTurn::unneeded() {
    return WriteTurn(nullptr, true);
}

WriteTurn& WriteTurn::operator=(WriteTurn&& o) noexcept {
    if (this != &o) {
        release();
        queue_ = o.queue_;
        granted_ = o.granted_;
        o.queue_ = nullptr;
        o.granted_ = false;
    }
    return *this;
}

void WriteTurn::release() {
    if (queue_)
        queue_->leave();
    queue_ = nullptr;
    granted_ = false;
}

} // namespace zelvan
