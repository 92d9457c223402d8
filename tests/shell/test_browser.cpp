// Whether the desktop can show a web page, with stand-ins for the desktop's tools on PATH.
#include "platform/qt/browser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

class TestBrowser : public QObject {
    Q_OBJECT
private slots:
    void desktopHasBrowser_data() {
        QTest::addColumn<QString>("browserVariable");
        QTest::addColumn<QByteArray>("xdgMime"); // the script's body; empty: no xdg-mime
        QTest::addColumn<bool>("xdgOpen");
        QTest::addColumn<bool>("has");
        QTest::newRow("a default handler")
            << "" << QByteArray("echo firefox-esr.desktop") << true << true;
        QTest::newRow("no handler") << "" << QByteArray("exit 0") << true << false;
        QTest::newRow("query fails") << "" << QByteArray("exit 4") << true << false;
        QTest::newRow("BROWSER names one") << "lynx" << QByteArray("exit 0") << true << true;
        QTest::newRow("no xdg-mime, xdg-open there") << "" << QByteArray() << true << true;
        QTest::newRow("no desktop tools at all") << "" << QByteArray() << false << false;
    }
    void desktopHasBrowser() {
        QFETCH(QString, browserVariable);
        QFETCH(QByteArray, xdgMime);
        QFETCH(bool, xdgOpen);
        QTemporaryDir bin;
        const auto tool = [&](const QString& name, const QByteArray& body) {
            QFile script(bin.filePath(name));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + body + "\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        if (!xdgMime.isEmpty())
            tool(QStringLiteral("xdg-mime"), xdgMime);
        if (xdgOpen)
            tool(QStringLiteral("xdg-open"), "exit 0");
        const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
        qputenv("PATH", bin.path().toUtf8());
        qputenv("BROWSER", browserVariable.toUtf8());
        const bool has = DesktopHasBrowser();
        qputenv("PATH", path);
        qputenv("BROWSER", browser);
        QTEST(has, "has");
    }
};

QTEST_GUILESS_MAIN(TestBrowser)
#include "test_browser.moc"
