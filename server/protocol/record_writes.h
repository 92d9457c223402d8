#pragma once
// The control's writes: AxUpdate and AxInsert, one statement each, run by the closed grammar
// (protocol/client_sql.h), at most once per request key.

#include "protocol/client_sql.h"
#include "protocol/endpoints.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

HttpAnswer updateReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user);
// The answer carries the new identifier.
HttpAnswer insertReply(EndpointContext& context, const EndpointRequest& request,
                       const SessionUser& user);

// The control's request key: 16 to 64 hexadecimal digits.
bool isRequestKey(const std::string& key);

// Runs a write carried with `key` (empty: none) once: a key that has run a write already gets
// that write's answer, and a resend after a lost answer does not store a record twice; else
// the key and its answer commit with the write, or not at all. An insert's answer carries its
// new identifier. `root` is the reply's root element.
HttpAnswer keyedWrite(DbConnection& db, const TableCatalog& tables, const SessionUser& user,
                      const std::string& key, std::string_view sql, const char* root, bool insert,
                      ClientWrite options);

// The same rule for a write of another endpoint, which runs its own transaction: `request` is
// what the key stands for (its digest is kept with it). The answer a request carried with `key`
// gets without running, or nothing when it is to run (and for no key); then, in the write's
// transaction, the key kept with the write's answer (an error text when it could not be).
std::optional<HttpAnswer> answerOfRequestKey(DbConnection& db, const std::string& key,
                                             std::string_view request, const SessionUser& user,
                                             const char* root);
std::string keepRequestKey(DbConnection& db, const std::string& key, std::string_view request,
                           long long idUser, const std::string& reply);

} // namespace zelvan
