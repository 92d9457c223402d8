#include "platform/com/registry_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zelvan {

QString RegistryFilePath() {
    const QString explicitPath = qEnvironmentVariable("ZELVAN_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zelvan/registry.ini");
}

static QString groupOf(const Guid& clsid) {
    return QStringLiteral("CLSID ") + clsid.toString();
}

bool WriteClassRegistration(const ClassRegistration& reg) {
    const QString path = RegistryFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(groupOf(reg.clsid));
    s.setValue(QStringLiteral("InprocServer32"), reg.libraryPath);
    s.setValue(QStringLiteral("ThreadingModel"), reg.threadingModel);
    s.setValue(QStringLiteral("MiscStatus"), QStringLiteral("0x%1").arg(reg.miscStatus, 0, 16));
    s.setValue(QStringLiteral("ProgID"), reg.progId);
    s.setValue(QStringLiteral("Help"), reg.help);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

bool RemoveClassRegistration(const Guid& clsid) {
    QSettings s(RegistryFilePath(), QSettings::IniFormat);
    s.remove(groupOf(clsid));
    s.sync();
    return s.status() == QSettings::NoError;
}

std::optional<ClassRegistration> ReadClassRegistration(const Guid& clsid) {
    QSettings s(RegistryFilePath(), QSettings::IniFormat);
    s.beginGroup(groupOf(clsid));
    ClassRegistration reg;
    reg.clsid = clsid;
    reg.libraryPath = s.value(QStringLiteral("InprocServer32")).toString();
    if (reg.libraryPath.isEmpty())
        return std::nullopt;
    reg.threadingModel = s.value(QStringLiteral("ThreadingModel")).toString();
    bool ok = false;
    reg.miscStatus = s.value(QStringLiteral("MiscStatus")).toString().toUInt(&ok, 0);
    reg.progId = s.value(QStringLiteral("ProgID")).toString();
    reg.help = s.value(QStringLiteral("Help")).toString();
    return reg;
}

} // namespace zelvan
