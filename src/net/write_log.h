#pragma once
// The diagnostic log: one line per notable step, "dd/mm/yyyy hh:nn:ss - message" ended by
// CR LF, UTF-8. The file is opened and closed on every call.

#include <QString>

namespace zelvan {

// $Windir/TEMP/TAXZelvan.log when Windir (or WINDIR) is set; otherwise
// $XDG_STATE_HOME/zelvan/TAXZelvan.log (default ~/.local/state/zelvan).
QString LogFilePath();

// The message with each session token of a "/s/TOKEN" address replaced by "~" and the first 8
// hex digits of its digest, as the server's access log writes it: the log file is readable by
// the workstation's other users, and a token is a signed-in session.
QString WithoutSessionTokens(const QString& message);

// Appends the message as one line, its session tokens left out (WithoutSessionTokens). An empty
// message empties the file; so does any message while the file is missing (that message is
// dropped). A missing log folder is created (under Windir, only its TEMP folder). Never throws: a
// log that cannot be written loses the line, and TakeLogFailure says why.
void WriteLog(const QString& message);

// "Impossible d'écrire le journal PATH : reason" the first time it is asked after the log
// could not be written; empty otherwise. Each failure is told once: after that, empty until a
// line has been written again and the log fails anew.
QString TakeLogFailure();

// The failure of the latest write, empty when it worked; not consumed.
QString LastLogFailure();

} // namespace zelvan
