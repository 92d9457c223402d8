#pragma once
// What the endpoints read and check of a request before touching the database.

#include "session/session_store.h"
#include "sql/query_decoding.h"

#include <string>
#include <string_view>

namespace zelvan {

class XmlReply;

// The first value of `key`, or "".
std::string param(const DecodedTarget& target, std::string_view key);

// Identifiers come as decimal text (a minus sign allowed); anything else is refused before
// touching SQL.
bool parseId(const std::string& text, long long& out);

// The UserID a request carries must be the session's user; else an error in `reply`.
bool sameUser(XmlReply& reply, const DecodedTarget& target, const SessionUser& user);

// A UserConcession a request carries must be the session's dealership; else an error in `reply`.
bool sameDealership(XmlReply& reply, const DecodedTarget& target, const SessionUser& user);

} // namespace zelvan
