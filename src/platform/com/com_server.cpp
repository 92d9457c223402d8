#include "platform/com/com_server.h"

namespace zelvan {

ComServer& ComServer::instance() {
    static ComServer server;
    return server;
}

void ComServer::registerClass(ClassEntry entry) {
    classes_.push_back(std::move(entry));
}

HRESULT ComServer::getClassObject(const Guid& clsid, IClassFactoryLike** factory) const {
    if (!factory)
        return hr::E_POINTER;
    *factory = nullptr;
    for (const ClassEntry& c : classes_) {
        if (c.clsid == clsid) {
            *factory = c.factory;
            return hr::S_OK;
        }
    }
    return hr::CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServer::registerServer(const QString& libraryPath) const {
    for (const ClassEntry& c : classes_) {
        if (!WriteClassRegistration(
                {c.clsid, libraryPath, c.threadingModel, c.miscStatus, c.progId, c.help}))
            return hr::SELFREG_E_CLASS;
    }
    return hr::S_OK;
}

HRESULT ComServer::unregisterServer() const {
    for (const ClassEntry& c : classes_) {
        if (!RemoveClassRegistration(c.clsid))
            return hr::SELFREG_E_CLASS;
    }
    return hr::S_OK;
}

} // namespace zelvan
