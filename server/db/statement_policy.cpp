#include "db/statement_policy.h"

namespace zelvan {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char x = lowerAscii(a[i]);
        char y = lowerAscii(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

NameSet defaultFunctions() {
    return {"abs", "avg",    "coalesce",  "count",  "date",  "datetime", "glob",   "ifnull",
            "iif", "instr",  "julianday", "length", "like",  "lower",    "ltrim",  "max",
            "min", "nullif", "replace",   "round",  "rtrim", "strftime", "substr", "substring",
            "sum", "time",   "total",     "trim",   "upper"};
}

} // namespace zelvan
