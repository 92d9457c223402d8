#include "shell/class_factory.h"

#include "platform/com/com_server.h"
#include "platform/com/type_library.h"
#include "shell/axzelvan_object.h"
#include "shell/library_path.h"

#include <QApplication>

namespace zelvan {

#define ZELVAN_EXPORT extern "C" __attribute__((visibility("default")))

HRESULT AxZelvanFactory::CreateInstance(QWidget* parent, IAxZelvan** control) {
    if (!control)
        return hr::E_POINTER;
    *control = nullptr;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return hr::E_UNEXPECTED;
    try {
        *control = new AxZelvanObject(parent);
    } catch (const std::exception&) {
        return hr::E_FAIL;
    }
    return hr::S_OK;
}

HRESULT AxZelvanFactory::LockServer(bool lock) {
    ComServer::instance().lock(lock);
    return hr::S_OK;
}

namespace {

AxZelvanFactory& factory() {
    static AxZelvanFactory f;
    return f;
}

// Registers the factory when the library is loaded, then lets pending events run once.
const bool registered = [] {
    const TypeLibraryDesc& lib = AxZelvanTypeLibrary();
    ComServer::instance().registerClass({lib.clsid, &factory(), lib.threadingModel, lib.miscStatus,
                                         lib.name + QLatin1Char('.') + lib.coclassName,
                                         lib.coclassHelp});
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return true;
}();

} // namespace

ZELVAN_EXPORT HRESULT DllRegisterServer() {
    const QString path = OwnLibraryPath();
    if (path.isEmpty())
        return hr::SELFREG_E_CLASS;
    return ComServer::instance().registerServer(path);
}

ZELVAN_EXPORT HRESULT DllUnregisterServer() {
    return ComServer::instance().unregisterServer();
}

ZELVAN_EXPORT HRESULT DllGetClassObject(const Guid* clsid, IClassFactoryLike** factoryOut) {
    if (!clsid || !factoryOut)
        return hr::E_POINTER;
    return ComServer::instance().getClassObject(*clsid, factoryOut);
}

ZELVAN_EXPORT HRESULT DllCanUnloadNow() {
    return ComServer::instance().canUnload() ? hr::S_OK : hr::S_FALSE;
}

} // namespace zelvan
