#include "event_printer.h"

#include <cstdio>

namespace zelvan {

void EventPrinter::line(const char* text) const {
    if (!print_)
        return;
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void EventPrinter::OnKeyPress(std::int16_t& key) {
    if (!print_)
        return;
    std::printf("OnKeyPress %d\n", static_cast<int>(key));
    std::fflush(stdout);
}

} // namespace zelvan
