#pragma once
// Qt's own texts (the file dialogs' buttons and labels, the standard buttons) in French, as
// the control's: Debian's qt6-translations-l10n, from Qt's translations folder.

class QCoreApplication;

namespace zelvan {

// Installs Qt's French "qtbase" catalogue on `app`; false when it is not installed (the texts
// stay English, nothing else changes).
bool InstallQtFrench(QCoreApplication& app);

} // namespace zelvan
