#pragma once
// The control's small settings file: INI, in the reply folder, named after the control's
// class (TAxZelvan.ini), section "Options".

#include <QString>

QString SettingsFilePath();
