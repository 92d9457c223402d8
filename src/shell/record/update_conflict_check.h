#pragma once
// The check before a page's update is sent: the record is fetched again (the record reply the
// load uses, AxInfoVO or AxInfoCL, into its own reply file) and the fields the update writes
// are compared with what the screen was loaded with. When another user changed one of them
// since, the user answers per field (conflict_dialog.h): "take the stored one" puts the stored
// value on screen and drops the column from the statement, "keep mine" leaves it; both make
// the stored value the loaded one, so the next check compares with what the user has seen.
//
// Nothing is lost: when the check cannot be made (the server did not answer, refused, or no
// longer has the record) or the user cancels, nothing is sent and the edit stays pending (and
// journalled); the warning panel says why. An update with nothing to compare costs no request.

#include "formats/txml.h"

#include <QString>

namespace zelvan {

class PageContext;
class RecordView;
class ControlFrame;

enum class UpdateCheck {
    Send, // send the page's pending statement (which may have been rebuilt)
    Hold, // send nothing now: the statement stays pending
};

// Fetches the record again as stored now (its record reply into the check reply file) and
// positions `reply` on `element`. False, with the sentence to show in `why`, when the server
// did not answer, refused, or no longer has the record.
bool FetchStoredRecord(PageContext& page, ControlFrame& frame, bool customer, const QString& id,
                       QStringView element, TXml& reply, QString& why);

class UpdateConflictCheck {
public:
    UpdateConflictCheck(PageContext& page, RecordView& view, ControlFrame& frame);
    UpdateCheck run(int page);

private:
    void hold(const QString& why);
    // Every field this user left as loaded takes its value in `stored`, and each field with a
    // value there is shown again.
    void showStored(const XmlChildIndex& stored);

    PageContext& page_;
    RecordView& view_;
    ControlFrame& frame_;
};

} // namespace zelvan
