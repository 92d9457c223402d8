#include "protocol/jpeg_check.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace zelvan {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings = 0;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg reports a truncated file as a warning and pads it with grey: counted, then refused.
void onMessage(j_common_ptr info, int level) {
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

} // namespace

std::string checkJpeg(std::string_view bytes, int maxSide) {
    if (bytes.size() < 4)
        return "Le fichier envoyé n'est pas une image JPEG.";
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    std::vector<JSAMPLE> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return "Le fichier envoyé n'est pas une image JPEG lisible.";
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return "Le fichier envoyé n'est pas une image JPEG.";
    }
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > static_cast<JDIMENSION>(maxSide) ||
        info.image_height > static_cast<JDIMENSION>(maxSide)) {
        jpeg_destroy_decompress(&info);
        return "Image refusée : " + std::to_string(maxSide) + " pixels de côté au plus.";
    }
    jpeg_start_decompress(&info);
    row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return err.warnings ? "Image JPEG incomplète ou abîmée : refusée." : std::string();
}

} // namespace zelvan
