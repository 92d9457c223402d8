#pragma once
// Requests to one bucket of S3-compatible object storage over libcurl, each signed with AWS
// Signature Version 4. Path-style addresses (ENDPOINT/BUCKET/KEY) on a private endpoint;
// virtual-hosted ones (BUCKET.s3.REGION.amazonaws.com/KEY) on AWS itself. Connections are kept
// and reused between requests; every member is safe from several threads at once.

#include "storage/photo_storage.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelvan {

struct S3Response {
    long status = 0;            // 0: no answer (transportError says why)
    std::string transportError; // libcurl's reason
    bool timedOut = false;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    bool ok() const { return status >= 200 && status < 300; }
    // French, with the store's error code when it gave one; never a key.
    std::string errorText() const;
};

struct S3Request {
    std::string method = "GET";
    std::string key; // not encoded; empty: the bucket itself
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> headers; // signed with the request
    std::string body;
};

class S3Client {
public:
    S3Client(ObjectStoreSettings settings, std::string bucket);
    ~S3Client();
    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    // "" when the endpoint reads as http(s)://host[:port], else the French reason.
    static std::string endpointRefusal(const std::string& endpoint);

    // Tried up to three times while the store asks for it (500, 503) or the connection failed.
    S3Response send(const S3Request& request);
    // The bucket's name as an x-amz-copy-source wants it, with the key.
    std::string copySource(const std::string& key) const;

private:
    S3Response sendOnce(const S3Request& request);
    void* takeHandle();
    void giveBack(void* handle);

    ObjectStoreSettings settings_;
    std::string bucket_;
    std::string scheme_, authority_; // "https", "host[:port]"
    bool pathStyle_ = true;
    std::mutex handlesMutex_;
    std::vector<void*> handles_;
};

} // namespace zelvan
