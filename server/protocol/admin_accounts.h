#pragma once
// The accounts of the session's dealership, as administration pages: the list (comptes), one
// account (compte?id=N), a new one (nouveau-compte), and the forms they post: creer-compte,
// modifier-compte (name, site, groups), etat-compte (disable or enable), mot-de-passe and
// fermer-sessions. An account of another dealership is one that does not exist. The last
// enabled SUPERADMINS account of a dealership can be neither disabled nor taken out of that
// group. Every change is audited (tUsers, tUserGroups, tSessions) in its own transaction.
// The caller has checked the session is SUPERADMINS' and, for a post, its token.

#include "protocol/endpoints.h"

#include <optional>
#include <string_view>

namespace zelvan {

// The page at admin/NAME, or nullopt when NAME is none of the accounts' pages.
std::optional<HttpAnswer> accountsPageReply(DbConnection& db, std::string_view name,
                                            const EndpointRequest& request,
                                            const SessionUser& user);
// The answer to a post to admin/NAME, or nullopt when NAME is none of the accounts' forms.
std::optional<HttpAnswer> accountsFormReply(DbConnection& db, std::string_view name,
                                            const EndpointRequest& request,
                                            const SessionUser& user);

} // namespace zelvan
