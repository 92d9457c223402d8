#pragma once
// zelvan-server migrate-photos --from DIR --to s3://BUCKET/PREFIX [--config FILE] [--jobs N]:
// the photo folder copied into object storage (storage/photo_migration.h), the store's keys
// from the --config file or the environment.

namespace zelvan {

// The exit status (0 every photo there, 1 a photo or a store failed, 2 a wrong command line);
// -1 when argv[1] is not migrate-photos.
int runMigratePhotos(int argc, char** argv);

} // namespace zelvan
