#pragma once
// The server's files hold password hashes, session digests and customers' data: none of them
// may be readable by every user of the machine.

#include <string>
#include <vector>

namespace zelvan {

// Called once, first thing: a umask that leaves new files readable or writable by others
// becomes 077 (files 0600, folders 0700); one that already shuts others out is kept, so the
// service's UMask=0027 still gives its group read (0640, 0750).
void restrictFileCreationMask();

// A French warning for each of these paths that exists and that others may read, write or
// enter; empty when none does.
std::vector<std::string> openToOthersWarnings(const std::vector<std::string>& paths);

} // namespace zelvan
