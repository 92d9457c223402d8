#pragma once
// The HTML of the sign-in: the form, and the host page of the control filled in for a session.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvan {

// "&", "<", ">", '"' and "'" as entities: every server text put into a page goes through it.
std::string htmlEscape(std::string_view text);

// The French sign-in page: a form posting "login" and "password" to /signin, with an optional
// message above it (a failed attempt). While the database has no administrator
// (`firstAdminHint`), it says how to make the first one, with the exact command.
std::string signInPage(const std::string& message = {}, bool firstAdminHint = false);

// The host page (demo/page.html) with every @@Name@@ replaced by its value, HTML-escaped;
// a placeholder without a value becomes empty.
std::string hostPage(const std::vector<std::pair<std::string, std::string>>& values);

// The page's OCXVersion: the version of the control released with this server, as the
// control writes its installed file version to compare (points as commas, "1,0,0,12"). Both
// come from the project's one version, so a server and the control of its release agree; a
// workstation with another control is shown its version label in red.
std::string controlVersionParam();

} // namespace zelvan
