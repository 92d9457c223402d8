// The Debian packages of this build tree, as an IT department gets them: built by CPack,
// read with dpkg-deb, unpacked with dpkg -x into a folder of the test's own, and run from
// there only (nothing of the build tree on the programs' paths).

#include "platform/com/registry_file.h"
#include "platform/com/type_library.h"

#include "child_process_guard.h"
#include "guide_blocks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <httplib.h>

using namespace zelvan;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run run(const QString& program, const QStringList& args, const QByteArray& input = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {-1, {}, program + QStringLiteral(" did not start")};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()),
                program + QStringLiteral(" did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void addPrograms() {
    QTest::addColumn<QString>("program");
    QTest::newRow("server") << "zelvan-server";
    QTest::newRow("host") << "zelvan-host";
}

QString describe(const Run& r) {
    return QStringLiteral("exit %1\n--- stdout\n%2\n--- stderr\n%3").arg(r.code).arg(r.out, r.err);
}

// The environment of a program run from the unpacked root: no library path that could lead it
// back to the build tree.
QProcessEnvironment cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    return env;
}

// Starts the service on `config` and reads its output until the sign-in address: the match
// holds the address (1) and the port (2), none when the service ended first.
QRegularExpressionMatch startService(QProcess& service, const QString& server,
                                     const QString& config, QString& printed) {
    EndWithThisProcess(service);
    service.setProcessEnvironment(cleanEnvironment());
    service.start(server, {QStringLiteral("--config"), config});
    static const QRegularExpression address(
        QStringLiteral("Connexion : (http://127\\.0\\.0\\.1:(\\d+)/)"));
    QRegularExpressionMatch m;
    if (!service.waitForStarted())
        return m;
    for (int i = 0; i < 300 && !(m = address.match(printed)).hasMatch(); ++i) {
        if (service.state() != QProcess::Running)
            break;
        service.waitForReadyRead(100);
        printed += QString::fromUtf8(service.readAllStandardOutput());
    }
    return m;
}

} // namespace

class TestInstallPackages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packageFields_data();
    void packageFields();
    void contents_data();
    void contents();
    void onlySystemPlaces();
    void nothingPointsAtTheBuildTree();
    void unitIsValidAndHardened();
    void logRotationAndRestart();
    void manPages_data();
    void manPages();
    void hostDocumentsWhatItReads();
    void desktopEntry();
    void versions_data();
    void versions();
    void installedServerAnswersAndHostShowsARecord();
    void firstStepsOfTheGuide();

private:
    QString deb(const QString& package) const { return packages_.value(package); }
    QString root(const QString& path) const {
        return work_.filePath(QStringLiteral("root")) + path;
    }
    // dpkg-deb --contents: "./path" -> "mode owner".
    QHash<QString, QString> contentsOf(const QString& package);

    QTemporaryDir work_;
    QHash<QString, QString> packages_; // package name -> .deb
};

void TestInstallPackages::initTestCase() {
    QVERIFY(work_.isValid());
    for (const char* tool : {"dpkg-deb", "dpkg"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    const Run arch = run(QStringLiteral("dpkg"), {"--print-architecture"});
    QVERIFY2(arch.code == 0, qPrintable(describe(arch)));
    const QString out = work_.filePath(QStringLiteral("packages"));
    const Run cpack =
        run(QStringLiteral(ZELVAN_CPACK),
            {"-G", "DEB", "--config", ZELVAN_BUILD_DIR "/CPackConfig.cmake", "-B", out}, {},
            QProcessEnvironment::systemEnvironment(), 240000);
    QVERIFY2(cpack.code == 0, qPrintable(describe(cpack)));
    for (const QString& package :
         {QStringLiteral("zelvan-server"), QStringLiteral("zelvan-host")}) {
        const QString named =
            QStringLiteral("%1/%2_%3_%4.deb")
                .arg(out, package, QStringLiteral(ZELVAN_VERSION), arch.out.trimmed());
        QVERIFY2(QFile::exists(named), qPrintable(named + QStringLiteral("\n") + describe(cpack)));
        packages_.insert(package, named);
        const Run unpack = run(QStringLiteral("dpkg"), {"-x", named, root({})});
        QVERIFY2(unpack.code == 0, qPrintable(describe(unpack)));
    }
}

QHash<QString, QString> TestInstallPackages::contentsOf(const QString& package) {
    QHash<QString, QString> files;
    const Run listing = run(QStringLiteral("dpkg-deb"), {"--contents", deb(package)});
    if (listing.code != 0)
        return files;
    // "-rw-r----- root/root      1390 2026-12-24 01:08 ./etc/zelvan/server.conf"
    static const QRegularExpression line(
        QStringLiteral("^(\\S+) (\\S+)\\s+\\d+ \\S+ \\S+ (\\./\\S*)"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(listing.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        files.insert(m.captured(3), m.captured(1) + u' ' + m.captured(2));
    }
    return files;
}

void TestInstallPackages::packageFields_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("depends"); // among others, computed from the binaries
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QString>("conffiles");
    QTest::newRow("server") << "zelvan-server"
                            << QStringList{"adduser", "libc6", "libsqlite3-0", "libsodium23"}
                            << QStringList{"postinst", "prerm", "postrm"}
                            << "/etc/zelvan/server.conf\n/etc/logrotate.d/zelvan-server";
    QTest::newRow("host") << "zelvan-host"
                          << QStringList{"libc6", "libqt6widgets6", "libcurl4",
                                         "qt6-translations-l10n"}
                          << QStringList{} << QString();
}

void TestInstallPackages::packageFields() {
    QFETCH(QString, package);
    QFETCH(QStringList, depends);
    QFETCH(QStringList, scripts);
    QFETCH(QString, conffiles);
    const Run fields =
        run(QStringLiteral("dpkg-deb"), {"--field", deb(package), "Package", "Version", "Depends"});
    QVERIFY2(fields.code == 0, qPrintable(describe(fields)));
    QVERIFY2(fields.out.contains(QStringLiteral("Package: ") + package + u'\n'),
             qPrintable(fields.out));
    QVERIFY2(fields.out.contains(QStringLiteral("Version: " ZELVAN_VERSION "\n")),
             qPrintable(fields.out));
    static const QRegularExpression dependsLine(QStringLiteral("^Depends: (.*)$"),
                                                QRegularExpression::MultilineOption);
    const QStringList given = dependsLine.match(fields.out).captured(1).split(QStringLiteral(", "));
    for (const QString& d : depends)
        QVERIFY2(
            std::any_of(given.begin(), given.end(),
                        [&](const QString& g) { return g == d || g.startsWith(d + u' '); }),
            qPrintable(d + QStringLiteral(" missing from ") + given.join(QStringLiteral(", "))));

    const Run info = run(QStringLiteral("dpkg-deb"), {"--info", deb(package)});
    QVERIFY2(info.code == 0, qPrintable(describe(info)));
    for (const QString& script : scripts) {
        const Run body = run(QStringLiteral("dpkg-deb"), {"--info", deb(package), script});
        QVERIFY2(body.code == 0 && body.out.startsWith(QStringLiteral("#!/bin/sh\n")),
                 qPrintable(script + QStringLiteral(": ") + describe(body)));
        // Run by dpkg as root: a script that does not parse would leave the package half set up.
        QTemporaryDir d;
        QFile f(d.filePath(script));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body.out.toUtf8());
        f.close();
        const Run syntax = run(QStringLiteral("sh"), {"-n", f.fileName()});
        QVERIFY2(syntax.code == 0, qPrintable(script + QStringLiteral(": ") + describe(syntax)));
    }
    const Run conf = run(QStringLiteral("dpkg-deb"), {"--info", deb(package), "conffiles"});
    if (conffiles.isEmpty())
        QVERIFY2(conf.code != 0, qPrintable(conf.out));
    else
        QCOMPARE(conf.out.split(u'\n', Qt::SkipEmptyParts), conffiles.split(u'\n'));
}

void TestInstallPackages::contents_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode"); // mode and owner as dpkg-deb lists them

    const QString program = QStringLiteral("-rwxr-xr-x root/root");
    const QString data = QStringLiteral("-rw-r--r-- root/root");
    QTest::newRow("server program") << "zelvan-server"
                                    << "./usr/bin/zelvan-server" << program;
    // May hold the database's password: never readable by all, even before postinst gives it
    // to the group zelvan.
    QTest::newRow("server conffile") << "zelvan-server"
                                     << "./etc/zelvan/server.conf"
                                     << "-rw-r----- root/root";
    QTest::newRow("server unit") << "zelvan-server"
                                 << "./lib/systemd/system/zelvan-server.service" << data;
    QTest::newRow("log rotation") << "zelvan-server"
                                  << "./etc/logrotate.d/zelvan-server" << data;
    QTest::newRow("server man page") << "zelvan-server"
                                     << "./usr/share/man/man1/zelvan-server.1.gz" << data;
    QTest::newRow("nginx example")
        << "zelvan-server"
        << "./usr/share/doc/zelvan-server/examples/nginx-zelvan.conf" << data;
    QTest::newRow("failover example")
        << "zelvan-server"
        << "./usr/share/doc/zelvan-server/examples/ha/patroni-pg1.yml" << data;
    QTest::newRow("haproxy example")
        << "zelvan-server"
        << "./usr/share/doc/zelvan-server/examples/ha/haproxy.cfg" << data;
    QTest::newRow("host program") << "zelvan-host"
                                  << "./usr/bin/zelvan-host" << program;
    QTest::newRow("control") << "zelvan-host"
                             << "./usr/lib/zelvan/libaxzelvan.so" << data;
    QTest::newRow("desktop entry") << "zelvan-host"
                                   << "./usr/share/applications/zelvan-host.desktop" << data;
    QTest::newRow("host man page") << "zelvan-host"
                                   << "./usr/share/man/man1/zelvan-host.1.gz" << data;
    QTest::newRow("page model") << "zelvan-host"
                                << "./usr/share/zelvan/page.html" << data;
}

void TestInstallPackages::contents() {
    QFETCH(QString, package);
    QFETCH(QString, path);
    QFETCH(QString, mode);
    const QHash<QString, QString> files = contentsOf(package);
    QVERIFY2(files.contains(path), qPrintable(QStringList(files.keys()).join(u'\n')));
    QCOMPARE(files.value(path), mode);
}

// A package only puts files in the system's own places; never under /usr/local, /opt or a
// build folder.
void TestInstallPackages::onlySystemPlaces() {
    static const QRegularExpression allowed(
        QStringLiteral("^\\./(usr/(bin|lib|share)/|etc/zelvan/|etc/logrotate\\.d/"
                       "zelvan-server$|lib/systemd/system/|usr/lib/systemd/system/)"));
    for (const char* package : {"zelvan-server", "zelvan-host"}) {
        const QHash<QString, QString> files = contentsOf(QString::fromLatin1(package));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (!it.value().startsWith(u'd'))
                QVERIFY2(allowed.match(it.key()).hasMatch(), qPrintable(it.key()));
    }
}

void TestInstallPackages::nothingPointsAtTheBuildTree() {
    const QStringList elves{root("/usr/bin/zelvan-server"), root("/usr/bin/zelvan-host"),
                            root("/usr/lib/zelvan/libaxzelvan.so")};
    for (const QString& elf : elves) {
        const Run dynamic = run(QStringLiteral("readelf"), {"-d", elf});
        QVERIFY2(dynamic.code == 0, qPrintable(describe(dynamic)));
        QVERIFY2(!dynamic.out.contains(QStringLiteral("RPATH")) &&
                     !dynamic.out.contains(QStringLiteral("RUNPATH")),
                 qPrintable(elf + QStringLiteral("\n") + dynamic.out));
    }
    // The unit names the installed program and configuration, not the staging folder.
    QFile unit(root("/lib/systemd/system/zelvan-server.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    QVERIFY2(text.contains(QStringLiteral(
                 "\nExecStart=/usr/bin/zelvan-server --config /etc/zelvan/server.conf\n")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral(ZELVAN_BUILD_DIR)));
}

// The shipped rotation moves the log the shipped configuration writes and tells the service to
// reopen it; the unit brings the server back after any exit it did not ask for.
void TestInstallPackages::logRotationAndRestart() {
    QFile config(root("/etc/zelvan/server.conf"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const auto log = QRegularExpression(QStringLiteral("(?m)^access-log *= *(\\S+)$"))
                         .match(QString::fromUtf8(config.readAll()));
    QVERIFY(log.hasMatch());
    QFile rotation(root("/etc/logrotate.d/zelvan-server"));
    QVERIFY(rotation.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(rotation.readAll());
    QVERIFY2(rules.contains(QStringLiteral("\n") + log.captured(1) + QStringLiteral(" {\n")),
             qPrintable(rules));
    QVERIFY2(rules.contains(QRegularExpression(
                 QStringLiteral("postrotate\\s+systemctl kill -s HUP zelvan-server.service"))),
             qPrintable(rules));
    QFile unit(root("/lib/systemd/system/zelvan-server.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    QVERIFY2(text.contains(QStringLiteral("\nRestart=always\n")), qPrintable(text));
}

void TestInstallPackages::unitIsValidAndHardened() {
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        QSKIP("systemd-analyze is not installed");
    // verify wants the program in place: a copy of the unit names the unpacked one.
    QFile unit(root("/lib/systemd/system/zelvan-server.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(unit.readAll());
    text.replace(QStringLiteral("ExecStart=/usr/bin/"),
                 QStringLiteral("ExecStart=") + root("/usr/bin/"));
    const QString copy = work_.filePath(QStringLiteral("zelvan-server.service"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();
    // An unknown or misspelt setting is only a warning there: none is allowed.
    const Run verify = run(QStringLiteral("systemd-analyze"), {"verify", "--man=no", copy});
    QVERIFY2(verify.code == 0 && verify.err.trimmed().isEmpty(), qPrintable(describe(verify)));
    // systemd's own measure of what the service could reach: "OK" is 2.0 and below (of 10).
    const Run security = run(QStringLiteral("systemd-analyze"),
                             {"security", "--offline=true", "--threshold=20", copy});
    QVERIFY2(security.code == 0, qPrintable(describe(security)));
    for (const char* line :
         {"User=zelvan", "NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=yes",
          "PrivateTmp=yes", "StateDirectory=zelvan", "ReadWritePaths=/var/lib/zelvan"})
        QVERIFY2(text.contains(u'\n' + QString::fromLatin1(line) + u'\n'), line);
}

// Every environment variable and [Options] setting the host and the control read, found in
// their sources, is in the host's man page and its --help: a new one cannot go unsaid.
void TestInstallPackages::hostDocumentsWhatItReads() {
    static const QRegularExpression read(QStringLiteral(
        R"re((?:qEnvironmentVariable(?:IsEmpty|IsSet)?|qgetenv)\("([A-Za-z_]+)"\)|"Options/([A-Za-z]+)")re"));
    QSet<QString> names;
    for (const char* folder : {"/../../src", "/../../host"}) {
        QDirIterator files(QStringLiteral(QT_TESTCASE_SOURCEDIR) + QLatin1String(folder),
                           {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto it = read.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                names.insert(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
            }
        }
    }
    // The reply folder's two are read in a loop the scan cannot follow (net/endpoints.cpp).
    names.insert(QStringLiteral("TEMP"));
    names.insert(QStringLiteral("TMPDIR"));
    // What chooses Qt's display is Qt's own.
    for (const char* qt : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        names.remove(QLatin1String(qt));
    QVERIFY2(names.contains(QStringLiteral("CaFile")) &&
                 names.contains(QStringLiteral("ZELVAN_FTP_PASSWORD")),
             qPrintable(QStringList(names.begin(), names.end()).join(u' ')));
    const Run source =
        run(QStringLiteral("gzip"), {"-dc", root("/usr/share/man/man1/zelvan-host.1.gz")});
    QVERIFY2(source.code == 0, qPrintable(describe(source)));
    const QString page = QString(source.out).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const Run help = run(root("/usr/bin/zelvan-host"), {"--help"}, {}, cleanEnvironment());
    QVERIFY2(help.code == 0, qPrintable(describe(help)));
    QStringList unsaid;
    for (const QString& name : names) {
        // A variable's upper-case twin is told with it ("ou en majuscules").
        if (!page.contains(name, Qt::CaseInsensitive))
            unsaid << name + QStringLiteral(" (man)");
        if (!help.out.contains(name, Qt::CaseInsensitive))
            unsaid << name + QStringLiteral(" (--help)");
    }
    QVERIFY2(unsaid.isEmpty(), qPrintable(unsaid.join(QStringLiteral(", "))));
}

void TestInstallPackages::manPages_data() {
    addPrograms();
}

// Each man page reads without a warning from groff and documents every option its program's
// --help lists.
void TestInstallPackages::manPages() {
    QFETCH(QString, program);
    const QString page =
        root(QStringLiteral("/usr/share/man/man1/") + program + QStringLiteral(".1.gz"));
    const Run source = run(QStringLiteral("gzip"), {"-dc", page});
    QVERIFY2(source.code == 0, qPrintable(describe(source)));
    if (!QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty()) {
        const Run lint =
            run(QStringLiteral("groff"), {"-K", "utf8", "-man", "-ww", "-z"}, source.out.toUtf8());
        QVERIFY2(lint.code == 0 && lint.err.isEmpty(), qPrintable(describe(lint)));
    }
    QString text = source.out;
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const Run help =
        run(root(QStringLiteral("/usr/bin/") + program), {"--help"}, {}, cleanEnvironment());
    QVERIFY2(help.code == 0, qPrintable(describe(help)));
    static const QRegularExpression option(QStringLiteral("^  (?:-h, )?(--[a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    QStringList missing;
    int options = 0;
    for (auto it = option.globalMatch(help.out); it.hasNext(); ++options) {
        const QString name = it.next().captured(1);
        static const QRegularExpression word(QStringLiteral("[a-z-]"));
        qsizetype at = -1;
        bool found = false;
        while (!found && (at = text.indexOf(name, at + 1)) >= 0)
            found = at + name.size() >= text.size() ||
                    !word.match(text.mid(at + name.size(), 1)).hasMatch();
        if (!found)
            missing << name;
    }
    QVERIFY2(options > 3, qPrintable(help.out));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the man page: ") +
                                           missing.join(QStringLiteral(", "))));
}

void TestInstallPackages::desktopEntry() {
    const QString entry = root("/usr/share/applications/zelvan-host.desktop");
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const Run valid = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(valid.code == 0 && valid.out.trimmed().isEmpty(), qPrintable(describe(valid)));
    }
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    static const QRegularExpression exec(QStringLiteral("^Exec=(\\S+)"),
                                         QRegularExpression::MultilineOption);
    const QString program = exec.match(QString::fromUtf8(f.readAll())).captured(1);
    QCOMPARE(program, QStringLiteral("zelvan-host"));
    QVERIFY(QFileInfo(root(QStringLiteral("/usr/bin/") + program)).isExecutable());
}

void TestInstallPackages::versions_data() {
    addPrograms();
}

void TestInstallPackages::versions() {
    QFETCH(QString, program);
    // No display and no database: the version needs neither.
    QProcessEnvironment env = cleanEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QTemporaryDir empty;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(empty.path());
    p.start(root(QStringLiteral("/usr/bin/") + program), {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             program + QStringLiteral(" " ZELVAN_VERSION "\n"));
    QCOMPARE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

// The unpacked server runs from a configuration file on a database of its own and answers the
// sign-in form; the unpacked host, with no registration of the control (only a stale one),
// loads the unpacked control, signs in and shows a record.
void TestInstallPackages::installedServerAnswersAndHostShowsARecord() {
    const QString server = root("/usr/bin/zelvan-server");
    const QString state = work_.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    const QString config = state + QStringLiteral("/server.conf");
    {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("db = %1/zelvan.db\nphotos = %1/photos\nport = 0\ndemo\n")
                    .arg(state)
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString password = QStringLiteral("essai d'installation");
    const Run set = run(server, {"--config", config, "--set-password", "vendeur"},
                        password.toUtf8() + "\n", cleanEnvironment());
    QVERIFY2(set.code == 0, qPrintable(describe(set)));

    QProcess service;
    QString printed;
    const QRegularExpressionMatch m = startService(service, server, config, printed);
    QVERIFY2(m.hasMatch(), qPrintable(printed + QString::fromUtf8(service.readAllStandardError())));

    httplib::Client client("127.0.0.1", m.captured(2).toInt());
    client.set_read_timeout(10, 0);
    const httplib::Result form = client.Get("/");
    QVERIFY(form);
    QCOMPARE(form->status, 200);
    const QString body = QString::fromStdString(form->body);
    QVERIFY2(body.contains(QStringLiteral("<h1>Connexion</h1>")) &&
                 body.contains(QStringLiteral("type=\"password\"")),
             qPrintable(body));

    QProcessEnvironment env = cleanEnvironment();
    const QString registry = work_.filePath(QStringLiteral("registry.ini"));
    env.insert(QStringLiteral("ZELVAN_REGISTRY"), registry);
    env.insert(QStringLiteral("ZELVAN_PASSWORD"), password);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TEMP"), state);
    env.insert(QStringLiteral("XDG_STATE_HOME"), state);
    env.remove(QStringLiteral("Windir"));
    env.remove(QStringLiteral("WINDIR"));
    // A registration left by a control since removed: the host goes on to the installed one.
    qputenv("ZELVAN_REGISTRY", registry.toLocal8Bit());
    ClassRegistration stale;
    stale.clsid = AxZelvanTypeLibrary().clsid;
    stale.libraryPath = work_.filePath(QStringLiteral("gone/libaxzelvan.so"));
    QVERIFY(WriteClassRegistration(stale));
    const QString shot = work_.filePath(QStringLiteral("record.png"));
    const Run host =
        run(root("/usr/bin/zelvan-host"),
            {m.captured(1), "--login", "vendeur", "--param", "idTVO=101", "--screenshot", shot}, {},
            env, 90000);
    QVERIFY2(host.code == 0, qPrintable(describe(host)));
    QFile png(shot);
    QVERIFY(png.open(QIODevice::ReadOnly));
    QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(20000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(QFile::exists(state + QStringLiteral("/zelvan.db")));
}

// The deployment guide's first steps from the unpacked packages, on the shipped configuration moved
// into a folder of the test's own: the service makes a new database and its sign-in page says how
// to make the first administrator; create-admin, run on that configuration as written, makes him;
// then he signs in and gets the screen description, whole.
void TestInstallPackages::firstStepsOfTheGuide() {
    const QString server = root("/usr/bin/zelvan-server");
    const QString state = work_.filePath(QStringLiteral("fresh"));
    QVERIFY(QDir().mkpath(state));
    QFile shipped(root("/etc/zelvan/server.conf"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QString settings = QString::fromUtf8(shipped.readAll());
    QVERIFY(settings.contains(QStringLiteral("/var/lib/zelvan")));
    settings.replace(QStringLiteral("/var/lib/zelvan"), state);
    settings.replace(QRegularExpression(QStringLiteral("(?m)^port *=.*$")),
                     QStringLiteral("port = 0"));
    const QString config = state + QStringLiteral("/server.conf");
    {
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    QProcess service;
    QString printed;
    const QRegularExpressionMatch m = startService(service, server, config, printed);
    QVERIFY2(m.hasMatch(), qPrintable(printed + QString::fromUtf8(service.readAllStandardError())));
    QVERIFY2(printed.contains(QStringLiteral("Base vide créée")), qPrintable(printed));
    httplib::Client client("127.0.0.1", m.captured(2).toInt());
    client.set_read_timeout(10, 0);
    const httplib::Result hint = client.Get("/");
    QVERIFY(hint);
    QVERIFY2(hint->body.find("zelvan-server --config /etc/zelvan/server.conf create-admin") !=
                 std::string::npos,
             hint->body.c_str());

    // The deployment guide's single-dealership commands: the package stands unpacked here;
    // its server commands as written, but for sudo -u zelvan and the configuration's place.
    const QString steps =
        guideBlock(QStringLiteral(ZELVAN_GUIDE), QStringLiteral("single-dealership"));
    QVERIFY2(steps.contains(QStringLiteral("apt install ./zelvan-server_")), qPrintable(steps));
    const QString password = QStringLiteral("premier administrateur");
    int serverSteps = 0;
    for (QString line : steps.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("sudo -u zelvan zelvan-server ")))
            continue;
        line.remove(0, QStringLiteral("sudo -u zelvan zelvan-server ").size());
        QStringList args = line.split(u' ', Qt::SkipEmptyParts);
        args.replaceInStrings(QStringLiteral("/etc/zelvan/server.conf"), config);
        const Run made = run(server, args, password.toUtf8() + "\n", cleanEnvironment());
        QVERIFY2(made.code == 0, qPrintable(line + u'\n' + describe(made)));
        ++serverSteps;
    }
    QVERIFY2(serverSteps > 0, qPrintable(steps));

    const httplib::Result page = client.Post(
        "/signin", httplib::Params{{"login", "admin"}, {"password", password.toStdString()}});
    QVERIFY(page);
    QCOMPARE(page->status, 200);
    static const QRegularExpression base(
        QStringLiteral("name=\"BaseHRef\" value=\"http://[^/\"]+(/s/[0-9a-f]+/)\""));
    const QString session = base.match(QString::fromStdString(page->body)).captured(1);
    QVERIFY2(!session.isEmpty(), page->body.c_str());
    const httplib::Result structure = client.Get(
        session.toStdString() + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=MONGARAGE");
    QVERIFY(structure);
    const QString reply = QString::fromStdString(structure->body);
    QVERIFY2(reply.count(QStringLiteral("<axStruct>")) > 100, qPrintable(reply.left(2000)));
    QVERIFY(reply.contains(QStringLiteral("<txtInfo>Véhicule d'occasion</txtInfo>")));

    // Step 2, the host as the README runs it (the password from the environment rather than
    // asked): it signs in and the control builds the standard screen.
    QProcessEnvironment env = cleanEnvironment();
    const QString hostState = work_.filePath(QStringLiteral("fresh-host"));
    QVERIFY(QDir().mkpath(hostState));
    env.insert(QStringLiteral("ZELVAN_REGISTRY"), hostState + QStringLiteral("/registry.ini"));
    env.insert(QStringLiteral("ZELVAN_PASSWORD"), password);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TEMP"), hostState);
    env.insert(QStringLiteral("XDG_STATE_HOME"), hostState);
    env.remove(QStringLiteral("Windir"));
    env.remove(QStringLiteral("WINDIR"));
    const QString dump = hostState + QStringLiteral("/state.json");
    const Run host = run(root("/usr/bin/zelvan-host"),
                         {m.captured(1), "--login", "admin", "--dump", dump, "--screenshot",
                          hostState + "/screen.png"},
                         {}, env, 90000);
    QVERIFY2(host.code == 0, qPrintable(describe(host)));
    QFile dumped(dump);
    QVERIFY(dumped.open(QIODevice::ReadOnly));
    const QByteArray shown = dumped.readAll();
    const QJsonObject screen = QJsonDocument::fromJson(shown).object();
    // The standard used-vehicle tab, built from the server's description, with its fields.
    const QJsonArray tabs = screen.value(u"tabs").toArray();
    QVERIFY2(!tabs.isEmpty() && tabs.at(0).toObject().value(u"caption").toString() ==
                                    QStringLiteral("Véhicule d'occasion"),
             shown.left(2000).constData());
    bool stockNumber = false;
    for (const QJsonValue w : screen.value(u"widgets").toArray())
        stockNumber = stockNumber || (w.toObject().value(u"name").toString() == u"cNVO" &&
                                      w.toObject().value(u"tab").toString() == u"Sheet01");
    QVERIFY2(stockNumber, shown.left(2000).constData());

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(20000));
    QCOMPARE(service.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestInstallPackages)
#include "test_install_packages.moc"
