#include "net/proxy_setting.h"

#include "formats/txml.h"
#include "net/settings_file.h"

#include <QSettings>

namespace zelvan {

QString ProxyTextFromUrl(const QString& url) {
    QString text = url.trimmed();
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        text = text.mid(scheme + 3);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        text.truncate(slash);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        text = text.mid(at + 1);
    return text;
}

ProxyAddress ParseProxyText(const QString& proxyText) {
    QString fields = proxyText;
    fields.replace(QLatin1Char(':'), QLatin1Char(';'));
    ProxyAddress proxy;
    proxy.host = ListField(fields, 1);
    bool ok = false;
    const int port = ListField(fields, 2).toInt(&ok);
    proxy.port = ok ? port : 80;
    return proxy;
}

QString ReadProxySetting() {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    const QString key = QStringLiteral("Options/ProxyServer");
    if (settings.contains(key))
        return ProxyTextFromUrl(settings.value(key).toString());
    QString url = qEnvironmentVariable("http_proxy");
    if (url.isEmpty())
        url = qEnvironmentVariable("HTTP_PROXY");
    return ProxyTextFromUrl(url);
}

} // namespace zelvan
