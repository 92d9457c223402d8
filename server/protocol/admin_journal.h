#pragma once
// The administration's own journal: every change made through the administration pages and
// the server's commands by the dealership's users (accounts, groups, sites, the dealership,
// the lists, the screen description, imports), newest first, 50 a page. Records' changes have
// the history page.

#include "protocol/endpoints.h"

#include "db/db_connection.h"

#include <optional>
#include <string_view>

namespace zelvan {

// GET admin/journal[?page=N]; nullopt for another page's name.
std::optional<HttpAnswer> journalPageReply(DbConnection& db, std::string_view name,
                                           const EndpointRequest& request, const SessionUser& user);

} // namespace zelvan
