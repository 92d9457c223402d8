#pragma once
// The digests object storage speaks: SHA-256 and HMAC-SHA-256 for request signatures, MD5 for
// a photo's integrity (Content-MD5 on upload, an ETag compared on copy). OpenSSL's libcrypto.

#include <string>
#include <string_view>

namespace zelvan {

std::string sha256(std::string_view data);                           // 32 raw bytes
std::string hmacSha256(std::string_view key, std::string_view data); // 32 raw bytes
std::string md5(std::string_view data);                              // 16 raw bytes
std::string hexOf(std::string_view bytes);                           // lower case
std::string base64Of(std::string_view bytes);

} // namespace zelvan
