#include "photos/jpeg_codec.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace zelvan {

// libjpeg reports a fatal error by calling error_exit, which must not return. We longjmp back
// to a setjmp in a function of our own. To keep that well defined, the frames the jump leaves
// or lands in hold no object with a destructor: the libjpeg structures and the output live in
// the caller, one frame further out, and are cleaned up there normally.

namespace {

// Our own failure codes beside libjpeg's message codes (which are all >= 0).
constexpr int kTooLarge = -1;
constexpr int kTooManyScans = -2;
constexpr int kOutOfMemory = -3;

// A progressive file can hold thousands of tiny scans, each making libjpeg walk the whole
// picture again: a few kilobytes could keep us busy for minutes.
constexpr int kMaxScans = 500;

struct JpegErrors {
    jpeg_error_mgr mgr; // first, so libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
    int code;
    unsigned width, height; // the refused size, for kTooLarge
};

JpegErrors* errorsOf(j_common_ptr info) {
    return reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] void failWith(j_common_ptr info, int code) {
    JpegErrors* errors = errorsOf(info);
    errors->code = code;
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void onError(j_common_ptr info) {
    failWith(info, info->err->msg_code);
}

// These warnings say nothing about the pixels; every other one means libjpeg is filling in
// data it did not find (a truncated or corrupt file), and we would rather refuse the photo.
bool harmlessWarning(int code) {
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR ||
           code == JWRN_BOGUS_ICC;
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0 && !harmlessWarning(info->err->msg_code))
        failWith(info, info->err->msg_code);
}

void silent(j_common_ptr) {}

void onProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        failWith(info, kTooManyScans);
}

void initErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = onError;
    errors.mgr.emit_message = onMessage;
    errors.mgr.output_message = silent;
    errors.code = 0;
    errors.width = errors.height = 0;
}

QString decodeErrorText(const JpegErrors& errors) {
    switch (errors.code) {
    case kTooLarge:
        return QStringLiteral("L'image JPEG est trop grande (%1 x %2 pixels) : %3 x %3 et "
                              "100 millions de pixels au plus.")
            .arg(errors.width)
            .arg(errors.height)
            .arg(kJpegMaxSide);
    case kTooManyScans:
        return QStringLiteral("L'image JPEG progressive compte plus de %1 passes.").arg(kMaxScans);
    case kOutOfMemory:
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return QStringLiteral("Mémoire insuffisante pour décoder l'image JPEG.");
    case JERR_INPUT_EMPTY:
        return QStringLiteral("Le fichier JPEG est vide.");
    case JERR_NO_SOI:
        return QStringLiteral("Le fichier n'est pas une image JPEG.");
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
        return QStringLiteral("L'image JPEG est incomplète (fichier tronqué).");
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
        return QStringLiteral("Ce type d'image JPEG n'est pas pris en charge.");
    default:
        return QStringLiteral("L'image JPEG est endommagée.");
    }
}

bool tooLarge(unsigned width, unsigned height) {
    return width > unsigned(kJpegMaxSide) || height > unsigned(kJpegMaxSide) ||
           static_cast<long long>(width) * height > kJpegMaxPixels;
}

// Adobe's CMYK is stored inverted (255 = no ink); without its marker the values are plain ink.
void cmykRowToRgb(const JSAMPLE* cmyk, std::uint8_t* rgb, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
        }
    }
}

// Everything after the setjmp. No object with a destructor may live here: a libjpeg error
// leaves this frame by longjmp. The output's memory is owned by `out`, in the caller.
bool decodeSteps(j_decompress_ptr info, JpegErrors* errors, const QByteArray* bytes,
                 const int* atLeast, RgbImage* out) {
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes->constData()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(info, TRUE);

    if (tooLarge(info->image_width, info->image_height)) {
        errors->code = kTooLarge;
        errors->width = info->image_width;
        errors->height = info->image_height;
        return false;
    }
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    // libjpeg turns grey, YCbCr and RGB into RGB itself, YCCK into CMYK; other kinds fail in
    // jpeg_start_decompress with JERR_CONVERSION_NOTIMPL.
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
    // libjpeg's DCT scaling: an eighth, a quarter or a half of the picture costs a fraction of
    // the whole decode and of its memory.
    for (unsigned denom = 8; denom > 1; denom /= 2) {
        if ((info->image_width + denom - 1) / denom >= unsigned(atLeast[0]) &&
            (info->image_height + denom - 1) / denom >= unsigned(atLeast[1])) {
            info->scale_num = 1;
            info->scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(info);

    const unsigned width = info->output_width;
    const unsigned height = info->output_height;
    const std::size_t rowBytes = std::size_t(width) * 3;
    JSAMPARRAY cmykRow = cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info),
                                                           JPOOL_IMAGE, width * 4, 1)
                              : nullptr;

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    // Reserve without touching the pages, then grow row by row: a file that claims a large
    // picture but holds little data fails after a few rows, not after filling 300 MB.
    out->pixels.reserve(rowBytes * height);
    while (info->output_scanline < height) {
        const std::size_t y = info->output_scanline;
        out->pixels.resize((y + 1) * rowBytes);
        std::uint8_t* row = out->pixels.data() + y * rowBytes;
        if (cmyk) {
            jpeg_read_scanlines(info, cmykRow, 1);
            cmykRowToRgb(cmykRow[0], row, width, info->saw_Adobe_marker);
        } else {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(info, rows, 1);
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

bool runDecoder(j_decompress_ptr info, JpegErrors* errors, const QByteArray* bytes,
                const int* atLeast, RgbImage* out) {
    if (setjmp(errors->jump))
        return false;
    return decodeSteps(info, errors, bytes, atLeast, out);
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Same pattern as decodeSteps: libjpeg's mem destination mallocs the buffer and stores it in
// the caller's *buffer, which the caller frees whatever happens.
bool encodeSteps(j_compress_ptr info, const RgbImage* image, int quality, unsigned char** buffer,
                 unsigned long* size) {
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = static_cast<JDIMENSION>(image->width);
    info->image_height = static_cast<JDIMENSION>(image->height);
    info->input_components = 3;
    info->in_color_space = JCS_EXT_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    info->optimize_coding = TRUE;
    jpeg_start_compress(info, TRUE);
    const std::size_t rowBytes = std::size_t(image->width) * 3;
    while (info->next_scanline < info->image_height) {
        // libjpeg only reads the rows; its prototype just lacks the const.
        JSAMPROW rows[1] = {
            const_cast<JSAMPLE*>(image->pixels.data() + info->next_scanline * rowBytes)};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

bool runEncoder(j_compress_ptr info, JpegErrors* errors, const RgbImage* image, int quality,
                unsigned char** buffer, unsigned long* size) {
    if (setjmp(errors->jump))
        return false;
    return encodeSteps(info, image, quality, buffer, size);
}

} // namespace

std::optional<RgbImage> DecodeJpeg(const QByteArray& bytes, QString* error) {
    return DecodeJpegAtLeast(bytes, kJpegMaxSide + 1, kJpegMaxSide + 1, error);
}

std::optional<RgbImage> DecodeJpegAtLeast(const QByteArray& bytes, int atLeastWidth,
                                          int atLeastHeight, QString* error) {
    const int atLeast[2] = {std::max(1, atLeastWidth), std::max(1, atLeastHeight)};
    JpegErrors errors;
    initErrors(errors);
    jpeg_decompress_struct info{}; // zeroed, so destroying it is safe even if creation failed
    info.err = &errors.mgr;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    info.progress = &progress;

    RgbImage image;
    bool ok = false;
    try {
        ok = runDecoder(&info, &errors, &bytes, atLeast, &image);
    } catch (const std::bad_alloc&) {
        errors.code = kOutOfMemory;
    }
    jpeg_destroy_decompress(&info);
    if (!ok) {
        setError(error, decodeErrorText(errors));
        return std::nullopt;
    }
    setError(error, QString());
    return image;
}

std::optional<RgbImage> DecodeJpegFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Impossible de lire le fichier \"%1\".")
                            .arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    return DecodeJpeg(file.readAll(), error);
}

QByteArray EncodeJpeg(const RgbImage& image, int quality) {
    if (image.empty() ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 3)
        return {};
    JpegErrors errors;
    initErrors(errors);
    jpeg_compress_struct info{};
    info.err = &errors.mgr;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = runEncoder(&info, &errors, &image, quality, &buffer, &size);
    jpeg_destroy_compress(&info);
    QByteArray bytes;
    if (ok && buffer)
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

bool EncodeJpegFile(const RgbImage& image, const QString& path, int quality, QString* error) {
    const QByteArray bytes = EncodeJpeg(image, quality);
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("L'image n'a pas pu être encodée en JPEG."));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        setError(error, QStringLiteral("Impossible d'écrire le fichier \"%1\".")
                            .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    setError(error, QString());
    return true;
}

} // namespace zelvan
