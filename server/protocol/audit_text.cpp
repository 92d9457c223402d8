#include "protocol/audit_text.h"

#include "session/sign_in_pages.h"

#include <ctime>

namespace zelvan {

std::string auditLocalTime(const std::string& utc) {
    std::tm tm{};
    if (!strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        return utc;
    const std::time_t t = timegm(&tm);
    std::tm local{};
    localtime_r(&t, &local);
    char b[32];
    std::strftime(b, sizeof b, "%d/%m/%Y %H:%M:%S", &local);
    return b;
}

std::string auditActionText(const std::string& action) {
    if (action == "INSERT")
        return "création";
    if (action == "UPDATE")
        return "modification";
    if (action == "DELETE")
        return "suppression";
    return action;
}

std::string auditCellText(const std::string& value) {
    return value == "NULL" ? std::string("<i>vide</i>") : htmlEscape(value);
}

} // namespace zelvan
