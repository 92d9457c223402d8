// zelvan-server backup while the real server takes writes, and restore into a new database:
// every write the server acknowledged before the backup began is in the restored database,
// and every photo it links is in the restored photo folder. A restore into a database that
// holds rows, or from a backup that does not match its manifest, is refused and writes
// nothing.

#include "support/both_backends.h"
#include "support/server_command.h"

#include "db/database.h"

#include <QtTest>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The control's photo post: both pictures and their link, photo `number` of vehicle `idVO`,
// named after them as the control names it.
httplib::MultipartFormDataItems photoUpload(int idVO, int number, const std::string& jpeg,
                                            const std::string& thumbnail, std::string& name) {
    char text[32];
    std::snprintf(text, sizeof text, "V%07d-%02d", idVO, number);
    name = text;
    return {
        {"NFImage", name + ".jpg", "", ""},
        {"XMLC_OutputFormat", "XML", "", ""},
        {"SQLExecute",
         "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage)"
         " VALUES (:NewID, " +
             std::to_string(idVO) + ", " + std::to_string(number) + ", '" + name +
             "', '2024-12-01 10:00:00')",
         "", ""},
        {"MAX_FILE_SIZE", "4096000", "", ""},
        {"File", jpeg, name + ".jpg", "file"},
        {"NFImageMini", name + "m.jpg", "", ""},
        {"File", thumbnail, name + "m.jpg", "file"},
    };
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool acknowledged(const std::string& reply) {
    return !reply.empty() && reply.find("<LogItem>") == std::string::npos;
}

QString writeConfig(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return "cannot write " + path;
    f.write((lines.join('\n') + '\n').toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

} // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;
    QTemporaryDir dir_;
    QString backup_;   // the backup taken under load
    QString restored_; // the database it was restored into (SQLite file, PostgreSQL database)

    bool postgres() const { return backend_ == Backend::Postgres; }

    // A new empty database: a file that does not exist yet, or a new PostgreSQL database.
    QString newDatabase(const QString& name) {
        return postgres() ? PgCluster::shared()->createDatabase() : dir_.filePath(name + ".db");
    }
    // The restore's --config: the database as its owner (PostgreSQL), and the photo folder.
    QString restoreConfig(const QString& db, const QString& photos) {
        const QString file = dir_.filePath("restore-" + QFileInfo(photos).fileName() + ".conf");
        const QString target = postgres() ? PgCluster::shared()->ownerTarget(db) : db;
        const QString failure = writeConfig(file, {"db = " + target, "photos = " + photos});
        return failure.isEmpty() ? file : QString();
    }
    std::unique_ptr<zelvan::DbConnection> inspect(const QString& db) {
        std::string error;
        auto c = zelvan::openConnection(
            (postgres() ? PgCluster::shared()->superTarget(db) : db).toStdString(), false, error);
        if (!c)
            qWarning("%s", error.c_str());
        return c;
    }

public:
    explicit TestBackupRestore(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        // The writers share one session: room for all of them at once.
        ZELVAN_START_SERVER(server_, backend_, (QStringList{"--max-per-session", "16"}));
        if (postgres()) {
            // The owner gives the backup role its reading, the address read from a file.
            const QString owner = dir_.filePath("owner.conf");
            QCOMPARE(writeConfig(owner,
                                 {"db = " + server_->adminTarget(), "backup-role = zelvan_backup"}),
                     QString());
            const Run grant = runServer({"upgrade-db", "--config", owner});
            QVERIFY2(grant.code == 0, qPrintable(describe(grant)));
            QVERIFY2(grant.out.contains("zelvan_backup lit toutes les tables"),
                     qPrintable(describe(grant)));
        }
    }
    void cleanupTestCase() { server_.reset(); }

    void backupUnderWritesRestoresEveryAcknowledgedWrite() {
        const std::string jpeg = fileBytes(server_->photoDir() + "/V0000101-01.jpg").toStdString();
        const std::string thumb =
            fileBytes(server_->photoDir() + "/V0000101-01m.jpg").toStdString();
        QVERIFY(!jpeg.empty() && !thumb.empty());

        std::mutex mutex;
        std::set<std::string> customers, photos; // acknowledged so far
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::string firstFailure;
        const auto failed = [&](const std::string& reply) {
            std::lock_guard lock(mutex);
            if (failures++ == 0)
                firstFailure = reply.empty() ? "no reply" : reply;
        };
        constexpr int kWrites = 2000; // each writer's bound
        std::vector<std::thread> writers;
        for (int w = 0; w < 3; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; i < kWrites && !stop; ++i) {
                    const std::string name = "W" + std::to_string(w) + "-" + std::to_string(i);
                    const std::string reply = server_->get(
                        "/AxInsert?RequestKey=" + std::string(8, char('a' + w)) +
                        QString::number(i).rightJustified(24, '0').toStdString() +
                        "&SQLExecute=Insert into tClients (CliNom,idOwner, Concession) Values ('" +
                        name + "',1, 'ZELVAN')");
                    if (!acknowledged(reply)) {
                        failed(reply);
                        continue;
                    }
                    std::lock_guard lock(mutex);
                    customers.insert(name);
                }
            });
        writers.emplace_back([&] {
            for (int i = 0; i < 270 && !stop; ++i) {
                std::string name;
                const auto items = photoUpload(101 + i / 90, 10 + i % 90, jpeg, thumb, name);
                auto res = server_->client()->Post(server_->session() + "AxInsert", items);
                if (!res || res->status != 200 || !acknowledged(res->body)) {
                    failed(res ? std::to_string(res->status) + " " + res->body : "no reply");
                    continue;
                }
                std::lock_guard lock(mutex);
                photos.insert(name);
            }
        });
        const auto acknowledgedCount = [&] {
            std::lock_guard lock(mutex);
            return customers.size() + photos.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(acknowledgedCount() >= 40, 30000);

        // What was acknowledged before the backup began.
        std::set<std::string> customersBefore, photosBefore;
        {
            std::lock_guard lock(mutex);
            customersBefore = customers;
            photosBefore = photos;
        }
        backup_ = dir_.filePath("backup");
        const QString config = dir_.filePath("service.conf");
        QStringList lines{"db = " + server_->serverTarget(), "photos = " + server_->photoDir(),
                          "port = 8080"};
        if (postgres())
            lines << "backup-db = " + PgCluster::shared()->backupTarget(server_->database());
        QCOMPARE(writeConfig(config, lines), QString());
        const Run backup = runServer({"backup", "--config", config, backup_});
        const size_t duringBackup = acknowledgedCount();
        stop = true;
        for (std::thread& t : writers)
            t.join();
        QVERIFY2(backup.code == 0, qPrintable(describe(backup)));
        QVERIFY2(failures.load() == 0, firstFailure.c_str());
        // The writes went on while the backup ran: it was taken under load.
        QVERIFY2(duringBackup > customersBefore.size() + photosBefore.size(),
                 qPrintable(QString::number(duringBackup)));
        const QString manifest = QString::fromUtf8(fileBytes(backup_ + "/manifest"));
        QVERIFY2(manifest.startsWith("zelvan-sauvegarde 1\nprogramme "), qPrintable(manifest));
        QVERIFY(manifest.contains("\ndate 20"));
        QVERIFY2(manifest.contains(" photos/V0000101-01m.jpg\n"), qPrintable(manifest));

        restored_ = newDatabase("restored");
        const QString photoDir = dir_.filePath("restored-photos");
        const QString restoreConf = restoreConfig(restored_, photoDir);
        const Run restore = runServer({"restore", "--config", restoreConf, backup_});
        QVERIFY2(restore.code == 0, qPrintable(describe(restore)));

        auto db = inspect(restored_);
        QVERIFY(db);
        std::set<std::string> there;
        {
            zelvan::Statement st(*db, "SELECT CliNom FROM tClients WHERE CliNom LIKE 'W%'");
            while (st.step())
                there.insert(st.raw(0));
        }
        for (const std::string& name : customersBefore)
            QVERIFY2(there.count(name), name.c_str());
        // Every photo the restored database links is in the restored folder, as it was sent.
        zelvan::Statement links(*db, "SELECT NomImage FROM \"tVO - Liens Images\"");
        std::set<std::string> linked;
        while (links.step())
            linked.insert(links.raw(0));
        QVERIFY(linked.size() > 10);
        for (const std::string& name : photosBefore)
            QVERIFY2(linked.count(name), name.c_str());
        for (const std::string& name : linked)
            for (const QString& file :
                 {QString::fromStdString(name) + ".jpg", QString::fromStdString(name) + "m.jpg"}) {
                const QByteArray bytes = fileBytes(photoDir + "/" + file);
                QVERIFY2(!bytes.isEmpty(), qPrintable(file));
                QCOMPARE(bytes, fileBytes(server_->photoDir() + "/" + file));
            }

        if (postgres()) {
            // The servers' role keeps its rights and its dealership's rows in the restored one.
            std::string error;
            auto app = zelvan::openConnection(
                PgCluster::shared()->appTarget(restored_).toStdString(), false, error);
            QVERIFY2(app, error.c_str());
            app->beginScope("ALPES");
            zelvan::Statement count(*app, "SELECT count(*) FROM tVehicles");
            QVERIFY2(count.step(), app->errorMessage().c_str());
            QCOMPARE(count.integer(0), 4LL);
            app->endScope();
        }
    }

    // Refused with nothing written: a database that has rows of its own, a backup whose file
    // no longer matches its manifest, a folder that is no backup.
    void restoreRefuses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("database with rows") << "rows"
                                            << "n'est pas vide";
        QTest::newRow("a photo altered") << "photo"
                                         << "ne correspond pas au manifeste";
        QTest::newRow("no manifest") << "manifest"
                                     << "pas de manifeste";
        QTest::newRow("a photo added") << "added"
                                       << "n'est pas dans le manifeste";
    }
    void restoreRefuses() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QVERIFY2(!backup_.isEmpty(), "needs the backup taken under load");
        QTemporaryDir copy;
        for (const QString& sub : {QString(), QStringLiteral("/photos")}) {
            QDir().mkpath(copy.path() + sub);
            for (const QFileInfo& f : QDir(backup_ + sub).entryInfoList(QDir::Files))
                QVERIFY(QFile::copy(f.filePath(), copy.path() + sub + "/" + f.fileName()));
        }
        QVERIFY2(fault != "rows" || !restored_.isEmpty(), "needs the restored database");
        QString db = fault == "rows" ? restored_ : newDatabase("refused-" + fault);
        if (fault == "photo") {
            QFile f(copy.path() + "/photos/V0000101-01.jpg");
            QVERIFY(f.open(QIODevice::Append));
            f.write("x");
        }
        if (fault == "added")
            QVERIFY(QFile::copy(copy.path() + "/photos/V0000101-01.jpg",
                                copy.path() + "/photos/V0000999-01.jpg"));
        if (fault == "manifest")
            QVERIFY(QFile::remove(copy.path() + "/manifest"));
        auto before = inspect(db);
        const auto rows = [&] {
            if (!before)
                return QString("none");
            zelvan::Statement st(*before, "SELECT count(*) FROM tClients");
            return st.step() ? QString::number(st.integer(0)) : QString("none");
        };
        const QString rowsBefore = fault == "rows" ? rows() : QString();
        const QString photoDir = dir_.filePath("refused-photos-" + fault);
        const Run restore =
            runServer({"restore", "--config", restoreConfig(db, photoDir), copy.path()});
        QCOMPARE(restore.code, 1);
        QVERIFY2(restore.err.contains(message), qPrintable(describe(restore)));
        if (fault == "rows") {
            QCOMPARE(rows(), rowsBefore);
        } else if (!postgres()) {
            QVERIFY(!QFileInfo::exists(db));
        } else {
            auto look = inspect(db);
            zelvan::Statement st(*look, "SELECT count(*) FROM information_schema.tables WHERE"
                                        " table_schema = 'public'");
            QVERIFY(st.step());
            QCOMPARE(st.integer(0), 0LL);
        }
        QVERIFY(!QFileInfo::exists(photoDir) || QDir(photoDir).isEmpty());
    }

    // A backup is never written over another, nor into a folder of other files; on PostgreSQL
    // never through a role under row-level security, whose dump would miss every dealership's
    // rows without a word.
    void backupRefuses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder of another backup") << "folder"
                                                  << "n'est pas vide";
        if (postgres())
            QTest::newRow("the servers' role") << "role"
                                               << "ne passe pas la sécurité par ligne";
    }
    void backupRefuses() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QVERIFY(!backup_.isEmpty());
        const QString dir = fault == "folder" ? backup_ : dir_.filePath("refused-" + fault);
        QStringList args{"--db", server_->serverTarget(), "--photos", server_->photoDir()};
        if (fault == "role")
            args << "--backup-db" << server_->serverTarget();
        const Run again = runServer(args + QStringList{"backup", dir});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains(message), qPrintable(describe(again)));
        if (fault != "folder")
            QVERIFY(QDir(dir).isEmpty());
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestBackupRestore)
#include "test_backup_restore.moc"
