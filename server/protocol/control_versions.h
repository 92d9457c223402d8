#pragma once
// Which versions of the control a server answers: from the oldest it still speaks with to its
// own. The control names its version in every request (header X-Zelvan-Control); a request
// without it comes from a control of before the header, taken as the first release.

#include <optional>
#include <string>
#include <string_view>

namespace zelvan {

// The first release of the control, and the one a request without the header comes from.
inline constexpr std::string_view kFirstControl = "1.0.0.12";
// The header the control sends its version in.
inline constexpr std::string_view kControlVersionHeader = "X-Zelvan-Control";

// The version of this server's release, which its control carries too.
std::string_view ownVersion();

struct ControlVersions {
    std::string oldest{kFirstControl}; // --oldest-control
    std::string newest{ownVersion()};  // the server's own
};

// True when `text` is a version of four numbers separated by points ("1.0.0.12").
bool isControlVersion(std::string_view text);

// Empty when a control of version `sent` (nullopt: none said) may talk to this server; else the
// French reason, which says what to update.
std::string controlVersionRefusal(const ControlVersions& accepted,
                                  std::optional<std::string_view> sent);

// The version as the page's OCXVersion writes it ("1,0,0,12").
std::string pageVersion(std::string_view version);

} // namespace zelvan
