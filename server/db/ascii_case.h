#pragma once
// Names, codes and list entries are compared without regard to case, in ASCII: the schema's
// names and the control's codes are ASCII, and a locale must not change what matches.

#include <string>
#include <string_view>

namespace zelvan {

std::string upperAscii(std::string_view text);

} // namespace zelvan
