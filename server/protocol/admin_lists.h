#pragma once
// The choice lists as administration pages: the parameter lists (listes, liste?type=T), the
// used vehicles' brands and models (modeles) and the dealership's new-vehicle versions
// (versions), and the forms they post: liste-, modele- and version- ajouter, renommer and
// supprimer. Each change is the control's own list maintenance (an insert, a delete by the
// entry's whole key; a rename is both, in one transaction), so it takes the same rights and
// dealership checks and is audited as the control's writes are. The parameter lists and the
// models are the server's, shared by its dealerships (they carry none); the versions are the
// session's dealership's.

#include "protocol/endpoints.h"

#include <optional>
#include <string_view>

namespace zelvan {

std::optional<HttpAnswer> listsPageReply(DbConnection& db, std::string_view name,
                                         const EndpointRequest& request, const SessionUser& user);
std::optional<HttpAnswer> listsFormReply(EndpointContext& context, DbConnection& db,
                                         std::string_view name, const EndpointRequest& request,
                                         const SessionUser& user);

} // namespace zelvan
