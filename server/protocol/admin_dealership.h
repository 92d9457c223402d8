#pragma once
// The dealership as administration pages: its sites (sites, site?code=X, nouveau-site; the
// forms creer-site, modifier-site, supprimer-site), the dealerships of the server
// (concessions) and the session's own dealership's details, its choice for vehicles in stock
// twice in the group and whether the public stock page and the feeds show the VIN (concession;
// the form modifier-concession); jeton-flux and retirer-jeton-flux renew or remove the listing
// sites' feed token, shown once and stored as a digest. Of another dealership an administrator
// sees its name, company name and town, nothing of its sites, accounts, stock or lists, and
// changes nothing. A site that an account, a vehicle or a customer is attached to is not
// removed.

#include "protocol/endpoints.h"

#include <optional>
#include <string_view>

namespace zelvan {

std::optional<HttpAnswer> dealershipPageReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest& request,
                                              const SessionUser& user);
std::optional<HttpAnswer> dealershipFormReply(DbConnection& db, std::string_view name,
                                              const EndpointRequest& request,
                                              const SessionUser& user);

} // namespace zelvan
