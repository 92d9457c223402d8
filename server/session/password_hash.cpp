#include "session/password_hash.h"

#include <sodium.h>

namespace zelvan {
namespace {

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

HashTurns& hashTurns() {
    // Two at once keep a second sign-in from waiting for the first; two more may wait, so a
    // few sign-ins together are all checked, and a flood holds at most four workers.
    static HashTurns turns(2, 2);
    return turns;
}

bool initCrypto() {
    return sodium_init() >= 0;
}

std::optional<std::string> hashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    const HashTurns::Turn turn = hashTurns().wait();
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

PasswordVerdict verifyPassword(const std::string& storedHash, std::string_view password) {
    const std::optional<HashTurns::Turn> turn = hashTurns().take();
    if (!turn)
        return PasswordVerdict::Busy;
    const bool real = !storedHash.empty() && storedHash.size() < crypto_pwhash_STRBYTES;
    const std::string& hash = real ? storedHash : decoyHash();
    if (hash.empty())
        return PasswordVerdict::Mismatch;
    const bool match =
        crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    return real && match ? PasswordVerdict::Match : PasswordVerdict::Mismatch;
}

} // namespace zelvan
