#pragma once
// Small real JPEG pictures for the demo vehicles: a coloured gradient with a light
// plate-like rectangle, so the photo list, previews and the blur editor have something to show.

#include <string>

namespace zelvan {

// A width × height baseline JPEG.
std::string demoJpeg(int width, int height, unsigned seed);

// Writes a width × height baseline JPEG to `path`; false when the file cannot be written.
bool writeDemoJpeg(const std::string& path, int width, int height, unsigned seed);

} // namespace zelvan
