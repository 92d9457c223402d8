// The service's configuration file: what a line becomes on the command line, what is refused
// (with the file and line), and how --config mixes with the options around it.

#include "server_config.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QStringList toQt(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v)
        out << QString::fromStdString(s);
    return out;
}

} // namespace

class TestServerConfig : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void readFile_data();
    void readFile();
    void missingFile();
    void expandsInPlace();
    void readableByOthersIsWarned();
    void switchesAreTheServersOwn();
    void shippedFileNamesServerOptions();

private:
    QString write(const QByteArray& content, mode_t mode = 0640) {
        const QString path = dir_.filePath(QStringLiteral("server.conf"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(content);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    std::vector<std::string> read(const QString& path, std::string& error) {
        return zelvan::readConfigFile(path.toStdString(), error);
    }
    // The options of the server's --help, each with whether it is a switch (no value).
    static QHash<QString, bool> helpOptions();

    QTemporaryDir dir_;
};

void TestServerConfig::readFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // a part of the French message, empty when accepted

    QTest::newRow("options, comments and blanks")
        << QByteArray("# Zelvan\n\n; autre commentaire\ndb = /var/lib/zelvan/zelvan.db\n"
                      "  port=8080  \n\tbind =\t127.0.0.1\n")
        << QStringList{"--db", "/var/lib/zelvan/zelvan.db", "--port", "8080", "--bind", "127.0.0.1"}
        << QString();
    QTest::newRow("a value is taken whole after the first =")
        << QByteArray("db = postgresql://zelvan:p#ss=w rd@base/zelvan\n")
        << QStringList{"--db", "postgresql://zelvan:p#ss=w rd@base/zelvan"} << QString();
    QTest::newRow("Windows line ends and a byte order mark")
        << QByteArray("\xEF\xBB\xBFport = 0\r\nphotos = /srv/photos\r\n")
        << QStringList{"--port", "0", "--photos", "/srv/photos"} << QString();
    QTest::newRow("switches alone, on or off")
        << QByteArray("insecure-http\ndemo = non\ndemo = Oui\n")
        << QStringList{"--insecure-http", "--demo"} << QString();
    QTest::newRow("an empty file") << QByteArray() << QStringList{} << QString();

    QTest::newRow("a switch given another value")
        << QByteArray("port = 1\ninsecure-http = peut-être\n") << QStringList{}
        << QStringLiteral("server.conf:2 : l'option insecure-http vaut oui ou non");
    QTest::newRow("an option without its value")
        << QByteArray("db = x\n\ndb =\n") << QStringList{}
        << QStringLiteral("server.conf:3 : l'option db attend une valeur");
    QTest::newRow("an option named without its value or =")
        << QByteArray("db\nport = 1\n") << QStringList{}
        << QStringLiteral("server.conf:1 : l'option db attend une valeur");
    QTest::newRow("a password read from the terminal has no place in a file")
        << QByteArray("set-password = admin\n") << QStringList{}
        << QStringLiteral("server.conf:1 : l'option set-password se donne sur la ligne de "
                          "commande seulement");
    QTest::newRow("a file does not name another")
        << QByteArray("config = /etc/other.conf\n") << QStringList{}
        << QStringLiteral("l'option config se donne sur la ligne de commande seulement");
    QTest::newRow("dashes are not part of the name")
        << QByteArray("--db = x\n") << QStringList{}
        << QStringLiteral("server.conf:1 : ligne illisible");
    QTest::newRow("a line that is not an option") << QByteArray("[server]\n") << QStringList{}
                                                  << QStringLiteral("ligne illisible « [server] »");
    // The rest of an unreadable line may be a database address and its password: not repeated.
    QTest::newRow("a line without its = keeps its password to itself")
        << QByteArray("db postgresql://zelvan:hunter2@base/zelvan\n") << QStringList{}
        << QStringLiteral("server.conf:1 : ligne illisible « db … »");
}

void TestServerConfig::readFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    std::string failure;
    const std::vector<std::string> got = read(write(content), failure);
    if (error.isEmpty()) {
        QCOMPARE(QString::fromStdString(failure), QString());
        QCOMPARE(toQt(got), args);
    } else {
        QVERIFY2(QString::fromStdString(failure).contains(error), failure.c_str());
        QVERIFY(got.empty());
    }
}

void TestServerConfig::missingFile() {
    std::string failure;
    QVERIFY(read(dir_.filePath(QStringLiteral("absent.conf")), failure).empty());
    QVERIFY2(QString::fromStdString(failure).startsWith(
                 QStringLiteral("Fichier de configuration illisible : ")),
             failure.c_str());
}

// The file's options stand where --config stood: what comes after it on the command line wins
// (the server keeps the last value of an option), what comes before it loses.
void TestServerConfig::expandsInPlace() {
    const QByteArray file = write("port = 2\ndb = base.db\n").toLocal8Bit();
    std::vector<std::string> argv{"zelvan-server",    "--port", "1", "--config",
                                  file.toStdString(), "--port", "3"};
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    zelvan::ConfigArguments expanded =
        zelvan::expandConfigArguments(static_cast<int>(pointers.size()), pointers.data());
    QCOMPARE(QString::fromStdString(expanded.error), QString());
    QCOMPARE(toQt(expanded.args), (QStringList{"zelvan-server", "--port", "1", "--port", "2",
                                               "--db", "base.db", "--port", "3"}));
    const std::vector<char*> out = expanded.argv();
    QCOMPARE(out.size(), expanded.args.size() + 1);
    QCOMPARE(out.back(), nullptr);

    std::vector<std::string> dangling{"zelvan-server", "--config"};
    std::vector<char*> p2{dangling[0].data(), dangling[1].data()};
    const zelvan::ConfigArguments missing = zelvan::expandConfigArguments(2, p2.data());
    QCOMPARE(QString::fromStdString(missing.error),
             QStringLiteral("Valeur manquante après --config"));
    QVERIFY(missing.args.empty());
}

void TestServerConfig::readableByOthersIsWarned() {
    for (const mode_t mode : {mode_t(0640), mode_t(0644)}) {
        std::string path = write("port = 1\n", mode).toStdString();
        std::string flag = "--config", program = "zelvan-server";
        std::vector<char*> argv{program.data(), flag.data(), path.data()};
        const zelvan::ConfigArguments expanded = zelvan::expandConfigArguments(3, argv.data());
        QCOMPARE(QString::fromStdString(expanded.error), QString());
        if (mode & S_IROTH) {
            QCOMPARE(expanded.warnings.size(), size_t(1));
            QVERIFY(QString::fromStdString(expanded.warnings.front())
                        .contains(QStringLiteral("lisible par tous les utilisateurs")));
        } else {
            QVERIFY(expanded.warnings.empty());
        }
    }
}

QHash<QString, bool> TestServerConfig::helpOptions() {
    QProcess server;
    server.start(QStringLiteral(ZELVAN_SERVER), {QStringLiteral("--help")});
    if (!server.waitForFinished(20000))
        return {};
    const QString help = QString::fromUtf8(server.readAllStandardOutput());
    static const QRegularExpression option(QStringLiteral("^  (?:-h, )?--([a-z-]+)( [A-Z]+)?"),
                                           QRegularExpression::MultilineOption);
    // The object store's lines, which only a file gives, are listed as the file writes them.
    static const QRegularExpression fileOnly(QStringLiteral("^  ([a-z][a-z0-9-]*) = [A-Z]+"),
                                             QRegularExpression::MultilineOption);
    QHash<QString, bool> options;
    for (auto it = option.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        options.insert(m.captured(1), m.captured(2).isEmpty());
    }
    for (auto it = fileOnly.globalMatch(help); it.hasNext();)
        options.insert(it.next().captured(1), false);
    return options;
}

// Each option of the server's --help is accepted as the file writes it: a switch alone, any
// other with a value. An option added to the server without telling the file reader fails here.
void TestServerConfig::switchesAreTheServersOwn() {
    const QHash<QString, bool> options = helpOptions();
    int seen = 0;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString name = it.key();
        if (name == QStringLiteral("help") || name == QStringLiteral("version") ||
            name == QStringLiteral("config") || name == QStringLiteral("set-password"))
            continue;
        ++seen;
        const bool isSwitch = it.value();
        std::string failure;
        const std::vector<std::string> got =
            read(write((isSwitch ? name : name + " = 1").toUtf8()), failure);
        QVERIFY2(failure.empty(),
                 qPrintable(name + QStringLiteral(": ") + QString::fromStdString(failure)));
        const QStringList expected =
            isSwitch ? QStringList{"--" + name} : QStringList{"--" + name, "1"};
        QCOMPARE(toQt(got), expected);
        if (isSwitch)
            continue;
        read(write(name.toUtf8()), failure);
        QVERIFY2(!failure.empty(),
                 qPrintable(name + QStringLiteral(" alone was taken as a switch")));
    }
    QVERIFY2(seen >= 10, qPrintable(QStringLiteral("options not found in --help: ") +
                                    QStringList(options.keys()).join(u' ')));
}

// The file the package installs reads as it is, and with each option it shows commented out
// ("#name = value", "#name") put back: every name is one the server knows, a switch written
// alone, any other with a value. A server option renamed or made a switch fails here before
// an administrator's service fails to start.
void TestServerConfig::shippedFileNamesServerOptions() {
    const QHash<QString, bool> options = helpOptions();
    QVERIFY(options.size() > 10);
    QFile shipped(QStringLiteral(ZELVAN_SHIPPED_CONFIG));
    QVERIFY2(shipped.open(QIODevice::ReadOnly), ZELVAN_SHIPPED_CONFIG);
    const QByteArray text = shipped.readAll();
    std::string failure;
    const std::vector<std::string> asShipped = read(write(text), failure);
    QVERIFY2(failure.empty(), failure.c_str());
    QVERIFY(!asShipped.empty());

    static const QRegularExpression commented(QStringLiteral("^#([a-z][a-z0-9-]*(?: = .*)?)$"),
                                              QRegularExpression::MultilineOption);
    QString uncommented = QString::fromUtf8(text);
    uncommented.replace(commented, QStringLiteral("\\1"));
    QVERIFY(uncommented != QString::fromUtf8(text));
    const std::vector<std::string> args = read(write(uncommented.toUtf8()), failure);
    QVERIFY2(failure.empty(), failure.c_str());
    for (size_t i = 0; i < args.size(); ++i) {
        const QString name = QString::fromStdString(args[i]).mid(2);
        QVERIFY2(args[i].rfind("--", 0) == 0 && options.contains(name), args[i].c_str());
        if (!options.value(name))
            ++i; // its value
    }
}

QTEST_GUILESS_MAIN(TestServerConfig)
#include "test_server_config.moc"
