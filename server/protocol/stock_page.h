#pragma once
// The managers' stock page, GET /s/TOKEN/stock, for SUPERADMINS and GERANTS: the session's
// dealership's vehicles in stock (stock/stock_aging.h) by site and kind, their days in stock,
// prices, costs and gross margin, the aging bands with their counts and capital, and a chart of
// them. The query string filters and sorts (site, genre=vo|vd|vn, marque, tranche=0-30|31-60|
// 61-90|plus-de-90|sans-date, tri, ordre=asc|desc, page); format=csv&genre=... downloads the
// table's vehicles of that kind in the import's format (stock/stock_export.h); vehicule=ID is
// one vehicle with its sale price over time. The dealership is the session's, whatever the
// query says; a bad parameter is a French refusal, 400.

#include "protocol/endpoints.h"

namespace zelvan {

HttpAnswer stockReply(EndpointContext& context, const EndpointRequest& request,
                      const SessionUser& user);

} // namespace zelvan
