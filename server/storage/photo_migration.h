#pragma once
// Copies every photo of one store into another (a folder into object storage, typically), and
// can be run again: a photo already there with the same size and MD5 is left as it is, one
// missing or different is copied, then read back (size and MD5) before it counts as copied.

#include "storage/photo_storage.h"

#include <string>
#include <vector>

namespace zelvan {

struct PhotoMigration {
    std::size_t copied = 0;
    std::size_t alreadyThere = 0;
    std::vector<std::string> failures; // French, one per photo (or one for the whole listing)

    bool ok() const { return failures.empty(); }
};

// `jobs` photos at a time.
PhotoMigration migratePhotos(PhotoStorage& from, PhotoStorage& to, int jobs);

} // namespace zelvan
