#pragma once
// The texts the control shows while it starts and runs: diagnostic lines, splash and version
// captions, the proxy line.

#include "net/proxy_setting.h"

#include <QString>

namespace zelvan {

struct BannerValues {
    int propertyCount = 0;
    QString httpRoot, baseHRef, idTVO, urlImages;
};

// "Démarrage de AxZelvan... [n]HttpRoot - BaseHRef - idTVO", shown at creation.
QString CreationBanner(const BannerValues& v);
inline QString StartingText() {
    return QStringLiteral("Démarrage de AxZelvan...");
}
// "[n]HttpRoot - BaseHRef - idTVO - URLImages", refreshed on every tick.
QString TickBanner(const BannerValues& v);
// "[n]HttpRoot - BaseHRef - idTVO", shown when a record is loaded.
QString RecordBanner(const BannerValues& v);
// "vFromHtml - tickCount", every fourth tick.
QString TickCountText(const QString& fromHtml, int tickCount);
// "Zelvan - Version 1,0,0,12"
QString SplashText(const QString& installedVersion);
// "TAxZelvan-1,0,0,12-"
QString VersionLabelText(const QString& className, const QString& installedVersion);
// "host - port - user", shown in LbDebugInfo1; the log line is "Connexion Proxy : " + it.
QString ProxyInfoText(const ProxyAddress& proxy, const QString& user);

} // namespace zelvan
