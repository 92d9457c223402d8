#pragma once
// The server's administration steps, run once by whoever owns the database:
//   zelvan-server init-db --db URL --app-role ROLE [--demo --photos DIR]
//   zelvan-server migrate --from FILE.db --to URL [--app-role ROLE]
//   zelvan-server upgrade-db --db URL [--app-role ROLE]    (--config FILE: main expands it)
// and the steps on the database the server runs on (server_options reads their words):
//   zelvan-server --db TARGET export-structure FILE
//   zelvan-server --db TARGET import-structure --login LOGIN FILE

#include <string>

namespace zelvan {

// The exit status of the step named by argv[1]; -1 when argv[1] names none.
int runAdminCommand(int argc, char** argv);

// Writes the screen description, groups and lists of `target` to `file` ("-": the standard
// output). The exit status; the French reason on the error output.
int exportStructure(const std::string& target, const std::string& file);

// Reads `file`, checks it whole against `target` and stores it in one transaction, audited as
// `login` (a SUPERADMINS account); refused with the French list of what is wrong, every line
// named, and nothing changed. The exit status.
int importStructure(const std::string& target, const std::string& login, const std::string& file);

} // namespace zelvan
