#pragma once
// Camera-like JPEG files made in the tests: an Exif block (APP1) with an orientation tag put
// after the JFIF header, as cameras and phones write it.

#include "photos/jpeg_codec.h"

#include <QByteArray>

using namespace zelvan;

// The TIFF block of an Exif segment with one entry in its first directory.
inline QByteArray ExifTiff(int orientation, bool littleEndian = false, int type = 3,
                           int count = 1) {
    const auto u16 = [littleEndian](int v) {
        QByteArray b(2, '\0');
        b[littleEndian ? 0 : 1] = char(v & 0xFF);
        b[littleEndian ? 1 : 0] = char((v >> 8) & 0xFF);
        return b;
    };
    const auto u32 = [&](long v) {
        return littleEndian ? u16(int(v & 0xFFFF)) + u16(int(v >> 16))
                            : u16(int(v >> 16)) + u16(int(v & 0xFFFF));
    };
    return QByteArray(littleEndian ? "II" : "MM") + u16(42) + u32(8) + u16(1) + u16(0x0112) +
           u16(type) + u32(count) + u16(orientation) + u16(0) + u32(0);
}

// `jpeg` with an APP1 segment holding "Exif\0\0" and `tiff`, after its APP0 when it has one.
inline QByteArray WithExif(const QByteArray& jpeg, const QByteArray& tiff) {
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1");
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    qsizetype at = 2;
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
        at = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return jpeg.left(at) + segment + jpeg.mid(at);
}

inline QByteArray JpegWithOrientation(const RgbImage& picture, int orientation,
                                      bool littleEndian = false) {
    return WithExif(EncodeJpeg(picture, 95), ExifTiff(orientation, littleEndian));
}

// A picture in four flat quarters: red top left, green top right, blue bottom left, white
// bottom right; flat enough that JPEG keeps each quarter's colour in its corner.
inline RgbImage Quarters(int width, int height) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            std::uint8_t* p = image.at(x, y);
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
        }
    return image;
}

enum Colour { Red, Green, Blue, White, Other };

// The quarter colour a pixel shows, with room for what JPEG and resampling move.
inline Colour colourAt(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    const auto on = [](int v) { return v > 200; };
    const auto off = [](int v) { return v < 55; };
    if (on(p[0]) && off(p[1]) && off(p[2]))
        return Red;
    if (off(p[0]) && on(p[1]) && off(p[2]))
        return Green;
    if (off(p[0]) && off(p[1]) && on(p[2]))
        return Blue;
    if (on(p[0]) && on(p[1]) && on(p[2]))
        return White;
    return Other;
}
