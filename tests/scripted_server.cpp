#include "scripted_server.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();

int portOf(const sockaddr_storage& address) {
    return address.ss_family == AF_INET
               ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
               : -1;
}

// httplib hands a handler no socket: the connection is the one of this process whose own end
// is the server's port and whose other end is the request's.
void hangUp(int serverPort, int remotePort) {
    // httplib then writes its reply into the closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (fd <= 2 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (portOf(local) == serverPort && portOf(peer) == remotePort)
            ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(fds);
}
} // namespace

ScriptedServer::ScriptedServer() : server_(std::make_unique<httplib::Server>()) {
    // Shared by GET and POST; `got` already holds the body or the multipart fields.
    auto respond = [this](const httplib::Request& req, httplib::Response& res,
                          ReceivedRequest got) {
        got.method = QByteArray::fromStdString(req.method);
        got.target = QByteArray::fromStdString(req.target);
        got.headers.insert(req.headers.begin(), req.headers.end());
        got.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        got.atMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        ScriptedReply reply;
        {
            std::unique_lock lock(mutex_);
            requests_.push_back(std::move(got));
            if (!queue_.empty()) {
                reply = queue_.front();
                queue_.pop_front();
            } else {
                reply = fallback_;
            }
            if (reply.delayMs > 0)
                stopping_.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                                   [this] { return stopped_; });
        }
        if (reply.hangUp) {
            hangUp(port_, req.remote_port);
            return;
        }
        res.status = reply.status;
        if (!reply.setCookie.isEmpty())
            res.set_header("Set-Cookie", reply.setCookie.toStdString());
        if (!reply.location.isEmpty())
            res.set_header("Location", reply.location.toStdString());
        if (reply.drop) {
            res.set_content_provider(1000, "text/xml",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (reply.trickleMs > 0) {
            const auto body = std::make_shared<std::string>(reply.body.toStdString());
            const auto pause = std::chrono::milliseconds(reply.trickleMs);
            res.set_content_provider(
                body->size(), "text/xml",
                [this, body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                    {
                        std::unique_lock lock(mutex_);
                        if (stopping_.wait_for(lock, pause, [this] { return stopped_; }))
                            return false;
                    }
                    return sink.write(body->data() + offset, 1);
                });
            return;
        }
        res.set_content(reply.body.toStdString(), "text/xml");
    };
    server_->Get(".*", [respond](const httplib::Request& req, httplib::Response& res) {
        respond(req, res, ReceivedRequest{});
    });
    // The content reader hands multipart fields over in the order they arrived.
    server_->Post(".*", [respond](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        ReceivedRequest got;
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& file) {
                    got.parts.push_back({QByteArray::fromStdString(file.name),
                                         QByteArray::fromStdString(file.filename),
                                         QByteArray::fromStdString(file.content_type),
                                         {}});
                    return true;
                },
                [&](const char* data, size_t length) {
                    got.parts.back().data.append(data, static_cast<qsizetype>(length));
                    return true;
                });
        } else {
            reader([&](const char* data, size_t length) {
                got.body.append(data, static_cast<qsizetype>(length));
                return true;
            });
        }
        respond(req, res, std::move(got));
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
    stop();
}

void ScriptedServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

QString ScriptedServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

void ScriptedServer::queue(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void ScriptedServer::setFallback(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
}

std::vector<ReceivedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}
