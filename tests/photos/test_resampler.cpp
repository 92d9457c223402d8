// The Lanczos-3 resampler: exact sizes, exact copies and flat colours, gradients without
// ripples, and fine detail that averages out when shrinking instead of aliasing.

#include "photos/resampler.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace zelvan;

namespace {

RgbImage filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

} // namespace

class TestResampler : public QObject {
    Q_OBJECT

private slots:
    // The filter itself: one bright pixel on grey, through the resampler, against values
    // worked out from the Lanczos-3 kernel 3 sin(pi x) sin(pi x / 3) / (pi x)^2 outside this
    // code (a two-lobe kernel is off by 3 to 5 in several of them). Upscaling samples the
    // kernel at quarter steps; shrinking by 3 samples it widened three times.
    void kernelReferenceValues_data() {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("twice as wide")
            << 16 << 32 << 10
            << QList<int>{128, 129, 131, 121, 115, 155, 217, 217, 155, 115, 121, 131, 129, 128};
        QTest::newRow("a third as wide")
            << 48 << 16 << 4 << QList<int>{128, 128, 125, 141, 155, 123, 129, 128};
    }
    void kernelReferenceValues() {
        QFETCH(int, sourceWidth);
        QFETCH(int, width);
        QFETCH(int, from);
        QFETCH(QList<int>, expected);
        RgbImage row = filled(sourceWidth, 1, 128, 128, 128);
        std::fill_n(row.at(sourceWidth / 2, 0), 3, std::uint8_t(228));
        const RgbImage out = ResampleLanczos3(row, width, 1);
        QCOMPARE(out.width, width);
        for (int i = 0; i < expected.size(); ++i) {
            const int value = out.at(from + i, 0)[0];
            QVERIFY2(std::abs(value - expected[i]) <= 1,
                     qPrintable(QStringLiteral("pixel %1: %2, expected %3")
                                    .arg(from + i)
                                    .arg(value)
                                    .arg(expected[i])));
        }
    }

    // Stripes far coarser than a pixel but finer than the reduction: shrunk 25 times, they
    // must average to grey. A filter not widened by the reduction bands strongly (31..224).
    void coarseStripesAverageOut() {
        RgbImage stripes(3000, 2000);
        for (int y = 0; y < stripes.height; ++y)
            for (int x = 0; x < stripes.width; ++x)
                std::fill_n(stripes.at(x, y), 3, std::uint8_t(x % 14 < 7 ? 0 : 255));
        const RgbImage out = ResampleLanczos3(stripes, 120, 90);
        const auto [lowest, highest] = std::minmax_element(out.pixels.begin(), out.pixels.end());
        QVERIFY2(*lowest >= 96 && *highest <= 160,
                 qPrintable(QStringLiteral("%1..%2").arg(*lowest).arg(*highest)));
    }

    void sameSizeKeepsEveryPixel() {
        RgbImage noise(640, 480);
        QRandomGenerator random(7);
        for (std::uint8_t& v : noise.pixels)
            v = std::uint8_t(random.bounded(256));
        const RgbImage copy = ResampleLanczos3(noise, 640, 480);
        QCOMPARE(copy.width, 640);
        QCOMPARE(copy.height, 480);
        QVERIFY(copy.pixels == noise.pixels);
    }

    // Saturated and mid channels: rounding, clamping and per-pixel normalisation (edges
    // included) all have to be right for every pixel to come out exactly the same.
    void uniformColourStaysExact_data() {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("photo from 3000x2000") << 3000 << 2000 << 640 << 480;
        QTest::newRow("thumbnail from 3000x2000") << 3000 << 2000 << 120 << 90;
        QTest::newRow("upscaled 64x48") << 64 << 48 << 640 << 480;
        QTest::newRow("portrait to landscape") << 480 << 640 << 640 << 480;
        QTest::newRow("one pixel to many") << 1 << 1 << 7 << 5;
        QTest::newRow("down to one pixel") << 301 << 203 << 1 << 1;
    }
    void uniformColourStaysExact() {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(int, width);
        QFETCH(int, height);
        const RgbImage out =
            ResampleLanczos3(filled(sourceWidth, sourceHeight, 255, 0, 77), width, height);
        QCOMPARE(out.width, width);
        QCOMPARE(out.height, height);
        QCOMPARE(out.pixels.size(), std::size_t(width) * height * 3);
        const auto differs = [](const std::uint8_t* p) {
            return p[0] != 255 || p[1] != 0 || p[2] != 77;
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = out.at(x, y);
                if (differs(p))
                    QFAIL(qPrintable(QStringLiteral("(%1,%2): %3 %4 %5")
                                         .arg(x)
                                         .arg(y)
                                         .arg(p[0])
                                         .arg(p[1])
                                         .arg(p[2])));
            }
        }
    }

    // One grey level per source column: Lanczos' negative lobes must not ripple a ramp, and
    // the ends stay near the source's ends (no shift, no darkened edges).
    void gradientStaysMonotonic_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("shrink") << 64 << 20;
        QTest::newRow("shrink a little") << 190 << 20;
        QTest::newRow("enlarge") << 900 << 50;
    }
    void gradientStaysMonotonic() {
        QFETCH(int, width);
        QFETCH(int, height);
        RgbImage ramp(200, 30);
        for (int y = 0; y < ramp.height; ++y) {
            for (int x = 0; x < ramp.width; ++x)
                std::fill_n(ramp.at(x, y), 3, std::uint8_t(20 + x));
        }
        const RgbImage out = ResampleLanczos3(ramp, width, height);
        QCOMPARE(out.width, width);
        QCOMPARE(out.height, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 1; x < width; ++x) {
                if (out.at(x, y)[0] < out.at(x - 1, y)[0])
                    QFAIL(qPrintable(QStringLiteral("row %1 drops at %2").arg(y).arg(x)));
            }
        }
        // Output pixel x is centred on source position (x + 0.5) * 200 / width, between the
        // centres of columns holding 20 + column; beyond the edge columns the ramp is flat.
        for (int x : {0, width / 2, width - 1}) {
            const double expected = std::clamp(20 + (x + 0.5) * 200.0 / width - 0.5, 20.0, 219.0);
            QVERIFY2(std::abs(out.at(x, height / 2)[0] - expected) <= 0.75,
                     qPrintable(QStringLiteral("x %1: %2, expected %3")
                                    .arg(x)
                                    .arg(out.at(x, height / 2)[0])
                                    .arg(expected)));
        }
    }

    // A one-pixel checkerboard is all detail above what 640x480 can hold; with the filter
    // widened it averages to mid grey. An unwidened filter reads only a few source pixels per
    // output pixel and turns it into strong bands.
    void shrinkingDoesNotAlias_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("photo") << 640 << 480;
        QTest::newRow("thumbnail") << 120 << 90;
    }
    void shrinkingDoesNotAlias() {
        QFETCH(int, width);
        QFETCH(int, height);
        static const RgbImage board = [] {
            RgbImage image(3000, 2000);
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x)
                    std::fill_n(image.at(x, y), 3, std::uint8_t((x + y) % 2 ? 255 : 0));
            }
            return image;
        }();
        const RgbImage out = ResampleLanczos3(board, width, height);
        const auto [low, high] = std::minmax_element(out.pixels.begin(), out.pixels.end());
        QVERIFY2(*low >= 124 && *high <= 131,
                 qPrintable(QStringLiteral("%1..%2").arg(*low).arg(*high)));
    }

    // A single bright pixel enlarged 8 times: the peak stays where it was, the picture stays
    // symmetric around it, and the negative lobes show as a dip below the background.
    void upscalingInterpolates() {
        RgbImage dot = filled(9, 9, 100, 100, 100);
        std::fill_n(dot.at(4, 4), 3, std::uint8_t(200));
        const RgbImage out = ResampleLanczos3(dot, 72, 72);
        int peakX = -1, peakY = -1, peak = -1, lowest = 255;
        for (int y = 0; y < 72; ++y) {
            for (int x = 0; x < 72; ++x) {
                const int v = out.at(x, y)[0];
                if (v > peak) {
                    peak = v;
                    peakX = x;
                    peakY = y;
                }
                lowest = std::min(lowest, v);
                QCOMPARE(v, int(out.at(71 - x, y)[0]));
                QCOMPARE(v, int(out.at(x, 71 - y)[0]));
            }
        }
        QVERIFY(peakX == 35 || peakX == 36);
        QVERIFY(peakY == 35 || peakY == 36);
        QVERIFY2(peak >= 190, qPrintable(QString::number(peak)));
        QVERIFY2(lowest < 100, qPrintable(QString::number(lowest)));
        QCOMPARE(int(out.at(0, 0)[0]), 100);
    }

    void invalidInput_data() {
        QTest::addColumn<int>("sourceWidth");
        QTest::addColumn<int>("sourceHeight");
        QTest::addColumn<int>("pixelBytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("empty source") << 0 << 0 << 0 << 640 << 480;
        QTest::newRow("buffer short of its size") << 10 << 10 << 299 << 640 << 480;
        QTest::newRow("zero width") << 10 << 10 << 300 << 0 << 480;
        QTest::newRow("negative height") << 10 << 10 << 300 << 640 << -1;
    }
    void invalidInput() {
        QFETCH(int, sourceWidth);
        QFETCH(int, sourceHeight);
        QFETCH(int, pixelBytes);
        QFETCH(int, width);
        QFETCH(int, height);
        RgbImage source;
        source.width = sourceWidth;
        source.height = sourceHeight;
        source.pixels.resize(std::size_t(pixelBytes));
        QVERIFY(ResampleLanczos3(source, width, height).empty());
    }

    // Bands of rows on several threads give the very pixels of one thread: no band boundary
    // loses or repeats a row, in either pass.
    void threadsGiveTheSamePixels_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("camera to photo") << QSize(1000, 750) << QSize(640, 480);
        QTest::newRow("to thumbnail") << QSize(1000, 750) << QSize(120, 90);
        QTest::newRow("odd, enlarged") << QSize(97, 61) << QSize(301, 203);
        QTest::newRow("few rows") << QSize(300, 20) << QSize(30, 3);
    }
    void threadsGiveTheSamePixels() {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        RgbImage picture(source.width(), source.height());
        QRandomGenerator random(14);
        for (std::uint8_t& v : picture.pixels)
            v = std::uint8_t(random.bounded(256));
        const RgbImage one = ResampleLanczos3(picture, target.width(), target.height(), 1);
        for (int threads : {2, 3, 7}) {
            const RgbImage many =
                ResampleLanczos3(picture, target.width(), target.height(), threads);
            QCOMPARE(QSize(many.width, many.height), target);
            QVERIFY2(many.pixels == one.pixels, qPrintable(QString::number(threads)));
        }
    }
};

QTEST_APPLESS_MAIN(TestResampler)
#include "test_resampler.moc"
