#pragma once
// Where the server keeps its photos: a folder (the default) or a bucket of S3-compatible object
// storage. Both behind one interface, so that the upload, the photo route, the demo data and
// migrate-photos never ask which one it is.
//
// A photo's name is flat ("V0000101-01.jpg"): letters, digits, '-', '_' and '.', never starting
// with '.'; a store refuses any other. Every call is safe from several threads at once.
// Failures are French texts, never holding a secret.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvan {

struct StoredPhoto {
    std::string name;
    std::uint64_t size = 0;
    std::string md5; // hex, lower case; empty when the store cannot tell without reading it
};

// A photo's bytes written in full where no reader sees them. publish() gives them the photo's
// name in one step (a reader gets the former photo or this one, never a part); dropped
// unpublished, they are removed.
class StagedPhoto {
public:
    virtual ~StagedPhoto() = default;
    virtual std::string publish() = 0; // empty on success, else why
};

class PhotoStorage {
public:
    virtual ~PhotoStorage() = default;

    // "dossier /srv/photos" or "s3://bucket/prefix", for messages.
    virtual std::string where() const = 0;
    // nullptr and `error` when the bytes could not be written.
    virtual std::unique_ptr<StagedPhoto> stage(const std::string& name, const std::string& bytes,
                                               std::string& error) = 0;
    // The photo's bytes; nullopt with an empty `error` when there is none, with the reason when
    // the store could not answer.
    virtual std::optional<std::string> get(const std::string& name, std::string& error) = 0;
    // The photo's size and MD5 (read when the store does not keep it); nullopt as get().
    virtual std::optional<StoredPhoto> stat(const std::string& name, std::string& error) = 0;
    // Empty when the photo is gone (or never was), else why.
    virtual std::string remove(const std::string& name) = 0;
    // The published photos whose name starts with `prefix`, in name order (staged ones are
    // not listed); `error` set when the list could not be read whole.
    virtual std::vector<StoredPhoto> list(const std::string& prefix, std::string& error) = 0;

    // Staged, then published at once.
    std::string put(const std::string& name, const std::string& bytes);
};

bool isStorablePhotoName(const std::string& name);

// The object store's endpoint and keys: from the configuration file, else from the variables
// every S3 tool reads (AWS_ENDPOINT_URL, AWS_REGION, AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY,
// AWS_SESSION_TOKEN).
struct ObjectStoreSettings {
    std::string endpoint; // "http(s)://host[:port]": path-style; empty: AWS, virtual-hosted
    std::string region;   // empty: us-east-1
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string sessionToken;

    // What is not set here is taken from the environment.
    ObjectStoreSettings withEnvironment() const;
};

// "s3://BUCKET[/PREFIX]" names object storage; anything else is a folder.
bool isObjectStoreAddress(const std::string& where);

// The store at `where` (a folder, made when missing; or s3://, reached once to check the
// bucket and the keys). nullptr and a French `error` when it cannot be used.
std::unique_ptr<PhotoStorage>
openPhotoStorage(const std::string& where, const ObjectStoreSettings& settings, std::string& error);

} // namespace zelvan
