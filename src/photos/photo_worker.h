#pragma once
// One thread that runs photo jobs one after another, in the order they were posted, so the
// window stays usable while a shoot is reduced and sent. A job hands its result back itself
// (the photo tab queues it to its own thread's event loop). No widget.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zelvan {

class PhotoWorker {
public:
    PhotoWorker();
    // Drops the jobs not started and waits for the one under way.
    ~PhotoWorker();
    PhotoWorker(const PhotoWorker&) = delete;
    PhotoWorker& operator=(const PhotoWorker&) = delete;

    void post(std::function<void()> job);
    // Forgets the jobs not started; the one under way goes on.
    void dropQueued();
    // Returns once no job runs and none is queued.
    void waitIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false; // a job is under way
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace zelvan
