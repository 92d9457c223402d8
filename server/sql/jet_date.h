#pragma once
// Jet's date literal #mm/dd/yyyy#, as the control writes dates into statements.

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// "03/15/2004" (month/day/year, one or two digits for month and day, four for the year) ->
// "2004-03-15"; nullopt for any other form or a day that does not exist.
std::optional<std::string> isoDateFromJet(std::string_view monthDayYear);

} // namespace zelvan
