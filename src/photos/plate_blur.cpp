#include "photos/plate_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelvan {

namespace {

constexpr int kMaxHalfWidth = 100;

bool wellFormed(const RgbImage& image) {
    return image.width >= 0 && image.height >= 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 3;
}

int ClampIndex(int low, int high, int v) {
    if (v > high)
        return high;
    if (v < low)
        return low;
    return v;
}

std::uint8_t ClampChannel(double s) {
    if (s >= 255.0)
        return 255;
    if (s < 0.0)
        return 0;
    return static_cast<std::uint8_t>(s);
}

// `count` pixels of 3 bytes. Results go to `work` first so every sum reads unblurred
// neighbours.
void BlurLine(std::uint8_t* line, int count, const BlurKernel& kernel,
              std::vector<std::uint8_t>& work) {
    const int last = count - 1;
    const int n = kernel.halfWidth;
    work.resize(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = -n; k <= n; ++k)
                s += double(kernel.w(k)) * line[ClampIndex(0, last, i - k) * 3 + c];
            work[static_cast<std::size_t>(i) * 3 + c] = ClampChannel(s);
        }
    }
    std::memcpy(line, work.data(), work.size());
}

} // namespace

BlurKernel BuildBlurKernel(int factor) {
    const double r = factor == 0 ? 1.0 : double(factor);
    BlurKernel kernel;
    auto& w = kernel.weights;
    double sum = 0.0;
    for (int j = -kMaxHalfWidth; j <= kMaxHalfWidth; ++j) {
        const double q = j / r;
        w[std::size_t(j + kMaxHalfWidth)] = float(std::exp(-q * q / 2.0));
        sum += w[std::size_t(j + kMaxHalfWidth)];
    }
    for (float& weight : w)
        weight = float(weight / sum);

    int n = kMaxHalfWidth;
    double tail = 0.0;
    while (tail < 1.0 / (2 * 255) && n > 1) {
        tail += 2.0 * kernel.w(n);
        --n;
    }
    kernel.halfWidth = n;

    sum = 0.0;
    for (int j = -n; j <= n; ++j)
        sum += kernel.w(j);
    for (int j = -n; j <= n; ++j)
        w[std::size_t(j + kMaxHalfWidth)] = float(kernel.w(j) / sum);

    // Rounded to single precision the weights can add up to just under 1, and a uniform area
    // would then lose a unit at each pass (white 255 becoming 254, as for factor 5). The
    // centre weight takes up the difference, with a margin over the rounding of the sums.
    const auto total = [&] {
        double t = 0.0;
        for (int j = -n; j <= n; ++j)
            t += kernel.w(j);
        return t;
    };
    float& centre = w[kMaxHalfWidth];
    while (total() < 1.0 + 1e-9)
        centre = std::nextafter(centre, 2.0f);
    return kernel;
}

float LineSide(int x, int y, int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int length = dx * dx + dy * dy;
    if (length == 0)
        return 0.0f;
    return float(double(dx * (y1 - y) - (x1 - x) * dy) / length);
}

bool GBlur(RgbImage& image, int factor) {
    if (!wellFormed(image))
        return false;
    if (image.empty())
        return true;
    const BlurKernel kernel = BuildBlurKernel(factor);
    std::vector<std::uint8_t> work;
    for (int y = 0; y < image.height; ++y)
        BlurLine(image.at(0, y), image.width, kernel, work);

    std::vector<std::uint8_t> column(static_cast<std::size_t>(image.height) * 3);
    for (int x = 0; x < image.width; ++x) {
        for (int y = 0; y < image.height; ++y)
            std::memcpy(&column[std::size_t(y) * 3], image.at(x, y), 3);
        BlurLine(column.data(), image.height, kernel, work);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(image.at(x, y), &column[std::size_t(y) * 3], 3);
    }
    return true;
}

bool BlurPlateBand(const RgbImage& source, RgbImage& target, bool descending, int thickness,
                   int factor) {
    if (!wellFormed(source) || source.width != target.width || source.height != target.height ||
        !GBlur(target, factor))
        return false;

    const int w = target.width;
    const int h = target.height;
    const int a = std::min(thickness, h);
    // Upper line (ux1, uy1)-(ux2, uy2), lower line (lx1, ly1)-(lx2, ly2), left to right.
    const int uy1 = descending ? 0 : h - 1 - a;
    const int uy2 = descending ? h - 1 - a : 0;
    const int ly1 = descending ? a : h - 1;
    const int ly2 = descending ? h - 1 : a;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (LineSide(x, y, 0, uy1, w - 1, uy2) > 0 || LineSide(x, y, 0, ly1, w - 1, ly2) < 0)
                std::memcpy(target.at(x, y), source.at(x, y), 3);
        }
    }
    return true;
}

} // namespace zelvan
