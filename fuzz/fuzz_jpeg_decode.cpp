// libFuzzer target: the JPEG decoder over arbitrary bytes, and what the photo upload does next
// with a picture it accepts (the two reductions, the encoder).
#include "photos/jpeg_codec.h"
#include "photos/resampler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<RgbImage> image = DecodeJpeg(bytes, &error);
    if (!image) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (image->empty() ||
        image->pixels.size() != std::size_t(image->width) * std::size_t(image->height) * 3)
        std::abort();
    // Keep each run short: large pictures are only decoded.
    if (std::size_t(image->width) * image->height <= 1'000'000) {
        const RgbImage thumbnail = ResampleLanczos3(*image, 120, 90);
        if (thumbnail.width != 120 || thumbnail.height != 90 || EncodeJpeg(thumbnail).isEmpty())
            std::abort();
    }
    return 0;
}
