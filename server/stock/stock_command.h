#pragma once
// The stock's command words, run by whoever owns the database (as --set-password):
//   zelvan-server --db FILE import --kind vo|vd|vn|cl --login LOGIN FILE.csv
//                 [--dry-run] [--skip-invalid]
//   zelvan-server --db FILE export --kind vo|vd|vn|cl --login LOGIN FILE.csv
// --db may come from --config FILE; the server's other options before the word are ignored.
// The import and export run as the account LOGIN (a SUPERADMINS): its dealership and rights.

namespace zelvan {

// The exit status of the command word among argv (0 done, 1 refused or failed, 2 a wrong
// command line); -1 when argv holds none.
int runStockCommand(int argc, char** argv);

} // namespace zelvan
