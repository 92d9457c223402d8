// The deployment guide's photo server (docs/deployment.md) as written: Debian's vsftpd with the
// guide's lines, the control's own upload sending to it. The package is only unpacked, never
// installed; it runs in a mount namespace of its own whose /etc is an overlay holding the
// test's accounts, allow list and PAM file, so nothing outside it sees them. Only the listening
// address and port, the log and the empty chroot folder are changed.

#include "child_process_guard.h"
#include "free_port.h"
#include "guide_blocks.h"
#include "net/ftp_upload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>

using namespace zelvan;

namespace {

const QString kGuide = QStringLiteral(ZELVAN_TEST_DATA "/../docs/deployment.md");
const QString kCache = QStringLiteral(ZELVAN_VSFTPD_CACHE);
constexpr const char* kPassword = "s3cret";
// openssl passwd -6 -salt zelvanphotos s3cret
constexpr const char* kHash = "$6$zelvanphotos$P5JZjWE/69Fu.QzqeoQTQsWsK8vsYbOv/"
                              "0beG8UEbFgkCumW6PM4uwGFbmsKCVK00Tjpb7lqyd3gkBZVwnjZC.";

QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeFile(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.toUtf8()) == text.toUtf8().size();
}

// Empty when the command succeeded, else what it printed.
QString run(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + u' ' + args.join(u' ') + QStringLiteral(": ") +
               QString::fromUtf8(p.readAll()) + p.errorString();
    return {};
}

// Three uids in a row that no account of this machine has.
uid_t freeUid() {
    uid_t uid = 61234;
    while (::getpwuid(uid) || ::getpwuid(uid + 1) || ::getpwuid(uid + 2))
        uid += 3;
    return uid;
}

} // namespace

class TestGuidePhotoServer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QProcess server_;
    QString host_;
    uid_t photosUid_ = 0;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Debian's package, downloaded once into the build tree and unpacked there.
    QString vsftpdPackage() {
        const QString root = kCache + QStringLiteral("/root");
        if (QFile::exists(root + QStringLiteral("/usr/sbin/vsftpd")))
            return {};
        QDir().mkpath(kCache);
        const QStringList debs = QDir(kCache).entryList({QStringLiteral("vsftpd_*.deb")});
        if (debs.isEmpty()) {
            const QStringList download{QStringLiteral("download"), QStringLiteral("vsftpd")};
            QString why = run(QStringLiteral("apt-get"), download, kCache);
            // A machine whose package lists were cleaned knows no vsftpd until it reads them.
            if (!why.isEmpty() &&
                run(QStringLiteral("apt-get"), {QStringLiteral("update"), QStringLiteral("-q")})
                    .isEmpty())
                why = run(QStringLiteral("apt-get"), download, kCache);
            if (!why.isEmpty())
                return why;
        }
        const QStringList got = QDir(kCache).entryList({QStringLiteral("vsftpd_*.deb")});
        if (got.isEmpty())
            return QStringLiteral("apt-get download vsftpd left no package");
        return run(QStringLiteral("dpkg"),
                   {QStringLiteral("-x"), kCache + u'/' + got.first(), root});
    }

    FtpTarget target(const QString& user, const QString& folder = QStringLiteral("www/voimages")) {
        FtpTarget t;
        t.host = host_;
        t.user = user;
        t.password = QString::fromLatin1(kPassword);
        t.folder = folder;
        return t;
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("needs root: vsftpd runs as root, in a mount namespace with the test's accounts");
        const QString block = guideBlock(kGuide, QStringLiteral("photo-server"));
        QVERIFY2(!block.isEmpty(), "the guide has no block marked photo-server");
        const QString why = vsftpdPackage();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString root = kCache + QStringLiteral("/root");

        // vsftpd enters the home as photos before its chroot: the way there is open to all.
        QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup |
                                               QFile::ExeGroup);
        const QString home = path(QStringLiteral("home"));
        const QString upper = path(QStringLiteral("etc"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/www/voimages")));
        QVERIFY(QDir().mkpath(upper + QStringLiteral("/pam.d")));
        QVERIFY(QDir().mkpath(path(QStringLiteral("overlay-work"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("empty"))));

        // photos; intrus, not in the allow list; nologin, in it but without a login shell.
        // All three have the same password.
        photosUid_ = freeUid();
        QVERIFY(::chown(QFile::encodeName(home + QStringLiteral("/www/voimages")).constData(),
                        photosUid_, photosUid_) == 0);
        QString passwd = fileText(QStringLiteral("/etc/passwd"));
        QString shadow = fileText(QStringLiteral("/etc/shadow"));
        QString group = fileText(QStringLiteral("/etc/group"));
        const struct {
            QString name;
            uid_t uid;
            QString shell;
        } accounts[] = {
            {QStringLiteral("photos"), photosUid_, QStringLiteral("/bin/sh")},
            {QStringLiteral("intrus"), photosUid_ + 1, QStringLiteral("/bin/sh")},
            {QStringLiteral("nologin"), photosUid_ + 2, QStringLiteral("/usr/sbin/nologin")}};
        for (const auto& [name, uid, shell] : accounts) {
            passwd += QStringLiteral("%1:x:%2:%2::%3:%4\n").arg(name).arg(uid).arg(home, shell);
            shadow += QStringLiteral("%1:%2:19000:0:99999:7:::\n").arg(name, kHash);
            group += QStringLiteral("%1:x:%2:\n").arg(name).arg(uid);
        }
        QVERIFY(writeFile(upper + QStringLiteral("/passwd"), passwd));
        QVERIFY(writeFile(upper + QStringLiteral("/shadow"), shadow));
        QFile::setPermissions(upper + QStringLiteral("/shadow"),
                              QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(writeFile(upper + QStringLiteral("/group"), group));
        QVERIFY(writeFile(upper + QStringLiteral("/vsftpd.allowed"),
                          QStringLiteral("photos\nnologin\n")));
        QVERIFY(QFile::copy(root + QStringLiteral("/etc/pam.d/vsftpd"),
                            upper + QStringLiteral("/pam.d/vsftpd")));

        // Debian's file, then the guide's lines, then ours: vsftpd keeps a setting's last value.
        const int port = freePort();
        const QString config =
            fileText(root + QStringLiteral("/etc/vsftpd.conf")) + u'\n' + block + u'\n' +
            QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                           "listen_port=%1\nbackground=NO\nsecure_chroot_dir=%2\n"
                           "xferlog_file=%3\nvsftpd_log_file=%3\n")
                .arg(port)
                .arg(path(QStringLiteral("empty")), path(QStringLiteral("vsftpd.log")));
        QVERIFY(writeFile(upper + QStringLiteral("/vsftpd.conf"), config));

        server_.setProgram(QStringLiteral("unshare"));
        server_.setArguments(
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t overlay overlay -o lowerdir=/etc,upperdir=\"$1\","
                            "workdir=\"$2\" /etc && exec \"$3\" /etc/vsftpd.conf"),
             QStringLiteral("sh"), upper, path(QStringLiteral("overlay-work")),
             root + QStringLiteral("/usr/sbin/vsftpd")});
        server_.setProcessChannelMode(QProcess::MergedChannels);
        EndWithThisProcess(server_);
        server_.start();
        QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));

        // It says nothing when it listens: wait for the port to answer.
        QElapsedTimer clock;
        clock.start();
        bool listening = false;
        while (!listening && clock.elapsed() < 10000 && server_.state() == QProcess::Running) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            listening = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (!listening)
                QThread::msleep(50);
        }
        QVERIFY2(listening, qPrintable(QStringLiteral("vsftpd did not listen: ") +
                                       QString::fromUtf8(server_.readAll())));
        host_ = QStringLiteral("127.0.0.1:%1").arg(port);
    }

    void cleanupTestCase() {
        server_.terminate();
        server_.waitForFinished(5000);
    }

    // The photo and its thumbnail land in www/voimages, photos' own, mode 0644 (local_umask).
    void photosArrive() {
        QVERIFY(writeFile(path(QStringLiteral("photo.jpg")), QString(70000, u'p')));
        QVERIFY(writeFile(path(QStringLiteral("photom.jpg")), QStringLiteral("mini")));
        const QString error =
            FtpUpload(target(QStringLiteral("photos")),
                      {{path(QStringLiteral("photo.jpg")), QStringLiteral("V0000101-03.jpg")},
                       {path(QStringLiteral("photom.jpg")), QStringLiteral("V0000101-03m.jpg")}});
        QCOMPARE(error, QString());
        const QString folder = path(QStringLiteral("home/www/voimages/"));
        QCOMPARE(fileText(folder + QStringLiteral("V0000101-03.jpg")), QString(70000, u'p'));
        QCOMPARE(fileText(folder + QStringLiteral("V0000101-03m.jpg")), QStringLiteral("mini"));
        for (const QString& name :
             {QStringLiteral("V0000101-03.jpg"), QStringLiteral("V0000101-03m.jpg")}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(folder + name).constData(), &st), 0);
            QCOMPARE(st.st_uid, photosUid_);
            QCOMPARE(st.st_mode & 07777, 0644u);
        }
    }

    // With the right password: an account that the allow list does not name, and one without
    // a shell of /etc/shells, are refused.
    void otherAccountRefused_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("not allowed") << QStringLiteral("intrus");
        QTest::newRow("no login shell") << QStringLiteral("nologin");
    }
    void otherAccountRefused() {
        QFETCH(QString, user);
        QVERIFY(writeFile(path(QStringLiteral("x.jpg")), QStringLiteral("x")));
        const QString error =
            FtpUpload(target(user), {{path(QStringLiteral("x.jpg")), QStringLiteral("X.jpg")}});
        QVERIFY2(error.contains(QStringLiteral("identifiant ou mot de passe rejeté")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(path(QStringLiteral("home/www/voimages/X.jpg"))));
    }

    // photos' / is its home: /www/voimages is the folder, /etc is not there at all.
    void lockedInItsHome() {
        QVERIFY(writeFile(path(QStringLiteral("c.jpg")), QStringLiteral("c")));
        const std::vector<FtpFile> file{{path(QStringLiteral("c.jpg")), QStringLiteral("C.jpg")}};
        QCOMPARE(FtpUpload(target(QStringLiteral("photos"), QStringLiteral("/www/voimages")), file),
                 QString());
        QVERIFY(QFile::exists(path(QStringLiteral("home/www/voimages/C.jpg"))));
        // Without the chroot /etc exists and only the upload would fail, with another message.
        const QString error =
            FtpUpload(target(QStringLiteral("photos"), QStringLiteral("/etc")), file);
        QVERIFY2(error.contains(QStringLiteral("n'est pas accessible")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestGuidePhotoServer)
#include "test_guide_photo_server.moc"
