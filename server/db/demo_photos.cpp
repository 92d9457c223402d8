#include "db/demo_photos.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace zelvan {

std::string demoJpeg(int width, int height, unsigned seed) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);

    const int r0 = static_cast<int>(seed * 67 % 200), g0 = static_cast<int>(seed * 131 % 200),
              b0 = static_cast<int>(seed * 29 % 200);
    // The plate: lower middle, 2/9 of the width.
    const int px0 = width * 7 / 18, px1 = width * 11 / 18, py0 = height * 3 / 4,
              py1 = py0 + height / 12;
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            JSAMPLE* p = &row[static_cast<size_t>(x) * 3];
            const bool plate = x >= px0 && x < px1 && y >= py0 && y < py1;
            const bool mark = plate && ((x - px0) / 6 % 3 == 1) && y > py0 + 2 && y < py1 - 2;
            if (mark) {
                p[0] = p[1] = p[2] = 20;
            } else if (plate) {
                p[0] = p[1] = p[2] = 235;
            } else {
                p[0] = static_cast<JSAMPLE>((r0 + 55 * x / width) % 256);
                p[1] = static_cast<JSAMPLE>((g0 + 55 * y / height) % 256);
                p[2] = static_cast<JSAMPLE>((b0 + 40 * (x + y) / (width + height)) % 256);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

bool writeDemoJpeg(const std::string& path, int width, int height, unsigned seed) {
    const std::string bytes = demoJpeg(width, height, seed);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace zelvan
