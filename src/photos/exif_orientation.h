#pragma once
// A camera's JPEG says how to turn it upright in the orientation tag of its Exif block (APP1);
// the pixels are stored as the sensor saw them. The reader walks only the markers before the
// first scan and never reads outside the bytes given: any damage reads as "upright".

#include "photos/rgb_image.h"

#include <QByteArray>

namespace zelvan {

// The Exif orientation, 1 to 8 (1: as stored); 1 when there is no Exif block, no such tag, or
// a value outside 1..8.
int JpegExifOrientation(const QByteArray& jpeg);

// Orientations 5 to 8 turn the picture a quarter: width and height swap.
inline bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The picture as it should be seen for that orientation (mirrored and/or turned); the picture
// itself for 1 or an unknown value.
RgbImage Upright(RgbImage picture, int orientation);

} // namespace zelvan
