// The version embedded in the library file, and where the installed control is looked up.
#include "shell/file_version.h"
#include "shell/library_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

class TestFileVersion : public QObject {
    Q_OBJECT
private:
    QTemporaryDir versionDir_;

private slots:
    void fileVersion_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::newRow("the control's library") << OwnLibraryPath() << ZELVAN_FILE_VERSION;
        QTest::newRow("a file without version") << QCoreApplication::applicationFilePath() << "";
        QTest::newRow("missing file") << "/nonexistent/libaxzelvan.so"
                                      << "";
        QTest::newRow("no name") << ""
                                 << "";
        // The file is read a mebibyte at a time: a marker across two reads, and one far in.
        const QByteArray marker =
            QByteArray(1, '\x7f') + "ZelvanFileVersion" + QByteArray(1, '\x7f') + "=";
        const std::pair<const char*, qsizetype> placed[] = {
            {"marker across two reads", (1 << 20) - 7},
            {"marker far in the file", 3 * (1 << 20) + 11}};
        for (const auto& [name, offset] : placed) {
            const QString file =
                versionDir_.filePath(QString::fromLatin1(name).replace(u' ', u'_'));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(offset, 'x') + marker + "2.3.4.5" + QByteArray(1, '\0') +
                      QByteArray(100, 'y'));
            out.close();
            QTest::newRow(name) << file << "2.3.4.5";
        }
    }
    void fileVersion() {
        QFETCH(QString, path);
        QTEST(GetFileVersionText(path), "version");
    }

    void installedPath_data() {
        QTest::addColumn<QString>("ocxName");
        QTest::addColumn<QString>("path");
        const QString folder = QFileInfo(OwnLibraryPath()).absolutePath();
        QTest::newRow("beside the control") << "libaxzelvan.so" << folder + "/libaxzelvan.so";
        QTest::newRow("absolute") << "/opt/x/ax.so"
                                  << "/opt/x/ax.so";
        QTest::newRow("empty") << ""
                               << "";
    }
    void installedPath() {
        QFETCH(QString, ocxName);
        QTEST(InstalledControlPath(ocxName), "path");
    }
};

QTEST_GUILESS_MAIN(TestFileVersion)
#include "test_file_version.moc"
