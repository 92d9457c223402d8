#pragma once
// Where this shared library was loaded from: the path registration records and the folder of
// the installed control.

#include <QString>

namespace zelvan {

// Absolute path of the library file holding this code; empty when the loader cannot tell.
QString OwnLibraryPath();

} // namespace zelvan
