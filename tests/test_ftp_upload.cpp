// Uploading photos to a real FTP server (Debian's pyftpdlib) on a free loopback port.

#include "ftp_test_server.h"
#include "net/ftp_upload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace zelvan;

namespace {
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestFtpUpload : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<FtpTestServer> server_;
    QString host_;
    QString remote(const QString& name) const { return server_->remote(name); }

    FtpTarget
    target(const QString& password = QString::fromLatin1(FtpTestServer::kPassword)) const {
        FtpTarget t;
        t.host = host_;
        t.user = QString::fromLatin1(FtpTestServer::kUser);
        t.password = password;
        return t;
    }

private slots:
    void initTestCase() {
        server_ = std::make_unique<FtpTestServer>(dir_.filePath(QStringLiteral("root")));
        host_ = server_->host();
        QVERIFY2(!host_.isEmpty(), qPrintable(server_->why()));
    }
    void cleanupTestCase() { server_.reset(); }

    // Both files arrive under their names, in the folder; the step between them is reported.
    void uploadsEveryFile() {
        write(dir_.filePath("photo.jpg"), QByteArray(70000, 'p'));
        write(dir_.filePath("photom.jpg"), QByteArray("mini"));
        int between = 0;
        const QString error = FtpUpload(target(),
                                        {{dir_.filePath("photo.jpg"), "V0000101-03.jpg"},
                                         {dir_.filePath("photom.jpg"), "V0000101-03m.jpg"}},
                                        [&] { ++between; });
        QCOMPARE(error, QString());
        QCOMPARE(between, 1);
        QCOMPARE(readAll(remote("V0000101-03.jpg")), QByteArray(70000, 'p'));
        QCOMPARE(readAll(remote("V0000101-03m.jpg")), QByteArray("mini"));
    }

    // The password may come from ~/.netrc instead of the environment.
    void passwordFromNetrc() {
        const QByteArray home = qgetenv("HOME");
        QTemporaryDir fakeHome;
        write(fakeHome.filePath(".netrc"), "machine 127.0.0.1 login zelvan password s3cret\n");
        QFile::setPermissions(fakeHome.filePath(".netrc"), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("HOME", fakeHome.path().toUtf8());
        write(dir_.filePath("n.jpg"), "netrc");
        const QString error = FtpUpload(target(QString()), {{dir_.filePath("n.jpg"), "N.jpg"}});
        qputenv("HOME", home);
        QCOMPARE(error, QString());
        QCOMPARE(readAll(remote("N.jpg")), QByteArray("netrc"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << ""
                                        << "wrong"
                                        << "www/voimages"
                                        << "a.jpg"
                                        << "identifiant ou mot de passe rejeté";
        QTest::newRow("missing folder") << ""
                                        << "s3cret"
                                        << "www/absent"
                                        << "a.jpg"
                                        << "n'est pas accessible";
        QTest::newRow("no server configured") << "none"
                                              << "s3cret"
                                              << "www/voimages"
                                              << "a.jpg"
                                              << "Aucun serveur FTP n'est configuré";
        QTest::newRow("server not listening") << "127.0.0.1:1"
                                              << "s3cret"
                                              << "www/voimages"
                                              << "a.jpg"
                                              << "Transfert FTP vers 127.0.0.1 impossible";
        QTest::newRow("local file missing") << ""
                                            << "s3cret"
                                            << "www/voimages"
                                            << "absent.jpg"
                                            << "ne peut être lu";
    }
    void refusals() {
        QFETCH(QString, host);
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(QString, local);
        QFETCH(QString, error);
        write(dir_.filePath("a.jpg"), "a");
        FtpTarget t = target(password);
        if (host == u"none")
            t.host.clear();
        else if (!host.isEmpty())
            t.host = host;
        t.folder = folder;
        const QString got = FtpUpload(t, {{dir_.filePath(local), "R.jpg"}});
        QVERIFY2(got.contains(error), qPrintable(got));
        QVERIFY(!QFile::exists(remote("R.jpg")));
    }
};

QTEST_GUILESS_MAIN(TestFtpUpload)
#include "test_ftp_upload.moc"
