#pragma once
// The service's configuration file: `--config FILE` stands for the options FILE holds, so that
// a database address with its password never appears on a command line (which every user of
// the machine can read in /proc).
//
// The file holds one option a line, named as on the command line without its dashes:
//     db = /var/lib/zelvan/zelvan.db
//     port = 8080
//     insecure-http          (a switch: alone, or "= oui" / "= non")
// Blank lines and lines starting with '#' or ';' are skipped; a value is taken whole after the
// first '=' (blanks around it trimmed), so it may hold '#', '=' or blanks.
// The object store's settings (s3-endpoint, s3-region, s3-access-key-id, s3-secret-access-key,
// s3-session-token) are given here or in the environment, and refused on the command line.

#include <string>
#include <vector>

namespace zelvan {

struct ConfigArguments {
    std::vector<std::string> args; // argv[0] first, --config FILE replaced by the file's options
    std::string error;             // French, with the file and line; args empty when set
    std::vector<std::string> warnings; // French: a file other users may read

    // Pointers into args for main's argv; valid while args lives and is not changed.
    std::vector<char*> argv();
};

// Expands every `--config FILE` of the command line in place: the options before it are
// overridden by the file's, the file's by those after it (the last value given wins).
ConfigArguments expandConfigArguments(int argc, char** argv);

// The options of FILE as command-line arguments ("--db", "FILE", "--insecure-http", ...).
// Sets error (French, "FILE:LINE : ...") when the file cannot be read or a line is wrong.
std::vector<std::string> readConfigFile(const std::string& file, std::string& error);

} // namespace zelvan
