#pragma once
// Passwords as libsodium's Argon2id strings (crypto_pwhash_str: salt and parameters inside).
// A hash takes about 64 MiB for a fraction of a second, so at most a few run at once (see
// HashTurns): a check that finds the turns taken and a few already waiting is not made.

#include "session/hash_turns.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// False when libsodium cannot start (no random source); every other call needs it.
bool initCrypto();

// The Argon2id string of password (interactive limits); nullopt when out of memory.
std::optional<std::string> hashPassword(std::string_view password);

enum class PasswordVerdict { Match, Mismatch, Busy };

// Whether password matches the stored string; Busy, at once, when no turn is free and a few
// checks already wait for one. An empty or malformed hash matches nothing, but costs as much
// as a real one, so the answer time does not tell whether a login exists.
PasswordVerdict verifyPassword(const std::string& storedHash, std::string_view password);

// The turns every hash of this server takes: two running, two waiting.
HashTurns& hashTurns();

} // namespace zelvan
