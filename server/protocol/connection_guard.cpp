#include "protocol/connection_guard.h"

#include "protocol/request_limits.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace zelvan {

using Clock = std::chrono::steady_clock;

struct ConnectionGuard::Connection {
    int duplicate = -1;
    std::string address;
    bool proxy = false;   // a trusted proxy's: outside the cap on waiting connections
    bool counted = false; // counts against its address (until released)
    bool evicted = false; // closed for a newer connection
    Clock::time_point deadline = Clock::time_point::max();
    // Since when it waits for a request head; max() while in a request.
    Clock::time_point waitingSince = Clock::time_point::max();
    bool waiting() const { return counted && waitingSince != Clock::time_point::max(); }
};

namespace {

std::atomic<ConnectionGuard*> gActive{nullptr};

// The connection admitted on the acceptor thread, until httplib enqueues its task there.
thread_local std::shared_ptr<ConnectionGuard::Connection> tAdmitted;
// The connection the worker thread is serving.
thread_local std::shared_ptr<ConnectionGuard::Connection> tServing;

std::string peerAddress(int socket) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text,
                    sizeof text);
    return text;
}

const std::string& busyAnswer() {
    static const std::string answer = [] {
        const std::string text =
            "Serveur occupé : trop de connexions depuis ce poste, réessayez.\n";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=UTF-8\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(text.size()) + "\r\n\r\n" + text;
    }();
    return answer;
}

} // namespace

class ConnectionGuard::Queue : public httplib::TaskQueue {
public:
    Queue(ConnectionGuard& guard, std::size_t threads) : guard_(guard), pool_(threads) {}

    void enqueue(std::function<void()> fn) override {
        pool_.enqueue([this, fn = std::move(fn), c = std::move(tAdmitted)] {
            tServing = c;
            fn();
            tServing.reset();
            RequestLimits::leaveHeld();
            if (c)
                guard_.finish(c);
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    ConnectionGuard& guard_;
    httplib::ThreadPool pool_;
};

ConnectionGuard::ConnectionGuard(Settings settings)
    : settings_(settings), watchdog_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
    for (auto& [key, c] : open_)
        ::close(c->duplicate);
}

ConnectionGuard* ConnectionGuard::active() {
    return gActive.load();
}
void ConnectionGuard::setActive(ConnectionGuard* guard) {
    gActive.store(guard);
}

bool ConnectionGuard::admit(int socket) {
    auto c = std::make_shared<Connection>();
    c->address = peerAddress(socket);
    c->proxy = settings_.trusted && settings_.trusted->contains(c->address);
    const int cap = c->proxy ? settings_.perProxy : settings_.perAddress;
    {
        std::lock_guard lock(mutex_);
        if (perAddress_[c->address] >= cap)
            if (Connection* oldest = oldestWaiting(c->address))
                evict(*oldest);
        if (!c->proxy && waitingCap_ > 0 && waiting_ >= waitingCap_)
            if (Connection* oldest = oldestWaiting({}))
                evict(*oldest);
        int& count = perAddress_[c->address];
        if (count < cap) {
            c->duplicate = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
            if (c->duplicate >= 0) {
                ++count;
                c->counted = true;
                c->waitingSince = Clock::now();
                if (!c->proxy)
                    ++waiting_;
                c->deadline = c->waitingSince + settings_.headDeadline;
                open_[c.get()] = c;
            }
        }
        if (c->duplicate < 0 && count == 0)
            perAddress_.erase(c->address);
    }
    if (c->duplicate < 0) {
        if (!settings_.tls)
            ::send(socket, busyAnswer().data(), busyAnswer().size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(socket);
        return false;
    }
    changed_.notify_all();
    tAdmitted = std::move(c);
    return true;
}

ConnectionGuard::Connection* ConnectionGuard::oldestWaiting(const std::string& address) {
    // Per address: how many wait, and the oldest of them.
    std::unordered_map<std::string, std::pair<int, Connection*>> waiting;
    for (auto& [key, c] : open_) {
        if (!c->waiting() || (address.empty() ? c->proxy : c->address != address))
            continue;
        auto& [count, oldest] = waiting[c->address];
        ++count;
        if (!oldest || c->waitingSince < oldest->waitingSince)
            oldest = c.get();
    }
    // The address with the most waiting; of two with as many, the one waiting longest.
    Connection* chosen = nullptr;
    int most = 0;
    for (auto& [from, entry] : waiting)
        if (entry.first > most ||
            (entry.first == most && entry.second->waitingSince < chosen->waitingSince)) {
            most = entry.first;
            chosen = entry.second;
        }
    return chosen;
}

void ConnectionGuard::release(Connection& c) {
    if (!c.counted)
        return;
    if (c.waiting() && !c.proxy)
        --waiting_;
    c.counted = false;
    auto it = perAddress_.find(c.address);
    if (it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
}

void ConnectionGuard::evict(Connection& c) {
    release(c);
    c.evicted = true;
    c.deadline = Clock::time_point::max();
    // Ends httplib's wait on the connection; its task then closes it.
    ::shutdown(c.duplicate, SHUT_RDWR);
}

httplib::TaskQueue* ConnectionGuard::newTaskQueue(std::size_t threads) {
    {
        std::lock_guard lock(mutex_);
        waitingCap_ = std::max(1, static_cast<int>(threads / 2));
    }
    return new Queue(*this, threads);
}

bool ConnectionGuard::headRead() {
    if (!tServing)
        return true;
    std::lock_guard lock(mutex_);
    if (tServing->evicted)
        return false;
    if (tServing->waiting() && !tServing->proxy)
        --waiting_;
    tServing->waitingSince = Clock::time_point::max();
    tServing->deadline = Clock::time_point::max();
    return true;
}

void ConnectionGuard::answered() {
    if (!tServing)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!tServing->counted)
            return;
        if (!tServing->waiting() && !tServing->proxy)
            ++waiting_;
        tServing->waitingSince = Clock::now();
        tServing->deadline =
            tServing->waitingSince + settings_.keepAliveIdle + settings_.headDeadline;
    }
    changed_.notify_all();
}

void ConnectionGuard::finish(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(mutex_);
    ::close(c->duplicate);
    open_.erase(c.get());
    release(*c);
}

void ConnectionGuard::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto next = Clock::time_point::max();
        const auto now = Clock::now();
        for (auto& [key, c] : open_) {
            if (c->deadline <= now) {
                // Ends httplib's poll and receive on the connection; its task then closes it.
                ::shutdown(c->duplicate, SHUT_RDWR);
                c->deadline = Clock::time_point::max();
            } else if (c->deadline < next) {
                next = c->deadline;
            }
        }
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next);
    }
}

} // namespace zelvan
