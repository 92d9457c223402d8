#include "page_fetch.h"

#include <QStringDecoder>

namespace zelvan {

namespace {

// A page is a few kilobytes; this only stops a server that never ends its reply.
constexpr qsizetype kMaxPageBytes = 8 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kMaxRedirects = 5;

// The host's words for a request that got no reply; host is the address's host[:port].
QString transportError(const HttpResult& result, const QString& host) {
    const QString& text = result.detail;
    switch (result.failure) {
    case HttpFailure::ReplyTooLarge:
        return QStringLiteral("la réponse de %1 dépasse %2 Mo").arg(host).arg(kMaxPageBytes >> 20);
    case HttpFailure::ConnectionRefused:
        return QStringLiteral("connexion refusée par %1 (%2)").arg(host, text);
    case HttpFailure::HostNotFound:
        return QStringLiteral("serveur introuvable : %1").arg(host);
    case HttpFailure::ProxyNotFound:
        return QStringLiteral("proxy introuvable (%1)").arg(text);
    case HttpFailure::TimedOut:
    case HttpFailure::ReadTimeout:
    case HttpFailure::RequestLimit:
        return QStringLiteral("%1 ne répond pas (délai dépassé)").arg(host);
    case HttpFailure::NothingReceived:
        return QStringLiteral("%1 a fermé la connexion sans répondre").arg(host);
    case HttpFailure::CaFileUnreadable:
        return QStringLiteral(
                   "fichier des autorités de certification illisible ([Options] CaFile) : %1")
            .arg(text);
    case HttpFailure::CertificateRefused:
    case HttpFailure::SecureChannel:
        return QStringLiteral("connexion sécurisée impossible avec %1 (%2)").arg(host, text);
    case HttpFailure::ProtocolRefused:
    case HttpFailure::TooManyRedirects:
        return QStringLiteral("redirection refusée depuis %1 (%2)").arg(host, text);
    default:
        return QStringLiteral("échec de la requête vers %1 (%2)").arg(host, text);
    }
}

} // namespace

PageFetcher::PageFetcher(int stallTimeoutS)
    : client_(QStringLiteral("zelvan-host"), stallTimeoutS * 1000) {
    client_.setUserAgent("zelvan-host/1.0");
    // A page's GET carries no body, so no content type.
    client_.setRequestContentType({});
    // The environment's proxy, as a browser would; the authorities are the control's, so a
    // dealership's private authority ([Options] CaFile) serves the page and its sign-in too.
    client_.useEnvironmentProxy();
    client_.setHttpOnly(true);
    client_.setFollowRedirects(kMaxRedirects);
    client_.setConnectTimeout(kConnectTimeoutMs);
    client_.setReplyLimit(kMaxPageBytes);
}

FetchReply PageFetcher::get(const QUrl& url) {
    return reply(url, client_.get(url));
}

FetchReply PageFetcher::postForm(const QUrl& url, const QByteArray& body) {
    return reply(url, client_.postForm(url, body));
}

FetchReply PageFetcher::reply(const QUrl& url, HttpResult result) const {
    FetchReply reply;
    if (result.status == 0) {
        reply.error = transportError(result, url.authority());
        return reply;
    }
    reply.status = result.status;
    reply.body = std::move(result.body);
    reply.contentType = std::move(result.contentType);
    reply.url = QUrl::fromEncoded(result.url);
    if (!result.location.isEmpty())
        reply.location = QUrl::fromEncoded(result.location);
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

} // namespace zelvan
