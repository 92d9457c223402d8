// The JPEG codec: round trips, other colour spaces made with libjpeg here, damaged and
// oversize input refused with a text, and file writes that leave nothing half done.

#include "photos/jpeg_codec.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

using namespace zelvan;

namespace {

// Smooth, so JPEG keeps it close, but different in every channel and position.
RgbImage gradient(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = std::uint8_t(128 + (x - y) / 8);
        }
    }
    return image;
}

int maxDifference(const RgbImage& a, const RgbImage& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// A JPEG in a colour space EncodeJpeg never writes, straight from libjpeg.
QByteArray libjpegEncode(int width, int height, int components, J_COLOR_SPACE in,
                         J_COLOR_SPACE stored, const std::vector<std::uint8_t>& samples) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = in;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) +
                       std::size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// The frame header of a JPEG EncodeJpeg wrote: FF C0, length, precision, height, width.
qsizetype frameHeader(const QByteArray& jpeg) {
    return jpeg.indexOf(QByteArray("\xFF\xC0", 2));
}

void putBigEndian16(QByteArray& bytes, qsizetype at, int value) {
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 0xFF);
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestJpegCodec : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("photo size") << 640 << 480;
        QTest::newRow("odd size, partial blocks") << 33 << 17;
        QTest::newRow("one pixel") << 1 << 1;
    }
    void roundTrip() {
        QFETCH(int, width);
        QFETCH(int, height);
        const RgbImage source = gradient(width, height);
        const QByteArray jpeg = EncodeJpeg(source);
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QString error = QStringLiteral("stale");
        const std::optional<RgbImage> back = DecodeJpeg(jpeg, &error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(back->width, width);
        QCOMPARE(back->height, height);
        QCOMPARE(back->pixels.size(), source.pixels.size());
        const int difference = maxDifference(source, *back);
        QVERIFY2(difference <= 12, qPrintable(QString::number(difference)));
    }

    void qualityChangesSize() {
        const RgbImage source = gradient(200, 150);
        QVERIFY(EncodeJpeg(source, 30).size() < EncodeJpeg(source, 95).size());
    }

    void unencodable_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixelBytes");
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("buffer short of its size") << 4 << 4 << 4 * 4 * 3 - 1;
        QTest::newRow("wider than JPEG allows") << 70000 << 1 << 70000 * 3;
    }
    void unencodable() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, pixelBytes);
        RgbImage image;
        image.width = width;
        image.height = height;
        image.pixels.resize(std::size_t(pixelBytes));
        QVERIFY(EncodeJpeg(image).isEmpty());
    }

    // The four-ink kinds come out as RGB. The samples are Adobe's inverted ones, which libjpeg
    // stores as given, with its Adobe marker.
    void fourInkColourSpaces_data() {
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("sample");
        QTest::addColumn<QList<int>>("rgb");
        QTest::newRow("cmyk") << 4 << int(JCS_CMYK) << int(JCS_CMYK)
                              << QList<int>{200, 100, 50, 128} << QList<int>{100, 50, 25};
        QTest::newRow("ycck") << 4 << int(JCS_CMYK) << int(JCS_YCCK)
                              << QList<int>{200, 100, 50, 128} << QList<int>{100, 50, 25};
        QTest::newRow("cmyk, no ink")
            << 4 << int(JCS_CMYK) << int(JCS_CMYK) << QList<int>{255, 255, 255, 255}
            << QList<int>{255, 255, 255};
    }
    void fourInkColourSpaces() {
        QFETCH(int, components);
        QFETCH(int, in);
        QFETCH(int, stored);
        QFETCH(QList<int>, sample);
        QFETCH(QList<int>, rgb);
        const int width = 24, height = 16;
        std::vector<std::uint8_t> samples;
        for (int i = 0; i < width * height; ++i) {
            for (int c = 0; c < components; ++c)
                samples.push_back(std::uint8_t(sample[c]));
        }
        const QByteArray jpeg = libjpegEncode(width, height, components, J_COLOR_SPACE(in),
                                              J_COLOR_SPACE(stored), samples);
        QString error;
        const std::optional<RgbImage> image = DecodeJpeg(jpeg, &error);
        QVERIFY2(image, qPrintable(error));
        QCOMPARE(image->width, width);
        QCOMPARE(image->height, height);
        QCOMPARE(image->pixels.size(), std::size_t(width * height * 3));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = image->at(x, y);
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(p[c] - rgb[c]) > 3)
                        QFAIL(qPrintable(QStringLiteral("(%1,%2) channel %3: %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(c)
                                             .arg(p[c])));
                }
            }
        }
    }

    // A grey picture with detail: every pixel's three channels agree and follow the source.
    void greyGradientIsGreyRgb() {
        const int width = 40, height = 30;
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                samples.push_back(std::uint8_t(x * 6));
        }
        const std::optional<RgbImage> image =
            DecodeJpeg(libjpegEncode(width, height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, samples));
        QVERIFY(image);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = image->at(x, y);
                QVERIFY(p[0] == p[1] && p[1] == p[2]);
                QVERIFY(std::abs(p[0] - x * 6) <= 6);
            }
        }
    }

    void damaged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray good = EncodeJpeg(gradient(64, 48));
        QRandomGenerator random(20240611);
        QByteArray noise(4096, Qt::Uninitialized);
        for (char& c : noise)
            c = char(random.bounded(256));
        noise[0] = 'Z';
        QByteArray twelveBit = good;
        twelveBit[frameHeader(good) + 4] = 12;

        QTest::newRow("empty") << QByteArray() << "vide";
        QTest::newRow("random bytes") << noise << "pas une image JPEG";
        QTest::newRow("text file") << QByteArray("NomImage;DateImage\n") << "pas une image JPEG";
        QTest::newRow("cut in half") << good.left(good.size() / 2) << "tronqué";
        QTest::newRow("cut in the headers") << good.left(100) << "tronqué";
        QTest::newRow("start marker only") << good.left(2) << "tronqué";
        QTest::newRow("12-bit samples") << twelveBit << "pas pris en charge";
    }
    void damaged() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QString error;
        QVERIFY(!DecodeJpeg(bytes, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    // The header alone decides: the data behind it only fits 64 x 48, so a decoder that
    // tried would fail with another text.
    void oversizeRefused_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("too wide") << 20001 << 48;
        QTest::newRow("too tall") << 64 << 20001;
        QTest::newRow("too many pixels") << 15000 << 15000;
        QTest::newRow("largest side, too many pixels") << 20000 << 5001;
    }
    void oversizeRefused() {
        QFETCH(int, width);
        QFETCH(int, height);
        QByteArray jpeg = EncodeJpeg(gradient(64, 48));
        const qsizetype frame = frameHeader(jpeg);
        QVERIFY(frame > 0);
        putBigEndian16(jpeg, frame + 5, height);
        putBigEndian16(jpeg, frame + 7, width);
        QString error;
        QVERIFY(!DecodeJpeg(jpeg, &error));
        const QString size = QStringLiteral("trop grande (%1 x %2 pixels)").arg(width).arg(height);
        QVERIFY2(error.contains(size), qPrintable(error));
    }

    void fileRoundTrip() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("V0001234-05.jpg"));
        QString error = QStringLiteral("stale");
        QVERIFY2(EncodeJpegFile(gradient(64, 48), path, 90, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("V0001234-05.jpg")});
        const std::optional<RgbImage> back = DecodeJpegFile(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->width, 64);
        QCOMPARE(back->height, 48);
    }

    void missingFileRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("absent.jpg"));
        QString error;
        QVERIFY(!DecodeJpegFile(path, &error));
        QVERIFY2(error.contains(QStringLiteral("absent.jpg")), qPrintable(error));
    }

    void failedWriteLeavesNothing_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("present"); // what stands at the target before: file, folder
        QTest::addColumn<bool>("validImage");
        QTest::newRow("folder missing") << "missing/photo.jpg"
                                        << "" << true;
        QTest::newRow("unencodable over an existing file") << "photo.jpg"
                                                           << "file" << false;
        QTest::newRow("target is a folder") << "photo.jpg"
                                            << "folder" << true;
    }
    void failedWriteLeavesNothing() {
        QFETCH(QString, target);
        QFETCH(QString, present);
        QFETCH(bool, validImage);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(target);
        if (present == u"file") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        } else if (present == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(target));
        }
        const QStringList before = entries(dir.path());

        QString error;
        QVERIFY(!EncodeJpegFile(validImage ? gradient(16, 16) : RgbImage(), path, 90, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(entries(dir.path()), before);
        if (present == u"file") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
    }
};

QTEST_APPLESS_MAIN(TestJpegCodec)
#include "test_jpeg_codec.moc"
