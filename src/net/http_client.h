#pragma once
// One HTTP client over a libcurl handle kept for its whole life, so cookies and the last URL
// carry from request to request. Requests block the caller while the Qt event loop runs.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

struct MultipartPart {
    QByteArray name;
    QByteArray data;
    QString fileName;       // set for file parts
    QByteArray contentType; // part content type; empty for plain fields
};
using MultipartForm = std::vector<MultipartPart>;

struct HttpResult {
    bool ok = false;  // a reply arrived with a status below 400
    int status = 0;   // HTTP status, 0 when none arrived
    QByteArray body;  // the reply body as received
    QString error;    // why the request failed, when !ok (French text)
};

class QUrl;

// A request to AxUpdate, AxInsert or AxDelete: it changes stored data.
bool IsWriteRequest(const QUrl& url);
// The url's query has a RequestKey: the server runs it once however often it arrives.
bool CarriesRequestKey(const QUrl& url);

class HttpClient {
public:
    // `name` prefixes the authorization log lines ("on " + name + "Authorization").
    // readTimeoutMs: longest wait without data, 0 for none.
    HttpClient(QString name, int readTimeoutMs);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setReadTimeout(int ms) { readTimeoutMs_ = ms; }
    int readTimeout() const { return readTimeoutMs_; }

    // Longest a request may take in all, however steadily data arrives; 0 for none (the
    // default). A request over it fails as a read time-out does.
    void setRequestLimit(int ms) { requestLimitMs_ = ms; }
    int requestLimit() const { return requestLimitMs_; }

    // An empty host means no proxy (the proxy environment is then ignored too).
    void setProxy(const QString& host, int port);
    QString proxyHost() const { return proxyHost_; }
    int proxyPort() const { return proxyPort_; }

    // HTTPS: the server's certificate is always verified (chain and host name). An empty
    // path trusts the system's authorities; a file (PEM) trusts those it holds instead, for a
    // dealership's private authority. The constructor takes [Options] CaFile of the settings.
    void setCaFile(const QString& path) { caFile_ = path; }
    const QString& caFile() const { return caFile_; }

    void setRequestContentType(const QByteArray& type) { contentType_ = type; }
    QByteArray requestContentType() const { return contentType_; }

    // Receives the log lines of the client: "Status : " + status text, and the authorization
    // hooks ("on " + name + "Authorization" ...), which supply no credentials. None by default.
    void setEventLog(std::function<void(const QString&)> log) { eventLog_ = std::move(log); }

    // `url` may be relative ("AxInsert"): it is resolved against the previous request's URL.
    HttpResult get(const QString& url);
    HttpResult post(const QString& url, const MultipartForm& form);

    const QString& lastUrl() const { return lastUrl_; }

private:
    HttpResult perform(const QString& url, void* mime);
    void event(const QString& line) const;

    QString name_;
    int readTimeoutMs_;
    int requestLimitMs_ = 0;
    QString proxyHost_;
    int proxyPort_ = 0;
    QString caFile_;
    QByteArray contentType_ = "text/html";
    std::function<void(const QString&)> eventLog_;
    QString lastUrl_;
    void* easy_ = nullptr;  // CURL*
    void* multi_ = nullptr; // CURLM*
};
