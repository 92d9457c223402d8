#include "photos/photo_worker.h"

namespace zelvan {

PhotoWorker::PhotoWorker() : thread_([this] { run(); }) {}

PhotoWorker::~PhotoWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void PhotoWorker::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void PhotoWorker::dropQueued() {
    const std::lock_guard lock(mutex_);
    queue_.clear();
    changed_.notify_all();
}

void PhotoWorker::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !running_ && queue_.empty(); });
}

void PhotoWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        job();
        job = nullptr; // what the job holds goes on this thread, before it counts as done
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace zelvan
