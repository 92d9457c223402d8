#include "photos/photo_job.h"

#include "photos/exif_orientation.h"
#include "photos/jpeg_codec.h"
#include "photos/photo_statements.h"
#include "photos/resampler.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <thread>

namespace zelvan {

ReducedPhoto ReducePhoto(const RgbImage& picture, int threads) {
    const bool photoSized = picture.width == kPhotoWidth && picture.height == kPhotoHeight;
    return {photoSized ? picture : ResampleLanczos3(picture, kPhotoWidth, kPhotoHeight, threads),
            ResampleLanczos3(picture, kThumbWidth, kThumbHeight, threads)};
}

int PhotoJobThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

std::optional<RgbImage> ReadCameraPicture(const QString& path, QString* error, int atLeastWidth,
                                          int atLeastHeight) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Impossible de lire le fichier \"%1\".")
                         .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const int orientation = JpegExifOrientation(bytes);
    // The minimum is upright; a picture stored a quarter turned has its sides swapped.
    const bool swap = SwapsSides(orientation);
    std::optional<RgbImage> picture = DecodeJpegAtLeast(bytes, swap ? atLeastHeight : atLeastWidth,
                                                        swap ? atLeastWidth : atLeastHeight, error);
    if (picture)
        *picture = Upright(std::move(*picture), orientation);
    return picture;
}

PhotoFiles PhotoFilesIn(const QString& folder, const QString& photoName) {
    const QString thumbnailName = ThumbnailName(photoName);
    const QDir dir(folder);
    return {photoName, thumbnailName, dir.filePath(photoName), dir.filePath(thumbnailName)};
}

QString WriteReducedPhoto(const ReducedPhoto& reduced, const PhotoFiles& files) {
    QString error;
    if (!EncodeJpegFile(reduced.photo, files.photoPath, kPhotoJpegQuality, &error))
        return error;
    if (!EncodeJpegFile(reduced.thumbnail, files.thumbnailPath, kPhotoJpegQuality, &error))
        return error;
    return {};
}

FtpTarget PhotoServer(const QString& settingsFile, bool behindProxy) {
    const QSettings settings(settingsFile, QSettings::IniFormat);
    FtpTarget server;
    server.host = settings
                      .value(behindProxy ? QStringLiteral("Options/FtpInternalHost")
                                         : QStringLiteral("Options/FtpPublicHost"))
                      .toString();
    server.user = settings
                      .value(behindProxy ? QStringLiteral("Options/FtpInternalUser")
                                         : QStringLiteral("Options/FtpPublicUser"))
                      .toString();
    server.password = FtpPasswordFromEnvironment();
    return server;
}

QString SendPhotoFiles(const FtpTarget& server, const PhotoFiles& files,
                       const std::function<void()>& afterFile) {
    return FtpUpload(
        server, {{files.photoPath, files.photoName}, {files.thumbnailPath, files.thumbnailName}},
        afterFile);
}

PhotoJobOutcome RunPhotoJob(const QString& source, const std::optional<RgbImage>& edited,
                            const PhotoFiles& files, const std::optional<FtpTarget>& server,
                            int threads) {
    PhotoJobOutcome outcome;
    std::optional<RgbImage> picture = edited;
    if (!picture) {
        picture = ReadCameraPicture(source, &outcome.error);
        if (!picture)
            return outcome;
    }
    ReducedPhoto reduced = ReducePhoto(*picture, threads);
    picture.reset(); // the large picture goes before the files are written and sent
    outcome.error = WriteReducedPhoto(reduced, files);
    if (outcome.error.isEmpty() && server)
        outcome.error = SendPhotoFiles(*server, files);
    outcome.photo = std::move(reduced.photo);
    return outcome;
}

MultipartForm PhotoPostForm(const PhotoFiles& files, const QString& statement,
                            const QByteArray& photo, const QByteArray& thumbnail) {
    MultipartForm form;
    form.push_back({"NFImage", files.photoName.toUtf8(), {}, {}});
    form.push_back({"XMLC_OutputFormat", "XML", {}, {}});
    form.push_back({"SQLExecute", statement.toUtf8(), {}, {}});
    form.push_back({"MAX_FILE_SIZE", "4096000", {}, {}});
    form.push_back({"File", photo, files.photoName, "file"});
    form.push_back({"NFImageMini", files.thumbnailName.toUtf8(), {}, {}});
    form.push_back({"File", thumbnail, files.thumbnailName, "file"});
    return form;
}

} // namespace zelvan
