#include "storage/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace zelvan {
namespace {

std::string digestOf(const EVP_MD* kind, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, kind, nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

} // namespace

std::string sha256(std::string_view data) {
    return digestOf(EVP_sha256(), data);
}

std::string md5(std::string_view data) {
    return digestOf(EVP_md5(), data);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size))
        return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string base64Of(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace zelvan
