#pragma once
// Fetches a host page over HTTP(S) with the control's HTTP client, set up as the host's own:
// its user agent, the environment's proxy, http and https only. One fetcher keeps one client,
// so a cookie the server sets with its sign-in form goes back with the form. Calls block while
// the Qt event loop keeps running (a dialog on screen repaints).

#include "net/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zelvan {

struct FetchReply {
    int status = 0; // HTTP status; 0 when no reply arrived (see error)
    QByteArray body;
    QByteArray contentType; // the Content-Type header as received
    QUrl url;               // where the reply came from, after the redirects followed
    QUrl location;          // a redirect's target, resolved, when it was not followed
    QString error;          // French, set exactly when status is 0
};

class PageFetcher {
public:
    // stallTimeoutS: longest wait without a byte before the request fails. The default leaves
    // room for the delay a server puts on a failed sign-in.
    explicit PageFetcher(int stallTimeoutS = 60);

    // Follows redirects (http and https only, at most 5).
    FetchReply get(const QUrl& url);
    // A POST of an application/x-www-form-urlencoded body. A redirect is never followed: the
    // caller decides where the body may go, and fetches the reply's location with get().
    FetchReply postForm(const QUrl& url, const QByteArray& body);

private:
    FetchReply reply(const QUrl& url, HttpResult result) const;

    HttpClient client_;
};

// The page's text: the charset of the Content-Type when it names one Qt decodes, else UTF-8.
QString DecodePageText(const QByteArray& body, const QByteArray& contentType);

} // namespace zelvan
