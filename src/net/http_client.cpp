#include "net/http_client.h"

#include "net/event_pump.h"
#include "net/settings_file.h"
#include "net/url_encoding.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>
#include <curl/curl.h>

namespace zelvan {

namespace {

struct Transfer {
    QByteArray body;
    QByteArray statusLine;
    qint64 lastActivityMs = 0;
    QElapsedTimer clock;
    qsizetype limit = 0; // 0: no bound
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const auto n = static_cast<qsizetype>(size * count);
    // A reply without a Content-Length passes libcurl's own bound; this one sees every byte.
    if (t->limit > 0 && t->body.size() + n > t->limit) {
        t->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    t->lastActivityMs = t->clock.elapsed();
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/"))
        t->statusLine = line.trimmed(); // the last status line wins (100 Continue, proxies)
    t->lastActivityMs = t->clock.elapsed();
    return size * count;
}

void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

QString curlText(CURLcode code, const char* detail) {
    return detail && *detail ? QString::fromUtf8(detail)
                             : QString::fromUtf8(curl_easy_strerror(code));
}

HttpFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::TimedOut;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::ConnectionRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailure::ProxyNotFound;
    case CURLE_GOT_NOTHING:
        return HttpFailure::NothingReceived;
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpFailure::CertificateRefused;
    case CURLE_SSL_CONNECT_ERROR:
        return HttpFailure::SecureChannel;
    case CURLE_SSL_CACERT_BADFILE:
        return HttpFailure::CaFileUnreadable;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::BadAddress;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::ProtocolRefused;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpFailure::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpFailure::ReplyTooLarge;
    default:
        return HttpFailure::Other;
    }
}

QString transportError(CURLcode code, const char* detail, const QString& host) {
    const QString text = curlText(code, detail);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Connexion refusée par %1 (%2)").arg(host, text);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Serveur introuvable : %1").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Proxy introuvable (%1)").arg(text);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Le serveur %1 a fermé la connexion sans répondre").arg(host);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral(
                   "Certificat du serveur %1 refusé : il n'est pas d'une autorité de confiance"
                   " ou ne porte pas ce nom (%2)")
            .arg(host, text);
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral(
                   "Fichier des autorités de certification illisible ([Options] CaFile) : %1")
            .arg(text);
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Adresse invalide (%1)").arg(text);
    default:
        return QStringLiteral("Échec de la requête vers %1 (%2)").arg(host, text);
    }
}

} // namespace

bool IsWriteRequest(const QUrl& url) {
    const QString endpoint = url.path().section(QLatin1Char('/'), -1);
    for (const char* name : {"AxUpdate", "AxInsert", "AxDelete", "AxImageOrder"})
        if (endpoint.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CarriesRequestKey(const QUrl& url) {
    return !QUrlQuery(url).queryItemValue(QStringLiteral("RequestKey")).isEmpty();
}

HttpClient::HttpClient(QString name, int readTimeoutMs)
    : name_(std::move(name)), readTimeoutMs_(readTimeoutMs), caFile_(ReadCaFile()) {
    initCurlOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    CURL* easy = static_cast<CURL*>(easy_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, kept with the handle
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    // libcurl's defaults, stated: a password never goes to a server that is not proven.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

HttpClient::~HttpClient() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_easy_cleanup(static_cast<CURL*>(easy_));
}

void HttpClient::setProxy(const QString& host, int port) {
    proxyHost_ = host;
    proxyPort_ = port;
    environmentProxy_ = false;
}

void HttpClient::setUserAgent(const QByteArray& agent) {
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_USERAGENT, agent.constData()); // copied
}

void HttpClient::setHttpOnly(bool on) {
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_PROTOCOLS_STR, on ? "http,https" : "ALL");
}

void HttpClient::setFollowRedirects(int count) {
    CURL* easy = static_cast<CURL*>(easy_);
    maxRedirects_ = count;
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(count));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

void HttpClient::setConnectTimeout(int ms) {
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
}

void HttpClient::setReplyLimit(qsizetype bytes) {
    replyLimit_ = bytes;
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(bytes));
}

void HttpClient::event(const QString& line) const {
    if (eventLog_)
        eventLog_(line);
}

HttpResult HttpClient::get(const QString& url) {
    const QString absolute = resolved(url);
    HttpResult result = perform(WireUrl(absolute), nullptr, nullptr);
    lastUrl_ = absolute;
    return result;
}

HttpResult HttpClient::get(const QUrl& url) {
    HttpResult result = perform(url.toEncoded(), nullptr, nullptr);
    lastUrl_ = url.toString(QUrl::FullyEncoded);
    return result;
}

HttpResult HttpClient::postForm(const QUrl& url, const QByteArray& body) {
    HttpResult result = perform(url.toEncoded(), nullptr, &body);
    lastUrl_ = url.toString(QUrl::FullyEncoded);
    return result;
}

HttpResult HttpClient::post(const QString& url, const MultipartForm& form) {
    CURL* easy = static_cast<CURL*>(easy_);
    curl_mime* mime = curl_mime_init(easy);
    for (const MultipartPart& p : form) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, p.name.constData());
        curl_mime_data(part, p.data.constData(), static_cast<size_t>(p.data.size()));
        if (!p.fileName.isNull())
            curl_mime_filename(part, p.fileName.toUtf8().constData());
        if (!p.contentType.isEmpty())
            curl_mime_type(part, p.contentType.constData());
    }
    const QString absolute = resolved(url);
    HttpResult result = perform(WireUrl(absolute), mime, nullptr);
    curl_mime_free(mime);
    lastUrl_ = absolute;
    return result;
}

QString HttpClient::resolved(const QString& url) const {
    if (QUrl(url).isRelative() && !lastUrl_.isEmpty())
        return QUrl(lastUrl_).resolved(QUrl(url)).toString(QUrl::FullyEncoded);
    return url;
}

HttpResult HttpClient::perform(const QByteArray& wire, void* mime, const QByteArray* form) {
    CURL* easy = static_cast<CURL*>(easy_);
    CURLM* multi = static_cast<CURLM*>(multi_);
    const QString host = QUrl::fromEncoded(wire).authority();
    // The handle is the request in flight's, options and reply buffer: a second request on
    // it would take them over, and both would end with what neither received.
    if (inFlight_) {
        HttpResult busy;
        busy.error =
            QStringLiteral("Requête vers %1 refusée : une autre requête est en cours").arg(host);
        busy.failure = HttpFailure::Busy;
        return busy;
    }
    inFlight_ = true;
    const auto done = qScopeGuard([this] { inFlight_ = false; });

    Transfer transfer;
    transfer.clock.start();
    transfer.limit = replyLimit_;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, wire.constData());
    // libcurl sends a request again, once, on a fresh connection when a reused one dies
    // before any reply byte, whatever the method; nothing turns that off but not reusing.
    // A write may have run already when its connection dies, and a server that does not know
    // request keys would run it twice: every write and every POST gets a connection of its
    // own, so only its caller may send it again.
    const bool unrepeatable = mime || form || IsWriteRequest(QUrl::fromEncoded(wire));
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, unrepeatable ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    const QByteArray caFile = caFile_.toLocal8Bit();
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData());
    const QByteArray proxy = proxyHost_.toUtf8();
    // A null proxy has libcurl read the environment; an empty one is no proxy at all.
    curl_easy_setopt(easy, CURLOPT_PROXY, environmentProxy_ ? nullptr : proxy.constData());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT,
                     environmentProxy_ ? 0L : static_cast<long>(proxyPort_));

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    // The server answers only the control versions it speaks with, and says what to update.
    headers = curl_slist_append(headers, "X-Zelvan-Control: " ZELVAN_CONTROL_VERSION);
    QByteArray contentTypeHeader;
    const bool following = maxRedirects_ > 0 && !mime && !form;
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, following ? 1L : 0L);
    if (mime) {
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, static_cast<curl_mime*>(mime));
    } else if (form) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form->constData());
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (!contentType_.isEmpty()) {
            contentTypeHeader = "Content-Type: " + contentType_;
            headers = curl_slist_append(headers, contentTypeHeader.constData());
        }
    }
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    event(QStringLiteral("Status : Connecting to %1.").arg(host));
    curl_multi_add_handle(multi, easy);
    bool timedOut = false;
    bool overLimit = false;
    bool connectedSeen = false;
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (!connectedSeen) {
            curl_off_t connectTime = 0;
            if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
                connectTime > 0) {
                connectedSeen = true;
                event(QStringLiteral("Status : Connected."));
            }
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE)
                    code = msg->data.result;
            }
            break;
        }
        if (readTimeoutMs_ > 0 &&
            transfer.clock.elapsed() - transfer.lastActivityMs > readTimeoutMs_) {
            timedOut = true;
            break;
        }
        // The read time-out only sees a silent link; a server that trickles needs this one.
        if (requestLimitMs_ > 0 && transfer.clock.elapsed() > requestLimitMs_) {
            overLimit = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        PumpEvents();
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
    if (form) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    HttpResult result;
    if (timedOut) {
        result.error = QStringLiteral("Délai de lecture dépassé : %1 n'a rien envoyé pendant %2 ms")
                           .arg(host, QString::number(readTimeoutMs_));
        result.failure = HttpFailure::ReadTimeout;
        return result;
    }
    if (overLimit) {
        result.error =
            QStringLiteral("Délai de la requête dépassé : %1 n'a pas fini de répondre en %2 s")
                .arg(host, QLocale(QLocale::French).toString(requestLimitMs_ / 1000.0));
        result.failure = HttpFailure::RequestLimit;
        return result;
    }
    if (code != CURLE_OK) {
        result.error = transportError(code, errorBuffer, host);
        result.failure = transfer.tooLarge ? HttpFailure::ReplyTooLarge : failureOf(code);
        result.detail = curlText(code, errorBuffer);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    result.body = std::move(transfer.body);
    char* info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &info) == CURLE_OK && info)
        result.contentType = info;
    info = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &info);
    result.url = info ? QByteArray(info) : wire;
    info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &info) == CURLE_OK && info)
        result.location = info;
    if (status == 401) {
        event(QStringLiteral("on %1SelectAuthorization").arg(name_));
        event(QStringLiteral("on %1Authorization").arg(name_));
    } else if (status == 407) {
        event(QStringLiteral("on %1SelectProxyAuthorization").arg(name_));
        event(QStringLiteral("on %1ProxyAuthorization").arg(name_));
    }
    if (status >= 400) {
        result.failure = HttpFailure::HttpStatus;
        result.error = QString::fromLatin1(transfer.statusLine);
        if (result.error.isEmpty())
            result.error = QStringLiteral("HTTP %1").arg(status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace zelvan
