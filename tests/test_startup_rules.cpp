// The pure rules of the start-up: record kind out of vFromHtml, proxy text and address,
// version check, hint parts.
#include "net/proxy_setting.h"
#include "startup/from_html.h"
#include "startup/hint_text.h"
#include "startup/version_check.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

class TestStartupRules : public QObject {
    Q_OBJECT
private slots:
    void fromHtml_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("remainder");
        QTest::newRow("kind and mode") << "2;10" << 2 << "10";
        QTest::newRow("no separator keeps all") << "3" << 0 << "3";
        QTest::newRow("empty kind") << ";x" << 0 << "x";
        QTest::newRow("empty mode") << "1;" << 1 << "";
        QTest::newRow("only the first separator") << "2;10;x" << 2 << "10;x";
        QTest::newRow("kind not a number") << "a;b" << 0 << "b";
        QTest::newRow("blank before kind") << " 2;x" << 0 << "x";
        QTest::newRow("negative kind") << "-1;x" << 0 << "x";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("mode cut to 255") << QStringLiteral("1;") + QString(300, QLatin1Char('m'))
                                         << 1 << QString(255, QLatin1Char('m'));
    }
    void fromHtml() {
        QFETCH(QString, value);
        const FromHtmlSplit split = SplitFromHtml(value);
        QTEST(split.kind, "kind");
        QTEST(split.remainder, "remainder");
    }

    void proxyTextFromUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        QTest::newRow("scheme and slash") << "http://proxy.example:3128/"
                                          << "proxy.example:3128";
        QTest::newRow("bare") << "proxy.example:3128"
                              << "proxy.example:3128";
        QTest::newRow("user information") << "http://bob:s3cret@proxy:8080"
                                          << "proxy:8080";
        QTest::newRow("host alone") << "https://proxy"
                                    << "proxy";
        QTest::newRow("path") << "http://proxy:3128/pac/x"
                              << "proxy:3128";
        QTest::newRow("unset") << ""
                               << "";
    }
    void proxyTextFromUrl() {
        QFETCH(QString, url);
        QTEST(ProxyTextFromUrl(url), "text");
    }

    void proxyAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "proxy.example:3128"
                                       << "proxy.example" << 3128;
        QTest::newRow("host alone") << "proxy.example"
                                    << "proxy.example" << 80;
        QTest::newRow("port not a number") << "proxy:abc"
                                           << "proxy" << 80;
        QTest::newRow("empty port") << "proxy:"
                                    << "proxy" << 80;
    }
    void proxyAddress() {
        QFETCH(QString, text);
        const ProxyAddress proxy = ParseProxyText(text);
        QTEST(proxy.host, "host");
        QTEST(proxy.port, "port");
    }

    void proxySetting_data() {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QVariant>("settings"); // [Options] ProxyServer, invalid when absent
        QTest::addColumn<QString>("text");
        QTest::newRow("http_proxy") << "http://a:3128/"
                                    << "" << QVariant() << "a:3128";
        QTest::newRow("HTTP_PROXY") << ""
                                    << "b:8080" << QVariant() << "b:8080";
        QTest::newRow("lower case first") << "a:1"
                                          << "b:2" << QVariant() << "a:1";
        QTest::newRow("settings override") << "a:1"
                                           << "" << QVariant("c:3") << "c:3";
        QTest::newRow("settings turn it off") << "a:1"
                                              << "" << QVariant("") << "";
        QTest::newRow("none") << ""
                              << "" << QVariant() << "";
    }
    void proxySetting() {
        // The settings file lives in the reply folder; no proxy from the machine.
        QTemporaryDir temp;
        qputenv("TEMP", temp.path().toUtf8());
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QVariant, settings);
        if (!lower.isEmpty())
            qputenv("http_proxy", lower.toUtf8());
        if (!upper.isEmpty())
            qputenv("HTTP_PROXY", upper.toUtf8());
        if (settings.isValid()) {
            QSettings ini(temp.filePath(QStringLiteral("TAxZelvan.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Options/ProxyServer"), settings);
        }
        QTEST(ReadProxySetting(), "text");
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }

    void versionCheck_data() {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("ocxVersion");
        QTest::addColumn<bool>("matches");
        QTest::newRow("commas match points") << "1.0.0.12"
                                             << "1,0,0,12" << true;
        QTest::newRow("points never match") << "1.0.0.12"
                                            << "1.0.0.12" << false;
        QTest::newRow("older page") << "1.0.0.12"
                                    << "1,0,0,11" << false;
        QTest::newRow("no version, page expects one") << ""
                                                      << "1,0,0,12" << false;
        QTest::newRow("no version, page expects none") << ""
                                                       << "" << true;
    }
    void versionCheck() {
        QFETCH(QString, fileVersion);
        QFETCH(QString, ocxVersion);
        QTEST(VersionMatches(InstalledVersionText(fileVersion), ocxVersion), "matches");
    }

    void hintParts_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("shortPart");
        QTest::addColumn<QString>("longPart");
        QTest::newRow("plain") << "véhicule suivant"
                               << "véhicule suivant"
                               << "véhicule suivant";
        QTest::newRow("short and long") << "Suiv.|véhicule suivant"
                                        << "Suiv."
                                        << "véhicule suivant";
        QTest::newRow("long with bar") << "a|b|c"
                                       << "a"
                                       << "b|c";
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void hintParts() {
        QFETCH(QString, hint);
        QTEST(ShortHint(hint), "shortPart");
        QTEST(LongHint(hint), "longPart");
    }
};

QTEST_GUILESS_MAIN(TestStartupRules)
#include "test_startup_rules.moc"
