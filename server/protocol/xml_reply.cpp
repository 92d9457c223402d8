#include "protocol/xml_reply.h"

namespace zelvan {

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

XmlReply::XmlReply(std::string root) : root_(std::move(root)) {}

void XmlReply::open(std::string_view name) {
    body_ += '<';
    body_ += name;
    body_ += '>';
}

void XmlReply::close(std::string_view name) {
    body_ += "</";
    body_ += name;
    body_ += ">\n";
}

void XmlReply::element(std::string_view name, std::string_view text) {
    body_ += '<';
    body_ += name;
    body_ += '>';
    body_ += xmlEscape(text);
    body_ += "</";
    body_ += name;
    body_ += ">\n";
}

std::string XmlReply::finish() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root_ + ">\n<LogItems>";
    for (const auto& e : errors_)
        out += "<LogItem>" + xmlEscape(e) + "</LogItem>";
    out += "</LogItems>\n";
    out += body_;
    out += "</" + root_ + ">\n";
    return out;
}

} // namespace zelvan
