#pragma once
// The per-user registry of in-process classes: CLSID -> library path, threading model and
// status flags, in an INI file ($ZELVAN_REGISTRY, else $XDG_CONFIG_HOME/zelvan/registry.ini,
// default ~/.config/zelvan/registry.ini). Written by DllRegisterServer, read by the host.

#include "platform/com/com_types.h"

#include <QString>
#include <optional>

namespace zelvan {

struct ClassRegistration {
    Guid clsid;
    QString libraryPath; // absolute
    QString threadingModel;
    std::uint32_t miscStatus = 0;
    QString progId;
    QString help;
};

QString RegistryFilePath();

// false when the file cannot be written.
bool WriteClassRegistration(const ClassRegistration& reg);
bool RemoveClassRegistration(const Guid& clsid);
std::optional<ClassRegistration> ReadClassRegistration(const Guid& clsid);

} // namespace zelvan
