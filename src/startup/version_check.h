#pragma once
// The installed control's version as the page compares it: the file version with its points
// turned into commas ("1.0.0.12" -> "1,0,0,12"), compared as exact text with OCXVersion.

#include <QString>

namespace zelvan {

QString InstalledVersionText(const QString& fileVersion);

// True when the page expects the installed version; an OCXVersion written with points never
// matches, and an empty expectation matches only an empty installed version.
bool VersionMatches(const QString& installedVersion, const QString& ocxVersion);

} // namespace zelvan
