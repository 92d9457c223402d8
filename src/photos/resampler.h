#pragma once
// Resizing photos for the web: a separable Lanczos-3 filter (windowed sinc, support 3).

#include "photos/rgb_image.h"

namespace zelvan {

// `source` stretched to exactly width x height (the aspect ratio is not kept). When shrinking,
// the filter is widened by the reduction factor so fine detail averages out instead of
// aliasing; pixels beyond the edges repeat the edge pixel. A source already of that size comes
// back as an exact copy. Returns an empty image for an empty source, a pixel buffer that does
// not match the source's size, or a size that is not positive. With `threads` above 1 both
// passes are cut into bands of rows, one thread each; the result is the same.
RgbImage ResampleLanczos3(const RgbImage& source, int width, int height, int threads = 1);

} // namespace zelvan
