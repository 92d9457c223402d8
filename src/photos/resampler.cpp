#include "photos/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace zelvan {

namespace {

constexpr double kLobes = 3.0;

double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each output position along one axis: the source positions it reads and their weights,
// which sum to 1.
struct Taps {
    std::vector<int> first;     // first source index of output i
    std::vector<int> count;     // number of source indexes of output i
    std::vector<float> weights; // `stride` slots per output
    int stride = 0;
};

Taps makeTaps(int sourceSize, int targetSize) {
    const double scale = double(sourceSize) / targetSize;
    const double widen = std::max(1.0, scale);
    const double support = kLobes * widen;

    Taps taps;
    taps.stride = std::min(sourceSize, int(std::ceil(2 * support)) + 2);
    taps.first.resize(targetSize);
    taps.count.resize(targetSize);
    taps.weights.assign(std::size_t(targetSize) * taps.stride, 0.0f);
    std::vector<double> w(taps.stride);
    for (int i = 0; i < targetSize; ++i) {
        // Pixel centres sit at half-integers: output pixel i covers the same span of the
        // picture as source pixels [i * scale, (i + 1) * scale).
        const double centre = (i + 0.5) * scale;
        const int lo = int(std::floor(centre - support));
        const int hi = int(std::ceil(centre + support));
        const int first = std::clamp(lo, 0, sourceSize - 1);
        const int last = std::clamp(hi, 0, sourceSize - 1);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double weight = lanczos3((j + 0.5 - centre) / widen);
            if (weight == 0.0)
                continue;
            // Clamped edges: a tap beyond the picture reads the edge pixel.
            w[std::clamp(j, 0, sourceSize - 1) - first] += weight;
            sum += weight;
        }
        taps.first[i] = first;
        taps.count[i] = last - first + 1;
        float* out = taps.weights.data() + std::size_t(i) * taps.stride;
        for (int k = 0; k < taps.count[i]; ++k)
            out[k] = float(w[k] / sum);
    }
    return taps;
}

std::uint8_t toByte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Runs body(first, last) over [0, count) cut into `threads` bands, the calling thread taking
// the first band.
template <typename Body> void inBands(int count, int threads, const Body& body) {
    threads = std::clamp(threads, 1,
                         std::max(1, count / 16)); // a band of a few rows is not worth a thread
    if (threads == 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> others;
    others.reserve(threads - 1);
    const auto bandStart = [&](int t) { return int(std::int64_t(count) * t / threads); };
    for (int t = 1; t < threads; ++t)
        others.emplace_back([&, t] { body(bandStart(t), bandStart(t + 1)); });
    body(0, bandStart(1));
    for (std::thread& t : others)
        t.join();
}

} // namespace

RgbImage ResampleLanczos3(const RgbImage& source, int width, int height, int threads) {
    if (source.empty() || width <= 0 || height <= 0 ||
        source.pixels.size() != std::size_t(source.width) * std::size_t(source.height) * 3)
        return {};
    if (source.width == width && source.height == height)
        return source;

    // Horizontal pass into floats, so the vertical pass works on unrounded values. Only the
    // source rows some output row reads are filtered.
    const Taps across = makeTaps(source.width, width);
    const Taps down = makeTaps(source.height, height);
    const int rowsFrom = down.first.front();
    const int rowsTo = down.first.back() + down.count.back();
    const std::size_t rowFloats = std::size_t(width) * 3;
    std::vector<float> between(rowFloats * (rowsTo - rowsFrom));
    inBands(rowsTo - rowsFrom, threads, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const std::uint8_t* in = source.at(0, rowsFrom + y);
            float* out = between.data() + std::size_t(y) * rowFloats;
            for (int x = 0; x < width; ++x) {
                const float* w = across.weights.data() + std::size_t(x) * across.stride;
                const std::uint8_t* p = in + std::size_t(across.first[x]) * 3;
                float r = 0, g = 0, b = 0;
                for (int k = 0; k < across.count[x]; ++k, p += 3) {
                    r += w[k] * p[0];
                    g += w[k] * p[1];
                    b += w[k] * p[2];
                }
                out[x * 3] = r;
                out[x * 3 + 1] = g;
                out[x * 3 + 2] = b;
            }
        }
    });

    RgbImage result(width, height);
    inBands(height, threads, [&](int from, int to) {
        std::vector<float> sum(rowFloats);
        for (int y = from; y < to; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            const float* w = down.weights.data() + std::size_t(y) * down.stride;
            for (int k = 0; k < down.count[y]; ++k) {
                const float* row =
                    between.data() + std::size_t(down.first[y] - rowsFrom + k) * rowFloats;
                for (std::size_t i = 0; i < rowFloats; ++i)
                    sum[i] += w[k] * row[i];
            }
            std::uint8_t* out = result.at(0, y);
            for (std::size_t i = 0; i < rowFloats; ++i)
                out[i] = toByte(sum[i]);
        }
    });
    return result;
}

} // namespace zelvan
