#pragma once
// Photos as objects of one bucket, under an optional prefix (s3://BUCKET/PREFIX/NAME).
//
// An upload is staged as PREFIX/.NAME.RANDOM (sent with its Content-MD5, so the store refuses
// a body damaged on the way, and its ETag compared with the MD5 we sent), then published by a
// copy inside the store onto PREFIX/NAME: an object appears whole or not at all, so a reader
// gets the former photo or the new one. The staged object is then removed; one left by a crash
// is never listed nor served (a lifecycle rule on the prefix "PREFIX/." may expire them).
// A read is checked against the object's ETag (its MD5) and read again when they differ.

#include "storage/photo_storage.h"
#include "storage/s3_client.h"

namespace zelvan {

struct ObjectStoreAddress {
    std::string bucket;
    std::string prefix; // without '/' at either end; may be empty
};

// "s3://BUCKET[/PREFIX]"; nullopt and a French `error` when it does not read so.
std::optional<ObjectStoreAddress> parseObjectStoreAddress(const std::string& where,
                                                          std::string& error);

class ObjectStorage : public PhotoStorage {
public:
    // A listing asks for `pageSize` names at a time (S3's most, 1000, by default).
    ObjectStorage(ObjectStoreAddress address, const ObjectStoreSettings& settings,
                  int pageSize = 1000);

    // One listing of the prefix: the endpoint answers, the bucket is there, the keys are
    // right. Empty when so, else why.
    std::string check();

    std::string where() const override;
    std::unique_ptr<StagedPhoto> stage(const std::string& name, const std::string& bytes,
                                       std::string& error) override;
    std::optional<std::string> get(const std::string& name, std::string& error) override;
    std::optional<StoredPhoto> stat(const std::string& name, std::string& error) override;
    std::string remove(const std::string& name) override;
    std::vector<StoredPhoto> list(const std::string& prefix, std::string& error) override;

private:
    std::string keyOf(const std::string& name) const;
    std::string failure(const S3Response& response) const;

    ObjectStoreAddress address_;
    S3Client client_;
    int pageSize_;
};

} // namespace zelvan
