#pragma once
// The control's small settings file: INI, in the reply folder, named after the control's
// class (TAxZelvan.ini), section "Options".

#include <QString>

namespace zelvan {

QString SettingsFilePath();

inline constexpr int kDefaultRequestLimitSeconds = 30;

// The longest a request may take from start to last byte, in ms: [Options]
// RequestTimeoutSeconds, a whole number of seconds above 0; kDefaultRequestLimitSeconds when
// the key is absent or holds anything else.
int ReadRequestLimitMs();

// [Options] CaFile: the authorities (PEM file) HTTPS servers' certificates are checked against,
// in place of the system's; empty when the key is absent.
QString ReadCaFile();

} // namespace zelvan
