#pragma once
// The in-process server's side of class registration: the class factories a library offers,
// its object and lock counts, and its self-registration. The library's exported entry points
// (DllGetClassObject ...) delegate here.

#include "platform/com/dispatch.h"
#include "platform/com/registry_file.h"

#include <QString>
#include <vector>

namespace zelvan {

class ComServer {
public:
    static ComServer& instance();

    struct ClassEntry {
        Guid clsid;
        IClassFactoryLike* factory; // not owned; lives as long as the library
        QString threadingModel;
        std::uint32_t miscStatus;
        QString progId;
        QString help;
    };
    void registerClass(ClassEntry entry);

    HRESULT getClassObject(const Guid& clsid, IClassFactoryLike** factory) const;

    // Objects alive and server locks, for DllCanUnloadNow.
    void objectCreated() { ++objects_; }
    void objectDestroyed() { --objects_; }
    void lock(bool on) { locks_ += on ? 1 : -1; }
    bool canUnload() const { return objects_ == 0 && locks_ <= 0; }

    // Writes (or removes) the registry records of every class, naming libraryPath.
    HRESULT registerServer(const QString& libraryPath) const;
    HRESULT unregisterServer() const;

private:
    std::vector<ClassEntry> classes_;
    int objects_ = 0;
    int locks_ = 0;
};

} // namespace zelvan
