#pragma once
// The look of the server's pages for people (the history, the administration): one small
// stylesheet, put into each page so that a page is whole by itself, and the frame around a
// page's body. Every text given here as `title` or `message` is escaped; `header` and `body`
// are HTML the caller escaped.

#include "protocol/endpoints.h"

#include <string>

namespace zelvan {

const std::string& pageStyleSheet();

// A French page: the stylesheet, then `header` (a bar above the title), the title as <h1>, and
// the body.
std::string htmlPage(const std::string& title, const std::string& body,
                     const std::string& header = {});

// A page that says why something was refused, with a link back to `backHref` (escaped).
std::string refusalPage(const std::string& title, const std::string& message,
                        const std::string& backHref, const std::string& header = {});

// An HTML answer in UTF-8.
inline HttpAnswer pageAnswer(int status, std::string body) {
    return {status, "text/html; charset=UTF-8", std::move(body), {}};
}

} // namespace zelvan
