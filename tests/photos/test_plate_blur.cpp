// The plate blur: the kernel's reach and weight, uniform areas kept, the slanted band (which
// pixels are blurred, which keep the source) and degenerate selections.

#include "photos/plate_blur.h"

#include <QTest>

#include <array>
#include <cstring>

using namespace zelvan;

namespace {

// Sharp texture, so blurring changes every pixel of a small picture.
RgbImage checkerboard(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            const bool on = (x + y) % 2 == 0;
            p[0] = on ? 250 : 10;
            p[1] = on ? 20 : 230;
            p[2] = std::uint8_t(40 + 20 * x);
        }
    }
    return image;
}

RgbImage uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
    return image;
}

bool samePixel(const RgbImage& a, const RgbImage& b, int x, int y) {
    return std::memcmp(a.at(x, y), b.at(x, y), 3) == 0;
}

} // namespace

class TestPlateBlur : public QObject {
    Q_OBJECT
private slots:
    void kernel_data() {
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("halfWidth");
        const int widths[] = {5, 8, 11, 14, 18, 21, 24, 27, 30};
        for (int factor = 2; factor <= 10; ++factor)
            QTest::addRow("factor %d", factor) << factor << widths[factor - 2];
        QTest::newRow("factor 1") << 1 << 2;
        QTest::newRow("factor 0 counts as 1") << 0 << 2;
    }
    // The reach, a symmetric bell summing to 1, and the uniform areas that must come out
    // as they went in (a sum of weights just under 1 would turn white into 254).
    void kernel() {
        QFETCH(int, factor);
        QFETCH(int, halfWidth);
        const BlurKernel k = BuildBlurKernel(factor);
        QCOMPARE(k.halfWidth, halfWidth);
        double sum = 0.0;
        for (int j = -k.halfWidth; j <= k.halfWidth; ++j) {
            sum += k.w(j);
            QVERIFY(k.w(j) > 0.0f);
            if (j > 0)
                QVERIFY(k.w(j) < k.w(j - 1));
        }
        QVERIFY(qAbs(sum - 1.0) < 1e-6);
        QVERIFY(qAbs(k.w(3) - k.w(-3)) < 1e-7f);

        using Colour = std::array<std::uint8_t, 3>;
        for (const auto& [r, g, b] :
             std::array<Colour, 4>{Colour{255, 255, 255}, Colour{128, 128, 128}, Colour{1, 77, 254},
                                   Colour{0, 0, 0}}) {
            const RgbImage flat = uniform(23, 17, r, g, b);
            RgbImage blurred = flat;
            QVERIFY(GBlur(blurred, factor));
            QVERIFY2(blurred.pixels == flat.pixels,
                     qPrintable(QStringLiteral("%1,%2,%3 changed").arg(r).arg(g).arg(b)));
        }
    }

    // A vertical edge spreads exactly as far as the kernel reaches, symmetrically, and the
    // picture's own edges repeat their pixels instead of darkening.
    void blurReach() {
        const int factor = 3;
        const int n = BuildBlurKernel(factor).halfWidth;
        const int width = 4 * n;
        RgbImage image = uniform(width, 5, 0, 0, 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = width / 2; x < width; ++x)
                std::memset(image.at(x, y), 255, 3);
        const RgbImage source = image;
        QVERIFY(GBlur(image, factor));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int distance = x < width / 2 ? width / 2 - x : x - width / 2 + 1;
                if (distance > n)
                    QVERIFY2(samePixel(image, source, x, y), qPrintable(QString::number(x)));
                if (x > 0)
                    QVERIFY(image.at(x, y)[0] >= image.at(x - 1, y)[0]);
                // Mirror images: dark side gains what the bright side loses.
                const int mirrored = width - 1 - x;
                QVERIFY(qAbs(image.at(x, y)[1] + image.at(mirrored, y)[1] - 255) <= 1);
            }
            QVERIFY(image.at(width / 2 - 1, y)[0] > 0);
            QVERIFY(image.at(width / 2, y)[0] < 255);
        }
    }

    void lineSide_data() {
        QTest::addColumn<QList<int>>("args"); // x, y, x1, y1, x2, y2
        QTest::addColumn<float>("expected");
        QTest::newRow("above a horizontal line") << QList<int>{5, -1, 0, 0, 10, 0} << 0.1f;
        QTest::newRow("below it") << QList<int>{5, 3, 0, 0, 10, 0} << -0.3f;
        QTest::newRow("on it") << QList<int>{7, 0, 0, 0, 10, 0} << 0.0f;
        QTest::newRow("right to left flips the sign") << QList<int>{5, -1, 10, 0, 0, 0} << -0.1f;
        QTest::newRow("fraction not cut") << QList<int>{1, -1, 0, 0, 2, 0} << 0.5f;
        QTest::newRow("above a rising line") << QList<int>{0, 0, 0, 4, 4, 0} << 0.5f;
        QTest::newRow("below a falling line") << QList<int>{0, 4, 0, 0, 4, 4} << -0.5f;
        QTest::newRow("line is a point") << QList<int>{3, 9, 2, 2, 2, 2} << 0.0f;
        QTest::newRow("photo-sized") << QList<int>{0, 479, 0, 0, 639, 440}
                                     << float(double(639 * 479) / (639 * 639 + 440 * 440)) * -1;
    }
    void lineSide() {
        QFETCH(QList<int>, args);
        QFETCH(float, expected);
        const float got = LineSide(args[0], args[1], args[2], args[3], args[4], args[5]);
        QVERIFY2(qAbs(got - expected) < 1e-6f, qPrintable(QString::number(got)));
    }

    // One row per line of the selection: B blurred, S the source's pixel.
    void band_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<QStringList>("mask");
        QTest::newRow("descending")
            << 5 << true << 2 << QStringList{"BSSSS", "BBBSS", "BBBBB", "SSBBB", "SSSSB"};
        QTest::newRow("rising") << 5 << false << 2
                                << QStringList{"SSSSB", "SSBBB", "BBBBB", "BBBSS", "BSSSS"};
        QTest::newRow("thickness 0 is the diagonal")
            << 5 << true << 0 << QStringList{"BSSSS", "SBSSS", "SSBSS", "SSSBS", "SSSSB"};
        QTest::newRow("wide and shallow")
            << 9 << false << 1 << QStringList{"SSSSSSSSB", "BBBBBBBBB", "BSSSSSSSS"};
        QStringList whole;
        for (int y = 0; y < 20; ++y)
            whole << QStringLiteral("BBBBBBBB");
        QTest::newRow("thickness 30 in 20 rows: all blurred") << 8 << true << 30 << whole;
        QTest::newRow("thickness 30 in 20 rows, rising") << 8 << false << 30 << whole;
        QTest::newRow("one row") << 12 << true << 30 << QStringList{"BBBBBBBBBBBB"};
        QTest::newRow("one column") << 1 << false << 2 << QStringList{"B", "B", "B", "B"};
        QTest::newRow("one pixel") << 1 << true << 30 << QStringList{"B"};
    }
    void band() {
        QFETCH(int, width);
        QFETCH(bool, descending);
        QFETCH(int, thickness);
        QFETCH(QStringList, mask);
        const int factor = 2;
        const RgbImage source = checkerboard(width, int(mask.size()));
        RgbImage blurred = source;
        QVERIFY(GBlur(blurred, factor));
        // Every pixel tells which it took, except in a single pixel, which the blur keeps.
        if (width * source.height > 1)
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < width; ++x)
                    QVERIFY(!samePixel(blurred, source, x, y));

        RgbImage target = source;
        QVERIFY(BlurPlateBand(source, target, descending, thickness, factor));
        QStringList got;
        for (int y = 0; y < source.height; ++y) {
            QString row;
            for (int x = 0; x < width; ++x) {
                if (samePixel(target, blurred, x, y))
                    row += QLatin1Char('B');
                else if (samePixel(target, source, x, y))
                    row += QLatin1Char('S');
                else
                    row += QLatin1Char('?');
            }
            got << row;
        }
        QCOMPARE(got, mask);
    }

    // Malformed pictures are refused and left alone; an empty one is nothing to do.
    void refusals() {
        const RgbImage source = checkerboard(6, 4);
        RgbImage smaller = checkerboard(5, 4);
        const RgbImage before = smaller;
        QVERIFY(!BlurPlateBand(source, smaller, true, 2, 5));
        QCOMPARE(smaller.pixels, before.pixels);

        RgbImage truncated = checkerboard(6, 4);
        truncated.pixels.resize(truncated.pixels.size() - 3);
        const RgbImage truncatedBefore = truncated;
        QVERIFY(!GBlur(truncated, 5));
        QCOMPARE(truncated.pixels, truncatedBefore.pixels);
        RgbImage target = checkerboard(6, 4);
        QVERIFY(!BlurPlateBand(truncated, target, true, 2, 5));

        RgbImage empty;
        QVERIFY(GBlur(empty, 5));
        QVERIFY(BlurPlateBand(RgbImage(), empty, false, 30, 10));
        RgbImage noColumns(0, 3);
        QVERIFY(BlurPlateBand(RgbImage(0, 3), noColumns, true, 30, 10));
    }
};

QTEST_APPLESS_MAIN(TestPlateBlur)
#include "test_plate_blur.moc"
