#pragma once
// One HTTP client over a libcurl handle kept for its whole life, so cookies and the last URL
// carry from request to request. Requests block the caller while the Qt event loop runs.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QUrl;

namespace zelvan {

struct MultipartPart {
    QByteArray name;
    QByteArray data;
    QString fileName;       // set for file parts
    QByteArray contentType; // part content type; empty for plain fields
};
using MultipartForm = std::vector<MultipartPart>;

// Why a request failed, for a caller that words it in texts of its own.
enum class HttpFailure {
    None,         // a reply below 400
    HttpStatus,   // a reply of 400 or more
    ReadTimeout,  // nothing arrived for the read time-out
    RequestLimit, // the request limit passed
    TimedOut,     // libcurl's own time-out (the connect time-out)
    ConnectionRefused,
    HostNotFound,
    ProxyNotFound,
    NothingReceived,    // the server closed the connection without a byte
    CertificateRefused, // not from a trusted authority, or not for this name
    SecureChannel,      // the TLS handshake failed
    CaFileUnreadable,
    BadAddress,
    ProtocolRefused, // a scheme other than http(s) under setHttpOnly, or one libcurl lacks
    TooManyRedirects,
    ReplyTooLarge, // over setReplyLimit
    Busy,          // started while another request of the same client waits; nothing sent
    Other,
};

struct HttpResult {
    bool ok = false; // a reply arrived with a status below 400
    int status = 0;  // HTTP status, 0 when none arrived
    QByteArray body; // the reply body as received
    QString error;   // why the request failed, when !ok (French text)
    HttpFailure failure = HttpFailure::None;
    QString detail;         // libcurl's words on a failure without a reply
    QByteArray contentType; // the reply's Content-Type header as received
    // Encoded, as libcurl reports them: the control never reads them, so it does not pay
    // for parsing them.
    QByteArray url;      // where the reply came from, after the redirects followed
    QByteArray location; // a redirect's target, resolved, when it was not followed
};

// A request to AxUpdate, AxInsert, AxDelete or AxImageOrder: it changes stored data. The client
// sends one, as any POST, at most once: it never resends it on a connection of its own.
bool IsWriteRequest(const QUrl& url);
// The url's query has a RequestKey: a server that keeps keys runs it once however often its
// caller sends it.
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

    // HTTPS: the server's certificate is always verified (chain and host name), against the
    // system's authorities and, when a file (PEM) is given, those it holds too: a dealership's
    // private authority. The constructor takes [Options] CaFile of the settings.
    void setCaFile(const QString& path) { caFile_ = path; }
    const QString& caFile() const { return caFile_; }

    // The Content-Type header of a GET; empty sends none.
    void setRequestContentType(const QByteArray& type) { contentType_ = type; }
    QByteArray requestContentType() const { return contentType_; }

    // The User-Agent header; the control's ("Mozilla/3.0 (compatible; Indy Library)") unless set.
    void setUserAgent(const QByteArray& agent);

    // Each request takes the proxy the environment names for its address, as libcurl reads it
    // (http_proxy, https_proxy, all_proxy, no_proxy), in place of setProxy's. setProxy ends it.
    void useEnvironmentProxy() { environmentProxy_ = true; }

    // Requests and redirects over http and https only: another scheme fails with
    // ProtocolRefused before anything is sent. Off by default.
    void setHttpOnly(bool on);

    // A GET follows at most `count` redirects, to http and https only, and fails with
    // TooManyRedirects beyond them. 0, the default, follows none: the reply is the redirect,
    // its target in HttpResult::location. A POST never follows one: its caller decides where
    // the body may go.
    void setFollowRedirects(int count);

    // Longest wait for the connection; 0, the default, is libcurl's own (300 s).
    void setConnectTimeout(int ms);

    // A reply body over `bytes` fails the request (ReplyTooLarge) once it shows; 0, the
    // default, for no bound.
    void setReplyLimit(qsizetype bytes);

    // Receives the log lines of the client: "Status : " + status text, and the authorization
    // hooks ("on " + name + "Authorization" ...), which supply no credentials. None by default.
    void setEventLog(std::function<void(const QString&)> log) { eventLog_ = std::move(log); }

    // `url` may be relative ("AxInsert"): it is resolved against the previous request's URL.
    // One request at a time: one started from the event loop while another waits fails at
    // once (Busy), and the one in flight goes on untouched.
    HttpResult get(const QString& url);
    HttpResult post(const QString& url, const MultipartForm& form);

    // An address as QUrl encodes it, without the escaping of the control's request texts.
    HttpResult get(const QUrl& url);
    // A POST of an application/x-www-form-urlencoded body, sent as given.
    HttpResult postForm(const QUrl& url, const QByteArray& body);

    const QString& lastUrl() const { return lastUrl_; }

private:
    // A relative request text against the last URL.
    QString resolved(const QString& url) const;
    // mime: a multipart POST; form: a url-encoded POST; neither: a GET.
    HttpResult perform(const QByteArray& wire, void* mime, const QByteArray* form);
    void event(const QString& line) const;

    QString name_;
    int readTimeoutMs_;
    int requestLimitMs_ = 0;
    QString proxyHost_;
    int proxyPort_ = 0;
    QString caFile_;
    QByteArray contentType_ = "text/html";
    bool environmentProxy_ = false;
    int maxRedirects_ = 0;
    qsizetype replyLimit_ = 0;
    std::function<void(const QString&)> eventLog_;
    QString lastUrl_;
    bool inFlight_ = false; // a request waits on the handle: the event loop runs meanwhile
    void* easy_ = nullptr;  // CURL*
    void* multi_ = nullptr; // CURLM*
};

} // namespace zelvan
