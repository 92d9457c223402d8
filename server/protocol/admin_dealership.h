#pragma once
// The dealership as administration pages, to read: its sites (sites), and the dealerships of
// the server (concessions). Of another dealership an administrator sees its name, company
// name and town, nothing of its sites, accounts, stock or lists.

#include "protocol/endpoints.h"

#include <optional>
#include <string_view>

namespace zelvan {

std::optional<HttpAnswer> dealershipPageReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest& request,
                                              const SessionUser& user);

} // namespace zelvan
