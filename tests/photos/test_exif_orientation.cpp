// The Exif orientation of camera files: the tag read from the APP1 block in either byte order,
// damaged blocks read as upright, each of the eight orientations turned upright, and a camera
// file read for the photo job: upright, and decoded no larger than the photo needs.
#include "exif_fixture.h"
#include "photos/exif_orientation.h"
#include "photos/photo_job.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

class TestExifOrientation : public QObject {
    Q_OBJECT
private slots:
    void readsTag_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("orientation");
        const QByteArray plain = EncodeJpeg(Quarters(16, 16));
        QTest::newRow("no Exif") << plain << 1;
        QTest::newRow("big-endian 6") << WithExif(plain, ExifTiff(6)) << 6;
        QTest::newRow("little-endian 8") << WithExif(plain, ExifTiff(8, true)) << 8;
        QTest::newRow("before the JFIF block")
            << QByteArray(plain).insert(2, WithExif("\xFF\xD8", ExifTiff(3)).mid(2)) << 3;
        QTest::newRow("value 9") << WithExif(plain, ExifTiff(9)) << 1;
        QTest::newRow("value 0") << WithExif(plain, ExifTiff(0)) << 1;
        QTest::newRow("not a SHORT") << WithExif(plain, ExifTiff(6, false, 4)) << 1;
        QTest::newRow("two values") << WithExif(plain, ExifTiff(6, false, 3, 2)) << 1;
        QTest::newRow("bad byte order")
            << WithExif(plain, QByteArray("XX").append(ExifTiff(6).mid(2))) << 1;
        QTest::newRow("directory cut short") << WithExif(plain, ExifTiff(6).left(16)) << 1;
        QByteArray far = ExifTiff(6);
        far[4] = char(0x7F); // first directory 2 GB away
        QTest::newRow("directory beyond the block") << WithExif(plain, far) << 1;
        QByteArray longer = WithExif(plain, ExifTiff(6));
        longer[longer.indexOf("\xFF\xE1") + 2] = char(0x7F); // segment longer than the file
        QTest::newRow("segment longer than the file") << longer << 1;
        QTest::newRow("not a JPEG") << QByteArray("Exif\0\0MM", 8) << 1;
        QTest::newRow("SOI only") << QByteArray("\xFF\xD8") << 1;
    }
    void readsTag() {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, orientation);
        QCOMPARE(JpegExifOrientation(jpeg), orientation);
    }

    // The colours found in the upright picture's top-left, top-right and bottom-left corners.
    void turnsUpright_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<int>("topLeft");
        QTest::addColumn<int>("topRight");
        QTest::addColumn<int>("bottomLeft");
        QTest::newRow("1 as stored") << 1 << false << int(Red) << int(Green) << int(Blue);
        QTest::newRow("2 mirrored") << 2 << false << int(Green) << int(Red) << int(White);
        QTest::newRow("3 half a turn") << 3 << false << int(White) << int(Blue) << int(Green);
        QTest::newRow("4 upside down mirrored")
            << 4 << false << int(Blue) << int(White) << int(Red);
        QTest::newRow("5 transposed") << 5 << true << int(Red) << int(Blue) << int(Green);
        QTest::newRow("6 quarter clockwise") << 6 << true << int(Blue) << int(Red) << int(White);
        QTest::newRow("7 transversed") << 7 << true << int(White) << int(Green) << int(Blue);
        QTest::newRow("8 quarter anticlockwise")
            << 8 << true << int(Green) << int(White) << int(Red);
        QTest::newRow("unknown") << 12 << false << int(Red) << int(Green) << int(Blue);
    }
    void turnsUpright() {
        QFETCH(int, orientation);
        QFETCH(bool, swapped);
        QFETCH(int, topLeft);
        QFETCH(int, topRight);
        QFETCH(int, bottomLeft);
        const RgbImage upright = Upright(Quarters(40, 20), orientation);
        QCOMPARE(QSize(upright.width, upright.height), swapped ? QSize(20, 40) : QSize(40, 20));
        QCOMPARE(int(colourAt(upright, 0, 0)), topLeft);
        QCOMPARE(int(colourAt(upright, upright.width - 1, 0)), topRight);
        QCOMPARE(int(colourAt(upright, 0, upright.height - 1)), bottomLeft);
    }

    // A phone's portrait picture stored on its side, 4 times the photo and more: decoded at a
    // quarter (the minimum counted upright, not as stored), then turned.
    void cameraFileReadUpright_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("read");
        QTest::addColumn<int>("topLeft");
        QTest::newRow("landscape, 1/4") << 1 << QSize(2600, 1960) << QSize(650, 490) << int(Red);
        QTest::newRow("on its side, 1/4") << 6 << QSize(1960, 2600) << QSize(650, 490) << int(Blue);
        QTest::newRow("other side, 1/2") << 8 << QSize(1000, 1400) << QSize(700, 500) << int(Green);
        QTest::newRow("small, whole") << 6 << QSize(300, 400) << QSize(400, 300) << int(Blue);
    }
    void cameraFileReadUpright() {
        QFETCH(int, orientation);
        QFETCH(QSize, stored);
        QFETCH(QSize, read);
        QFETCH(int, topLeft);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(JpegWithOrientation(Quarters(stored.width(), stored.height()), orientation));
        file.close();
        QString error;
        const auto picture = ReadCameraPicture(path, &error);
        QVERIFY2(picture, qPrintable(error));
        QCOMPARE(QSize(picture->width, picture->height), read);
        QCOMPARE(int(colourAt(*picture, 2, 2)), topLeft);
        QVERIFY(!ReadCameraPicture(dir.filePath(QStringLiteral("absent.jpg")), &error));
        QVERIFY(error.contains(QStringLiteral("Impossible de lire")));
    }
};

QTEST_MAIN(TestExifOrientation)
#include "test_exif_orientation.moc"
