#pragma once
// What a request gets without a valid session, or over its address's or session's cap: its
// endpoint's refusal form (protocol/endpoint_table.h), the control's reply with a LogItem or a
// plain text.

#include "protocol/endpoint_table.h"

#include <string>
#include <string_view>

namespace zelvan {

// The text every request without a valid session gets.
extern const char* const kSessionExpired;
// The text of a request over its cap.
extern const char* const kServerBusy;
// The text of a request the database could not answer (not a missing session, not a missing
// row: the salesman tries again rather than signing in again).
extern const char* const kDatabaseUnavailable;

// Without a valid session: the reply (status 200, as the control reads it), or the text with
// status 403.
HttpAnswer sessionRefused(const Endpoint& endpoint);

// The database did not answer: the reply with its LogItem (status 200, as the control reads
// it), or the text or page with status 503.
HttpAnswer databaseRefused(const Endpoint& endpoint);

// Over its cap, before routing, by the path after the session (or the whole path outside one):
// status 503, in the form of the endpoint the path names; the sign-in pages get the text, any
// other path the reply rooted at AxError.
HttpAnswer busyRefused(std::string_view path);

// A control this server does not speak with: `text` (protocol/control_versions.h) in the
// endpoint's form, the reply with status 200 as the control reads it.
HttpAnswer controlRefused(const Endpoint& endpoint, const std::string& text);

} // namespace zelvan
