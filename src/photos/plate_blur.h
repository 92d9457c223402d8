#pragma once
// Hiding a number plate: a separable Gaussian blur, and the slanted band of a selection that
// it is applied to (a plate photographed at an angle is a parallelogram).

#include "photos/rgb_image.h"

#include <array>

namespace zelvan {

// Weights indexed -100..100; only -halfWidth..halfWidth are used, and they sum to 1.
struct BlurKernel {
    int halfWidth = 1;
    std::array<float, 201> weights{};
    float w(int j) const { return weights[static_cast<std::size_t>(j + 100)]; }
};

// Gaussian of spread `factor` pixels (0 counts as 1), its tails trimmed while they hold less
// than 1/510 of the weight, so they could not change a channel by a full unit.
BlurKernel BuildBlurKernel(int factor);

// Which side of the line (x1, y1)-(x2, y2) the point (x, y) lies on: positive above a
// left-to-right line (y grows downwards), negative below, 0 on it or when the line is a point.
float LineSide(int x, int y, int x1, int y1, int x2, int y2);

// Blurs every row, then every column; pixels beyond the edges repeat the edge pixel, so
// nothing from outside the image bleeds in. Returns false, leaving the image as it was, when
// its pixel buffer does not match its size.
bool GBlur(RgbImage& image, int factor);

// `target` (a copy of `source`, the selection) is blurred with GBlur, then every pixel above
// the band's upper line or below its lower line takes its colour back from `source`. The band
// is `thickness` pixels high (at most the selection's height) and runs from the upper left to
// the lower right when `descending`, else from the lower left to the upper right. Returns
// false, leaving `target` as it was, when the two images differ in size or a pixel buffer
// does not match its size.
bool BlurPlateBand(const RgbImage& source, RgbImage& target, bool descending, int thickness,
                   int factor);

} // namespace zelvan
