#include "protocol/jpeg_check.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <mutex>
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

// The checks under way and the memory they reserved.
class CheckBudget {
public:
    void take(std::size_t bytes) {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] {
            return running_ == 0 ||
                   (running_ < kJpegChecksAtOnce && used_ + bytes <= kJpegCheckBudget);
        });
        ++running_;
        used_ += bytes;
    }
    void give(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            --running_;
            used_ -= bytes;
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
    std::size_t used_ = 0;
};

CheckBudget& budget() {
    static CheckBudget b;
    return b;
}

// What the decode at 1/8 holds: every coefficient of a progressive picture; one row of
// blocks of each component otherwise. Plus the rows it writes.
std::size_t decodeEstimate(const jpeg_decompress_struct& info) {
    constexpr std::size_t kBlockBytes = DCTSIZE2 * sizeof(JCOEF);
    std::size_t blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        blocks += info.progressive_mode || info.buffered_image
                      ? std::size_t{c.width_in_blocks} * c.height_in_blocks
                      : std::size_t{c.width_in_blocks} * static_cast<std::size_t>(c.v_samp_factor);
    }
    const std::size_t rows =
        std::size_t{info.image_width / 8 + 1} * static_cast<std::size_t>(info.num_components) * 4;
    return std::min(kJpegCheckBudget, blocks * kBlockBytes + rows + (std::size_t{1} << 16));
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
    // Set once the share is held, released on every way out (a longjmp skips destructors).
    volatile std::size_t held = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (held)
            budget().give(held);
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
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    const std::size_t estimate = decodeEstimate(info);
    budget().take(estimate);
    held = estimate;
    jpeg_start_decompress(&info);
    row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    held = 0;
    budget().give(estimate);
    return err.warnings ? "Image JPEG incomplète ou abîmée : refusée." : std::string();
}

} // namespace zelvan
