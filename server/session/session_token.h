#pragma once
// Session tokens: 32 bytes from the system's random source, written as 64 lowercase hex
// digits. The server keeps and logs only digests of them.

#include <string>
#include <string_view>

namespace zelvan {

// A new token; initCrypto() must have succeeded.
std::string newSessionToken();

// True for exactly 64 lowercase hex digits: anything else is never looked up.
bool isSessionTokenShape(std::string_view token);

// BLAKE2b-256 of the token (libsodium's crypto_generichash), hex: the key of the session
// table. A one-way digest is enough: the token is 256 random bits, nothing to guess from.
std::string sessionTokenDigest(std::string_view token);

// A request target as the access log writes it: the token of "/s/TOKEN/..." replaced by
// "~" and the first 8 hex digits of its digest, so a session's requests can be followed
// without the log ever holding a token. Outside a session the query is left out ("?~"), a feed
// token in it included, and a path segment shaped as a token is masked the same way.
std::string targetForLog(std::string_view target);

} // namespace zelvan
