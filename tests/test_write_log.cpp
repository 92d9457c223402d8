// The diagnostic log: line format, emptying, a vanished file, the path rules, I/O errors.

#include "net/write_log.h"
#include "platform/io_error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestWriteLog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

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
        static const QRegularExpression line(
            QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - on TimerOK : \\r\\n"
                           "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - première\\r\\nseconde\\r\\n$"));
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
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
        QTest::newRow("state folder") << QByteArray() << QStringLiteral("state/zelvan/TAXZelvan.log");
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

    void missingTempFolderRaises() {
        qputenv("Windir", dir_.filePath("nowhere").toUtf8());
        QVERIFY_THROWS_EXCEPTION(IoError, WriteLog(QStringLiteral("x")));
        QVERIFY(!QFile::exists(dir_.filePath("nowhere/TEMP/TAXZelvan.log")));
    }
};

QTEST_GUILESS_MAIN(TestWriteLog)
#include "test_write_log.moc"
