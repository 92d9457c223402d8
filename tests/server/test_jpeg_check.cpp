// The upload's picture check: a whole JPEG, baseline or progressive, is accepted; one cut short
// or damaged anywhere, even in its last scan, is refused, though the check decodes it at an
// eighth of its size. Many checks at once all end, the large ones taking turns.

#include "protocol/jpeg_check.h"

#include <QtTest>

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A colour picture with detail in every block, so that every scan carries data.
std::string makeJpeg(int width, int height, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    unsigned seed = 7;
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int y = static_cast<int>(info.next_scanline);
            row[size_t(x) * 3] = static_cast<JSAMPLE>((x + y) & 0xff);
            row[size_t(x) * 3 + 1] = static_cast<JSAMPLE>((seed >> 16) & 0xff);
            row[size_t(x) * 3 + 2] = static_cast<JSAMPLE>((x * y) & 0xff);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

// The offset of the last start-of-scan marker: what follows is the last scan's data.
size_t lastScan(const std::string& jpeg) {
    return jpeg.rfind("\xff\xda");
}

} // namespace

class TestJpegCheck : public QObject {
    Q_OBJECT

private slots:
    void pictures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        const std::string baseline = makeJpeg(640, 480, false);
        const std::string progressive = makeJpeg(640, 480, true);
        QVERIFY(lastScan(progressive) > lastScan(baseline));
        const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };

        QTest::newRow("baseline") << bytes(baseline) << "";
        QTest::newRow("progressive") << bytes(progressive) << "";
        QTest::newRow("baseline cut in its data")
            << bytes(baseline.substr(0, baseline.size() * 2 / 3)) << "incomplète";
        QTest::newRow("progressive cut in its last scan")
            << bytes(progressive.substr(0, lastScan(progressive) + 200)) << "incomplète";
        QTest::newRow("progressive cut after its first scans")
            << bytes(progressive.substr(0, progressive.size() / 3)) << "incomplète";
        std::string damaged = progressive;
        // A marker that has no place inside a scan's data.
        damaged.insert(lastScan(damaged) + 400, "\xff\xd9\x00\x00garbage", 11);
        QTest::newRow("progressive damaged in its last scan") << bytes(damaged) << "JPEG";
        std::string header = baseline;
        header[header.find("\xff\xc0") + 5] = 0; // height 0 in the frame header
        QTest::newRow("no height") << bytes(header) << "JPEG";
        QTest::newRow("not a JPEG") << QByteArray("GIF89a not a picture") << "pas une image JPEG";
        QTest::newRow("larger than a photo")
            << bytes(makeJpeg(200, 100, false)) << "100 pixels de côté au plus";
    }
    void pictures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        const int maxSide = QString(QTest::currentDataTag()) == "larger than a photo" ? 100 : 8000;
        const QString answer = QString::fromStdString(
            zelvan::checkJpeg(std::string_view(bytes.constData(), size_t(bytes.size())), maxSide));
        if (refusal.isEmpty())
            QCOMPARE(answer, QString());
        else
            QVERIFY2(answer.contains(refusal), qPrintable(answer));
    }

    // More large progressive pictures than the budget holds, and small ones beside them: each
    // check ends with its own verdict, none waits for ever.
    void checksShareTheBudget() {
        const std::string large = makeJpeg(4000, 3000, true);
        const std::string cut = large.substr(0, large.size() / 2);
        const std::string small = makeJpeg(320, 240, false);
        std::vector<std::string> verdicts(12);
        std::vector<std::thread> checks;
        for (size_t i = 0; i < verdicts.size(); ++i)
            checks.emplace_back([&, i] {
                verdicts[i] = zelvan::checkJpeg(i % 3 == 0 ? large : i % 3 == 1 ? cut : small);
            });
        for (auto& t : checks)
            t.join();
        for (size_t i = 0; i < verdicts.size(); ++i)
            QVERIFY2(verdicts[i].empty() == (i % 3 != 1), verdicts[i].c_str());
    }
};

QTEST_GUILESS_MAIN(TestJpegCheck)
#include "test_jpeg_check.moc"
