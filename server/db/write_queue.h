#pragma once
// The writers of one process take turns on a database in arrival order. SQLite admits one
// writer at a time; without a queue, the others sleep and poll in its busy handler, and an
// unlucky one can wait seconds while later arrivals get through. A turn is taken before BEGIN
// IMMEDIATE and given back after COMMIT or ROLLBACK; other processes on the same file are still
// kept apart by SQLite's own lock and its busy timeout.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

struct sqlite3;

namespace zelvan {

class WriteQueue {
public:
    // The queue of the database file `db` is open on (one per file in this process).
    static WriteQueue& of(sqlite3* db);

    // Waits for this thread's turn, first come first served. False after `patience` without
    // it: the caller then holds nothing.
    bool enter(std::chrono::milliseconds patience);
    // Ends the turn taken by enter(); the longest waiting writer gets it.
    void leave();

    // How many writers wait (the one writing not counted).
    std::size_t waiting();

private:
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };
    std::mutex mutex_;
    bool busy_ = false;
    std::deque<Waiter*> waiters_;
};

// Since the start of the process, over every file: writers that found the turn taken and
// waited, and those of them that gave up.
struct WriteTurnCounts {
    std::uint64_t waited = 0, gaveUp = 0;
};
WriteTurnCounts writeTurnCounts();

// One writer's turn, given back when it goes. False when none was given.
class WriteTurn {
public:
    WriteTurn() = default;
    // Takes the turn of db's file; after 4 s without it, no turn (false) and `error` in French.
    static WriteTurn take(sqlite3* db, std::string& error);
    // Where writers need no turn of this process: given, and holding nothing.
    static WriteTurn unneeded();
    WriteTurn(WriteTurn&& o) noexcept : queue_(o.queue_), granted_(o.granted_) {
        o.queue_ = nullptr;
        o.granted_ = false;
    }
    WriteTurn& operator=(WriteTurn&& o) noexcept;
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;
    ~WriteTurn() { release(); }
    explicit operator bool() const { return granted_; }
    void release();

private:
    WriteTurn(WriteQueue* queue, bool granted) : queue_(queue), granted_(granted) {}
    WriteQueue* queue_ = nullptr;
    bool granted_ = false;
};

} // namespace zelvan
