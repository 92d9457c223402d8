#pragma once
// A scripted HTTP server on an ephemeral loopback port: it serves queued replies (with delays,
// error statuses or dropped connections) and records every request as received.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;      // wait before answering (cut short when the server stops)
    bool drop = false;    // send the headers, then close the connection
    QByteArray setCookie; // a Set-Cookie header value, when not empty
    int trickleMs = 0;    // when set, the body goes one byte every trickleMs
    QByteArray location;  // a Location header value, when not empty
    bool hangUp = false;  // close the connection once the request is read, without a byte
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray target; // the request target exactly as it arrived
    std::multimap<std::string, std::string> headers;
    QByteArray body;
    QByteArray contentType;
    struct Part {
        QByteArray name, fileName, contentType, data;
    };
    std::vector<Part> parts; // multipart fields in the order they arrived
    qint64 atMs = 0;         // arrival, ms since the server started
};

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();

    int port() const { return port_; }
    QString baseUrl() const; // "http://127.0.0.1:PORT/"

    void queue(ScriptedReply reply);       // served in order
    void setFallback(ScriptedReply reply); // served once the queue is empty
    std::vector<ReceivedRequest> requests() const;
    void stop();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::deque<ScriptedReply> queue_;
    ScriptedReply fallback_;
    std::vector<ReceivedRequest> requests_;
};
