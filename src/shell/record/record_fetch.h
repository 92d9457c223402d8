#pragma once
// Fetching the record on screen: the vehicle's reply, then the customer's, each into its reply
// file. The load and the refresh both go through it.

#include <QString>

class QLabel;

namespace zelvan {

class ControlFrame;
class PageContext;
struct RecordModel;

// Fetches the vehicle `vehicle` (when not empty), then the customer `customer` (when not
// empty), each URL shown in `urlLabel` first; each reply fetched is marked in `model` as one
// the screen may be built from. False when a request failed: what follows is not fetched and
// the request layer's outcome text says why. Throws IoError when a reply file cannot be
// written.
bool FetchRecordReplies(PageContext& page, RecordModel& model, QLabel& urlLabel,
                        const QString& vehicle, const QString& customer);

// The page names no record: the form stays empty, and the warning panel says why.
inline constexpr char16_t kNoRecordText[] =
    u"Aucun véhicule ni client demandé : la fiche est vide.";
void TellNoRecord(ControlFrame& frame);

} // namespace zelvan
