#pragma once
// A page's pending statement, rebuilt whole from the fields whose saved and current values
// differ: an update of the stored record, or the insert of a record not stored yet.

#include "view/ts_desc.h"

#include <QString>
#include <vector>

namespace zelvan {

struct PageStatementContext {
    QString table;          // entry 0's tag; bracketed here when it holds a blank
    bool newRecord = false; // FlagNewEnreg: insert instead of update
    QString typeVO;         // the record's TypeVO; filled in for an insert when empty
    int requestedKind = 0;  // from vFromHtml
    QString kindCaption;    // "VO", "VD", "VN" or "CL"
    QString idUser;
    QString userConcession;
};

struct PageStatement {
    QString sql;    // empty when nothing is pending
    QString typeVO; // the TypeVO an insert used (the caller keeps it until reload)
    // An update was due but the page lists no key field first: refused rather than sent
    // with an empty condition, which would touch every record.
    bool missingKey = false;
};

// Whether an update or insert of the page writes this field: a data field (one with an input
// control) whose saved and current values differ, unless its name holds "FDM" or it is a
// "Frevo" column emptied from "0.00".
bool FieldWritten(const TsDesc& desc);

// A descriptor with an input control is a data field; the leading run without one are the
// keys. Choice-list selections are the caller's to clear.
PageStatement BuildPageStatement(const std::vector<TsDesc>& descs, const PageStatementContext& ctx);

// The table name as statements write it: "[tVO - Frevo]" for a name with a blank.
QString SqlTableName(const QString& table);

} // namespace zelvan
