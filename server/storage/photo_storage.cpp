#include "storage/photo_storage.h"

#include "storage/folder_storage.h"
#include "storage/object_storage.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace zelvan {

std::string PhotoStorage::put(const std::string& name, const std::string& bytes) {
    std::string error;
    std::unique_ptr<StagedPhoto> staged = stage(name, bytes, error);
    return staged ? staged->publish() : error;
}

bool isStorablePhotoName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

ObjectStoreSettings ObjectStoreSettings::withEnvironment() const {
    ObjectStoreSettings out = *this;
    const auto fill = [](std::string& field, const char* variable) {
        if (field.empty())
            if (const char* value = std::getenv(variable))
                field = value;
    };
    fill(out.endpoint, "AWS_ENDPOINT_URL");
    fill(out.region, "AWS_REGION");
    fill(out.region, "AWS_DEFAULT_REGION");
    // A session token goes with the keys it was issued with, never with others.
    const bool keysHere = !out.accessKeyId.empty() || !out.secretAccessKey.empty();
    fill(out.accessKeyId, "AWS_ACCESS_KEY_ID");
    fill(out.secretAccessKey, "AWS_SECRET_ACCESS_KEY");
    if (!keysHere)
        fill(out.sessionToken, "AWS_SESSION_TOKEN");
    return out;
}

bool isObjectStoreAddress(const std::string& where) {
    return where.rfind("s3://", 0) == 0;
}

std::unique_ptr<PhotoStorage> openPhotoStorage(const std::string& where,
                                               const ObjectStoreSettings& settings,
                                               std::string& error) {
    if (!isObjectStoreAddress(where)) {
        std::error_code ec;
        std::filesystem::create_directories(where, ec);
        if (!std::filesystem::is_directory(where, ec)) {
            error = "Dossier des clichés inutilisable : " + where;
            return nullptr;
        }
        return std::make_unique<FolderStorage>(where);
    }
    const std::optional<ObjectStoreAddress> address = parseObjectStoreAddress(where, error);
    if (!address)
        return nullptr;
    if (!settings.endpoint.empty())
        if (std::string why = S3Client::endpointRefusal(settings.endpoint); !why.empty()) {
            error = why;
            return nullptr;
        }
    if (settings.accessKeyId.empty() || settings.secretAccessKey.empty()) {
        error = "Stockage des photos " + where +
                " : il faut la clé d'accès et son secret (s3-access-key-id et "
                "s3-secret-access-key dans le fichier de --config, ou AWS_ACCESS_KEY_ID et "
                "AWS_SECRET_ACCESS_KEY)";
        return nullptr;
    }
    auto storage = std::make_unique<ObjectStorage>(*address, settings);
    if (std::string why = storage->check(); !why.empty()) {
        error = why;
        return nullptr;
    }
    return storage;
}

} // namespace zelvan
