#pragma once
// How the server's pages write what the audit keeps: its times, its actions, its values.

#include <string>

namespace zelvan {

// The audit's UTC 'yyyy-mm-dd hh:mm:ss' as the server's local 'dd/mm/yyyy hh:mm:ss'; other
// text as it is.
std::string auditLocalTime(const std::string& utc);
// "création", "modification", "suppression"; another action as it is.
std::string auditActionText(const std::string& action);
// A value for a page's cell, escaped; NULL as an italic "vide".
std::string auditCellText(const std::string& value);

} // namespace zelvan
