#pragma once
// Passwords as libsodium's Argon2id strings (crypto_pwhash_str: salt and parameters inside).
// A hash takes about 64 MiB for a fraction of a second, so at most a few run at once: many
// sign-ins together wait for their turn instead of exhausting the memory.

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// False when libsodium cannot start (no random source); every other call needs it.
bool initCrypto();

// The Argon2id string of password (interactive limits); nullopt when out of memory.
std::optional<std::string> hashPassword(std::string_view password);

// True when password matches the stored string. An empty or malformed hash matches nothing,
// but costs as much as a real one, so the answer time does not tell whether a login exists.
bool verifyPassword(const std::string& storedHash, std::string_view password);

} // namespace zelvan
