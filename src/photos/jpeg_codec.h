#pragma once
// Reading and writing JPEG photos through libjpeg. Failures come back as values: libjpeg's
// errors (and its warnings about damaged or missing data) never escape as a crash or an abort.

#include "photos/rgb_image.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvan {

// Larger pictures are refused before any pixel memory is taken.
inline constexpr int kJpegMaxSide = 20000;
inline constexpr long long kJpegMaxPixels = 100'000'000;

// Any JPEG libjpeg reads (baseline or progressive; grey, YCbCr, RGB, CMYK or YCCK) as 24-bit
// RGB. CMYK and YCCK data are taken as Adobe writes them (inverted), which is what cameras and
// image editors produce. The picture's EXIF orientation is not applied.
// Returns nullopt on failure and puts a French text in *error (cleared on success): not a
// JPEG, damaged or truncated data, an unsupported kind, a picture over the limits above.
std::optional<RgbImage> DecodeJpeg(const QByteArray& bytes, QString* error = nullptr);
std::optional<RgbImage> DecodeJpegFile(const QString& path, QString* error = nullptr);

// As DecodeJpeg, but libjpeg shrinks while decoding (to a half, a quarter or an eighth, its
// DCT scaling) as far as the result keeps at least atLeastWidth x atLeastHeight; a picture
// not twice that size is decoded whole.
std::optional<RgbImage> DecodeJpegAtLeast(const QByteArray& bytes, int atLeastWidth,
                                          int atLeastHeight, QString* error = nullptr);

// Baseline JPEG, 4:2:0, optimised Huffman tables; quality is clamped to 1..100. Empty for an
// empty image, one whose pixel buffer does not match its size, or one libjpeg cannot encode.
QByteArray EncodeJpeg(const RgbImage& image, int quality = 90);

// Writes a temporary file beside `path` and renames it over `path` once complete, so a
// failure leaves `path` as it was. Returns false with a French text in *error (cleared on
// success).
bool EncodeJpegFile(const RgbImage& image, const QString& path, int quality = 90,
                    QString* error = nullptr);

} // namespace zelvan
