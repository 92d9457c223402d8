#pragma once
// The vFromHtml property carries the requested record kind in front of the mode text:
// "2;10" asks for a new vehicle (kind 2) in mode "10".

#include <QString>

namespace zelvan {

struct FromHtmlSplit {
    int kind = 0;      // 1 used vehicle, 2 new vehicle, 3 management vehicle, 0 none
    QString remainder; // what the property keeps
};

inline constexpr int kFromHtmlRemainderMax = 255;

// Splits at the first ";": the kind is the integer of "0" + the part before it (so an empty
// part is 0; a part that is no integer, "x" or " 2", is 0 as well instead of stopping the
// start-up), the remainder is the part after it, cut to 255 characters. Without ";" the value
// stays whole and the kind is 0.
FromHtmlSplit SplitFromHtml(const QString& value);

} // namespace zelvan
