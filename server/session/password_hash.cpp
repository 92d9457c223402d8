#include "session/password_hash.h"

#include <sodium.h>

#include <semaphore>

namespace zelvan {
namespace {

// Each hash takes 64 MiB while it runs (libsodium maps it and gives it back after): two at
// once bound that memory, and a flood of sign-ins waits here rather than in the system's
// memory. Two keep a second sign-in from waiting for the first.
constexpr std::ptrdiff_t kHashesAtOnce = 2;

std::counting_semaphore<kHashesAtOnce>& hashSlots() {
    static std::counting_semaphore<kHashesAtOnce> slots(kHashesAtOnce);
    return slots;
}

class Slot {
public:
    Slot() { hashSlots().acquire(); }
    ~Slot() { hashSlots().release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

// A hash of a random password, verified against when the login has no hash of its own.
const std::string& decoyHash() {
    static const std::string hash = [] {
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, reinterpret_cast<const char*>(random), sizeof random,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            return std::string();
        return std::string(out);
    }();
    return hash;
}

} // namespace

bool initCrypto() {
    return sodium_init() >= 0;
}

std::optional<std::string> hashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    Slot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

bool verifyPassword(const std::string& storedHash, std::string_view password) {
    Slot slot;
    const bool real = !storedHash.empty() && storedHash.size() < crypto_pwhash_STRBYTES;
    const std::string& hash = real ? storedHash : decoyHash();
    if (hash.empty())
        return false;
    const bool match =
        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    return real && match;
}

} // namespace zelvan
