// The server's photo store, the same cases on both stores: a folder, and a bucket of a real S3
// server on loopback. A staged photo is seen by nobody and leaves nothing when dropped; a
// published one replaces the former at once; listing, removal, refused names; the copy of a
// folder into a store, twice; and on object storage, a wrong secret.

#include "s3_test_server.h"

#include "storage/digest.h"
#include "storage/folder_storage.h"
#include "storage/object_storage.h"
#include "storage/photo_migration.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

std::string bytesOf(char c, std::size_t n) {
    return std::string(n, c);
}

QString failuresOf(const zelvan::PhotoMigration& m) {
    QStringList out;
    for (const std::string& f : m.failures)
        out << QString::fromStdString(f);
    return out.join(u'\n');
}

} // namespace

class TestPhotoStorage : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<S3TestServer> s3_;
    int made_ = 0;

    zelvan::ObjectStoreSettings settings(const char* secret = S3TestServer::kSecret) const {
        zelvan::ObjectStoreSettings s;
        s.endpoint = s3_->endpoint().toStdString();
        s.region = "eu-west-3";
        s.accessKeyId = S3TestServer::kAccessKey;
        s.secretAccessKey = secret;
        return s;
    }

    // A new, empty store of the row's kind; `raw` then lists everything it holds on its
    // medium, staged copies included, read without the store.
    std::unique_ptr<zelvan::PhotoStorage> makeStore(std::function<QStringList()>& raw) {
        const QString name = QStringLiteral("store%1").arg(++made_);
        QFETCH(QString, kind);
        if (kind == QLatin1String("folder")) {
            const QString folder = dir_.filePath(name);
            raw = [folder] {
                return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            };
            std::string error;
            return zelvan::openPhotoStorage(folder.toStdString(), {}, error);
        }
        if (!s3_->started())
            return nullptr;
        raw = [this, name] {
            QStringList out;
            for (const QString& key : s3_->keys())
                if (key.startsWith(name + "/"))
                    out << key.mid(name.size() + 1);
            return out;
        };
        std::string error;
        auto store = zelvan::openPhotoStorage("s3://" + std::string(S3TestServer::kBucket) + "/" +
                                                  name.toStdString(),
                                              settings(), error);
        if (!store)
            qWarning("%s", error.c_str());
        return store;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        if (!S3TestServer::available())
            QSKIP("no Node.js or npm on this machine (./zelvan installs them)");
        s3_ = std::make_unique<S3TestServer>(dir_.filePath("s3"));
        QVERIFY2(s3_->started(), qPrintable(s3_->why()));
    }

    void bothStores_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("object storage") << "object";
    }

    // Staged: not readable, not listed; dropped: nothing left. Published: the bytes, their
    // size and MD5, and nothing else on the medium.
    void stagedThenPublished_data() { bothStores_data(); }
    void stagedThenPublished() {
        std::function<QStringList()> raw;
        auto store = makeStore(raw);
        QVERIFY(store);
        const std::string photo = bytesOf('a', 70000);
        std::string error;
        {
            auto dropped = store->stage("V0000101-01.jpg", photo, error);
            QVERIFY2(dropped, error.c_str());
            QVERIFY(!store->get("V0000101-01.jpg", error));
            QVERIFY(store->list("", error).empty());
            QCOMPARE(raw().size(), 1); // its staged copy
        }
        QCOMPARE(raw(), QStringList());

        auto staged = store->stage("V0000101-01.jpg", photo, error);
        QVERIFY2(staged, error.c_str());
        QCOMPARE(QString::fromStdString(staged->publish()), QString());
        staged.reset();
        QCOMPARE(raw(), QStringList{"V0000101-01.jpg"});
        const auto read = store->get("V0000101-01.jpg", error);
        QVERIFY2(read && *read == photo, error.c_str());
        const auto stat = store->stat("V0000101-01.jpg", error);
        QVERIFY(stat);
        QCOMPARE(stat->size, photo.size());
        QCOMPARE(stat->md5, zelvan::hexOf(zelvan::md5(photo)));
        QCOMPARE(error, std::string());

        // Nothing there is no failure.
        QVERIFY(!store->get("V0000101-02.jpg", error) && error.empty());
        QVERIFY(!store->stat("V0000101-02.jpg", error) && error.empty());
    }

    void listRemoveAndNames_data() { bothStores_data(); }
    void listRemoveAndNames() {
        std::function<QStringList()> raw;
        auto store = makeStore(raw);
        QVERIFY(store);
        for (const char* name : {"V0000102-01.jpg", "V0000101-02.jpg", "V0000101-01m.jpg"})
            QCOMPARE(QString::fromStdString(store->put(name, name)), QString());
        std::string error;
        QStringList names;
        for (const zelvan::StoredPhoto& p : store->list("V0000101", error))
            names << QString::fromStdString(p.name) + u' ' + QString::number(p.size);
        QCOMPARE(names, (QStringList{"V0000101-01m.jpg 16", "V0000101-02.jpg 15"}));
        QCOMPARE(QString::fromStdString(store->remove("V0000101-02.jpg")), QString());
        QCOMPARE(QString::fromStdString(store->remove("V0000101-02.jpg")), QString());
        QCOMPARE(raw(), (QStringList{"V0000101-01m.jpg", "V0000102-01.jpg"}));

        for (const char* bad : {"../V1.jpg", ".V1.jpg", "a/V1.jpg", "", "V1.jpg\n"}) {
            error.clear();
            QVERIFY2(!store->stage(bad, "x", error), bad);
            QVERIFY2(QString::fromStdString(error).startsWith("Nom de cliché refusé"), bad);
        }
        QCOMPARE(raw(), (QStringList{"V0000101-01m.jpg", "V0000102-01.jpg"}));
    }

    // Readers while a photo is replaced again and again: a read gives one whole version or
    // nothing, never a mixture. The test's S3 server replaces an object in place (real S3 does
    // not), so there a read may also fail or find its object changed midway: the store then
    // reads again or says so, and never returns what it read.
    void replacedAtOnce_data() { bothStores_data(); }
    void replacedAtOnce() {
        std::function<QStringList()> raw;
        auto store = makeStore(raw);
        QVERIFY(store);
        QFETCH(QString, kind);
        const std::string versions[] = {bytesOf('x', 300000), bytesOf('y', 200000)};
        QCOMPARE(QString::fromStdString(store->put("V0000103-01.jpg", versions[0])), QString());
        std::atomic<bool> done{false};
        std::atomic<int> whole{0}, failed{0}, torn{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&] {
                while (!done) {
                    std::string error;
                    const auto read = store->get("V0000103-01.jpg", error);
                    if (!read)
                        ++failed;
                    else if (*read == versions[0] || *read == versions[1])
                        ++whole;
                    else
                        ++torn;
                }
            });
        for (int i = 1; i <= 40; ++i) {
            QCOMPARE(QString::fromStdString(store->put("V0000103-01.jpg", versions[i % 2])),
                     QString());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
        for (std::thread& t : readers)
            t.join();
        QCOMPARE(torn.load(), 0);
        QVERIFY2(whole >= 3, qPrintable(QString::number(whole)));
        if (kind == QLatin1String("folder"))
            QCOMPARE(failed.load(), 0);
        QCOMPARE(raw(), QStringList{"V0000103-01.jpg"});
    }

    // A folder copied into the store: all of it, then nothing, then only what changed on
    // either side.
    void migrationRunsAgain_data() { bothStores_data(); }
    void migrationRunsAgain() {
        std::function<QStringList()> raw;
        auto target = makeStore(raw);
        QVERIFY(target);
        const QString from = dir_.filePath(QStringLiteral("source%1").arg(made_));
        zelvan::FolderStorage source(from.toStdString());
        QVERIFY(QDir().mkpath(from));
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(
                QString::fromStdString(source.put("V00001" + std::to_string(10 + i) + "-01.jpg",
                                                  bytesOf('a' + i, 1000 * i))),
                QString());
        // A half-written upload of the folder is not a photo.
        QFile(from + "/.V0000111-01.jpg.AbC123").open(QIODevice::WriteOnly);

        zelvan::PhotoMigration first = zelvan::migratePhotos(source, *target, 4);
        QVERIFY2(first.ok(), qPrintable(failuresOf(first)));
        QCOMPARE(first.copied, 12u);
        QCOMPARE(first.alreadyThere, 0u);
        QCOMPARE(raw().size(), 12);

        const zelvan::PhotoMigration second = zelvan::migratePhotos(source, *target, 4);
        QVERIFY2(second.ok(), qPrintable(failuresOf(second)));
        QCOMPARE(second.copied, 0u);
        QCOMPARE(second.alreadyThere, 12u);

        // Changed at the source; and changed in the target with its size kept (only the
        // digest tells).
        QCOMPARE(QString::fromStdString(source.put("V0000111-01.jpg", bytesOf('z', 5))), QString());
        QCOMPARE(QString::fromStdString(target->put("V0000112-01.jpg", bytesOf('q', 2000))),
                 QString());
        const zelvan::PhotoMigration third = zelvan::migratePhotos(source, *target, 4);
        QVERIFY2(third.ok(), qPrintable(failuresOf(third)));
        QCOMPARE(third.copied, 2u);
        QCOMPARE(third.alreadyThere, 10u);
        std::string error;
        QCOMPARE(*target->get("V0000111-01.jpg", error), bytesOf('z', 5));
        QCOMPARE(*target->get("V0000112-01.jpg", error), bytesOf('c', 2000));
    }

    // The store refuses the signature: said in French, and nothing is written.
    void wrongSecret() {
        if (!s3_ || !s3_->started())
            QSKIP("no S3 server");
        std::string error;
        QVERIFY(!zelvan::openPhotoStorage("s3://photos/wrong", settings("not-the-secret"), error));
        QVERIFY2(QString::fromStdString(error).startsWith(
                     "Stockage des photos s3://photos/wrong : le stockage répond 403 "
                     "(SignatureDoesNotMatch"),
                 error.c_str());
        QVERIFY2(QString::fromStdString(error).endsWith(": clé d'accès ou secret refusés"),
                 error.c_str());
        QVERIFY(!QString::fromStdString(error).contains("not-the-secret"));

        std::string parseError;
        zelvan::ObjectStorage store(
            *zelvan::parseObjectStoreAddress("s3://photos/wrong", parseError),
            settings("not-the-secret"));
        error.clear();
        QVERIFY(!store.stage("V0000101-01.jpg", "bytes", error));
        QVERIFY2(QString::fromStdString(error).contains("SignatureDoesNotMatch"), error.c_str());
        QVERIFY(!store.put("V0000101-01.jpg", "bytes").empty());
        for (const QString& key : s3_->keys())
            QVERIFY2(!key.startsWith("wrong/"), qPrintable(key));
    }

    // A listing longer than a page is read whole, by its continuation tokens, hidden staged
    // objects and deeper "folders" left out.
    void listingSpansPages() {
        if (!s3_ || !s3_->started())
            QSKIP("no S3 server");
        std::string error;
        zelvan::ObjectStorage store(*zelvan::parseObjectStoreAddress("s3://photos/pages", error),
                                    settings(), 4);
        QStringList put;
        for (int i = 1; i <= 11; ++i) {
            const std::string name = "V00001" + std::to_string(10 + i) + "-01.jpg";
            QCOMPARE(QString::fromStdString(store.put(name, name)), QString());
            put << QString::fromStdString(name);
        }
        auto staged = store.stage("V0000199-01.jpg", "staged", error);
        QVERIFY(staged);
        zelvan::ObjectStorage deeper(
            *zelvan::parseObjectStoreAddress("s3://photos/pages/deeper", error), settings());
        QCOMPARE(QString::fromStdString(deeper.put("V0000101-01.jpg", "x")), QString());
        QStringList listed;
        for (const zelvan::StoredPhoto& p : store.list("", error))
            listed << QString::fromStdString(p.name);
        QCOMPARE(error, std::string());
        QCOMPARE(listed, put);
    }

    // An endpoint nobody answers on: a French reason, no wait beyond the connection's.
    void unreachableStore() {
        zelvan::ObjectStoreSettings s;
        s.endpoint = "http://127.0.0.1:1";
        s.accessKeyId = "k";
        s.secretAccessKey = "s";
        std::string error;
        QVERIFY(!zelvan::openPhotoStorage("s3://photos/p", s, error));
        QVERIFY2(QString::fromStdString(error).startsWith(
                     "Stockage des photos s3://photos/p : stockage injoignable ("),
                 error.c_str());
        s.endpoint = "ftp://127.0.0.1";
        QVERIFY(!zelvan::openPhotoStorage("s3://photos/p", s, error));
        QCOMPARE(QString::fromStdString(error),
                 QStringLiteral("Adresse du stockage invalide : ftp://127.0.0.1 (attendu : "
                                "http://hote[:port] ou https://hote[:port], sans chemin)"));
        // A key and secret written into the address are refused without being shown.
        s.endpoint = "https://AKIAEXAMPLE:hunter2@s3.example";
        QVERIFY(!zelvan::openPhotoStorage("s3://photos/p", s, error));
        QCOMPARE(QString::fromStdString(error),
                 QStringLiteral("Adresse du stockage invalide : https://…@s3.example (attendu : "
                                "http://hote[:port] ou https://hote[:port], sans chemin)"));
    }
};

QTEST_GUILESS_MAIN(TestPhotoStorage)
#include "test_photo_storage.moc"
