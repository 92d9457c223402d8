#pragma once
// Turns for the password hashes. Each takes 64 MiB and most of a core for a fraction of a
// second, so only a few run at once; and since a request is served on a worker thread from
// start to end, a sign-in waiting for its turn holds a worker too. A flood of sign-ins must
// not hold them all: past a few waiting, a sign-in is told at once that the server is busy.

#include <condition_variable>
#include <mutex>
#include <optional>

namespace zelvan {

class HashTurns {
public:
    // A turn taken, given back when destroyed.
    class Turn {
    public:
        Turn(Turn&& other) noexcept : turns_(other.turns_) { other.turns_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn();

    private:
        friend class HashTurns;
        explicit Turn(HashTurns& turns) : turns_(&turns) {}
        HashTurns* turns_;
    };

    // At most `running` hashes at once and `waiting` callers of take() waiting for a turn.
    HashTurns(int running, int waiting);

    // A turn, at once or after the few waiting before; none when `waiting` already wait.
    std::optional<Turn> take();
    // A turn, waiting as long as it takes (an administrator's hash: a few, never a flood).
    Turn wait();

    int running() const;
    int waiting() const;

private:
    void release();

    const int maxRunning_, maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
    int waiting_ = 0; // take()'s waiters only
};

} // namespace zelvan
