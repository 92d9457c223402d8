#include "control_loader.h"

#include "platform/com/registry_file.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace zelvan {

namespace {

struct Library {
    void* handle = nullptr;
    QString error;
};

Library openLibrary(const QString& path) {
    dlerror();
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return {nullptr, QStringLiteral("impossible de charger la bibliothèque %1 : %2")
                             .arg(path, QString::fromLocal8Bit(dlerror()))};
    return {h, {}};
}

template <typename Fn> Fn entryPoint(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

QString HresultText(HRESULT h) {
    return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(h), 8, 16, QLatin1Char('0'));
}

ControlLoad CreateRegisteredControl(const Guid& clsid, QWidget* parent,
                                    const QString& installedLibrary) {
    ControlLoad out;
    const std::optional<ClassRegistration> reg = ReadClassRegistration(clsid);
    const bool installed = !installedLibrary.isEmpty() && QFileInfo::exists(installedLibrary);
    if (reg && (QFileInfo::exists(reg->libraryPath) || !installed)) {
        out.libraryPath = reg->libraryPath;
    } else if (installed) {
        out.libraryPath = installedLibrary;
    } else {
        out.error = QStringLiteral("la classe %1 n'est pas enregistrée dans %2 ; inscrivez le "
                                   "contrôle avec : zelvan-host --register libaxzelvan.so")
                        .arg(clsid.toString(), RegistryFilePath());
        return out;
    }
    const Library lib = openLibrary(out.libraryPath);
    if (!lib.handle) {
        out.error = lib.error;
        return out;
    }
    const auto getClassObject = entryPoint<DllGetClassObjectFn>(lib.handle, "DllGetClassObject");
    if (!getClassObject) {
        out.error = QStringLiteral("la bibliothèque %1 n'exporte pas le point d'entrée "
                                   "DllGetClassObject")
                        .arg(out.libraryPath);
        return out;
    }
    IClassFactoryLike* factory = nullptr;
    HRESULT h = getClassObject(&clsid, &factory);
    if (!Succeeded(h) || !factory) {
        out.error = QStringLiteral("la bibliothèque %1 ne fournit pas la classe %2 (%3)")
                        .arg(out.libraryPath, clsid.toString(), HresultText(h));
        return out;
    }
    IAxZelvan* control = nullptr;
    h = factory->CreateInstance(parent, &control);
    if (!Succeeded(h) || !control) {
        out.error = QStringLiteral("la fabrique de la classe %1 n'a pas créé le contrôle (%2)")
                        .arg(clsid.toString(), HresultText(h));
        return out;
    }
    out.control = control;
    return out;
}

RegistrationCall CallRegistrationEntry(const QString& library, bool registering) {
    // The library records the path it was loaded from, so give it an absolute one.
    const QFileInfo info(library);
    if (!info.exists())
        return {hr::E_FAIL, QStringLiteral("bibliothèque introuvable : %1").arg(library)};
    const Library lib = openLibrary(info.absoluteFilePath());
    if (!lib.handle)
        return {hr::E_FAIL, lib.error};
    const char* name = registering ? "DllRegisterServer" : "DllUnregisterServer";
    const auto entry = entryPoint<DllRegisterServerFn>(lib.handle, name);
    if (!entry)
        return {hr::E_FAIL, QStringLiteral("la bibliothèque %1 n'exporte pas le point d'entrée %2")
                                .arg(info.absoluteFilePath(), QLatin1String(name))};
    return {entry(), {}};
}

} // namespace zelvan
