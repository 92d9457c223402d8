#pragma once
// An httplib server of a test's, bound to a free loopback port and listening on a thread of
// its own for the object's life; stopped and joined when it goes.

#include <httplib.h>

#include <chrono>
#include <thread>

class ServerThread {
public:
    explicit ServerThread(httplib::Server& server) : server_(server) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            return;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would leave it running for ever.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServerThread() {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    int port() const { return port_; } // not above 0 when binding failed

private:
    httplib::Server& server_;
    std::thread thread_;
    int port_ = 0;
};
