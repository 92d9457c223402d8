#pragma once
// The diagnostic log: one line per notable step, "dd/mm/yyyy hh:nn:ss - message" ended by
// CR LF, UTF-8. The file is opened and closed on every call.

#include <QString>

// $Windir/TEMP/TAXZelvan.log when Windir (or WINDIR) is set; otherwise
// $XDG_STATE_HOME/zelvan/TAXZelvan.log (default ~/.local/state/zelvan), whose folder
// WriteLog creates when it is missing.
QString LogFilePath();

// Appends the message as one line. An empty message empties the file; so does any message
// while the file is missing (that message is dropped). Throws IoError when the file cannot
// be opened or written.
void WriteLog(const QString& message);
