#pragma once
// The order of a vehicle's photos, the one buyers see them in: AxImageOrder takes every photo
// name of the vehicle in its new order and stores that order as the photos' numbers, the first
// photo made the vehicle's default, in one transaction with the audit of each row it changes and
// the request key it came with. Any refusal changes nothing.
//
//   AxImageOrder?XMLC_OutputFormat=XML&RequestKey=KEY&idVO=101&Images=V0000101-03,V0000101-01,...
//
// The photos keep the numbers they had between them, given out again in the new order: the
// highest number stays the highest, and the next photo, named after the number that follows it,
// takes no name already linked. Allowed to whoever may choose the default photo (write_policy.h);
// the list must be exactly the vehicle's photos as stored, so that an order made before another
// user added or took a photo away is refused rather than half applied.

#include "protocol/endpoints.h"

#include <functional>
#include <string>
#include <vector>

namespace zelvan {

HttpAnswer imageOrderReply(EndpointContext& context, const EndpointRequest& request,
                           const SessionUser& user);

// The numbers the photos take in their new order: the stored ones ascending, each made higher
// than the one before when two were equal, so the largest never goes down.
std::vector<long long> orderedNumbers(std::vector<long long> stored);

// Stores the order (see above) on `db`; empty on success, else the French refusal. `keep` runs
// in the transaction, after the writes: a non-empty answer undoes them.
std::string storeImageOrder(DbConnection& db, const SessionUser& user, long long idVO,
                            const std::vector<std::string>& names,
                            const std::function<std::string()>& keep = {});

} // namespace zelvan
