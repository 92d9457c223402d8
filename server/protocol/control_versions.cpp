#include "protocol/control_versions.h"

#include <array>
#include <charconv>

namespace zelvan {
namespace {

using Version = std::array<long, 4>;

bool parse(std::string_view text, Version& out) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char* begin = text.data() + at;
        const char* end = text.data() + text.size();
        const auto [next, ec] = std::from_chars(begin, end, out[i]);
        if (ec != std::errc() || next == begin || out[i] < 0 || next - begin > 9)
            return false;
        at = static_cast<std::size_t>(next - text.data());
        if (i + 1 < out.size()) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
    }
    return at == text.size();
}

} // namespace

std::string_view ownVersion() {
    return ZELVAN_CONTROL_VERSION;
}

bool isControlVersion(std::string_view text) {
    Version v{};
    return parse(text, v);
}

std::string controlVersionRefusal(const ControlVersions& accepted,
                                  std::optional<std::string_view> sent) {
    const std::string_view said = sent.value_or(kFirstControl);
    Version v{}, oldest{}, newest{};
    if (!parse(said, v))
        return "Version du contrôle illisible : ce poste doit être mis à jour (zelvan-host)";
    if (parse(accepted.oldest, oldest) && v < oldest)
        return "Contrôle " + std::string(said) +
               " trop ancien pour ce serveur, qui accepte les "
               "versions " +
               accepted.oldest + " à " + accepted.newest +
               " : mettez à jour zelvan-host sur ce poste";
    if (parse(accepted.newest, newest) && v > newest)
        return "Contrôle " + std::string(said) + " plus récent que ce serveur (version " +
               accepted.newest + ") : mettez d'abord à jour zelvan-server";
    return {};
}

std::string pageVersion(std::string_view version) {
    std::string out(version);
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

} // namespace zelvan
