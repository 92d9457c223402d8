#pragma once
// zelvan-server backup and restore: a copy of the database taken while the servers write to
// it, with the photos it links and a manifest (the program's version, the date, each file's
// SHA-256), and that copy put back into an empty database and the photo folder.
//
// The folder of a backup:
//     manifest            written last: a folder without one is no backup
//     zelvan.db           SQLite's copy, or zelvan.dump, PostgreSQL's (pg_dump's custom format)
//     photos/NAME.jpg     the picture and thumbnail (NAMEm.jpg) of every photo the copy links

#include "storage/photo_storage.h"

#include <string>

namespace zelvan {

struct BackupPlace {
    std::string db;            // the server's database (SQLite file; PostgreSQL: restore's owner)
    std::string backupDb;      // PostgreSQL: the backup role's address (empty: db)
    std::string photos;        // the photo store: a folder, or s3://BUCKET/PREFIX
    std::string dir;           // the backup's folder
    ObjectStoreSettings store; // the object store's endpoint and keys
};

// Takes a backup into `place.dir`, which must not exist or be empty. Empty on success
// (`report` says what was copied), else the French reason.
std::string takeBackup(const BackupPlace& place, const std::string& version, std::string& report);

// Checks the backup of `place.dir` against its manifest, then puts it back: the database into
// `place.db`, which must be empty, the photos into `place.photos`. Empty on success, else the
// French reason, and nothing written.
std::string restoreBackup(const BackupPlace& place, std::string& report);

} // namespace zelvan
