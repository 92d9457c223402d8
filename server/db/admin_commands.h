#pragma once
// The server's administration steps, run once by whoever owns the database:
//   zelvan-server init-db --db URL --app-role ROLE [--demo --photos DIR]
//   zelvan-server migrate --from FILE.db --to URL [--app-role ROLE]

namespace zelvan {

// The exit status of the step named by argv[1]; -1 when argv[1] names none.
int runAdminCommand(int argc, char** argv);

} // namespace zelvan
