#pragma once
// Builder of the server's XML replies: UTF-8, one root element, LogItems first (empty on
// success), "&", "<", ">" escaped in text. Elements are always written open and closed
// (never "<X/>"): the control's cursor finds children by their closing tag.

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

std::string xmlEscape(std::string_view text);

class XmlReply {
public:
    explicit XmlReply(std::string root);

    void addError(std::string text) { errors_.push_back(std::move(text)); }
    bool hasErrors() const { return !errors_.empty(); }

    void open(std::string_view name);
    void close(std::string_view name);
    void element(std::string_view name, std::string_view text);

    // The whole document: declaration, root, LogItems, then the body.
    std::string finish() const;

private:
    std::string root_;
    std::string body_;
    std::vector<std::string> errors_;
};

} // namespace zelvan
