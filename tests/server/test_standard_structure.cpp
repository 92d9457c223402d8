// A dealership from an empty database, on each backend: the standard description every new
// database gets, the first administrator (create-admin) and the sign-in it opens, and the
// description exported, changed and imported again, or refused whole.

#include "child_process_guard.h"
#include "support/both_backends.h"
#include "support/server_command.h"

#include "db/database.h"
#include "db/structure_file.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char* const kPassword = "un mot de passe d'atelier";

} // namespace

class TestStandardStructure : public QObject {
    Q_OBJECT
public:
    explicit TestStandardStructure(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newDatabaseHasTheStandardDescription();
    void failedCreateAdminLeavesNothing_data();
    void failedCreateAdminLeavesNothing();
    void createAdminThenSignIn();
    void importedCaptionReachesTheControl();
    void badImportIsRefusedWhole_data();
    void badImportIsRefusedWhole();
    void everyFaultIsListed();

private:
    // The server's program with `args` after --db TARGET (the owner's address on PostgreSQL).
    Run step(const QStringList& args, const QByteArray& input = {}) const;
    QString count(const QString& table) const;
    QString exported() const;
    Run import(const QString& text, const QString& login = QStringLiteral("chef")) const;
    std::string session() const;
    QString structureReply() const;

    Backend backend_;
    QTemporaryDir dir_;
    QString database_; // PostgreSQL's database name
    QString adminTarget_, serverTarget_, inspectTarget_;
    QProcess server_;
    int port_ = 0;
    mutable std::unique_ptr<zelvan::DbConnection> inspector_;
};

Run TestStandardStructure::step(const QStringList& args, const QByteArray& input) const {
    return runServer(QStringList{"--db", adminTarget_} + args, input);
}

QString TestStandardStructure::count(const QString& table) const {
    std::string error;
    if (!inspector_)
        inspector_ = zelvan::openConnection(inspectTarget_.toStdString(), false, error);
    if (!inspector_)
        return QStringLiteral("error: ") + QString::fromStdString(error);
    zelvan::Statement st(*inspector_, "SELECT count(*) FROM " + table.toStdString());
    return st.step()
               ? QString::number(st.integer(0))
               : QStringLiteral("error: ") + QString::fromStdString(inspector_->errorMessage());
}

QString TestStandardStructure::exported() const {
    const Run r = step({"export-structure", "-"});
    return r.code == 0 ? r.out : QStringLiteral("export failed: ") + describe(r);
}

Run TestStandardStructure::import(const QString& text, const QString& login) const {
    const QString file = dir_.filePath(QStringLiteral("ecran.txt"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(text.toUtf8());
    f.close();
    return step({"import-structure", "--login", login, file});
}

std::string TestStandardStructure::session() const {
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Post("/signin", httplib::Params{{"login", "chef"}, {"password", kPassword}});
    if (!res || res->status != 200)
        return {};
    static const QRegularExpression re(
        QStringLiteral("name=\"BaseHRef\" value=\"http://[^/\"]+(/s/[0-9a-f]+/)\""));
    return re.match(QString::fromStdString(res->body)).captured(1).toStdString();
}

QString TestStandardStructure::structureReply() const {
    const std::string s = session();
    if (s.empty())
        return QStringLiteral("no session");
    httplib::Client client("127.0.0.1", port_);
    auto res = client.Get(s + "AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=GARAGE");
    return res ? QString::fromStdString(res->body) : QStringLiteral("no reply");
}

void TestStandardStructure::initTestCase() {
    ZELVAN_REQUIRE_BACKEND(backend_);
    QVERIFY(dir_.isValid());
    if (backend_ == Backend::Postgres) {
        PgCluster* cluster = PgCluster::shared();
        database_ = cluster->createDatabase();
        QVERIFY(!database_.isEmpty());
        adminTarget_ = cluster->ownerTarget(database_);
        serverTarget_ = cluster->appTarget(database_);
        inspectTarget_ = cluster->superTarget(database_);
        QProcess init;
        init.start(QStringLiteral(ZELVAN_SERVER_BIN),
                   {"init-db", "--db", adminTarget_, "--app-role", "zelvan_app"});
        QVERIFY(init.waitForFinished(60000));
        QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());
    } else {
        adminTarget_ = serverTarget_ = inspectTarget_ = dir_.filePath(QStringLiteral("zelvan.db"));
    }
    // The server makes the SQLite file itself, as the packaged service does on first start.
    server_.setProgram(QStringLiteral(ZELVAN_SERVER_BIN));
    server_.setArguments({"--db", serverTarget_, "--port", "0", "--photos",
                          dir_.filePath(QStringLiteral("photos"))});
    EndWithThisProcess(server_);
    server_.start();
    QByteArray out;
    static const QRegularExpression re(
        QStringLiteral("BaseHRef\\s*: http://127\\.0\\.0\\.1:(\\d+)/"));
    while (!port_ && server_.waitForReadyRead(30000)) {
        out += server_.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            port_ = m.captured(1).toInt();
    }
    QVERIFY2(port_, out.constData());
    if (backend_ == Backend::Sqlite)
        QVERIFY2(out.contains("Base vide créée"), out.constData());
}

void TestStandardStructure::cleanupTestCase() {
    inspector_.reset();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        server_.waitForFinished(20000);
    }
}

// The shipped file is what a new database holds, and it holds no dealership nor account.
void TestStandardStructure::newDatabaseHasTheStandardDescription() {
    QCOMPARE(exported(), QString::fromStdString(zelvan::standardStructureText()));
    QCOMPARE(count("tGroups"), QStringLiteral("5"));
    QVERIFY(count("tStructure").toInt() > 100);
    for (const char* table : {"tConcessions", "tSites", "tUsers", "tVehicles", "ListVersions"})
        QCOMPARE(count(table), QStringLiteral("0"));
}

void TestStandardStructure::failedCreateAdminLeavesNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    const QStringList good{"create-admin", "--concession", "GARAGE", "--site", "CENTRE"};
    QTest::newRow("empty password")
        << good + QStringList{"--login", "chef"} << QByteArray("\n") << 1 << "Mot de passe vide";
    QTest::newRow("blank in the login")
        << good + QStringList{"--login", "le chef"} << QByteArray(kPassword) + "\n"
        << 1 << "sans blanc";
    QTest::newRow("no site") << QStringList{"create-admin", "--concession", "GARAGE", "--login",
                                            "chef"}
                             << QByteArray(kPassword) + "\n"
                             << 2 << "il faut --concession";
    QTest::newRow("with --set-password")
        << good + QStringList{"--login", "chef", "--set-password", "chef"}
        << QByteArray(kPassword) + "\n"
        << 2 << "ne vont pas ensemble";
}

void TestStandardStructure::failedCreateAdminLeavesNothing() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, password);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    const Run r = step(args, password);
    QCOMPARE(r.code, exitCode);
    QVERIFY2(r.err.contains(reason), qPrintable(describe(r)));
    for (const char* table : {"tConcessions", "tSites", "tUsers", "tUserGroups", "tAudit"})
        QCOMPARE(count(table), QStringLiteral("0"));
}

void TestStandardStructure::createAdminThenSignIn() {
    httplib::Client client("127.0.0.1", port_);
    auto before = client.Get("/");
    QVERIFY(before);
    QVERIFY2(before->body.find("create-admin --concession NOM --site SITE --login IDENTIFIANT") !=
                 std::string::npos,
             before->body.c_str());

    const Run made =
        step({"create-admin", "--concession", "GARAGE", "--site", "CENTRE", "--login", "chef"},
             QByteArray(kPassword) + "\n");
    QVERIFY2(made.code == 0, qPrintable(describe(made)));
    auto after = client.Get("/");
    QVERIFY(after);
    QVERIFY(after->body.find("create-admin") == std::string::npos);
    QCOMPARE(count("tAudit"), QStringLiteral("3"));

    // The new account reaches the whole standard screen.
    const QString reply = structureReply();
    std::vector<std::string> errors;
    const auto shipped = zelvan::readStructureFile(zelvan::standardStructureText(), errors);
    QCOMPARE(reply.count(QStringLiteral("<axStruct>")), qsizetype(shipped.entries.size()));
    QVERIFY(reply.contains(QStringLiteral("<txtInfo>N° de stock</txtInfo>")));

    // A second one is refused, and writes nothing.
    const Run again =
        step({"create-admin", "--concession", "AUTRE", "--site", "NORD", "--login", "second"},
             QByteArray(kPassword) + "\n");
    QCOMPARE(again.code, 1);
    QVERIFY2(again.err.contains(QStringLiteral("Un administrateur existe déjà (chef)")),
             qPrintable(describe(again)));
    QCOMPARE(count("tUsers"), QStringLiteral("1"));
    QCOMPARE(count("tConcessions"), QStringLiteral("1"));
    QCOMPARE(count("tAudit"), QStringLiteral("3"));
}

// Export, change a caption, import: the running server's reply has it (on PostgreSQL through
// the structure's version), and the history has the lines that changed.
void TestStandardStructure::importedCaptionReachesTheControl() {
    const QString before = exported();
    const QString old = QStringLiteral("field VO_Vehicule KMS caption=Kms ");
    QVERIFY(before.contains(old));
    QVERIFY(!structureReply().contains(QStringLiteral("Kilométrage")));
    QString changed = before;
    changed.replace(old, QStringLiteral("field VO_Vehicule KMS caption=Kilométrage "));
    const Run r = import(changed);
    QVERIFY2(r.code == 0, qPrintable(describe(r)));
    QCOMPARE(exported(), changed);
    QVERIFY(structureReply().contains(QStringLiteral("<txtInfo>Kilométrage</txtInfo>")));
    QCOMPARE(count("tAudit WHERE Action = 'IMPORT'"), QStringLiteral("1"));

    std::string error;
    zelvan::Statement audit(*inspector_, "SELECT OldValues, NewValues FROM tAudit WHERE Action ="
                                         " 'IMPORT'");
    QVERIFY(audit.step());
    QVERIFY2(QString::fromStdString(audit.raw(0)).startsWith(old) &&
                 audit.raw(0).find('\n') == audit.raw(0).size() - 1,
             audit.raw(0).c_str());
    QVERIFY(QString::fromStdString(audit.raw(1)).startsWith("field VO_Vehicule KMS caption=Kilom"));

    // The same file again changes nothing and adds no history.
    QVERIFY(import(changed).out.contains(QStringLiteral("inchangée")));
    QCOMPARE(count("tAudit WHERE Action = 'IMPORT'"), QStringLiteral("1"));
}

void TestStandardStructure::badImportIsRefusedWhole_data() {
    QTest::addColumn<QString>("from"); // empty: `to` is a line added at the end
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unclosed quote") << ""
                                    << "field VO_Vehicule Foo caption=\"sans fin control=edit"
                                    << "guillemet non fermé";
    QTest::newRow("unknown line") << ""
                                  << "champ VO_Vehicule NVO"
                                  << "ligne inconnue « champ »";
    QTest::newRow("unknown name") << ""
                                  << "list COULEUR VERT couleur=vert"
                                  << "nom inconnu pour list : « couleur= »";
    QTest::newRow("not a number") << "width=90 rights=COMPTA"
                                  << "width=large rights=COMPTA"
                                  << "nombre entier attendu après width=";
    QTest::newRow("unknown column") << "field VO_Vehicule CV caption=CV"
                                    << "field VO_Vehicule CVX caption=CV"
                                    << "colonne inconnue « CVX »";
    QTest::newRow("unknown grid column") << "field gAct Comment "
                                         << "field gAct Commentaire "
                                         << "colonne inconnue « Commentaire » (ni dans tActions)";
    QTest::newRow("field given twice") << ""
                                       << "field VO_Vehicule NVO control=edit"
                                       << "champ NVO du groupe VO_Vehicule déjà donné ligne";
    QTest::newRow("list entry given twice") << ""
                                            << "list COULEUR BLANC"
                                            << "entrée « BLANC » de la liste COULEUR déjà donnée";
    QTest::newRow("outside the form")
        << "field VO_Vehicule CV caption=CV control=edit type=int left=4950"
        << "field VO_Vehicule CV caption=CV control=edit type=int left=14950"
        << "le champ CV sort de l'écran";
    QTest::newRow("unknown group") << "rights=VENDEURS;COMPTA;SUPERADMINS mandatory=oui"
                                   << "rights=VENDEURS;COMPTABLES mandatory=oui"
                                   << "groupe inconnu « COMPTABLES » dans rights=";
    QTest::newRow("group on no tab") << ""
                                     << "field VO_Autre NVO control=edit"
                                     << "le groupe « VO_Autre » n'est sur aucun onglet";
    QTest::newRow("unknown table") << "table=\"tVO - Frevo\""
                                   << "table=tFrevo"
                                   << "table inconnue « tFrevo »";
    QTest::newRow("unknown record kind") << "page _TCL 7"
                                         << "page _TXX 7"
                                         << "type de fiche inconnu « _TXX »";
}

// Each fault refuses the whole file with its French reason and line, and the database keeps
// what it had.
void TestStandardStructure::badImportIsRefusedWhole() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    const QString before = exported();
    QString text = before;
    qsizetype at = text.size();
    if (from.isEmpty()) {
        text += to + u'\n';
    } else {
        at = text.indexOf(from);
        QVERIFY2(at >= 0, qPrintable(from));
        text.replace(at, from.size(), to);
    }
    const int line = static_cast<int>(text.left(at).count(u'\n')) + 1;
    const Run r = import(text);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("Import refusé, rien n'a été changé : 1 erreur")),
             qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("ligne %1 : ").arg(line) + reason),
             qPrintable(describe(r)));
    QCOMPARE(exported(), before);
}

// A file with several faults is refused once, with each of them by its line; a login that is
// not an administrator's imports nothing.
void TestStandardStructure::everyFaultIsListed() {
    const QString before = exported();
    QString text = before;
    text.replace(QStringLiteral("field VO_Vehicule CV caption=CV"),
                 QStringLiteral("field VO_Vehicule CVX caption=CV"));
    text += QStringLiteral("model RENAULT \"CLIO\n");
    text += QStringLiteral("field VN_Vehicule NVO control=edit\n");
    const Run r = import(text);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("3 erreurs")), qPrintable(describe(r)));
    const qsizetype column = r.err.indexOf(QStringLiteral("colonne inconnue « CVX »"));
    const qsizetype quote = r.err.indexOf(QStringLiteral("guillemet non fermé"));
    const qsizetype twice = r.err.indexOf(QStringLiteral("champ NVO du groupe VN_Vehicule"));
    QVERIFY2(column > 0 && quote > column && twice > quote, qPrintable(describe(r)));
    QCOMPARE(exported(), before);

    const Run stranger = import(before, QStringLiteral("personne"));
    QCOMPARE(stranger.code, 1);
    QVERIFY2(stranger.err.contains(QStringLiteral("n'est pas un compte du groupe SUPERADMINS")),
             qPrintable(describe(stranger)));
}

ZELVAN_BOTH_BACKENDS_MAIN(TestStandardStructure)
#include "test_standard_structure.moc"
