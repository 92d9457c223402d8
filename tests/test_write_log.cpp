// The diagnostic log: line format, emptying, a vanished file, the path rules, a missing
// folder, and a log that cannot be written.

#include "net/write_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace zelvan;

class TestWriteLog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    static void writeFile(const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    QByteArray content() const {
        QFile f(LogFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        qunsetenv("Windir");
        qunsetenv("WINDIR");
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
    }

    void linesAreStampedAndEndedByCrLf() {
        WriteLog(QString());
        WriteLog(QStringLiteral("on TimerOK : "));
        WriteLog(QStringLiteral("première\r\nseconde"));
        const QString text = QString::fromUtf8(content());
        static const QRegularExpression line(QStringLiteral(
            "^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - on TimerOK : \\r\\n"
            "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - première\\r\\nseconde\\r\\n$"));
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }

    // A session's requests are followed in the log by the 8 digits the server's access log
    // shows, never by the token; anything else that only looks like one stays as written.
    void sessionTokensAreLeftOut() {
        const QString token =
            QStringLiteral("1bc5c34af93e17fffc943dec5a0f2efc597d737c5450a41c7968628af532ebe8");
        const QString mark =
            QStringLiteral("~") +
            QString::fromLatin1(
                QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Blake2b_256)
                    .toHex()
                    .left(8));
        const struct {
            QString in, out;
        } cases[] = {
            {"HttpExecute : http://h:1/s/" + token + "/AxInfoVO?idTVO=1 -> /tmp/XmlVO.xml",
             "HttpExecute : http://h:1/s/" + mark + "/AxInfoVO?idTVO=1 -> /tmp/XmlVO.xml"},
            {"deux : /s/" + token + "/a /s/" + token + "/b",
             "deux : /s/" + mark + "/a /s/" + mark + "/b"},
            {"au bout /s/" + token, "au bout /s/" + mark},
            {"court /s/" + token.left(63) + "/", "court /s/" + token.left(63) + "/"},
            {"long /s/" + token + "0/", "long /s/" + token + "0/"},
            {"majuscules /s/" + token.toUpper() + "/", "majuscules /s/" + token.toUpper() + "/"},
            {"sans session /signin", "sans session /signin"},
        };
        for (const auto& c : cases)
            QCOMPARE(WithoutSessionTokens(c.in), c.out);
        WriteLog(QString());
        WriteLog(cases[0].in);
        const QString text = QString::fromUtf8(content());
        QVERIFY2(text.contains(cases[0].out) && !text.contains(token), qPrintable(text));
    }

    void emptyMessageEmptiesTheFile() {
        WriteLog(QString());
        WriteLog(QStringLiteral("a"));
        WriteLog(QString());
        QCOMPARE(content(), QByteArray());
        QVERIFY(QFile::exists(LogFilePath()));
    }

    void vanishedFileDropsOneMessage() {
        WriteLog(QString());
        WriteLog(QStringLiteral("before"));
        QVERIFY(QFile::remove(LogFilePath()));
        WriteLog(QStringLiteral("lost"));
        QCOMPARE(content(), QByteArray());
        WriteLog(QStringLiteral("kept"));
        QVERIFY(content().endsWith(" - kept\r\n"));
        QVERIFY(!content().contains("lost"));
    }

    void path_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Windir") << QByteArray("Windir") << QStringLiteral("win/TEMP/TAXZelvan.log");
        QTest::newRow("WINDIR") << QByteArray("WINDIR") << QStringLiteral("win/TEMP/TAXZelvan.log");
        QTest::newRow("state folder")
            << QByteArray() << QStringLiteral("state/zelvan/TAXZelvan.log");
    }
    void path() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, expected);
        if (!variable.isEmpty()) {
            QVERIFY(QDir().mkpath(dir_.filePath("win/TEMP")));
            qputenv(variable.constData(), dir_.filePath("win").toUtf8());
        }
        QCOMPARE(LogFilePath(), dir_.filePath(expected));
        WriteLog(QString());
        QVERIFY(QFile::exists(dir_.filePath(expected)));
    }

    // A missing log folder is made; the message that finds no file is dropped, as ever.
    void missingFolderIsMade_data() {
        QTest::addColumn<QByteArray>("windir");
        QTest::addColumn<QString>("folder");
        QTest::newRow("TEMP under Windir") << QByteArray("win") << QStringLiteral("win/TEMP");
        QTest::newRow("state folder") << QByteArray() << QStringLiteral("state/zelvan");
    }
    void missingFolderIsMade() {
        QFETCH(QByteArray, windir);
        QFETCH(QString, folder);
        QDir(dir_.filePath(folder)).removeRecursively();
        if (!windir.isEmpty()) {
            QVERIFY(QDir().mkpath(dir_.filePath(QString::fromUtf8(windir))));
            qputenv("Windir", dir_.filePath(QString::fromUtf8(windir)).toUtf8());
        }
        WriteLog(QStringLiteral("dropped"));
        QVERIFY(QFile::exists(dir_.filePath(folder + "/TAXZelvan.log")));
        QCOMPARE(LastLogFailure(), QString());
        WriteLog(QStringLiteral("kept"));
        QVERIFY(content().endsWith(" - kept\r\n"));
        QVERIFY(!content().contains("dropped"));
    }

    // A log that cannot be written loses its lines and stops nothing; the control is told once,
    // with the path and the system's reason, and again only after the log worked in between.
    void unwritableLogIsToldOnce_data() {
        QTest::addColumn<QString>("windir");   // empty: the state folder
        QTest::addColumn<QString>("obstacle"); // made as a file, or as a folder when it ends "/"
        QTest::addColumn<int>("error");
        QTest::newRow("Windir that does not exist") << "nowhere" << QString() << ENOENT;
        QTest::newRow("TEMP is a file") << "win-file"
                                        << "win-file/TEMP" << ENOTDIR;
        QTest::newRow("log is a folder") << QString() << "state/zelvan/TAXZelvan.log/" << EISDIR;
    }
    void unwritableLogIsToldOnce() {
        QFETCH(QString, windir);
        QFETCH(QString, obstacle);
        QFETCH(int, error);
        WriteLog(QString()); // a working log first: no failure left from another row
        QCOMPARE(LastLogFailure(), QString());
        if (!windir.isEmpty())
            qputenv("Windir", dir_.filePath(windir).toUtf8());
        const auto makeObstacle = [&] {
            if (obstacle.isEmpty())
                return;
            if (obstacle.endsWith(u'/')) {
                QFile::remove(dir_.filePath(obstacle.chopped(1)));
                QVERIFY(QDir().mkpath(dir_.filePath(obstacle)));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(dir_.filePath(obstacle)).absolutePath()));
                writeFile(dir_.filePath(obstacle));
            }
        };
        makeObstacle();
        const QString told = QStringLiteral("Impossible d'écrire le journal %1 : %2")
                                 .arg(LogFilePath(), QString::fromLocal8Bit(std::strerror(error)));

        WriteLog(QStringLiteral("lost"));
        WriteLog(QString());
        QCOMPARE(TakeLogFailure(), told);
        WriteLog(QStringLiteral("lost again"));
        QCOMPARE(TakeLogFailure(), QString());
        QCOMPARE(LastLogFailure(), told);
        QVERIFY(!QFile::exists(dir_.filePath("nowhere"))); // a Windir is not ours to make

        if (obstacle.isEmpty())
            return;
        // Mended, then broken again: told again.
        QVERIFY(QFile::remove(dir_.filePath(obstacle)) ||
                QDir(dir_.filePath(obstacle)).removeRecursively());
        WriteLog(QString());
        QCOMPARE(LastLogFailure(), QString());
        QCOMPARE(TakeLogFailure(), QString());
        QFile::remove(LogFilePath());
        QDir(QFileInfo(LogFilePath()).absolutePath()).removeRecursively();
        makeObstacle();
        WriteLog(QStringLiteral("lost"));
        QCOMPARE(TakeLogFailure(), told);
    }
};

QTEST_GUILESS_MAIN(TestWriteLog)
#include "test_write_log.moc"
