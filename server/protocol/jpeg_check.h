#pragma once
// A picture is accepted only once libjpeg has decoded all of it: a file that merely starts
// like a JPEG, is cut short, or is larger than a photo can be, is refused.

#include <string>
#include <string_view>

namespace zelvan {

// Empty when bytes are a whole JPEG of at most maxSide pixels a side; else the French reason.
std::string checkJpeg(std::string_view bytes, int maxSide = 8000);

} // namespace zelvan
