#include "startup/startup_banner.h"

namespace zelvan {

static QString counted(const BannerValues& v) {
    return QLatin1Char('[') + QString::number(v.propertyCount) + QLatin1Char(']') + v.httpRoot +
           QStringLiteral(" - ") + v.baseHRef + QStringLiteral(" - ") + v.idTVO;
}

QString CreationBanner(const BannerValues& v) {
    return StartingText() + QLatin1Char(' ') + counted(v);
}

QString TickBanner(const BannerValues& v) {
    return counted(v) + QStringLiteral(" - ") + v.urlImages;
}

QString RecordBanner(const BannerValues& v) {
    return counted(v);
}

QString TickCountText(const QString& fromHtml, int tickCount) {
    return fromHtml + QStringLiteral(" - ") + QString::number(tickCount);
}

QString SplashText(const QString& installedVersion) {
    return QStringLiteral("Zelvan - Version ") + installedVersion;
}

QString VersionLabelText(const QString& className, const QString& installedVersion) {
    return className + QLatin1Char('-') + installedVersion + QLatin1Char('-');
}

QString ProxyInfoText(const ProxyAddress& proxy, const QString& user) {
    return proxy.host + QStringLiteral(" - ") + QString::number(proxy.port) +
           QStringLiteral(" - ") + user;
}

} // namespace zelvan
