#include "db/sql_name.h"

namespace zelvan {

std::string quoteSqlName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

} // namespace zelvan
