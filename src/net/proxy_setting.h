#pragma once
// The user's proxy: the text "host:port" the control starts from, and the host and port it
// gives to both HTTP clients.

#include <QString>

namespace zelvan {

struct ProxyAddress {
    QString host;
    int port = 80;
};

// "host:port" from a proxy URL as the environment holds it: the scheme ("http://"), any
// user information ("user:password@") and any path are dropped. Empty stays empty.
QString ProxyTextFromUrl(const QString& url);

// Every ":" becomes ";", then the host is the first field and the port the second; a port
// that is missing or not a number gives 80.
ProxyAddress ParseProxyText(const QString& proxyText);

// The proxy text of this user: [Options] ProxyServer of the settings file when the key is
// present (an empty value turns the proxy off), else http_proxy, else HTTP_PROXY.
QString ReadProxySetting();

} // namespace zelvan
