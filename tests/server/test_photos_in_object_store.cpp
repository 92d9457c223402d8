// zelvan-server with its photos in a bucket of a real S3 server on loopback (--photos
// s3://photos/zelvan, the endpoint and keys in its --config file): an upload whose link commits
// is stored and served; a refused link leaves no object; a secret the store no longer takes
// refuses the upload in French; migrate-photos copies the demo's folder once, then nothing;
// backup and restore read and write the bucket; the store's keys are refused on the command
// line.

#include "s3_test_server.h"
#include "support/server_command.h"
#include "support/server_fixture.h"

#include "db/demo_photos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

httplib::MultipartFormDataItems uploadForm(const std::string& name, const std::string& statement,
                                           const std::string& photo, const std::string& thumbnail) {
    return {{"NFImage", name + ".jpg", "", ""},         {"XMLC_OutputFormat", "XML", "", ""},
            {"SQLExecute", statement, "", ""},          {"MAX_FILE_SIZE", "4096000", "", ""},
            {"File", photo, name + ".jpg", "file"},     {"NFImageMini", name + "m.jpg", "", ""},
            {"File", thumbnail, name + "m.jpg", "file"}};
}

std::string linkInsert(int idVO, int number, const std::string& name) {
    return "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage) VALUES "
           "(:NewID, " +
           std::to_string(idVO) + ", " + std::to_string(number) + ", '" + name +
           "', '2024-12-01%2010:00:00')";
}

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

} // namespace

class TestPhotosInObjectStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<S3TestServer> s3_;
    std::unique_ptr<ServerFixture> server_;
    QString config_;
    const std::string photo_ = zelvan::demoJpeg(320, 240, 7);
    const std::string thumbnail_ = zelvan::demoJpeg(80, 60, 7);

    // The service's file: the photos' address, the store's endpoint and keys.
    QString writeConfig(const QString& name, const char* secret) const {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("photos = s3://photos/zelvan\ns3-endpoint = %1\ns3-region = "
                               "eu-west-3\ns3-access-key-id = %2\ns3-secret-access-key = %3\n")
                    .arg(s3_->endpoint(), QString::fromLatin1(S3TestServer::kAccessKey),
                         QString::fromLatin1(secret))
                    .toUtf8());
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    }

    // The bucket's objects of the server's prefix, hidden (staged) ones included.
    QStringList objects(const QString& startingWith = {}) const {
        QStringList out;
        for (const QString& key : s3_->keys())
            if (key.startsWith("zelvan/" + startingWith) ||
                key.startsWith("zelvan/." + startingWith))
                out << key.mid(7);
        return out;
    }

    std::string upload(const std::string& name, const std::string& statement) const {
        auto res = server_->client()->Post(server_->session(1) + "AxInsert",
                                           uploadForm(name, statement, photo_, thumbnail_));
        return res ? res->body : std::string("<no reply>");
    }

private slots:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(dir_.isValid());
        if (!S3TestServer::available())
            QSKIP("no Node.js or npm on this machine (./zelvan installs them)");
        s3_ = std::make_unique<S3TestServer>(dir_.filePath("s3"));
        QVERIFY2(s3_->started(), qPrintable(s3_->why()));
        config_ = writeConfig("server.conf", S3TestServer::kSecret);
        server_ = std::make_unique<ServerFixture>(QStringList{"--config", config_});
        QVERIFY2(server_->error().isEmpty(), qPrintable(server_->error()));
    }

    void uploadStoredThenServed() {
        const std::string name = "V0000105-07";
        QCOMPARE(child(upload(name, linkInsert(105, 7, name)), "LogItems"), QString());
        QCOMPARE(objects("V0000105-07"), (QStringList{"V0000105-07.jpg", "V0000105-07m.jpg"}));
        QCOMPARE(s3_->object("zelvan/V0000105-07.jpg").toStdString(), photo_);
        QCOMPARE(server_->sql("SELECT count(*) FROM \"tVO - Liens Images\" WHERE NomImage = "
                              "'V0000105-07'"),
                 QStringLiteral("1"));
        auto served = server_->client()->Get(server_->session(1) + "photos/V0000105-07m.jpg");
        QVERIFY(served);
        QCOMPARE(served->status, 200);
        QVERIFY(served->body == thumbnail_);
        // The folder the demo was made in is not where the server looks any more.
        QVERIFY(!QFile::exists(server_->photoDir() + "/V0000105-07.jpg"));
    }

    void refusedLinkLeavesNoObject_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("another dealership's vehicle")
            << "V0000201-01" << QString::fromStdString(linkInsert(201, 1, "V0000201-01"))
            << "introuvable";
        QTest::newRow("another vehicle's photo name")
            << "V0000102-05" << QString::fromStdString(linkInsert(101, 5, "V0000102-05"))
            << "s'appelle V0000101-05";
        QTest::newRow("another statement with the pictures")
            << "V0000101-05"
            << "Update tVehicles set PrixVente=1 where (idVO=101)"
            << "rien d'autre";
    }
    void refusedLinkLeavesNoObject() {
        QFETCH(QString, name);
        QFETCH(QString, statement);
        QFETCH(QString, refusal);
        const QString items =
            child(upload(name.toStdString(), statement.toStdString()), "LogItems");
        QVERIFY2(items.contains(refusal), qPrintable(items));
        QCOMPARE(objects(name), QStringList());
    }

    // The key's secret changed at the store: the upload is refused with the store's reason, no
    // link is stored, and reading a photo says the photos are unavailable.
    void secretRefusedByTheStore() {
        QVERIFY(s3_->changeSecret(QStringLiteral("rotated-at-the-store")));
        const std::string name = "V0000106-03";
        const std::string reply = upload(name, linkInsert(106, 3, name));
        QVERIFY(s3_->changeSecret(QString::fromLatin1(S3TestServer::kSecret)));
        const QString items = child(reply, "LogItems");
        QVERIFY2(items.contains("Impossible d'enregistrer le cliché V0000106-03.jpg : Stockage des "
                                "photos s3://photos/zelvan : le stockage répond 403 "
                                "(SignatureDoesNotMatch"),
                 qPrintable(items));
        QVERIFY2(items.contains("clé d'accès ou secret refusés"), qPrintable(items));
        QVERIFY(!items.contains(S3TestServer::kSecret));
        QCOMPARE(server_->sql("SELECT count(*) FROM \"tVO - Liens Images\" WHERE NomImage = "
                              "'V0000106-03'"),
                 QStringLiteral("0"));
        QCOMPARE(objects("V0000106-03"), QStringList());
        // And with the secret back, the same upload goes through.
        QCOMPARE(child(upload(name, linkInsert(106, 3, name)), "LogItems"), QString());
    }

    // The demo's folder into the bucket: every photo, then nothing; then the one changed. The
    // server then serves the demo's photos from the bucket.
    void migratePhotosTwice() {
        const QStringList migrate{
            "migrate-photos", "--from", server_->photoDir(), "--to", "s3://photos/zelvan",
            "--config",       config_};
        const int files = QDir(server_->photoDir()).entryList(QDir::Files).size();
        QVERIFY(files >= 20);
        Run first = runServer(migrate);
        QVERIFY2(first.code == 0, qPrintable(describe(first) + s3_->log()));
        QCOMPARE(first.out, QStringLiteral("Clichés copiés : %1 ; déjà présents et identiques : 0 "
                                           "; en échec : 0.\n")
                                .arg(files));
        Run second = runServer(migrate);
        QVERIFY2(second.code == 0, qPrintable(describe(second) + s3_->log()));
        QCOMPARE(second.out, QStringLiteral("Clichés copiés : 0 ; déjà présents et identiques : %1 "
                                            "; en échec : 0.\n")
                                 .arg(files));
        const QString changed = QDir(server_->photoDir()).entryList(QDir::Files).first();
        QFile f(server_->photoDir() + "/" + changed);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(photo_));
        f.close();
        Run third = runServer(migrate);
        QCOMPARE(third.out, QStringLiteral("Clichés copiés : 1 ; déjà présents et identiques : %1 "
                                           "; en échec : 0.\n")
                                .arg(files - 1));
        QCOMPARE(s3_->object("zelvan/" + changed).toStdString(), photo_);

        QFile demo(server_->photoDir() + "/V0000101-02.jpg");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        auto served = server_->client()->Get(server_->session(1) + "photos/V0000101-02.jpg");
        QVERIFY(served && served->status == 200);
        QVERIFY(served->body == demo.readAll().toStdString());
    }

    // The endpoint and keys are refused on a command line (every user can read it), without
    // repeating the value; a secret the store refuses stops the server at its start.
    void keysNotOnTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString db = dir_.filePath("other.db");
        QTest::newRow("server, secret")
            << QStringList{"--db",
                           db,
                           "--photos",
                           "s3://photos/p",
                           "--s3-secret-access-key",
                           "hunter2-value"}
            << 2 << "L'option --s3-secret-access-key ne se donne pas sur la ligne de commande";
        QTest::newRow("server, endpoint with =")
            << QStringList{"--db", db, "--s3-endpoint=http://hunter2-value"} << 2
            << "L'option --s3-endpoint ne se donne pas sur la ligne de commande";
        QTest::newRow("migrate-photos, key")
            << QStringList{"migrate-photos", "--from",        dir_.path(),
                           "--to",           "s3://photos/p", "--s3-access-key-id",
                           "hunter2-value"}
            << 2 << "L'option --s3-access-key-id ne se donne pas sur la ligne de commande";
        QTest::newRow("upgrade-db, secret")
            << QStringList{"upgrade-db", "--db", "postgresql://x/y", "--s3-secret-access-key",
                           "hunter2-value"}
            << 2 << "L'option --s3-secret-access-key ne se donne pas sur la ligne de commande";
    }
    void keysNotOnTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = runServer(arguments);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.startsWith(message), qPrintable(describe(r)));
        QVERIFY(!(r.out + r.err).contains("hunter2"));
    }

    void wrongSecretStopsTheStart() {
        const QString wrong = writeConfig("wrong.conf", "hunter2-wrong");
        const Run r =
            runServer({"--db", dir_.filePath("wrong.db"), "--port", "0", "--config", wrong});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Stockage des photos s3://photos/zelvan : le stockage répond 403 "
                                "(SignatureDoesNotMatch"),
                 qPrintable(describe(r)));
        QVERIFY(!(r.out + r.err).contains("hunter2"));
    }

    // A backup reads the linked photos from the bucket, and a restore puts them into another
    // prefix; a photo the store does not hold is named in the manifest, as from a folder.
    void backupAndRestoreThroughTheBucket() {
        const QString name = QStringLiteral("V0000107-04");
        QCOMPARE(
            child(upload(name.toStdString(), linkInsert(107, 4, name.toStdString())), "LogItems"),
            QString());
        const QString keys =
            QStringLiteral("s3-endpoint = %1\ns3-access-key-id = %2\n"
                           "s3-secret-access-key = %3\n")
                .arg(s3_->endpoint(), QString::fromLatin1(S3TestServer::kAccessKey),
                     QString::fromLatin1(S3TestServer::kSecret));
        const auto conf = [&](const QString& file, const QString& db, const QString& photos) {
            QFile f(dir_.filePath(file));
            f.open(QIODevice::WriteOnly);
            f.write(("db = " + db + "\nphotos = " + photos + "\n" + keys).toUtf8());
            f.close();
            ::chmod(QFile::encodeName(f.fileName()).constData(), 0600);
            return f.fileName();
        };
        const QString backup = dir_.filePath("backup");
        const Run taken =
            runServer({"backup", "--config",
                       conf("backup.conf", server_->dbFile(), "s3://photos/zelvan"), backup});
        QVERIFY2(taken.code == 0, qPrintable(describe(taken)));
        QFile copied(backup + "/photos/" + name + ".jpg");
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QVERIFY(copied.readAll().toStdString() == photo_);

        const Run restored = runServer(
            {"restore", "--config",
             conf("restore.conf", dir_.filePath("restored.db"), "s3://photos/restored"), backup});
        QVERIFY2(restored.code == 0, qPrintable(describe(restored)));
        QCOMPARE(s3_->object("restored/" + name + "m.jpg").toStdString(), thumbnail_);
        for (const QString& key : s3_->keys())
            QVERIFY2(!key.startsWith("restored/."), qPrintable(key));
    }

    void cleanupTestCase() { server_.reset(); }
};

QTEST_GUILESS_MAIN(TestPhotosInObjectStore)
#include "test_photos_in_object_store.moc"
