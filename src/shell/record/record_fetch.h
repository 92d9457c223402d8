#pragma once
// Fetching the record on screen: the vehicle's reply, then the customer's, each into its reply
// file. The load and the refresh both go through it.

#include <QString>

class QLabel;

namespace zelvan {

class PageContext;

// Fetches the vehicle `vehicle` (when not empty), then the customer `customer` (when not
// empty), each URL shown in `urlLabel` first. False when a request failed: what follows is not
// fetched and the request layer's outcome text says why. Throws IoError when a reply file
// cannot be written.
bool FetchRecordReplies(PageContext& page, QLabel& urlLabel, const QString& vehicle,
                        const QString& customer);

} // namespace zelvan
