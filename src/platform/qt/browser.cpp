#include "platform/qt/browser.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zelvan {

static UrlOpener& opener() {
    static UrlOpener o;
    return o;
}

bool DesktopHasBrowser() {
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/http")});
    // A query that does not answer says nothing either way: let xdg-open try.
    if (!query.waitForFinished(3000))
        return true;
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenInBrowser(const QString& url) {
    const UrlOpener& o = opener();
    if (o)
        return o(url);
    // xdg-open starts even when nothing can show the page, and then only says so on stderr.
    if (!DesktopHasBrowser())
        return false;
    // Blanks in report names become %20 here, as a browser would send them.
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

UrlOpener SetUrlOpener(UrlOpener o) {
    UrlOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}

} // namespace zelvan
