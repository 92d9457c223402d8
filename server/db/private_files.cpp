#include "db/private_files.h"

#include <sys/stat.h>

#include <cstdio>

namespace zelvan {

void restrictFileCreationMask() {
    const mode_t current = ::umask(077);
    if ((current & 007) == 007)
        ::umask(current);
}

std::vector<std::string> openToOthersWarnings(const std::vector<std::string>& paths) {
    std::vector<std::string> warnings;
    for (const std::string& path : paths) {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || (st.st_mode & 007) == 0)
            continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        warnings.push_back("Attention : " + path + " est ouvert à tous les utilisateurs (mode " +
                           mode + ") ; retirez-leur l'accès : chmod o-rwx " + path);
    }
    return warnings;
}

} // namespace zelvan
