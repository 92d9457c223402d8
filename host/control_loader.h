#pragma once
// Loading an in-process control as a page's host does: the class registry gives the library,
// dlopen() loads it, its DllGetClassObject gives the class factory, the factory makes the
// control. Libraries stay loaded for the life of the process (a Qt library cannot be unloaded
// safely while its widgets or meta-objects may still be referenced).

#include "platform/com/dispatch.h"

#include <QString>

class QWidget;

namespace zelvan {

struct ControlLoad {
    IAxZelvan* control = nullptr; // owned by the caller, deleted through IAxZelvan
    QString libraryPath;
    QString error; // French, set when control is null
};

// parent: the host window the control's widget goes into. The registry comes first;
// installedLibrary (the control installed beside the host, may be empty) is taken when the
// class is not registered or its registered library is gone.
ControlLoad CreateRegisteredControl(const Guid& clsid, QWidget* parent,
                                    const QString& installedLibrary = {});

struct RegistrationCall {
    HRESULT result = hr::E_FAIL;
    QString error; // French; set when the library or its entry point could not be reached
};

// Loads library and calls its DllRegisterServer (registering) or DllUnregisterServer.
RegistrationCall CallRegistrationEntry(const QString& library, bool registering);

QString HresultText(HRESULT h); // "0x80040154"

} // namespace zelvan
