// zelvan_man_page TEMPLATE OUTPUT: the server's man page, its list of endpoints taken from the
// table the server routes by (protocol/endpoint_table.h), so the two cannot disagree. Run by the
// build; the template holds @ZELVAN_ENDPOINTS@ where the list goes.

#include "protocol/endpoint_table.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A dash in roff's text is a hyphen unless escaped.
std::string roffText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '-' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zelvan_man_page TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    const std::string mark = "@ZELVAN_ENDPOINTS@";
    const std::size_t at = text.find(mark);
    if (!in || at == std::string::npos) {
        std::cerr << argv[1] << ": unreadable, or without " << mark << "\n";
        return 1;
    }
    text.replace(at, mark.size(), roffText(zelvan::listedEndpoints()));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
