#include "net/settings_file.h"

#include "net/endpoints.h"

#include <QSettings>

namespace zelvan {

QString SettingsFilePath() {
    return ReplyFolder() + QStringLiteral("/TAxZelvan.ini");
}

int ReadRequestLimitMs() {
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    bool ok = false;
    const int seconds = settings.value(QStringLiteral("Options/RequestTimeoutSeconds")).toInt(&ok);
    // Beyond a day is no limit worth the name; it also keeps the milliseconds within an int.
    if (!ok || seconds <= 0 || seconds > 86400)
        return kDefaultRequestLimitSeconds * 1000;
    return seconds * 1000;
}

QString ReadCaFile() {
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Options/CaFile")).toString().trimmed();
}

} // namespace zelvan
