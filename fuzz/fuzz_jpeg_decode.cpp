// libFuzzer target: the JPEG decoder over arbitrary bytes, the Exif orientation reader over the
// same bytes, and what the photo upload does next with a picture it accepts (turned upright,
// a decode shrunk for the photo, the two reductions, the encoder).
#include "photos/exif_orientation.h"
#include "photos/jpeg_codec.h"
#include "photos/resampler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int orientation = JpegExifOrientation(bytes);
    if (orientation < 1 || orientation > 8)
        std::abort();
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
        const RgbImage upright = Upright(*image, orientation);
        if (upright.pixels.size() != image->pixels.size() ||
            upright.width != (SwapsSides(orientation) ? image->height : image->width))
            std::abort();
        const auto shrunk = DecodeJpegAtLeast(bytes, 64, 48);
        if (!shrunk || shrunk->width > image->width || shrunk->height > image->height)
            std::abort();
        const RgbImage thumbnail = ResampleLanczos3(upright, 120, 90);
        if (thumbnail.width != 120 || thumbnail.height != 90 || EncodeJpeg(thumbnail).isEmpty())
            std::abort();
    }
    return 0;
}
