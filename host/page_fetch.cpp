#include "page_fetch.h"

#include "net/event_pump.h"

#include <QStringDecoder>
#include <curl/curl.h>

namespace {

// A page is a few kilobytes; this only stops a server that never ends its reply.
constexpr qsizetype kMaxPageBytes = 8 * 1024 * 1024;
constexpr long kConnectTimeoutS = 15;

struct Transfer {
    QByteArray body;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const auto n = static_cast<qsizetype>(size * count);
    if (t->body.size() + n > kMaxPageBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return size * count;
}

void initCurlOnce() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

QString transportError(CURLcode code, const char* detail, const QString& host, bool tooLarge) {
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("la réponse de %1 dépasse %2 Mo").arg(host).arg(kMaxPageBytes >> 20);
    const QString text = detail && *detail ? QString::fromUtf8(detail)
                                           : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("connexion refusée par %1 (%2)").arg(host, text);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("serveur introuvable : %1").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("proxy introuvable (%1)").arg(text);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("%1 ne répond pas (délai dépassé)").arg(host);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("%1 a fermé la connexion sans répondre").arg(host);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("connexion sécurisée impossible avec %1 (%2)").arg(host, text);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("redirection refusée depuis %1 (%2)").arg(host, text);
    default:
        return QStringLiteral("échec de la requête vers %1 (%2)").arg(host, text);
    }
}

} // namespace

PageFetcher::PageFetcher(int stallTimeoutS) {
    initCurlOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    CURL* easy = static_cast<CURL*>(easy_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies kept between form and POST
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "zelvan-host/1.0");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeoutS));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
}

PageFetcher::~PageFetcher() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_easy_cleanup(static_cast<CURL*>(easy_));
}

FetchReply PageFetcher::get(const QUrl& url) {
    return perform(url, nullptr);
}

FetchReply PageFetcher::postForm(const QUrl& url, const QByteArray& body) {
    return perform(url, &body);
}

FetchReply PageFetcher::perform(const QUrl& url, const QByteArray* body) {
    CURL* easy = static_cast<CURL*>(easy_);
    CURLM* multi = static_cast<CURLM*>(multi_);
    const QByteArray wire = url.toEncoded();
    const QString host = url.authority();
    Transfer transfer;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, wire.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "Expect:");
    if (body) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                if (msg->msg == CURLMSG_DONE)
                    code = msg->data.result;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        PumpEvents();
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    FetchReply reply;
    if (code != CURLE_OK) {
        reply.error = transportError(code, errorBuffer, host, transfer.tooLarge);
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    char* redirect = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    reply.status = static_cast<int>(status);
    reply.body = std::move(transfer.body);
    reply.contentType = type ? QByteArray(type) : QByteArray();
    reply.url = effective ? QUrl::fromEncoded(effective) : url;
    if (redirect)
        reply.location = QUrl::fromEncoded(redirect);
    return reply;
}

QString DecodePageText(const QByteArray& body, const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (!p.toLower().startsWith("charset="))
            continue;
        QByteArray name = p.mid(8).trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}
