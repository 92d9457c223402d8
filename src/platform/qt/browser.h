#pragma once
// Opening a URL in the desktop's web browser: the handler the desktop registers for web
// pages (xdg-open through QDesktopServices). Tests replace the opener to see the URL.

#include <QString>
#include <functional>

namespace zelvan {

// False when the desktop has no program for it (the caller tells the user).
bool OpenInBrowser(const QString& url);

// True when the desktop names a program for web pages: $BROWSER, or the default handler of
// http that xdg-mime reports. Without xdg-mime, whether xdg-open is there at all.
bool DesktopHasBrowser();

using UrlOpener = std::function<bool(const QString& url)>;
// Replaces the opener (an empty one restores the desktop's); returns the previous one.
UrlOpener SetUrlOpener(UrlOpener opener);

} // namespace zelvan
