#pragma once
// Page entry: one per tab (entry n for Sheet0n, entry 0 for the record as a whole).

#include "view/ts_desc.h"

#include <QString>
#include <vector>

namespace zelvan {

struct TsPage {
    int PageIndex = -1;        // n - 1
    QString vInfo;             // group name of the tab's fields
    QString tag;               // table name
    std::vector<TsDesc> Descs; // by field index
    QString PendingSql;        // the tab's pending statement
    QString defval;            // control-name prefix
    bool Present = false;      // described for the record kind on screen
    bool Built = false;        // fields bound once; never cleared
    bool TabLoaded = false;    // tab-dependent data loaded since the last structure pass
};

inline constexpr int kPageCount = 8;

} // namespace zelvan
