#include "photos/exif_orientation.h"

#include <cstring>

namespace zelvan {

namespace {

constexpr int kOrientationTag = 0x0112;
constexpr int kShortType = 3;

struct Reader {
    const unsigned char* data;
    std::size_t size;
    bool little = false;

    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    unsigned u16(std::size_t at) const {
        return little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
    }
    unsigned long u32(std::size_t at) const {
        return little ? (unsigned long)u16(at) | (unsigned long)u16(at + 2) << 16
                      : (unsigned long)u16(at) << 16 | u16(at + 2);
    }
};

// The tag in a TIFF block (the Exif payload after "Exif\0\0"), 0 when absent.
int orientationInTiff(const unsigned char* tiff, std::size_t size) {
    Reader r{tiff, size};
    if (!r.has(0, 8))
        return 0;
    if (std::memcmp(tiff, "II", 2) == 0)
        r.little = true;
    else if (std::memcmp(tiff, "MM", 2) != 0)
        return 0;
    if (r.u16(2) != 42)
        return 0;
    const unsigned long ifd = r.u32(4);
    if (!r.has(ifd, 2))
        return 0;
    const unsigned entries = r.u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t(i) * 12;
        if (!r.has(entry, 12))
            return 0;
        if (r.u16(entry) != kOrientationTag)
            continue;
        // One SHORT, held in the first two bytes of the value field.
        if (r.u16(entry + 2) != kShortType || r.u32(entry + 4) != 1)
            return 0;
        return int(r.u16(entry + 8));
    }
    return 0;
}

} // namespace

int JpegExifOrientation(const QByteArray& jpeg) {
    const auto* d = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const std::size_t size = std::size_t(jpeg.size());
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return 1;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (d[at] != 0xFF)
            return 1;
        const unsigned marker = d[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan or end: no more headers
            return 1;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { // no length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2 || length > size - at - 2)
            return 1;
        const unsigned char* payload = d + at + 4;
        const std::size_t payloadSize = length - 2;
        if (marker == 0xE1 && payloadSize >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
            const int value = orientationInTiff(payload + 6, payloadSize - 6);
            return value >= 1 && value <= 8 ? value : 1;
        }
        at += 2 + length;
    }
    return 1;
}

RgbImage Upright(RgbImage picture, int orientation) {
    if (orientation < 2 || orientation > 8 || picture.empty())
        return picture;
    const int w = picture.width, h = picture.height;
    const bool swap = SwapsSides(orientation);
    RgbImage out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* o = out.at(0, y);
        for (int x = 0; x < out.width; ++x, o += 3) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: // mirrored
                sx = w - 1 - x;
                break;
            case 3: // half a turn
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4: // mirrored upside down
                sy = h - 1 - y;
                break;
            case 5: // transposed
                sx = y;
                sy = x;
                break;
            case 6: // a quarter clockwise
                sx = y;
                sy = h - 1 - x;
                break;
            case 7: // transversed
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8: // a quarter anticlockwise
                sx = w - 1 - y;
                sy = x;
                break;
            }
            const std::uint8_t* s = picture.at(sx, sy);
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
        }
    }
    return out;
}

} // namespace zelvan
