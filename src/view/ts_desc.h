#pragma once
// Field descriptor: one per described field of a tab, and the nine cells of a cost line.
// Which controls show it is the record view's binding table; a descriptor holds no widget.

#include <QString>
#include <cstdint>

namespace zelvan {

struct TsDesc {
    std::int32_t tControl =
        0; // 104 button, 109 edit, 110 list box, 111/112 choice list, 120 caption only
    std::int32_t tInfo = 0;   // 1 date, 2 text, 3 yes/no, 4 integer, 5 decimal
    QString vInfo;            // field name: reply element and SQL column
    QString defval;           // default for a record not stored yet ("now" = today for dates)
    QString SavedValue;       // as stored; empty for a record not stored yet
    QString CurrentValue;     // as shown now, normalised
    QString AbbrList;         // list boxes: ";A;B;C" abbreviations in list order
    QString txtInfo;          // decoded caption
    QString ListName;         // maintainable list name (fieldInfo before its first ";")
    QString ListKey;          // fieldInfo after its first ";" (max 200), else the field name
    QString RightsToken;      // ";" + upper-case tag + ";"
    std::int32_t color = 0;   // font colour, blue*65536 + green*256 + red
    std::int32_t Width = 0;   // pixels; 0: not shown, not editable, not refreshed
    bool IndexValued = false; // choice list whose value is the item number
    bool notNull = false;     // mandatory
    bool ValueBound = false;  // a control shows its value (an edit, choice or list box)
    bool Placed = false;      // bound to its control at least once
};

} // namespace zelvan
