#pragma once

#include <string>
#include <string_view>

namespace zelvan {

// "name" with inner quotes doubled: the only way a name enters SQL text.
std::string quoteSqlName(std::string_view name);

} // namespace zelvan
