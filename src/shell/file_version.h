#pragma once
// The control's file version lives in its library file as a marker string, so that the
// version of an installed copy can be read from the file alone, without loading it.

#include <QString>

namespace zelvan {

// The version embedded in the library this code is built into (ZELVAN_FILE_VERSION).
QString OwnFileVersion();

// The version string embedded in the file at `path`; empty when the file is missing,
// unreadable or carries no version marker.
QString GetFileVersionText(const QString& path);

// The installed control's file: OCXName in the folder the control was installed to (the
// folder of this library); an absolute OCXName is taken as it is, an empty one gives "".
QString InstalledControlPath(const QString& ocxName);

} // namespace zelvan
