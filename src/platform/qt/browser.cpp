#include "platform/qt/browser.h"

#include <QDesktopServices>
#include <QUrl>

static UrlOpener& opener() {
    static UrlOpener o;
    return o;
}

bool OpenInBrowser(const QString& url) {
    const UrlOpener& o = opener();
    // Blanks in report names become %20 here, as a browser would send them.
    return o ? o(url) : QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

UrlOpener SetUrlOpener(UrlOpener o) {
    UrlOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}
