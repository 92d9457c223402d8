// The photo job without the control: both sizes, the files written, the photo server chosen
// from the settings, and the post's fields.
#include "photos/jpeg_codec.h"
#include "photos/photo_job.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

namespace {
RgbImage gradient(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = std::uint8_t(x * 255 / width);
            p[1] = std::uint8_t(y * 255 / height);
            p[2] = 128;
        }
    return image;
}
} // namespace

class TestPhotoJob : public QObject {
    Q_OBJECT
private slots:
    void reducedSizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("camera picture") << 1600 << 1200;
        QTest::newRow("already photo sized") << 640 << 480;
        QTest::newRow("smaller than the photo") << 320 << 200;
    }
    void reducedSizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        const RgbImage picture = gradient(width, height);
        const ReducedPhoto reduced = ReducePhoto(picture);
        QCOMPARE(reduced.photo.width, kPhotoWidth);
        QCOMPARE(reduced.photo.height, kPhotoHeight);
        QCOMPARE(reduced.thumbnail.width, kThumbWidth);
        QCOMPARE(reduced.thumbnail.height, kThumbHeight);
        if (width == kPhotoWidth && height == kPhotoHeight)
            QVERIFY(reduced.photo.pixels == picture.pixels); // not filtered again
    }

    void filesWrittenAndRead() {
        QTemporaryDir dir;
        const PhotoFiles files = PhotoFilesIn(dir.path(), QStringLiteral("V0000101-01.jpg"));
        QCOMPARE(files.thumbnailName, QStringLiteral("V0000101-01m.jpg"));
        QCOMPARE(WriteReducedPhoto(ReducePhoto(gradient(800, 600)), files), QString());
        const auto photo = DecodeJpegFile(files.photoPath);
        const auto thumbnail = DecodeJpegFile(files.thumbnailPath);
        QVERIFY(photo && thumbnail);
        QCOMPARE(photo->width, kPhotoWidth);
        QCOMPARE(thumbnail->height, kThumbHeight);

        const PhotoFiles nowhere =
            PhotoFilesIn(dir.filePath(QStringLiteral("missing")), files.photoName);
        QVERIFY(!WriteReducedPhoto(ReducePhoto(gradient(64, 48)), nowhere).isEmpty());
    }

    void photoServer_data() {
        QTest::addColumn<bool>("behindProxy");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::newRow("public") << false << "photos.example:2121"
                                << "pub";
        QTest::newRow("behind a proxy") << true << "intranet"
                                        << "int";
    }
    void photoServer() {
        QFETCH(bool, behindProxy);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("TAxZelvan.ini"));
        {
            QSettings ini(file, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Options/FtpPublicHost"),
                         QStringLiteral("photos.example:2121"));
            ini.setValue(QStringLiteral("Options/FtpPublicUser"), QStringLiteral("pub"));
            ini.setValue(QStringLiteral("Options/FtpInternalHost"), QStringLiteral("intranet"));
            ini.setValue(QStringLiteral("Options/FtpInternalUser"), QStringLiteral("int"));
            ini.setValue(QStringLiteral("Options/FtpPassword"), QStringLiteral("never read"));
        }
        qputenv("ZELVAN_FTP_PASSWORD", "from-environment");
        const FtpTarget server = PhotoServer(file, behindProxy);
        qunsetenv("ZELVAN_FTP_PASSWORD");
        QTEST(server.host, "host");
        QTEST(server.user, "user");
        QCOMPARE(server.password, QStringLiteral("from-environment"));
        QCOMPARE(server.folder, QStringLiteral("www/voimages"));
    }

    void postForm() {
        const PhotoFiles files =
            PhotoFilesIn(QStringLiteral("/tmp"), QStringLiteral("V0000101-02.jpg"));
        const MultipartForm form =
            PhotoPostForm(files, QStringLiteral("Insert Into x"), "PHOTO", "THUMB");
        QStringList names;
        for (const MultipartPart& part : form)
            names << QString::fromLatin1(part.name);
        QCOMPARE(names, (QStringList{"NFImage", "XMLC_OutputFormat", "SQLExecute", "MAX_FILE_SIZE",
                                     "File", "NFImageMini", "File"}));
        QCOMPARE(form[0].data, QByteArray("V0000101-02.jpg"));
        QCOMPARE(form[2].data, QByteArray("Insert Into x"));
        QCOMPARE(form[4].fileName, files.photoName);
        QCOMPARE(form[4].data, QByteArray("PHOTO"));
        QCOMPARE(form[6].fileName, QStringLiteral("V0000101-02m.jpg"));
        QCOMPARE(form[6].data, QByteArray("THUMB"));
    }
};

QTEST_GUILESS_MAIN(TestPhotoJob)
#include "test_photo_job.moc"
