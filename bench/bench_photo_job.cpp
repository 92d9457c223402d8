// The photo job of one camera file, as the photo tab runs it (decode, upright, both sizes, both
// encodes), for bench/photo_bench.sh. Writes OUT/photo.jpg and OUT/thumb.jpg; with --ppm also
// the resampled pixels before encoding (OUT/photo.ppm, OUT/thumb.ppm), after the timed part.
//   bench_photo_job IN.jpg OUT [--threads N] [--margin K] [--thumb-from-photo] [--ppm] [--steps]
// --margin and --thumb-from-photo try the levers the job did not take; --steps prints each
// step's milliseconds to stderr.
#include "photos/jpeg_codec.h"
#include "photos/photo_job.h"
#include "photos/resampler.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace zelvan;

namespace {
bool writePpm(const RgbImage& image, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    const bool ok =
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
    return std::fclose(f) == 0 && ok;
}

bool writeFile(const QByteArray& bytes, const std::string& path) {
    QFile file(QString::fromStdString(path));
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double msSince(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s IN.jpg OUT [--threads N] [--margin K] [--thumb-from-photo] [--ppm] "
                     "[--steps]\n",
                     argv[0]);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const std::string out = argv[2];
    int threads = 1, margin = kDecodeMargin;
    bool ppm = false, steps = false, thumbFromPhoto = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--margin") && i + 1 < argc)
            margin = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--thumb-from-photo"))
            thumbFromPhoto = true;
        else if (!std::strcmp(argv[i], "--ppm"))
            ppm = true;
        else if (!std::strcmp(argv[i], "--steps"))
            steps = true;
    }
    if (threads <= 0)
        threads = PhotoJobThreads();

    auto mark = std::chrono::steady_clock::now();
    QString error;
    const auto picture = ReadCameraPicture(in, &error, margin * kPhotoWidth, margin * kPhotoHeight);
    if (!picture) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    const double tDecode = msSince(mark);
    ReducedPhoto reduced;
    if (thumbFromPhoto) {
        reduced.photo = ResampleLanczos3(*picture, kPhotoWidth, kPhotoHeight, threads);
        reduced.thumbnail = ResampleLanczos3(reduced.photo, kThumbWidth, kThumbHeight, threads);
    } else {
        reduced = ReducePhoto(*picture, threads);
    }
    const double tResample = msSince(mark);
    const QByteArray photo = EncodeJpeg(reduced.photo, kPhotoJpegQuality);
    const QByteArray thumb = EncodeJpeg(reduced.thumbnail, kPhotoJpegQuality);
    const double tEncode = msSince(mark);
    if (!writeFile(photo, out + "/photo.jpg") || !writeFile(thumb, out + "/thumb.jpg")) {
        std::fprintf(stderr, "cannot write in %s\n", out.c_str());
        return 1;
    }
    if (steps)
        std::fprintf(stderr,
                     "decode %dx%d %.1f ms, resample %.1f ms, encode %.1f ms (%d threads)\n",
                     picture->width, picture->height, tDecode, tResample, tEncode, threads);
    if (ppm && (!writePpm(reduced.photo, out + "/photo.ppm") ||
                !writePpm(reduced.thumbnail, out + "/thumb.ppm")))
        return 1;
    return 0;
}
