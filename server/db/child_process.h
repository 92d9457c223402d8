#pragma once
// A program run to its end as a child, without a shell: its arguments are a list, never a
// command line to interpret, and what it writes on its error output is kept for the message.

#include <string>
#include <utility>
#include <vector>

namespace zelvan {

struct ChildOutcome {
    bool started = false; // false: the program could not be run (`error` says why)
    int status = -1;      // its exit status; -1 when it was killed by a signal
    std::string error;    // its error output (at most 64 KiB), or why it did not start
};

// Runs `argv[0]` (looked up in PATH) with `argv`, `environment` added to this process's
// ("NAME", "value"), its standard input /dev/null and its output on the error output.
ChildOutcome runChild(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

} // namespace zelvan
