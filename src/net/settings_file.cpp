#include "net/settings_file.h"

#include "net/endpoints.h"

QString SettingsFilePath() {
    return ReplyFolder() + QStringLiteral("/TAxZelvan.ini");
}
