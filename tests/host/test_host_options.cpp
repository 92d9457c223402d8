#include "host_options.h"

#include <QTest>

using namespace zelvan;

namespace {
// One line per parse result, so a table row states the whole outcome.
QString summary(const ParsedOptions& p) {
    if (!p.options)
        return p.error.isEmpty() ? QStringLiteral("error without text") : QStringLiteral("error");
    const HostOptions& o = *p.options;
    QStringList parts;
    switch (o.mode) {
    case HostOptions::Mode::Run:
        parts << "run " + o.page;
        break;
    case HostOptions::Mode::Register:
        parts << "register " + o.library;
        break;
    case HostOptions::Mode::Unregister:
        parts << "unregister " + o.library;
        break;
    case HostOptions::Mode::Help:
        parts << "help";
        break;
    case HostOptions::Mode::Version:
        parts << "version";
        break;
    }
    for (const PageParam& q : o.params)
        parts << "param " + q.name + u'=' + q.value;
    if (!o.login.isEmpty())
        parts << "login " + o.login;
    if (o.events)
        parts << "events";
    if (!o.screenshot.isEmpty())
        parts << "screenshot " + o.screenshot;
    if (!o.dump.isEmpty())
        parts << "dump " + o.dump;
    return parts.join(u" | ");
}
} // namespace

class TestHostOptions : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestHostOptions::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("page alone") << QStringList{"p.html"} << "run p.html";
    QTest::newRow("params keep order, '=' in value, empty value")
        << QStringList{"--param",           "WhereClause=a=1", "p.html",
                       "--param=idClient=", "--param",         "idTVO=7"}
        << "run p.html | param WhereClause=a=1 | param idClient= | param idTVO=7";
    QTest::newRow("all run options")
        << QStringList{"--events", "--screenshot", "s.png", "--dump=d.json", "p.html"}
        << "run p.html | events | screenshot s.png | dump d.json";
    QTest::newRow("address and login")
        << QStringList{"http://127.0.0.1:8080/", "--login", "vendeur", "--param", "idTVO=101"}
        << "run http://127.0.0.1:8080/ | param idTVO=101 | login vendeur";
    QTest::newRow("login without value") << QStringList{"http://h/", "--login="} << "error";
    QTest::newRow("no password option") << QStringList{"http://h/", "--password=secret"} << "error";
    QTest::newRow("register") << QStringList{"--register", "lib.so"} << "register lib.so";
    QTest::newRow("unregister") << QStringList{"--unregister=lib.so"} << "unregister lib.so";
    QTest::newRow("unknown option before -h") << QStringList{"p.html", "--bogus", "-h"} << "error";
    QTest::newRow("help stops the reading") << QStringList{"--help", "--bogus"} << "help";
    QTest::newRow("version stops the reading")
        << QStringList{"page.html", "--version", "--bogus"} << "version";
    QTest::newRow("no page") << QStringList{"--events"} << "error";
    QTest::newRow("two pages") << QStringList{"a.html", "b.html"} << "error";
    QTest::newRow("param without =") << QStringList{"--param", "idTVO", "p.html"} << "error";
    QTest::newRow("param without name") << QStringList{"--param", "=7", "p.html"} << "error";
    QTest::newRow("option missing its value") << QStringList{"p.html", "--screenshot"} << "error";
    QTest::newRow("unknown option") << QStringList{"--bogus", "p.html"} << "error";
    QTest::newRow("register with a page") << QStringList{"--register", "l.so", "p.html"} << "error";
    QTest::newRow("register with a login")
        << QStringList{"--register", "l.so", "--login", "a"} << "error";
    QTest::newRow("register and unregister")
        << QStringList{"--register", "l.so", "--unregister", "l.so"} << "error";
}

void TestHostOptions::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const ParsedOptions parsed = ParseHostOptions(arguments);
    QCOMPARE(summary(parsed), expected);
    QVERIFY(!parsed.error.contains(u"secret")); // a refused password is not echoed
}

QTEST_GUILESS_MAIN(TestHostOptions)
#include "test_host_options.moc"
