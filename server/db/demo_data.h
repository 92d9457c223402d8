#pragma once
// The demo dealership "Garage Zelvan" with its two sites, users, lists, vehicles of each kind,
// customers with actions, cost lines and photos.

#include "db/db_connection.h"
#include "storage/photo_storage.h"

#include <string>

namespace zelvan {

// Writes the demo data into a database that has the schema and the standard description
// (structure_store.h) and no other rows, in the caller's transaction, and the photos in
// `photos`. False and `error` on failure.
bool fillDemo(DbConnection& db, PhotoStorage& photos, std::string& error);

// Creates `file` with the schema, the standard description and the demo data, and the photos
// in `photos` (or the folder `photoDir`, made when missing). Removes a half-made file on
// failure; false and `error` then.
bool createDemoDatabase(const std::string& file, PhotoStorage& photos, std::string& error);
bool createDemoDatabase(const std::string& file, const std::string& photoDir, std::string& error);

// Creates `file` with the schema and the standard description (a dealership to be made by
// create-admin and filled by its own staff).
bool createEmptyDatabase(const std::string& file, std::string& error);

} // namespace zelvan
