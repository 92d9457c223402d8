#pragma once
// The record's life on screen: saving the pending statement of the active page, starting a
// new record of the current kind, reloading the record from the server, and reading the
// identifiers of the loaded record. TAxZelvan owns one and publishes these steps under the
// system's names.
//
// Failures: a server refusal or an unreachable server is the request layer's outcome text
// (LbDebugInfo0 and the warning panel); the statement then stays pending and SaveChanges
// answers false. A reply file that cannot be written or read throws IoError, which the
// published members absorb.

#include "shell/record/update_conflict_check.h"

#include <QString>

class QWidget;

namespace zelvan {

class RecordView;
class SaveCursor;
class CostLineSender;
class PageContext;
class RecordCommands;
class ControlFrame;

// The three mandatory fields of a vehicle kind, in the order they are checked: record
// number, site, brand. Empty names for "CL" and unknown kinds.
struct MandatoryFields {
    QString number, site, brand;
};
MandatoryFields MandatoryFieldsOf(const QString& kindCaption);

class RecordLifeCycle {
public:
    RecordLifeCycle(PageContext& page, RecordCommands& commands, CostLineSender& costLines,
                    ControlFrame& frame, RecordView& view);

    // Sends the first pending cost line and the active page's statement; true when nothing
    // needed sending or the last request succeeded. An update is sent only after the record's
    // stored values were compared with the loaded ones (update_conflict_check.h); a check that
    // holds it answers false. A vehicle missing a mandatory field gets
    // the focus, nothing is sent and the answer is FlagNewEnreg.
    bool SaveChanges();
    // A new record of the current kind, after a successful save.
    void JvXPBtnNewVOClick();
    // Adds the file fee of a used vehicle sold to a private customer, once; true when a
    // request was sent. On success the record view is reloaded.
    bool SendFixedFees(SaveCursor& cursor);
    // Deletes the vehicle (photo links, cost lines, then the vehicle, each only after the
    // previous one succeeded) or the customer on screen, after a Yes; then a new record of
    // the same kind. A refused step stops the chain and shows in the warning panel.
    void JvXPBtnSupprClick();
    // Deletes every cancelled new vehicle without a buyer, after a Yes; new vehicles only.
    void JvXPBtnSweepClick();
    // Refetches the vehicle and customer replies and rebuilds the screen from them; pending
    // changes are dropped, from the journal too. A failed fetch keeps the screen (and the
    // journal) as it was.
    void JvXPBtnActualizeClick();
    // The identifier of the loaded vehicle or customer from the record document; empty when
    // absent, with the "Action Annulée" box when `warn` is set.
    QString GetIdVO(bool warn) const;
    QString GetIdClient(bool warn) const;

private:
    // True when a required field is missing; the first one missing gets the focus.
    bool mandatoryFieldMissing(const QString& kindCaption);
    enum class PageSend { Nothing, Sent, Held };
    PageSend sendActivePage(SaveCursor& cursor);
    // One deletion through AxUpdate; true when the server accepted it.
    bool sendDeletion(const QString& statement);
    QWidget* formControl(const QString& name) const;

    PageContext& page_;
    RecordCommands& commands_;
    CostLineSender& costLines_;
    ControlFrame& frame_;
    RecordView& view_;
    UpdateConflictCheck conflicts_;
};

} // namespace zelvan
