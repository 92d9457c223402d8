#pragma once
// The record's commands that the tabs and panels run without knowing who carries them out:
// save what is pending, show the record named by idTVO and idClient, fetch it again, and read
// its identifiers. The control implements them under the names it publishes, so a host (or a
// test) that replaces one replaces it for every part.

#include <QString>

namespace zelvan {

class RecordCommands {
public:
    // True when nothing needed sending or the last request succeeded; a refusal stays pending.
    virtual bool SaveChanges() = 0;
    virtual void UpdateView(bool reloadStructure) = 0;
    // Refetches the record and rebuilds the screen; pending changes are dropped.
    virtual void JvXPBtnActualizeClick() = 0;
    // Empty when the record has none, with the "Action Annulée" box when `warn` is set.
    virtual QString GetIdVO(bool warn) const = 0;
    virtual QString GetIdClient(bool warn) const = 0;

protected:
    ~RecordCommands() = default;
};

} // namespace zelvan
