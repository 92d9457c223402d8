// The server's files are its own: whatever the umask it is started with, the database, its
// journal files, the access log and the photo folder are not open to other users, and an
// existing one that is gets a warning at start.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>
#include <sys/stat.h>

#include <csignal>

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

// A running server on a database of `dir`, started under `mask`; empty error when it answered.
class RunningServer {
public:
    RunningServer(const QString& dir, mode_t mask) {
        const mode_t saved = ::umask(mask);
        process_.start(QStringLiteral(ZELVAN_SERVER_BIN),
                       {"--db", dir + "/zelvan.db", "--photos", dir + "/photos", "--access-log",
                        dir + "/access.log", "--port", "0"});
        ::umask(saved);
        static const QRegularExpression address(QStringLiteral("Connexion : http://[^:]+:(\\d+)/"));
        for (int i = 0; i < 300 && port_ == 0; ++i) {
            if (!process_.waitForReadyRead(100) && process_.state() != QProcess::Running)
                break;
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (const auto m = address.match(out_); m.hasMatch())
                port_ = m.captured(1).toInt();
        }
        if (port_ != 0) {
            httplib::Client client("127.0.0.1", port_);
            answered_ = static_cast<bool>(client.Get("/"));
        }
    }
    ~RunningServer() {
        if (process_.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            process_.waitForFinished(10000);
        }
    }
    bool answered() const { return answered_; }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QString out_;
    int port_ = 0;
    bool answered_ = false;
};

} // namespace

class TestFileModes : public QObject {
    Q_OBJECT

private slots:
    void madePrivate_data() {
        QTest::addColumn<unsigned>("mask");
        QTest::addColumn<unsigned>("file");
        QTest::addColumn<unsigned>("folder");
        QTest::newRow("a shell's 022: owner only") << 022u << 0600u << 0700u;
        QTest::newRow("002, group-writable: owner only") << 002u << 0600u << 0700u;
        QTest::newRow("the service's 027: its group reads") << 027u << 0640u << 0750u;
        QTest::newRow("077 kept") << 077u << 0600u << 0700u;
    }
    void madePrivate() {
        QFETCH(unsigned, mask);
        QFETCH(unsigned, file);
        QFETCH(unsigned, folder);
        QTemporaryDir dir;
        RunningServer server(dir.path(), static_cast<mode_t>(mask));
        QVERIFY(server.answered());
        for (const char* name : {"zelvan.db", "zelvan.db-wal", "zelvan.db-shm", "access.log"})
            QVERIFY2(modeOf(dir.filePath(name)) == file,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(modeOf(dir.filePath(name)),
                                                                       4, 8, QLatin1Char('0'))));
        QCOMPARE(modeOf(dir.filePath("photos")), folder);
    }

    // Files left open to others by an earlier server are named at start, with the mend.
    void openFilesWarned() {
        QTemporaryDir dir;
        {
            RunningServer first(dir.path(), 077);
            QVERIFY(first.answered());
            QVERIFY(first.errors().isEmpty());
        }
        QVERIFY(::chmod(dir.filePath("zelvan.db").toLocal8Bit().constData(), 0644) == 0);
        QVERIFY(::chmod(dir.filePath("photos").toLocal8Bit().constData(), 0755) == 0);
        RunningServer second(dir.path(), 077);
        QVERIFY(second.answered());
        const QString errors = second.errors();
        QVERIFY2(errors.contains(QStringLiteral("Attention : ") + dir.filePath("zelvan.db") +
                                 QStringLiteral(" est ouvert à tous les utilisateurs (mode 0644)")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("chmod o-rwx ") + dir.filePath("photos")),
                 qPrintable(errors));
        QVERIFY2(!errors.contains(QStringLiteral("access.log")), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestFileModes)
#include "test_file_modes.moc"
