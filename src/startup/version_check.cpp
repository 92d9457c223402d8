#include "startup/version_check.h"

namespace zelvan {

QString InstalledVersionText(const QString& fileVersion) {
    QString text = fileVersion;
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool VersionMatches(const QString& installedVersion, const QString& ocxVersion) {
    return installedVersion == ocxVersion;
}

} // namespace zelvan
