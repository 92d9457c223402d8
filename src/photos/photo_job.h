#pragma once
// The job behind attaching one camera picture to a vehicle: the picture reduced to the photo
// and its thumbnail, both written as JPEG files, sent to the photo server by FTP, then posted
// to the server with the statement that links them. No widget: the photo tab runs the steps
// and shows what each reports.

#include "net/ftp_upload.h"
#include "net/http_client.h"
#include "photos/rgb_image.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvan {

inline constexpr int kPhotoWidth = 640, kPhotoHeight = 480;
inline constexpr int kThumbWidth = 120, kThumbHeight = 90;
inline constexpr int kPhotoJpegQuality = 90;

struct ReducedPhoto {
    RgbImage photo;     // 640 × 480
    RgbImage thumbnail; // 120 × 90
};

// Both sizes by Lanczos-3 from the picture itself (the thumbnail is not made from the reduced
// photo); a picture of 640 × 480 already is the photo as it is. `threads` as the resampler's.
ReducedPhoto ReducePhoto(const RgbImage& picture, int threads = 1);

// The threads one photo job uses: the machine's cores, four at most.
int PhotoJobThreads();

// How much larger than the photo a camera file is decoded, at least, before the Lanczos step:
// libjpeg shrinks it while decoding (by 2, 4 or 8) down to this, never further. Measured on a
// 12-megapixel picture against the exact Lanczos of the whole: a 1/4 decode then Lanczos keeps
// 49.7 dB for the photo and 51.2 dB for the thumbnail (51.1 and 51.2 from the whole decode),
// for a third of the time and of the memory (bench/photo_bench.sh).
inline constexpr int kDecodeMargin = 1;

// A camera file read for the reductions: decoded at least kDecodeMargin times the photo's
// size (its thumbnail comes from the same decode), then turned upright by its Exif
// orientation. nullopt with a French text in
// *error when it cannot be read. `atLeast` (in upright coordinates) sets another minimum
// size, as the preview's.
std::optional<RgbImage> ReadCameraPicture(const QString& path, QString* error = nullptr,
                                          int atLeastWidth = kDecodeMargin * kPhotoWidth,
                                          int atLeastHeight = kDecodeMargin * kPhotoHeight);

// The photo's name on the photo server ("V0000101-01.jpg"), its thumbnail's ("...m.jpg"), and
// where both are written first.
struct PhotoFiles {
    QString photoName, thumbnailName;
    QString photoPath, thumbnailPath;
};
PhotoFiles PhotoFilesIn(const QString& folder, const QString& photoName);

// Writes both pictures as JPEG, quality 90. Empty when both were written, else why not.
QString WriteReducedPhoto(const ReducedPhoto& reduced, const PhotoFiles& files);

// The photo server of this user from the settings file's [Options]: FtpPublicHost and
// FtpPublicUser, or FtpInternalHost and FtpInternalUser behind a proxy; the password from the
// environment (or ~/.netrc, see ftp_upload.h).
FtpTarget PhotoServer(const QString& settingsFile, bool behindProxy);

// Sends the photo, then its thumbnail. Empty when both arrived, else why not (French).
QString SendPhotoFiles(const FtpTarget& server, const PhotoFiles& files,
                       const std::function<void()>& afterFile = {});

// One photo's steps off the GUI thread: the camera file read upright (or the picture the blur
// editor gave back, when `edited` is set), both sizes written to `files`, then, with a
// `server`, both sent, the photo first. `error` is empty when every step was done; nothing is
// sent after a step that failed.
struct PhotoJobOutcome {
    QString error;
    RgbImage photo; // the reduced photo, to show
};
PhotoJobOutcome RunPhotoJob(const QString& source, const std::optional<RgbImage>& edited,
                            const PhotoFiles& files, const std::optional<FtpTarget>& server,
                            int threads = PhotoJobThreads());

// The post that gives both pictures to the server with their link statement, its fields in the
// order the server reads them.
MultipartForm PhotoPostForm(const PhotoFiles& files, const QString& statement,
                            const QByteArray& photo, const QByteArray& thumbnail);

} // namespace zelvan
