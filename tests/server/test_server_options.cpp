// zelvan-server's command line: every option, the checks of the options together, and how
// --config mixes with the options around it. The texts are the ones the server prints.

#include "server_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// One line per outcome, so a table row states the whole of it. Options left at their default
// are not shown; "connections=threads" is the SQLite default of as many as the threads.
QString summary(const zelvan::ServerCommandLine& c, long defaultThreads) {
    using Outcome = zelvan::ServerCommandLine::Outcome;
    QStringList parts;
    if (!c.warnings.empty())
        parts << QStringLiteral("warned");
    if (c.outcome == Outcome::Help)
        return (parts << QStringLiteral("help")).join(u" | ");
    if (c.outcome == Outcome::Refused)
        return (parts << QStringLiteral("refused")).join(u" | ");
    const zelvan::ServerOptions& o = c.options;
    const zelvan::ServerOptions defaults;
    const auto text = [&](const char* name, const std::string& value, const std::string& usual) {
        if (value != usual)
            parts << QString::fromLatin1(name) + u'=' + QString::fromStdString(value);
    };
    const auto number = [&](const char* name, long value, long usual) {
        if (value != usual)
            parts << QString::fromLatin1(name) + u'=' + QString::number(value);
    };
    const auto flag = [&](const char* name, bool value) {
        if (value)
            parts << QString::fromLatin1(name);
    };
    parts << "run " + QString::fromStdString(o.db);
    flag("postgres", o.postgres);
    text("photos", o.photos, o.db + ".photos");
    text("bind", o.bind, defaults.bind);
    number("port", o.port, defaults.port);
    text("log", o.accessLog, "");
    text("cert", o.tlsCert, "");
    text("key", o.tlsKey, "");
    flag("demo", o.demo);
    flag("insecure-http", o.insecureHttp);
    if (o.setPassword)
        parts << "set-password " + QString::fromStdString(o.setPasswordLogin);
    text("command", o.command, "");
    text("file", o.commandFile, "");
    text("concession", o.adminConcession, "");
    text("site", o.adminSite, "");
    text("login", o.adminLogin, "");
    flag("trusted-proxy", !o.trustedProxies.empty());
    text("public", o.publicRoot, "");
    number("idle", o.idleSeconds, defaults.idleSeconds);
    number("threads", o.threads, defaultThreads);
    number("per-address", o.perAddress, defaults.perAddress);
    number("per-session", o.perSession, defaults.perSession);
    if (!o.metricsHost.empty())
        parts << "metrics=" + QString::fromStdString(o.metricsHost) + u'/' +
                     QString::number(o.metricsPort);
    // The store's settings by name; a secret only as "set".
    text("s3-endpoint", o.objectStore.endpoint, "");
    text("s3-region", o.objectStore.region, "");
    text("s3-key", o.objectStore.accessKeyId, "");
    flag("s3-secret set", !o.objectStore.secretAccessKey.empty());
    flag("s3-token set", !o.objectStore.sessionToken.empty());
    number("audit-days", o.auditDays, defaults.auditDays);
    number("purge", o.purgeSeconds, defaults.purgeSeconds);
    if (o.dbConnections == o.threads)
        parts << QStringLiteral("connections=threads");
    else
        number("connections", o.dbConnections, 0);
    return parts.join(u" | ");
}

} // namespace

class TestServerOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void refusalText_data();
    void refusalText();
    void version_data();
    void version();
    void helpNamesTheEndpoints();
    void objectStoreKeysNotOnTheCommandLine_data();
    void objectStoreKeysNotOnTheCommandLine();

private:
    // Runs the command line, "CONFIG" in it standing for a file holding `config`.
    zelvan::ServerCommandLine parse(QStringList arguments, const QByteArray& config = {},
                                    mode_t mode = 0640);

    QTemporaryDir dir_;
    long defaultThreads_ = 0;
};

void TestServerOptions::initTestCase() {
    QVERIFY(dir_.isValid());
    const zelvan::ServerCommandLine plain = parse({"--db", "x.db"});
    QVERIFY(plain.outcome == zelvan::ServerCommandLine::Outcome::Run);
    defaultThreads_ = plain.options.threads;
    QVERIFY(defaultThreads_ >= 128);
}

zelvan::ServerCommandLine TestServerOptions::parse(QStringList arguments, const QByteArray& config,
                                                   mode_t mode) {
    const QString file = dir_.filePath(QStringLiteral("server.conf"));
    QFile::remove(file);
    if (!config.isNull()) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(config);
        f.close();
        ::chmod(QFile::encodeName(file).constData(), mode);
    }
    arguments.replaceInStrings(QStringLiteral("CONFIG"), file);
    arguments.prepend(QStringLiteral("zelvan-server"));
    std::vector<std::string> words;
    for (const QString& a : arguments)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return zelvan::parseServerCommandLine(static_cast<int>(words.size()), argv.data());
}

void TestServerOptions::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("config"); // the file CONFIG names; null: no file
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("mode"); // the file's
    const QByteArray none;
    const auto row = [](const char* name, const QStringList& arguments, const QByteArray& config,
                        const QString& expected, int mode = 0640) {
        QTest::newRow(name) << arguments << config << expected << mode;
    };

    row("SQLite defaults", QStringList{"--db", "x.db"}, none, "run x.db | connections=threads");
    row("every option",
        QStringLiteral("--db x.db --bind ::1 --port 0 --photos p --access-log a.log --tls-cert "
                       "c.pem --tls-key k.pem --demo --insecure-http --trusted-proxy 10.0.0.0/24 "
                       "--public-url https://zelvan.example/ --session-idle 60 --threads 7 "
                       "--max-per-address 3 --max-per-session 2 --db-connections 5")
            .split(u' '),
        none,
        "run x.db | photos=p | bind=::1 | port=0 | log=a.log | cert=c.pem | key=k.pem | demo "
        "| insecure-http | trusted-proxy | public=https://zelvan.example | idle=60 | threads=7 "
        "| per-address=3 | per-session=2 | connections=5");
    row("metrics, audit and purge",
        QStringList{"--db", "x.db", "--metrics-bind", "127.0.0.1:9464", "--audit-days", "365",
                    "--purge-every", "60"},
        none,
        "run x.db | metrics=127.0.0.1/9464 | audit-days=365 | purge=60 | connections=threads");
    row("metrics on an IPv6 address", QStringList{"--db", "x.db", "--metrics-bind", "[::1]:9464"},
        none, "run x.db | metrics=::1/9464 | connections=threads");
    row("the last value wins",
        QStringList{"--port", "1", "--db", "a.db", "--port", "2", "--db", "b.db"}, none,
        "run b.db | port=2 | connections=threads");
    row("SQLite takes as many connections as threads",
        QStringList{"--threads", "200", "--db", "x.db"}, none,
        "run x.db | threads=200 | connections=threads");
    row("the upper bounds",
        QStringList{"--db", "x.db", "--port", "65535", "--threads", "4096", "--session-idle",
                    "31536000", "--db-connections", "1000"},
        none, "run x.db | port=65535 | idle=31536000 | threads=4096 | connections=1000");
    row("PostgreSQL: 16 connections, photos given",
        QStringList{"--db", "postgresql://zelvan@base/zelvan", "--photos", "/srv/photos"}, none,
        "run postgresql://zelvan@base/zelvan | postgres | photos=/srv/photos | connections=16");
    row("PostgreSQL as a libpq string",
        QStringList{"--db", "host=base dbname=zelvan", "--photos", "/srv/photos"}, none,
        "run host=base dbname=zelvan | postgres | photos=/srv/photos | connections=16");
    row("setting a password on PostgreSQL needs no photo folder",
        QStringList{"--db", "postgresql://base/z", "--set-password", "admin"}, none,
        "run postgresql://base/z | postgres | set-password admin | connections=16");
    row("another address with TLS",
        QStringList{"--db", "x.db", "--bind", "0.0.0.0", "--tls-cert", "c", "--tls-key", "k"}, none,
        "run x.db | bind=0.0.0.0 | cert=c | key=k | connections=threads");
    row("another address in clear, accepted",
        QStringList{"--db", "x.db", "--bind", "0.0.0.0", "--insecure-http"}, none,
        "run x.db | bind=0.0.0.0 | insecure-http | connections=threads");
    row("another address to set a password",
        QStringList{"--set-password", "admin", "--db", "x.db", "--bind", "10.0.0.1"}, none,
        "run x.db | bind=10.0.0.1 | set-password admin | connections=threads");
    row("loopback names", QStringList{"--db", "x.db", "--bind", "localhost", "--bind", "127.0.0.2"},
        none, "run x.db | bind=127.0.0.2 | connections=threads");

    // The steps on the server's database: their word anywhere, their FILE after it.
    row("create-admin behind the configuration",
        QStringList{"--config", "CONFIG", "create-admin", "--concession", "G", "--site", "S",
                    "--login", "a"},
        QByteArray("db = c.db\nbind = 0.0.0.0\n"),
        "run c.db | bind=0.0.0.0 | command=create-admin | concession=G | site=S | login=a | "
        "connections=threads");
    row("export-structure before --db", QStringList{"export-structure", "--db", "x.db", "out.txt"},
        none, "run x.db | command=export-structure | file=out.txt | connections=threads");
    row("import-structure on PostgreSQL needs no photo folder",
        QStringList{"--db", "postgresql://base/z", "import-structure", "f.txt", "--login", "a"},
        none,
        "run postgresql://base/z | postgres | command=import-structure | file=f.txt | login=a | "
        "connections=16");
    row("a second file is a stray word",
        QStringList{"--db", "x.db", "export-structure", "a.txt", "b.txt"}, none, "refused");

    row("help", QStringList{"--help"}, none, "help");
    row("-h, without --db", QStringList{"-h"}, none, "help");
    row("help stops the reading", QStringList{"--help", "--bogus"}, none, "help");
    row("an unknown option before help", QStringList{"--bogus", "--help"}, none, "refused");
    row("a wrong number before help", QStringList{"--port", "x", "--help"}, none, "refused");
    row("a switch given a value is a positional word", QStringList{"--db", "x.db", "--demo", "oui"},
        none, "refused");

    // --config FILE stands where it is: what comes after it wins, what comes before loses.
    const QByteArray file("port = 2\ndb = c.db\n");
    row("config between options", QStringList{"--port", "1", "--config", "CONFIG", "--port", "3"},
        file, "run c.db | port=3 | connections=threads");
    row("config after options", QStringList{"--db", "x.db", "--port", "1", "--config", "CONFIG"},
        file, "run c.db | port=2 | connections=threads");
    row("config switches", QStringList{"--config", "CONFIG"},
        QByteArray("db = x.db\nbind = 0.0.0.0\ninsecure-http\n"),
        "run x.db | bind=0.0.0.0 | insecure-http | connections=threads");
    row("config readable by others: warned, and run", QStringList{"--config", "CONFIG"}, file,
        "warned | run c.db | port=2 | connections=threads", 0644);
    row("config readable by others, then help", QStringList{"--config", "CONFIG", "--help"}, file,
        "warned | help", 0644);
    row("config value checked as on the command line", QStringList{"--config", "CONFIG"},
        QByteArray("db = x.db\nport = 99999\n"), "refused");

    // Photos in object storage: the address on the command line or in the file, the endpoint
    // and keys in the file only.
    row("photos in a bucket, keys in the file",
        QStringList{"--db", "x.db", "--config", "CONFIG", "--photos", "s3://zelvan-photos/lyon"},
        QByteArray("s3-endpoint = http://127.0.0.1:9000\ns3-region = eu-west-3\n"
                   "s3-access-key-id = AKID\ns3-secret-access-key = abc/def+=\n"
                   "s3-session-token = tok\n"),
        "run x.db | photos=s3://zelvan-photos/lyon | s3-endpoint=http://127.0.0.1:9000 | "
        "s3-region=eu-west-3 | s3-key=AKID | s3-secret set | s3-token set | connections=threads");
    row("a bucket without a prefix, keys from the environment",
        QStringList{"--db", "postgresql://base/z", "--photos", "s3://zelvan-photos"}, none,
        "run postgresql://base/z | postgres | photos=s3://zelvan-photos | connections=16");
}

void TestServerOptions::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, config);
    QFETCH(int, mode);
    const zelvan::ServerCommandLine c = parse(arguments, config, static_cast<mode_t>(mode));
    QTEST(summary(c, defaultThreads_), "expected");
    if (c.outcome == zelvan::ServerCommandLine::Outcome::Help)
        QCOMPARE(c.text, zelvan::serverHelpText());
    if (c.outcome != zelvan::ServerCommandLine::Outcome::Run)
        QVERIFY(!c.text.empty() && c.text.back() == '\n');
}

// The refusals, as the server prints them. HELP stands for the help text, CONFIG for the file.
void TestServerOptions::refusalText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("expected");
    const QByteArray none;

    QTest::newRow("no --db") << QStringList{"--port", "1"} << none
                             << "Il faut --db FICHIER.\n\nHELP";
    QTest::newRow("unknown option")
        << QStringList{"--db", "x.db", "--bogus"} << none << "Option inconnue : --bogus\n\nHELP";
    QTest::newRow("a stray word") << QStringList{"x.db"} << none
                                  << "Option inconnue : x.db\n\nHELP";
    // The address may carry its password.
    QTest::newRow("a stray PostgreSQL address is not repeated")
        << QStringList{"postgresql://zelvan:secret@base/zelvan"} << none
        << "Option inconnue : une adresse PostgreSQL (à donner après --db)\n\nHELP";
    QTest::newRow("missing value")
        << QStringList{"--db"} << none << "Valeur manquante après --db\n";
    QTest::newRow("missing value at the end") << QStringList{"--db", "x.db", "--trusted-proxy"}
                                              << none << "Valeur manquante après --trusted-proxy\n";
    QTest::newRow("missing config file name")
        << QStringList{"--db", "x.db", "--config"} << none << "Valeur manquante après --config\n";

    QTest::newRow("port out of range")
        << QStringList{"--port", "65536"} << none << "Port invalide : 65536\n";
    QTest::newRow("port negative") << QStringList{"--port", "-1"} << none << "Port invalide : -1\n";
    QTest::newRow("port empty") << QStringList{"--port", ""} << none << "Port invalide : \n";
    QTest::newRow("port with a tail")
        << QStringList{"--port", "80x"} << none << "Port invalide : 80x\n";
    QTest::newRow("no threads") << QStringList{"--threads", "0"} << none
                                << "Nombre invalide après --threads : 0\n";
    QTest::newRow("too many per address") << QStringList{"--max-per-address", "4097"} << none
                                          << "Nombre invalide après --max-per-address : 4097\n";
    QTest::newRow("per session not a number") << QStringList{"--max-per-session", "deux"} << none
                                              << "Nombre invalide après --max-per-session : deux\n";
    QTest::newRow("too many connections") << QStringList{"--db-connections", "1001"} << none
                                          << "Nombre de connexions à la base invalide : 1001\n";
    QTest::newRow("no connection") << QStringList{"--db-connections", "0"} << none
                                   << "Nombre de connexions à la base invalide : 0\n";
    QTest::newRow("idle zero") << QStringList{"--session-idle", "0"} << none
                               << "Durée de session invalide (secondes) : 0\n";
    QTest::newRow("idle over a year") << QStringList{"--session-idle", "31536001"} << none
                                      << "Durée de session invalide (secondes) : 31536001\n";
    for (const char* bad : {"127.0.0.1", "127.0.0.1:0", ":9464", "127.0.0.1:65536", "[::1:9464"})
        QTest::newRow(qPrintable(QStringLiteral("metrics bind ") + QLatin1String(bad)))
            << QStringList{"--metrics-bind", bad} << none
            << QStringLiteral("Adresse des métriques invalide : ") + QLatin1String(bad) +
                   QStringLiteral(
                       " (attendu : ADRESSE:PORT, comme 127.0.0.1:9464 ou [::1]:9464)\n");
    QTest::newRow("audit days negative") << QStringList{"--audit-days", "-1"} << none
                                         << "Durée de l'historique invalide (jours) : -1\n";
    QTest::newRow("no purge interval") << QStringList{"--purge-every", "0"} << none
                                       << "Intervalle de purge invalide (secondes) : 0\n";
    QTest::newRow("audit days on PostgreSQL")
        << QStringList{"--db", "postgresql://base/z", "--photos", "p", "--audit-days", "30"} << none
        << "--audit-days ne vaut que pour SQLite : sur PostgreSQL, le rôle des serveurs ne peut pas"
           " effacer l'historique ; son propriétaire le purge.\n";
    QTest::newRow("trusted proxy") << QStringList{"--trusted-proxy", "10.0.0.0/33"} << none
                                   << "Relais de confiance invalide : « 10.0.0.0/33 » (attendu : "
                                      "une adresse IP ou un réseau, comme 127.0.0.1, 10.0.0.0/24 "
                                      "ou ::1)\n";
    QTest::newRow("public URL with a path")
        << QStringList{"--public-url", "https://zelvan.example/app"} << none
        << "Adresse publique invalide : https://zelvan.example/app (attendu : http:// ou "
           "https://, un hôte et un port s'il le faut, sans chemin)\n";

    QTest::newRow("demo on PostgreSQL")
        << QStringList{"--db", "postgresql://base/z", "--demo", "--photos", "p"} << none
        << "--demo ne vaut que pour SQLite : sur PostgreSQL, la base est créée par son "
           "propriétaire (zelvan-server init-db --demo).\n";
    QTest::newRow("PostgreSQL without photos")
        << QStringList{"--db", "postgresql://base/z"} << none
        << "Il faut --photos DOSSIER ou s3://SEAU/PREFIXE avec PostgreSQL (un stockage que les "
           "serveurs partagent).\n";
    QTest::newRow("a bucket name in capitals")
        << QStringList{"--db", "x.db", "--photos", "s3://Photos/p"} << none
        << "Nom de seau invalide dans s3://Photos/p : 3 à 63 minuscules, chiffres, points ou "
           "tirets\n";
    QTest::newRow("a prefix that climbs")
        << QStringList{"--db", "x.db", "--photos", "s3://photos/a/../b"} << none
        << "Préfixe invalide dans s3://photos/a/../b : lettres, chiffres, '-', '_' et '.', "
           "parties séparées par '/', aucune commençant par '.'\n";
    QTest::newRow("certificate without key")
        << QStringList{"--db", "x.db", "--tls-cert", "c.pem"} << none
        << "--tls-cert et --tls-key vont ensemble : il faut le certificat et sa clé.\n";
    QTest::newRow("key without certificate")
        << QStringList{"--db", "x.db", "--tls-key", "k.pem"} << none
        << "--tls-cert et --tls-key vont ensemble : il faut le certificat et sa clé.\n";
    QTest::newRow("another address in clear")
        << QStringList{"--db", "x.db", "--bind", "0.0.0.0"} << none
        << "Démarrage refusé : l'adresse 0.0.0.0 n'est pas la boucle locale et le serveur n'a "
           "pas de certificat. Les mots de passe et les jetons de session passeraient en clair "
           "sur le réseau.\nDonnez --tls-cert FICHIER --tls-key FICHIER, ou --insecure-http pour "
           "l'accepter quand même.\n";

    QTest::newRow("create-admin without its site")
        << QStringList{"--db", "x.db", "create-admin", "--concession", "G", "--login", "a"} << none
        << "create-admin : il faut --concession NOM --site SITE --login IDENTIFIANT (le mot de "
           "passe est lu sur l'entrée standard).\n";
    QTest::newRow("import-structure without a login")
        << QStringList{"--db", "x.db", "import-structure", "f.txt"} << none
        << "import-structure : il faut --login IDENTIFIANT, un compte SUPERADMINS (nommé dans "
           "l'historique).\n";
    QTest::newRow("export-structure without its file")
        << QStringList{"--db", "x.db", "export-structure"} << none
        << "export-structure : il faut le FICHIER de la description.\n";
    QTest::newRow("two steps") << QStringList{"create-admin", "export-structure"} << none
                               << "Une seule commande à la fois : create-admin ou "
                                  "export-structure\n";
    QTest::newRow("a step's option alone")
        << QStringList{"--db", "x.db", "--site", "S"} << none
        << "--concession et --site ne valent que pour create-admin.\n";
    QTest::newRow("a file without a step")
        << QStringList{"--db", "x.db", "f.txt"} << none << "Option inconnue : f.txt\n\nHELP";

    QTest::newRow("config line refused")
        << QStringList{"--config", "CONFIG"} << QByteArray("db = x.db\n[server]\n")
        << "CONFIG:2 : ligne illisible « [server] » (attendu : option = valeur, l'option nommée "
           "sans ses tirets, comme db ou port)\n";
    QTest::newRow("help is not for a file")
        << QStringList{"--config", "CONFIG"} << QByteArray("help\n")
        << "CONFIG:1 : l'option help se donne sur la ligne de commande seulement\n";
    QTest::newRow("missing config file") << QStringList{"--config", "CONFIG"} << none
                                         << "Fichier de configuration illisible : CONFIG (No such "
                                            "file or directory)\n";
}

void TestServerOptions::refusalText() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, config);
    QFETCH(QString, expected);
    const zelvan::ServerCommandLine c = parse(arguments, config);
    QVERIFY(c.outcome == zelvan::ServerCommandLine::Outcome::Refused);
    // A refused file is not also warned about.
    QVERIFY(c.warnings.empty());
    expected.replace(QStringLiteral("HELP"), QString::fromStdString(zelvan::serverHelpText()));
    expected.replace(QStringLiteral("CONFIG"), dir_.filePath(QStringLiteral("server.conf")));
    QCOMPARE(QString::fromStdString(c.text), expected);
    // The stray address's password (the help names the store's secret key, no password).
    QVERIFY(c.text.find(":secret@") == std::string::npos);
}

void TestServerOptions::version_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("version");
    QTest::newRow("alone") << QStringList{"--version"} << true;
    QTest::newRow("among wrong options") << QStringList{"--bogus", "--version", "--port"} << true;
    // Before any configuration is read, and before the administration commands.
    QTest::newRow("with a config") << QStringList{"--config", "/absent", "--version"} << true;
    QTest::newRow("with a command") << QStringList{"init-db", "--version"} << true;
    QTest::newRow("the program name is not an option") << QStringList{} << false;
    QTest::newRow("a longer word") << QStringList{"--versions"} << false;
}

void TestServerOptions::version() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, version);
    // argv[0] is the program, whatever its name.
    arguments.prepend(QStringLiteral("--version"));
    std::vector<std::string> words;
    for (const QString& a : arguments)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    QCOMPARE(zelvan::asksForVersion(static_cast<int>(argv.size()), argv.data()), version);
}

// The paragraph made from the endpoint table, wrapped as the rest of the help.
void TestServerOptions::helpNamesTheEndpoints() {
    const std::string help = zelvan::serverHelpText();
    QVERIFY(help.find("\n\nServeur de référence du contrôle Zelvan : répond aux requêtes "
                      "AxInfoStruct, AxInfoEquip,\nAxInfoVO, AxInfoCL, AxUpdate, AxInsert, "
                      "AxImageOrder, AxQuery, ReportPDF et vin sur une\nbase SQLite.\nChaque "
                      "requête passe") != std::string::npos);
    QVERIFY(help.find('@') == std::string::npos);
}

QTEST_GUILESS_MAIN(TestServerOptions)
// The store's endpoint and keys on the command line are refused, before a file is read, and
// the refusal never repeats the value.
void TestServerOptions::objectStoreKeysNotOnTheCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    for (const char* name : {"--s3-secret-access-key", "--s3-access-key-id", "--s3-endpoint",
                             "--s3-region", "--s3-session-token"})
        QTest::newRow(name) << QStringList{"--db",
                                           "x.db",
                                           "--photos",
                                           "s3://b-1/p",
                                           QString::fromLatin1(name),
                                           "hunter2-value"}
                            << QString::fromLatin1(name);
    QTest::newRow("written with =")
        << QStringList{"--s3-secret-access-key=hunter2-value", "--config", "CONFIG"}
        << QStringLiteral("--s3-secret-access-key");
}

void TestServerOptions::objectStoreKeysNotOnTheCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    const zelvan::ServerCommandLine c = parse(arguments, QByteArray("db = x.db\n"));
    QVERIFY(c.outcome == zelvan::ServerCommandLine::Outcome::Refused);
    const QString text = QString::fromStdString(c.text);
    QVERIFY2(text.startsWith("L'option " + option +
                             " ne se donne pas sur la ligne de commande, que tout utilisateur de "
                             "la machine peut lire : mettez-la dans le fichier de --config (" +
                             option.mid(2) + " = ...) ou dans l'environnement"),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("hunter2")));
}

#include "test_server_options.moc"
